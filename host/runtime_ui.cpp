// The in-game menu model: sections, pages and folders, navigation,
// value changes through the owner's callbacks, status and confirmations.
//
// Sections, in file order: Paths, status and the page walk; Life cycle,
// sections and folders; Values and input; Status, confirmations, toasts and
// backdrop; Scrolling; The standard menu.
#include "host/runtime_ui.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A row with a null or empty path falls back to "Settings". Section building and the page walk
// both read paths through here, so such rows gather in one section under that name.
const char *row_path(const RecompRuntimeUiItem *row) {
  return row->section && row->section[0] ? row->section : "Settings";
}

// Not starting with "/", and no "/" followed by another "/" or the end.
bool path_valid(const char *p) {
  // Rejected paths keep their rows out of the sections and off every page. What passes has no
  // empty segment, so a folder name cut between slashes has at least one character.
  if (p[0] == '/') return false;
  for (const char *c = p; *c; c++)
    if (*c == '/' && (c[1] == '/' || c[1] == 0)) return false;
  return true;
}

// Copies at most capacity - 1 bytes and ends dst with a zero. A null src gives an empty string,
// which is how callers clear a field; a capacity of 0 writes nothing.
void copy_cut(char *dst, size_t capacity, const char *src) {
  if (!capacity) return;
  size_t n = src ? strlen(src) : 0;
  if (n > capacity - 1) n = capacity - 1;
  if (n) memcpy(dst, src, n);
  dst[n] = 0;
}

// Compares rows by the text of their ids, not by address, with a null id equal to an empty one. A
// pending confirmation therefore still matches when the same id arrives through another row
// pointer.
bool ids_match(const RecompRuntimeUiItem *a, const RecompRuntimeUiItem *b) {
  if (!a->id && !b->id) return true;
  return strcmp(a->id ? a->id : "", b->id ? b->id : "") == 0;
}

void clear_status(RecompRuntimeUi *ui) {
  ui->status_text[0] = 0;
  ui->status_frames = 0;
  ui->status_carry = 0.0f;
}

// Empty or null text gets no frames, so a positive status_frames implies that there is text to
// show. The two-press check relies on that counter to know whether its prompt is still running.
void status_for(RecompRuntimeUi *ui, const char *text, int32_t frames) {
  copy_cut(ui->status_text, sizeof ui->status_text, text);
  ui->status_carry = 0.0f;
  ui->status_frames = ui->status_text[0] ? frames : 0;
}

// Returns to the top page of a section. saved_cursors needs no clearing, since push_folder writes
// a slot before the depth grows to cover it. The cursor is left to the caller.
void reset_page(RecompRuntimeUi *ui) {
  ui->folder_path[0] = 0;
  ui->folder_depth = 0;
  ui->list_first[kRuntimeUiPageList] = 0;
}

// Ends text editing and a pending confirmation even when the menu is already closed. The status
// line is wiped only if a confirmation was waiting, so a "Saved" message survives the close. The
// visibility callback runs last, after the model's state is settled, and only on a real change
// from open to closed. section_index is kept, so the next opening starts on the same section.
void do_close(RecompRuntimeUi *ui) {
  ui->editing = 0;
  if (ui->pending_confirm) {
    ui->pending_confirm = nullptr;
    clear_status(ui);
  }
  if (!ui->open) return;
  ui->open = 0;
  ui->in_section = 0;
  reset_page(ui);
  if (ui->config.visibility) ui->config.visibility(ui->config.user, 0);
}

// One entry of a page: a row, or a folder named by a span of a row's path.
struct PageEntry {
  const RecompRuntimeUiItem *row;
  const char *name;
  size_t length;
};

// Builds the full path of the current page: section "Display" with folder path "HUD" gives
// "Display/HUD", 11 characters and a terminator. Returns false without writing when the section
// index is out of range or the result does not fit; page_walk then finds no entries.
bool page_prefix(const RecompRuntimeUi *ui, char *prefix, size_t capacity) {
  if (ui->section_index >= ui->section_count) return false;
  const char *section = ui->sections[ui->section_index];
  size_t n = strlen(section);
  size_t f = strlen(ui->folder_path);
  size_t need = n + (f ? 1 + f : 0);
  if (need + 1 > capacity) return false;
  memcpy(prefix, section, n);
  if (f) {
    prefix[n] = '/';
    memcpy(prefix + n + 1, ui->folder_path, f);
  }
  prefix[need] = 0;
  return true;
}

// Visits the current page. With `want` below the count, fills `out` with
// that entry and returns 1 (0 when past the end); with want = UINT64_MAX
// returns the number of entries.
uint64_t page_walk(const RecompRuntimeUi *ui, uint64_t want, PageEntry *out) {
  char prefix[256];
  if (!page_prefix(ui, prefix, sizeof prefix)) return 0;
  const size_t plen = strlen(prefix);
  const RecompRuntimeUiItem *items = ui->config.items;
  uint64_t count = 0;
  for (uint64_t i = 0; i < ui->config.item_count; i++) {
    const char *p = row_path(&items[i]);
    if (!path_valid(p)) continue;
    PageEntry e = {nullptr, nullptr, 0};
    if (strcmp(p, prefix) == 0) {
      e.row = &items[i];
    } else if (strncmp(p, prefix, plen) == 0 && p[plen] == '/') {
      // The slash after the prefix matters: without it "DisplayExtra" would count as lying below
      // "Display". The folder's name is the next segment alone, up to a slash or the end of the
      // path.
      const char *name = p + plen + 1;
      size_t len = strcspn(name, "/");
      // Listed once, at the first row below it.
      bool seen = false;
      // Searches the earlier rows for the same folder name, which avoids allocating a set at the
      // price of a quadratic scan. Lengths are compared before bytes, so "HUD" and "HUD2" stay
      // separate folders.
      for (uint64_t j = 0; j < i && !seen; j++) {
        const char *q = row_path(&items[j]);
        if (!path_valid(q) || strncmp(q, prefix, plen) != 0 || q[plen] != '/') continue;
        const char *qn = q + plen + 1;
        seen = strcspn(qn, "/") == len && memcmp(qn, name, len) == 0;
      }
      if (seen) continue;
      e.name = name;
      e.length = len;
    } else {
      continue;
    }
    // UINT64_MAX is reserved as the request to count. The public functions that take an index
    // refuse that value first, as the number returned could be mistaken for a found entry.
    if (count == want) {
      if (out) *out = e;
      return 1;
    }
    count++;
  }
  return want == UINT64_MAX ? count : 0;
}

