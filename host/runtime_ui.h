// The in-game settings menu as one model record: sections folded from the
// rows' slash-separated paths, nested folders, the cursor, a status line
// with its own timer, two-press confirmations, a text-edit buffer and a
// toast. Values live outside; the model reads and writes them through the
// config's callbacks. No window, pixel or game knowledge here, and every
// function accepts a null model (doing nothing, returning 0 or null).
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/runtime_ui_rows.h"

struct RecompRuntimeUiConfig {
  const char *title;     // null: "Settings"
  const char *subtitle;  // the system's label, drawn at the right
  const RecompRuntimeUiItem *items;  // borrowed; outlives the model
  uint64_t item_count;               // at least 1
  void *user;
  int (*get_value)(void *user, const RecompRuntimeUiItem *row, int32_t *out);
  int (*set_value)(void *user, const RecompRuntimeUiItem *row, int32_t value);
  int (*run_action)(void *user, const RecompRuntimeUiItem *row);
  int (*is_enabled)(void *user, const RecompRuntimeUiItem *row);  // null: all enabled
  void (*save)(void *user);
  void (*visibility)(void *user, int open);
  int (*get_text)(void *user, const RecompRuntimeUiItem *row, char *buffer, size_t capacity);
  int (*commit_text)(void *user, const RecompRuntimeUiItem *row, const char *text);
  const char *theme_name;
  const char *accept_hint;  // null: "Select"
  const char *back_hint;    // null: "Back"
  uint32_t layout_flags;    // bit 0: touch layout
};

constexpr size_t kRuntimeUiMaxDepth = 8;
constexpr size_t kRuntimeUiFolderPath = 192;
constexpr size_t kRuntimeUiStatusText = 48;
constexpr size_t kRuntimeUiEditBuffer = 128;
constexpr int32_t kRuntimeUiConfirmFrames = 180;  // also the set_status lifetime
constexpr int32_t kRuntimeUiDoneFrames = 90;      // "Saved" and "Done"

struct RecompRuntimeUi {
  RecompRuntimeUiConfig config;
  char **sections;
  uint64_t section_count;
  uint64_t section_index;
  uint64_t cursor;
  int open;
  int in_section;
  char folder_path[kRuntimeUiFolderPath];
  uint64_t folder_depth;
  uint64_t saved_cursors[kRuntimeUiMaxDepth];
  int32_t status_frames;
  float status_carry;
  char status_text[kRuntimeUiStatusText];
  RecompRuntimeUiItem *owned_rows;
  const char **owned_view_labels;
  int32_t *owned_view_values;
  const char **confirm_texts;  // one slot per row, or null
  const RecompRuntimeUiItem *pending_confirm;
  int editing;
  char edit_buffer[kRuntimeUiEditBuffer];
  float backdrop_dim;
  float panel_opacity;
  char toast_title[96];
  char toast_body[320];
  // The two lists a renderer scrolls (kRuntimeUiSectionList, kRuntimeUiPageList):
  // the first entry each shows, how many it showed whole at the last render,
  // and where that render drew it (x0, y0, x1, y1 in the picture's pixels;
  // x1 <= x0 when it drew no such list).
  uint64_t list_first[2];
  uint64_t list_shown[2];
  float list_rect[2][4];
  // The page's selected entry when it is taller than its list (a long help
  // in a small window): how far its bottom lay below the list at the last
  // render, the step of one text line there, and how far the keys have
  // scrolled it up (for the entry at entry_cursor). Down and Up scroll such
  // an entry a step at a time before the cursor moves on.
  float entry_overflow;
  float entry_step;
  float entry_scroll;
  uint64_t entry_cursor;
};

enum : int { kRuntimeUiSectionList = 0, kRuntimeUiPageList = 1 };

// Navigation events of recomp_runtime_ui_handle_input.
enum : int {
  kRuntimeUiMenu = 0,
  kRuntimeUiBack = 1,
  kRuntimeUiUp = 2,
  kRuntimeUiDown = 3,
  kRuntimeUiLeft = 4,
  kRuntimeUiRight = 5,
  kRuntimeUiAccept = 6,
};

RecompRuntimeUi *recomp_runtime_ui_create(const RecompRuntimeUiConfig *config);
void recomp_runtime_ui_destroy(RecompRuntimeUi *ui);
int recomp_runtime_ui_is_open(const RecompRuntimeUi *ui);
void recomp_runtime_ui_open(RecompRuntimeUi *ui);
void recomp_runtime_ui_close(RecompRuntimeUi *ui);
void recomp_runtime_ui_enter_section(RecompRuntimeUi *ui, uint64_t index);
void recomp_runtime_ui_leave_section(RecompRuntimeUi *ui);