bool current_entry(const RecompRuntimeUi *ui, PageEntry *e) {
  if (ui->section_index >= ui->section_count) return false;
  return page_walk(ui, ui->cursor, e) == 1;
}

// Both limits are checked before anything is written, so a refusal leaves path, depth and cursor
// as they were. The depth test keeps saved_cursors within its 8 slots. Entering "Colors" from
// "HUD" needs 3 + 1 + 6 = 10 characters and gives "HUD/Colors".
bool push_folder(RecompRuntimeUi *ui, const char *name, size_t length) {
  if (ui->folder_depth > 7 || length == 0) return false;
  size_t old = strlen(ui->folder_path);
  size_t need = old + (old ? 1 : 0) + length;
  if (need > kRuntimeUiFolderPath - 1) return false;
  if (old) ui->folder_path[old++] = '/';
  memcpy(ui->folder_path + old, name, length);
  ui->folder_path[old + length] = 0;
  // The slot must be filled before the depth rises and the cursor is zeroed; leave_folder reads
  // the same slot after lowering the depth, which puts the cursor back on the folder that was
  // entered.
  ui->saved_cursors[ui->folder_depth] = ui->cursor;
  ui->folder_depth++;
  ui->cursor = 0;
  ui->list_first[kRuntimeUiPageList] = 0;
  return true;
}

// Shared end of each successful change or action. The new message replaces any prompt on the
// status line, so the confirmation that prompt belonged to is dropped as well.
void value_changed(RecompRuntimeUi *ui, const char *text) {
  status_for(ui, text, kRuntimeUiDoneFrames);
  ui->pending_confirm = nullptr;
}

// confirm_texts runs parallel to the item table, so the row's offset in the table is its index. A
// row from outside the table has no slot and yields null, which means no confirmation is asked
// for.
const char *confirm_text(const RecompRuntimeUi *ui, const RecompRuntimeUiItem *row) {
  if (!ui->confirm_texts || row < ui->config.items || row >= ui->config.items + ui->config.item_count) return nullptr;
  return ui->confirm_texts[row - ui->config.items];
}

// Wraps at both ends: with 5 entries, Down from 4 goes to 0 and Up from 0 goes to 4. A cursor past
// the end is first pulled back to the last entry, and an empty page sets it to 0.
void step_cursor(RecompRuntimeUi *ui, int delta) {
  uint64_t n = page_walk(ui, UINT64_MAX, nullptr);
  if (!n) {
    ui->cursor = 0;
    return;
  }
  if (ui->cursor >= n) ui->cursor = n - 1;
  if (delta < 0)
    ui->cursor = ui->cursor == 0 ? n - 1 : ui->cursor - 1;
  else
    ui->cursor = ui->cursor + 1 >= n ? 0 : ui->cursor + 1;
}

// A selected entry taller than its list scrolls a line a press (down to
// its end, back up to its top) before the cursor leaves it.
bool scroll_tall_entry(RecompRuntimeUi *ui, int delta) {
  // The measurements belong to the entry at entry_cursor; if the cursor has moved since, they
  // describe another entry and must not hold it back.
  if (ui->entry_cursor != ui->cursor) return false;
  const float step = ui->entry_step > 1.0f ? ui->entry_step : 1.0f;
  // With an overflow of 30 and a step of 12, Down scrolls to 12, 24 and 30, and the next press
  // returns false so that the cursor moves. The half-pixel margin stops a rounding remainder from
  // costing an extra press.
  if (delta > 0 && ui->entry_overflow > ui->entry_scroll + 0.5f) {
    ui->entry_scroll = std::min(ui->entry_overflow, ui->entry_scroll + step);
    return true;
  }
  if (delta < 0 && ui->entry_scroll > 0.5f) {
    ui->entry_scroll = std::max(0.0f, ui->entry_scroll - step);
    return true;
  }
  return false;
}

}  // namespace

// The config struct is copied, so the caller's may be temporary, but the rows and strings it
// points to are borrowed and must outlive the model. Zeroed memory gives the starting state:
// closed, first section, no status. On failure null is returned and the rows remain the caller's.
RecompRuntimeUi *recomp_runtime_ui_create(const RecompRuntimeUiConfig *config) {
  if (!config || !config->items || config->item_count == 0) return nullptr;
  RecompRuntimeUi *ui = (RecompRuntimeUi *)calloc(1, sizeof(RecompRuntimeUi));
  if (!ui) return nullptr;
  ui->config = *config;
  ui->backdrop_dim = 150.0f / 255.0f;
  ui->panel_opacity = 1.0f;
  // Each row can add at most one section, so item_count slots are enough and the array never
  // grows.
  ui->sections = (char **)calloc((size_t)config->item_count, sizeof(char *));
  if (!ui->sections) {
    free(ui);
    return nullptr;
  }
  for (uint64_t i = 0; i < config->item_count; i++) {
    const char *p = row_path(&config->items[i]);
    if (!path_valid(p)) continue;
    // The text before the first slash is the section: "Display/HUD" belongs to "Display". Sections
    // appear in the order in which the rows first name them, and repeats are skipped.
    size_t len = strcspn(p, "/");
    bool known = false;
    for (uint64_t s = 0; s < ui->section_count && !known; s++)
      known = strlen(ui->sections[s]) == len && memcmp(ui->sections[s], p, len) == 0;
    if (known) continue;
    char *name = (char *)malloc(len + 1);
    if (!name) continue;
    memcpy(name, p, len);
    name[len] = 0;
    ui->sections[ui->section_count++] = name;
  }
  return ui;
}

// An open menu is reported as closed before anything is freed, so the owner's visibility calls
// stay paired. The owned arrays are null unless create_standard filled them, and free accepts
// null. Only the arrays are released, not the strings they point to.
void recomp_runtime_ui_destroy(RecompRuntimeUi *ui) {
  if (!ui) return;
  if (ui->open && ui->config.visibility) ui->config.visibility(ui->config.user, 0);
  for (uint64_t s = 0; s < ui->section_count; s++) free(ui->sections[s]);
  free(ui->sections);
  free(ui->owned_rows);
  free((void *)ui->owned_view_labels);
  free(ui->owned_view_values);
  free((void *)ui->confirm_texts);
  free(ui);
}

int recomp_runtime_ui_is_open(const RecompRuntimeUi *ui) { return ui && ui->open ? 1 : 0; }

// Calling this on an open menu still returns it to the section list with the cursor at 0, but the
// visibility callback runs only when the menu was closed.
void recomp_runtime_ui_open(RecompRuntimeUi *ui) {
  if (!ui) return;
  ui->in_section = 0;
  ui->cursor = 0;
  reset_page(ui);
  ui->list_first[kRuntimeUiSectionList] = 0;
  if (ui->open) return;
  ui->open = 1;
  if (ui->config.visibility) ui->config.visibility(ui->config.user, 1);
}

void recomp_runtime_ui_close(RecompRuntimeUi *ui) {
  if (ui) do_close(ui);
}

void recomp_runtime_ui_enter_section(RecompRuntimeUi *ui, uint64_t index) {
  if (!ui || index >= ui->section_count) return;
  ui->section_index = index;
  ui->cursor = 0;
  ui->in_section = 1;
  reset_page(ui);
}

void recomp_runtime_ui_leave_section(RecompRuntimeUi *ui) {
  if (!ui) return;
  ui->in_section = 0;
  ui->cursor = 0;
  reset_page(ui);
}

// Counts rows whose whole path equals the section name. Rows in folders, such as "Display/HUD" for
// "Display", are left out, unlike page_entry_count, which also counts folders.
uint64_t recomp_runtime_ui_section_item_count(const RecompRuntimeUi *ui, uint64_t section) {
  if (!ui || section >= ui->section_count) return 0;
  uint64_t n = 0;
  for (uint64_t i = 0; i < ui->config.item_count; i++)
    if (strcmp(ui->config.items[i].section ? ui->config.items[i].section : "", ui->sections[section]) == 0) n++;
  return n;
}

const RecompRuntimeUiItem *recomp_runtime_ui_section_item(const RecompRuntimeUi *ui, uint64_t section, uint64_t n) {
  if (!ui || section >= ui->section_count) return nullptr;
  // The path test comes first in the condition, so n falls only on matching rows and the row found
  // is the n-th match, counted from 0.
  for (uint64_t i = 0; i < ui->config.item_count; i++)
    if (strcmp(ui->config.items[i].section ? ui->config.items[i].section : "", ui->sections[section]) == 0 &&
        n-- == 0)
      return &ui->config.items[i];
  return nullptr;
}

uint64_t recomp_runtime_ui_page_entry_count(const RecompRuntimeUi *ui) {
  return ui ? page_walk(ui, UINT64_MAX, nullptr) : 0;
}

const RecompRuntimeUiItem *recomp_runtime_ui_page_entry(const RecompRuntimeUi *ui, uint64_t index, char *name,
                                                        size_t capacity) {
  if (name && capacity) name[0] = 0;
  if (!ui || index == UINT64_MAX) return nullptr;
  PageEntry e;
  if (page_walk(ui, index, &e) != 1) return nullptr;
  if (e.row) return e.row;
  if (name && capacity) {
    size_t n = e.length < capacity - 1 ? e.length : capacity - 1;
    memcpy(name, e.name, n);
    name[n] = 0;
  }
  return nullptr;
}

// Returns 1 only if the entry is a folder and push_folder accepts it. On success the cursor to
// come back to is whatever ui->cursor holds, which need not equal index.
int recomp_runtime_ui_enter_folder(RecompRuntimeUi *ui, uint64_t index) {
  if (!ui || ui->folder_depth > 7 || index == UINT64_MAX) return 0;
  PageEntry e;
  if (page_walk(ui, index, &e) != 1 || e.row) return 0;
  return push_folder(ui, e.name, e.length) ? 1 : 0;
}

// Cuts the last segment off the path: "HUD/Colors" becomes "HUD", and "HUD" becomes empty, the
// section's top page. Returns 0 when already there, leaving the step out of the section to the
// caller.
int recomp_runtime_ui_leave_folder(RecompRuntimeUi *ui) {
  if (!ui || !ui->folder_path[0]) return 0;
  char *slash = strrchr(ui->folder_path, '/');
  if (slash)
    *slash = 0;
  else
    ui->folder_path[0] = 0;
  if (ui->folder_depth > 0) {
    ui->folder_depth--;
    ui->cursor = ui->saved_cursors[ui->folder_depth];
  } else {
    ui->cursor = 0;
  }
  ui->list_first[kRuntimeUiPageList] = 0;  // the next render scrolls to the cursor
  return 1;
}