uint64_t recomp_runtime_ui_section_item_count(const RecompRuntimeUi *ui, uint64_t section);
const RecompRuntimeUiItem *recomp_runtime_ui_section_item(const RecompRuntimeUi *ui, uint64_t section, uint64_t n);
uint64_t recomp_runtime_ui_page_entry_count(const RecompRuntimeUi *ui);
// The row of an item entry; null for a folder entry (its name goes into the
// buffer) or past the end. The buffer is cleared first.
const RecompRuntimeUiItem *recomp_runtime_ui_page_entry(const RecompRuntimeUi *ui, uint64_t index, char *name,
                                                        size_t capacity);
int recomp_runtime_ui_enter_folder(RecompRuntimeUi *ui, uint64_t index);
int recomp_runtime_ui_leave_folder(RecompRuntimeUi *ui);
void recomp_runtime_ui_page_title(const RecompRuntimeUi *ui, char *out, size_t capacity);

int recomp_runtime_ui_item_enabled(const RecompRuntimeUi *ui, const RecompRuntimeUiItem *row);
int recomp_runtime_ui_current_value(const RecompRuntimeUi *ui, const RecompRuntimeUiItem *row, int32_t *out);
int recomp_runtime_ui_current_text(const RecompRuntimeUi *ui, const RecompRuntimeUiItem *row, char *buffer,
                                   size_t capacity);
int recomp_runtime_ui_commit_text(RecompRuntimeUi *ui, const RecompRuntimeUiItem *row, const char *text);
int recomp_runtime_ui_wants_text_input(const RecompRuntimeUi *ui);
void recomp_runtime_ui_adjust_current(RecompRuntimeUi *ui, int direction, int activate, int repeat);
int recomp_runtime_ui_handle_input(RecompRuntimeUi *ui, int event, int pressed, int repeat);

void recomp_runtime_ui_set_status(RecompRuntimeUi *ui, const char *text);
int recomp_runtime_ui_confirm(RecompRuntimeUi *ui, const RecompRuntimeUiItem *row, const char *prompt);
void recomp_runtime_ui_set_toast(RecompRuntimeUi *ui, const char *title, const char *body);
int recomp_runtime_ui_toast_visible(const RecompRuntimeUi *ui);
void recomp_runtime_ui_set_backdrop(RecompRuntimeUi *ui, float dim, float opacity);

// ---- Scrolling: the selected entry of each list is always shown ----

// Lays list `list` out in a pane `room` tall before a render draws it:
// entry i (of the sections, or of the current page) is height(user, i) tall
// and `gap` apart from the next. The list's first entry moves the least that
// shows its selected entry (the current section, or the cursor) whole, and
// back up while the entries after the last leave room for one more before
// the first. Returns how many entries from the first fit whole (at least 1
// of a list that has any) and keeps first and shown in the model.
uint64_t recomp_runtime_ui_fit_list(RecompRuntimeUi *ui, int list, float room, float gap,
                                    float (*height)(void *user, uint64_t index), void *user);
// Where this render drew the list, for recomp_runtime_ui_list_at; a render
// forgets the rectangles of the last one first (recomp_runtime_ui_forget_lists).
void recomp_runtime_ui_note_list_rect(RecompRuntimeUi *ui, int list, float x0, float y0, float x1, float y1);
void recomp_runtime_ui_forget_lists(RecompRuntimeUi *ui);
// The list the last render drew under the point, or -1.
int recomp_runtime_ui_list_at(const RecompRuntimeUi *ui, float x, float y);
// The wheel: moves the list's first entry by `rows` (positive: down the
// list) within its length as last shown, and the selection along with it
// when it would leave the shown entries (a section so chosen opens as the
// pointer's does, keeping where the focus is).
void recomp_runtime_ui_scroll_list(RecompRuntimeUi *ui, int list, int64_t rows);

// The software renderer: draws into 32-bit ARGB pixels (rows of `pitch`
// bytes), every written pixel opaque. Counts the status down by one frame
// per call that draws the open menu.
void recomp_runtime_ui_render_argb8888(RecompRuntimeUi *ui, uint32_t *pixels, int width, int height, int pitch);

// ---- The standard menu ----

// The description recomp_runtime_ui_create_standard turns into a model: the
// config's fields (its rows and count are not read), then the standard-row
// set and the extra rows.
struct RecompRuntimeUiDesc {
  RecompRuntimeUiConfig base;
  uint64_t standard_rows;      // bit set of the standard rows
  uint32_t view_mode_options;  // bit 1 fixed widescreen, bit 2 adaptive
  const char *native_label;    // null: "Native"
  const char *fixed_label;     // null: "16:9 fixed"
  const char *adaptive_label;  // null: "Adaptive"
  int32_t window_scale_max;    // <= 0: 8
  int32_t resolution_scale_max;  // <= 0: 8
  const RecompRuntimeUiItem *extra_rows;
  uint64_t extra_row_count;
  int32_t state_slot_count;    // <= 0: 10
};

RecompRuntimeUi *recomp_runtime_ui_create_standard(const RecompRuntimeUiDesc *desc);