void recomp_runtime_ui_page_title(const RecompRuntimeUi *ui, char *out, size_t capacity) {
  if (!out || !capacity) return;
  out[0] = 0;
  char prefix[256];
  if (!ui || !page_prefix(ui, prefix, sizeof prefix)) return;
  size_t pos = 0;
  for (const char *c = prefix; *c; c++) {
    // Keeps room for a three-character separator and the terminator before each step, so a
    // separator is never split. "Display/HUD" reads "Display > HUD"; with a capacity of 16 the
    // text stops after 12 characters, and with 4 or less it stays empty.
    if (pos + 4 >= capacity) break;
    if (*c == '/') {
      out[pos++] = ' ';
      out[pos++] = '>';
      out[pos++] = ' ';
    } else {
      out[pos++] = *c;
    }
  }
  out[pos] = 0;
}

// A missing is_enabled callback means enabled, while a null model or row means disabled.
int recomp_runtime_ui_item_enabled(const RecompRuntimeUi *ui, const RecompRuntimeUiItem *row) {
  if (!ui || !row) return 0;
  return ui->config.is_enabled ? (ui->config.is_enabled(ui->config.user, row) ? 1 : 0) : 1;
}

int recomp_runtime_ui_current_value(const RecompRuntimeUi *ui, const RecompRuntimeUiItem *row, int32_t *out) {
  if (!ui || !row || !out || !ui->config.get_value) return 0;
  return ui->config.get_value(ui->config.user, row, out) ? 1 : 0;
}

// The buffer ends up terminated whatever the callback does: it is emptied first, emptied again
// when the callback reports failure, and its last byte is forced to zero.
int recomp_runtime_ui_current_text(const RecompRuntimeUi *ui, const RecompRuntimeUiItem *row, char *buffer,
                                   size_t capacity) {
  if (!buffer || !capacity) return 0;
  buffer[0] = 0;
  if (!ui || !row || !ui->config.get_text) return 0;
  int ok = ui->config.get_text(ui->config.user, row, buffer, capacity) ? 1 : 0;
  if (!ok) buffer[0] = 0;
  buffer[capacity - 1] = 0;
  return ok;
}

// Null text is passed on as an empty string. If the owner refuses the text, there is no status
// message and no save; otherwise the save callback runs after the value has been accepted.
int recomp_runtime_ui_commit_text(RecompRuntimeUi *ui, const RecompRuntimeUiItem *row, const char *text) {
  if (!ui || !row || !ui->config.commit_text) return 0;
  if (!ui->config.commit_text(ui->config.user, row, text ? text : "")) return 0;
  value_changed(ui, "Saved");
  if (ui->config.save) ui->config.save(ui->config.user);
  return 1;
}

int recomp_runtime_ui_wants_text_input(const RecompRuntimeUi *ui) { return ui && ui->open && ui->editing ? 1 : 0; }

// Acts on the entry under the cursor for both Left/Right (activate 0) and Accept (activate 1,
// direction 1). Folders, actions and text rows answer only to a fresh Accept. Toggles ignore key
// repeats, while choices and ranges keep changing as the key is held.
void recomp_runtime_ui_adjust_current(RecompRuntimeUi *ui, int direction, int activate, int repeat) {
  if (!ui) return;
  PageEntry e;
  if (!current_entry(ui, &e)) return;
  if (!e.row) {
    if (activate && !repeat) push_folder(ui, e.name, e.length);
    return;
  }
  const RecompRuntimeUiItem *row = e.row;
  const RecompRuntimeUiConfig &c = ui->config;
  if (c.is_enabled && !c.is_enabled(c.user, row)) return;
  if (row->kind == kUiKindReading || row->kind == kUiKindPicture) return;
  if (row->kind == kUiKindAction) {
    if (!activate || repeat || !c.run_action) return;
    if (const char *confirm = confirm_text(ui, row)) {
      // The second press counts only while the prompt's frames last and only on the same row.
      // After a timeout, or on another row, the press starts a new prompt.
      const bool second = ui->pending_confirm && ui->status_frames > 0 && ids_match(ui->pending_confirm, row);
      if (!second) {
        status_for(ui, confirm, kRuntimeUiConfirmFrames);
        ui->pending_confirm = row;
        return;
      }
      // Cleared before the action runs, so an action that reports failure has to be confirmed
      // afresh with two presses.
      ui->pending_confirm = nullptr;
    }
    if (c.run_action(c.user, row)) value_changed(ui, "Done");
    return;
  }
  if (row->kind == kUiKindText) {
    if (!activate || repeat) return;
    // The edit starts from the owner's current text, or from an empty buffer when there is no
    // callback or it fails. Setting editing is what makes wants_text_input return 1.
    ui->edit_buffer[0] = 0;
    if (c.get_text && !c.get_text(c.user, row, ui->edit_buffer, sizeof ui->edit_buffer)) ui->edit_buffer[0] = 0;
    ui->edit_buffer[sizeof ui->edit_buffer - 1] = 0;
    ui->editing = 1;
    return;
  }
  if (!c.set_value || !c.get_value) return;
  int32_t current = 0;
  if (!c.get_value(c.user, row, &current)) return;
  const int sign = direction < 0 ? -1 : 1;
  int64_t next;
  if (row->kind == kUiKindToggle) {
    if (repeat) return;
    next = current == 0 ? 1 : 0;
  } else if (row->kind == kUiKindChoice) {
    // Without an explicit count, the choices are the integers from minimum to maximum: 0 to 2
    // makes 3. The sum is done in 64 bits so that extreme limits do not overflow, and an empty
    // range leaves the row alone.
    int64_t n = row->choice_count ? (int64_t)(row->choice_count > INT32_MAX ? INT32_MAX : row->choice_count)
                                  : (int64_t)row->maximum - row->minimum + 1;
    if (n < 1) return;
    if (row->choice_values) {
      int64_t index = 0;
      for (int64_t i = 0; i < n; i++)
        if (row->choice_values[i] == current) {
          index = i;
          break;
        }
      // Wraps in both directions: Left from index 0 of 3 gives (-1 % 3 + 3) % 3 = 2. A current
      // value that is not in the list is treated as index 0, so Right then selects index 1.
      index = ((index + sign) % n + n) % n;
      next = row->choice_values[index];
    } else {
      // Same wrap without a value table: minimum 0, n 3, current 0 and Left give (0 + 3 - 1) % 3 =
      // 2. A current value far below the minimum can leave a negative remainder, which the next
      // line lifts back into range.
      int64_t off = ((int64_t)current - row->minimum + n + sign) % n;
      if (off < 0) off += n;
      next = row->minimum + off;
    }
  } else {
    // Ranges stop at their limits instead of wrapping: 95 with step 10 and maximum 100 becomes
    // 105, then 100. A step of 0 or less counts as 1, and 64-bit sums keep values near the int32
    // limits from overflowing.
    const int64_t step = row->step > 0 ? row->step : 1;
    next = (int64_t)current + sign * step;
    if (next < row->minimum) next = row->minimum;
    if (next > row->maximum) next = row->maximum;
  }
  // At a limit, or with a single choice, nothing changed, so the owner is not called, nothing is
  // saved and no "Saved" appears.
  if (next == current) return;
  if (c.set_value(c.user, row, (int32_t)next)) {
    value_changed(ui, "Saved");
    if (c.save) c.save(c.user);
  }
}

// The return value says whether the menu consumed the event. Closed, it takes only a fresh Menu
// press; open, it takes everything, releases and unknown events included, so a caller can keep
// those from reaching anything else.
int recomp_runtime_ui_handle_input(RecompRuntimeUi *ui, int event, int pressed, int repeat) {
  if (!ui) return 0;
  if (!ui->open) {
    if (event != kRuntimeUiMenu || !pressed || repeat) return 0;
    ui->cursor = 0;
    reset_page(ui);
    ui->list_first[kRuntimeUiSectionList] = 0;
    ui->open = 1;
    ui->in_section = 0;
    if (ui->config.visibility) ui->config.visibility(ui->config.user, 1);
    return 1;
  }
  if (!pressed || event < 0 || event > kRuntimeUiAccept) return 1;
  switch (event) {
    case kRuntimeUiMenu:
      // The Menu key that opened the menu may still be held; acting on its repeats would close the
      // menu again at once.
      if (!repeat) do_close(ui);
      break;
    case kRuntimeUiBack:
      if (repeat) break;
      // Back undoes one level per fresh press: out of a folder, then out of the section to the
      // section list, then out of the menu.
      if (!ui->in_section) {
        do_close(ui);
      } else if (ui->folder_path[0]) {
        recomp_runtime_ui_leave_folder(ui);
      } else {
        ui->in_section = 0;
        ui->cursor = 0;
        ui->folder_depth = 0;
        ui->list_first[kRuntimeUiPageList] = 0;
      }
      break;
    case kRuntimeUiUp:
    case kRuntimeUiDown: {
      const int delta = event == kRuntimeUiUp ? -1 : 1;
      if (!ui->in_section) {
        const uint64_t n = ui->section_count;
        if (!n)
          ui->section_index = 0;
        else if (delta < 0)
          ui->section_index = ui->section_index == 0 || ui->section_index >= n ? n - 1 : ui->section_index - 1;
        else
          ui->section_index = ui->section_index + 1 >= n ? 0 : ui->section_index + 1;
        ui->list_first[kRuntimeUiPageList] = 0;  // a pane beside shows that section from its top
      } else if (!scroll_tall_entry(ui, delta)) {
        step_cursor(ui, delta);
      }
      break;
    }
    case kRuntimeUiLeft:
    case kRuntimeUiRight:
      if (ui->in_section) recomp_runtime_ui_adjust_current(ui, event == kRuntimeUiLeft ? -1 : 1, 0, repeat);
      break;
    case kRuntimeUiAccept:
      if (ui->in_section)
        recomp_runtime_ui_adjust_current(ui, 1, 1, repeat);
      else if (!repeat && ui->section_index < ui->section_count)
        recomp_runtime_ui_enter_section(ui, ui->section_index);
      break;
  }
  return 1;
}

// Uses the longer confirmation lifetime and drops a pending confirmation, because its prompt has
// just been overwritten and a later press would otherwise confirm a question no longer on screen.
void recomp_runtime_ui_set_status(RecompRuntimeUi *ui, const char *text) {
  if (!ui) return;
  status_for(ui, text, kRuntimeUiConfirmFrames);
  ui->pending_confirm = nullptr;
}

// Two-press check for callers outside the built-in prompts: the first call shows the prompt and
// returns 0, and a second for the same row id while the prompt lasts returns 1. Confirming uses up
// the pending state, so the next call asks again.
int recomp_runtime_ui_confirm(RecompRuntimeUi *ui, const RecompRuntimeUiItem *row, const char *prompt) {
  if (!ui || !row) return 0;
  if (ui->pending_confirm && ui->status_frames > 0 && ids_match(ui->pending_confirm, row)) {
    ui->pending_confirm = nullptr;
    return 1;
  }
  status_for(ui, prompt ? prompt : "Press again to confirm", kRuntimeUiConfirmFrames);
  ui->pending_confirm = row;
  return 0;
}

// The toast has no timer; it stays until replaced, and passing null or empty for both texts hides
// it.
void recomp_runtime_ui_set_toast(RecompRuntimeUi *ui, const char *title, const char *body) {
  if (!ui) return;
  copy_cut(ui->toast_title, sizeof ui->toast_title, title);
  copy_cut(ui->toast_body, sizeof ui->toast_body, body);
}

int recomp_runtime_ui_toast_visible(const RecompRuntimeUi *ui) {
  return ui && (ui->toast_title[0] || ui->toast_body[0]) ? 1 : 0;
}

void recomp_runtime_ui_set_backdrop(RecompRuntimeUi *ui, float dim, float opacity) {
  if (!ui) return;
  // Written so that a NaN fails the first comparison and becomes 0 rather than passing through.
  auto clamp01 = [](float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; };
  ui->backdrop_dim = clamp01(dim);
  ui->panel_opacity = clamp01(opacity);
}

// ---- Scrolling ----

namespace {

bool list_known(int list) { return list == kRuntimeUiSectionList || list == kRuntimeUiPageList; }

uint64_t list_count(const RecompRuntimeUi *ui, int list) {
  return list == kRuntimeUiSectionList ? ui->section_count : page_walk(ui, UINT64_MAX, nullptr);
}

uint64_t list_selected(const RecompRuntimeUi *ui, int list) {
  return list == kRuntimeUiSectionList ? ui->section_index : ui->cursor;
}

}  // namespace

uint64_t recomp_runtime_ui_fit_list(RecompRuntimeUi *ui, int list, float room, float gap,
                                    float (*height)(void *user, uint64_t index), void *user) {
  if (!ui || !list_known(list) || !height) return 0;
  const uint64_t n = list_count(ui, list);
  uint64_t &first = ui->list_first[list];
  if (n == 0) {
    first = 0;
    // The count is reset along with the first entry, so a later scroll does not work from a list
    // that is gone.
    ui->list_shown[list] = 0;
    return 0;
  }
  std::vector<double> tall((size_t)n);
  for (uint64_t i = 0; i < n; i++) {
    const float h = height(user, i);
    // A negative or NaN height counts as 0, which keeps the sums from shrinking as entries are
    // added; the fitting loops depend on that.
    tall[(size_t)i] = h > 0 ? h : 0;
  }
  // The height entries a..b take, summed in one order so that every
  // comparison below sees the same number.
  auto span = [&](uint64_t a, uint64_t b) {
    double sum = 0;
    for (uint64_t i = a; i <= b; i++) sum += tall[(size_t)i] + (i > a ? gap : 0);
    return sum;
  };
  const uint64_t selected = list_selected(ui, list) < n ? list_selected(ui, list) : n - 1;
  // Three steps: move up to the selection if it lies above, move down until it fits, then move
  // back up while the whole tail still fits. With five entries 10 tall, gap 2, room 34 and entry 4
  // selected, first goes from 0 to 2, where 3 x 10 + 2 x 2 = 34 fits exactly, and shown becomes 3.
  if (first > selected) first = selected;
  while (first < selected && span(first, selected) > room) first++;
  while (first > 0 && span(first - 1, n - 1) <= room) first--;
  // Starts at 1 so that an entry taller than the room still counts as shown.
  uint64_t shown = 1;
  while (first + shown < n && span(first, first + shown) <= room) shown++;
  ui->list_shown[list] = shown;
  return shown;
}

void recomp_runtime_ui_note_list_rect(RecompRuntimeUi *ui, int list, float x0, float y0, float x1, float y1) {
  if (!ui || !list_known(list)) return;
  float *r = ui->list_rect[list];
  r[0] = x0;
  r[1] = y0;
  r[2] = x1;
  r[3] = y1;
}

void recomp_runtime_ui_forget_lists(RecompRuntimeUi *ui) {
  if (ui) memset(ui->list_rect, 0, sizeof ui->list_rect);
}

int recomp_runtime_ui_list_at(const RecompRuntimeUi *ui, float x, float y) {
  if (!ui) return -1;
  for (int list = 0; list < 2; list++) {
    const float *r = ui->list_rect[list];
    // A rectangle of zeros, as forget_lists leaves it, fails the size tests and matches no point.
    // Right and bottom edges are excluded, so a point on the border between two touching lists
    // belongs to one of them only.
    if (r[2] > r[0] && r[3] > r[1] && x >= r[0] && x < r[2] && y >= r[1] && y < r[3]) return list;
  }
  return -1;
}

void recomp_runtime_ui_scroll_list(RecompRuntimeUi *ui, int list, int64_t rows) {
  if (!ui || !list_known(list) || rows == 0) return;
  const uint64_t n = list_count(ui, list);
  if (n == 0) return;
  // A list that has not been laid out yet has a count of 0, treated here as 1; a count larger than
  // the list is cut to n so that the subtraction below cannot go under zero.
  const uint64_t shown = ui->list_shown[list] == 0 ? 1 : ui->list_shown[list] < n ? ui->list_shown[list] : n;
  const int64_t last_first = (int64_t)(n - shown);
  int64_t first = (int64_t)(ui->list_first[list] < n ? ui->list_first[list] : n - 1) + rows;
  if (first > last_first) first = last_first;
  if (first < 0) first = 0;
  ui->list_first[list] = (uint64_t)first;
  const uint64_t selected = list_selected(ui, list);
  // The selection moves only as far as needed to stay visible. With 10 entries, 4 shown, first 2
  // and a scroll of 5, first stops at 6 and a selection at 3 moves to 6; scrolling back to 0 then
  // brings it to 3.
  uint64_t want = selected;
  if (want < (uint64_t)first) want = (uint64_t)first;
  if (want >= (uint64_t)first + shown) want = (uint64_t)first + shown - 1;
  if (want == selected) return;
  if (list == kRuntimeUiPageList) {
    ui->cursor = want;
  } else if (ui->in_section) {
    // Inside a section, choosing another must go through enter_section, since the cursor and
    // folder path belong to the old one. With the focus on the section list only the index and the
    // page's scroll position change.
    recomp_runtime_ui_enter_section(ui, want);
  } else {
    ui->section_index = want;
    ui->list_first[kRuntimeUiPageList] = 0;
  }
}

// ---- The standard menu ----

namespace {

const char *const kFullscreenChoices[] = {"Windowed", "Borderless", "Exclusive"};
const char *const kTextureFilterChoices[] = {"Nearest", "Linear"};
const char *const kFmvFilterChoices[] = {"Nearest", "Bilinear", "Sharp", "Bicubic"};

struct StdRow {
  // Position of the row's switch in standard_rows. Table order, not bit order, sets the order in
  // the menu, and two rows may share a bit, as the two on bit 19 do.
  int bit;
  const char *id, *section, *label;
  int32_t kind, minimum, maximum, step;
  // Null for rows without fixed labels; the view-mode row also has null here and gets its labels
  // when the menu is built.
  const char *const *labels;
  uint64_t label_count;
  const char *help;
  // Prompt for rows that need a second press, null for those that run at once.
  const char *confirm;
};

constexpr int T = kUiKindToggle, R = kUiKindRange, C = kUiKindChoice, A = kUiKindAction;

// The order the rows are written in; maximum -1/-2/-3 take the description's
// window-scale maximum, resolution-scale maximum and state-slot count.
const StdRow kStdRows[] = {
    {0, "display.fullscreen", "Display", "Fullscreen", C, 0, 2, 1, kFullscreenChoices, 3,
     "Choose windowed or fullscreen output.", nullptr},
    {1, "display.window_scale", "Display", "Window scale", R, 1, -1, 1, nullptr, 0,
     "Resize the window in native-size steps.", nullptr},
    {2, "display.view_mode", "Display", "View mode", C, 0, 2, 1, nullptr, 0,
     "Native, fixed widescreen, or live window aspect.", nullptr},
    {3, "display.widescreen_hud", "Display", "Edge HUD", T, 0, 1, 1, nullptr, 0,
     "Anchor status groups to widescreen edges.", nullptr},
    {19, "display.menu_dim", "Display", "Game dimming", R, 0, 100, 10, nullptr, 0,
     "How dark the game gets behind a menu.", nullptr},
    {19, "display.menu_opacity", "Display", "Menu opacity", R, 0, 100, 10, nullptr, 0,
     "How solid the menus' backgrounds are.", nullptr},
    {4, "graphics.integer_scale", "Graphics", "Integer scaling", T, 0, 1, 1, nullptr, 0,
     "Snap output to whole native-pixel multiples.", nullptr},
    {5, "graphics.linear_filter", "Graphics", "Smooth pixels (blurry)", T, 0, 1, 1, nullptr, 0,
     "Off: sharp, crisp pixels. On: a softened, blurred picture.", nullptr},
    {6, "graphics.texture_filter", "Graphics", "Texture filtering", C, 0, 1, 1, kTextureFilterChoices, 2,
     "Choose nearest or linear sampling.", nullptr},
    {16, "graphics.fmv_filter", "Graphics", "FMV filtering", C, 0, 3, 1, kFmvFilterChoices, 4,
     "Choose how full-motion video is scaled up.", nullptr},
    {7, "graphics.resolution_scale", "Graphics", "Resolution scale", R, 1, -2, 1, nullptr, 0,
     "Set the internal rendering resolution.", nullptr},
    {8, "graphics.color_correction", "Graphics", "Color correction", T, 0, 1, 1, nullptr, 0,
     "Use display-aware handheld color correction.", nullptr},
    {9, "graphics.lcd_ghosting", "Graphics", "LCD ghosting", T, 0, 1, 1, nullptr, 0,
     "Simulate the original LCD response.", nullptr},
    {10, "audio.enabled", "Audio", "Audio", T, 0, 1, 1, nullptr, 0, "Enable or mute game audio output.", nullptr},
    {11, "audio.volume", "Audio", "Volume", R, 0, 100, 5, nullptr, 0, "Set the in-game mixer volume.", nullptr},
    {12, "system.resume", "System", "Resume game", A, 0, 0, 0, nullptr, 0, "Close settings and return to the game.",
     nullptr},
    {21, "system.state_slot", "System", "State slot", R, 1, -3, 1, nullptr, 0,
     "The slot Save state and Load state use.", nullptr},
    {13, "system.save_state", "System", "Save state", A, 0, 0, 0, nullptr, 0, "Save the current state.", nullptr},
    {14, "system.load_state", "System", "Load state", A, 0, 0, 0, nullptr, 0, "Load the current state slot.",
     nullptr},
    {20, "system.pause_in_menu", "System", "Pause in menu", T, 0, 1, 1, nullptr, 0,
     "Hold the game while a menu is open.", nullptr},
    {15, "system.reset", "System", "Reset game", A, 0, 0, 0, nullptr, 0, "Reset the emulated machine.", nullptr},
    {17, "system.return_to_launcher", "System", "Return to launcher", A, 0, 0, 0, nullptr, 0,
     "Close the game, open the launcher. Press twice.", "Press again for the launcher"},
    {18, "system.quit", "System", "Quit game", A, 0, 0, 0, nullptr, 0, "Close the game. Press twice.",
     "Press again to quit"},
};

// The view-mode row's choices: native, then fixed widescreen and adaptive
// when the description offers them; false when memory cannot be had (the
// arrays are the caller's to free either way).
bool view_mode_choices(const RecompRuntimeUiDesc *desc, const char ***labels, int32_t **values, uint64_t *count) {
  *count = 1 + ((desc->view_mode_options >> 1) & 1) + ((desc->view_mode_options >> 2) & 1);
  *labels = (const char **)calloc((size_t)*count, sizeof(const char *));
  *values = (int32_t *)calloc((size_t)*count, sizeof(int32_t));
  if (!*labels || !*values) return false;
  uint64_t n = 0;
  (*labels)[n] = desc->native_label ? desc->native_label : "Native";
  (*values)[n++] = 0;
  // Each value keeps its own number even when a middle choice is absent. Options of 4 give a count
  // of 2, the labels native and adaptive, and the values 0 and 2, so stepping right from native
  // sets 2, not 1.
  if (desc->view_mode_options & 2) {
    (*labels)[n] = desc->fixed_label ? desc->fixed_label : "16:9 fixed";
    (*values)[n++] = 1;
  }
  if (desc->view_mode_options & 4) {
    (*labels)[n] = desc->adaptive_label ? desc->adaptive_label : "Adaptive";
    (*values)[n++] = 2;
  }
  return true;
}

}  // namespace

// Builds one row table from the chosen standard rows followed by the extra rows, then hands it to
// recomp_runtime_ui_create. Rows are copied as structs, so the strings and arrays they point to,
// along with the description's labels, must outlive the model.
RecompRuntimeUi *recomp_runtime_ui_create_standard(const RecompRuntimeUiDesc *desc) {
  if (!desc) return nullptr;
  const uint64_t bits = desc->standard_rows;
  // Bit 19 stands for two rows, dimming and opacity, so it counts once more: that bit alone gives
  // 1 + 1 = 2.
  uint64_t count = (uint64_t)__builtin_popcountll(bits) + ((bits >> 19) & 1);
  if (desc->extra_rows) count += desc->extra_row_count;
  if (count == 0) return nullptr;
  RecompRuntimeUiItem *rows = (RecompRuntimeUiItem *)calloc((size_t)count, sizeof(RecompRuntimeUiItem));
  const char **confirm = nullptr;
  const char **view_labels = nullptr;
  int32_t *view_values = nullptr;
  bool ok = rows != nullptr;
  // The prompt array is needed only when a row with a prompt is chosen. It has a slot for each
  // row, extra rows too, whose slots stay null and so ask for no confirmation.
  if (ok && (bits & ((1ull << 17) | (1ull << 18)))) {
    confirm = (const char **)calloc((size_t)count, sizeof(const char *));
    ok = confirm != nullptr;
  }
  uint64_t view_count = 0;
  if (ok && (bits & (1ull << 2))) ok = view_mode_choices(desc, &view_labels, &view_values, &view_count);
  RecompRuntimeUi *ui = nullptr;
  if (ok) {
    const int32_t window_max = desc->window_scale_max > 0 ? desc->window_scale_max : 8;
    const int32_t resolution_max = desc->resolution_scale_max > 0 ? desc->resolution_scale_max : 8;
    const int32_t slots = desc->state_slot_count > 0 ? desc->state_slot_count : 10;
    uint64_t n = 0;
    for (const StdRow &s : kStdRows) {
      if (!((bits >> s.bit) & 1)) continue;
      RecompRuntimeUiItem &r = rows[n];
      r.id = s.id;
      r.section = s.section;
      r.label = s.label;
      r.help = s.help;
      r.kind = s.kind;
      r.minimum = s.minimum;
      r.maximum = s.maximum == -1 ? window_max : s.maximum == -2 ? resolution_max : s.maximum == -3 ? slots : s.maximum;
      r.step = s.step;
      r.choice_labels = s.labels;
      r.choice_count = s.label_count;
      if (s.bit == 2) {
        r.choice_labels = view_labels;
        r.choice_count = view_count;
        r.choice_values = view_values;
      }
      // Uses the same n as the row just filled; confirm_text depends on the two arrays lining up.
      if (s.confirm && confirm) confirm[n] = s.confirm;
      n++;
    }
    for (uint64_t i = 0; desc->extra_rows && i < desc->extra_row_count; i++) rows[n++] = desc->extra_rows[i];
    // The base supplies the callbacks and texts; its own rows and count are replaced by the table
    // built here.
    RecompRuntimeUiConfig config = desc->base;
    config.items = rows;
    config.item_count = count;
    ui = recomp_runtime_ui_create(&config);
  }
  // All failures, from any allocation or from create itself, meet here. Create does not free the
  // rows it was given, so everything is released once, and pointers never allocated are null.
  if (!ui) {
    free(rows);
    free((void *)confirm);
    free((void *)view_labels);
    free(view_values);
    return nullptr;
  }
  // Ownership passes to the model only now that it exists; from here recomp_runtime_ui_destroy
  // frees these arrays.
  ui->owned_rows = rows;
  ui->confirm_texts = confirm;
  ui->owned_view_labels = view_labels;
  ui->owned_view_values = view_values;
  return ui;
}
