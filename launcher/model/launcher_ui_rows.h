// Rows of the in-game menu as the host's menu, the launcher and the title
// share them: plain constant records owned by whoever made the table. They
// live in the launcher's layer, the lowest that reads them; the host's
// runtime_ui_rows.h includes this header.
#pragma once

#include <cstddef>
#include <cstdint>

// A read-only line drawing: width and height in drawing units, then
// polylines, each a point count n (as a float) followed by n x,y pairs; a
// count below 2 ends the array.
struct RecompRuntimeUiPicture {
  float width;
  float height;
  const float *polylines;
};

enum : int32_t {
  kUiKindToggle = 0,
  kUiKindRange = 1,
  kUiKindChoice = 2,
  kUiKindAction = 3,
  kUiKindText = 4,
  kUiKindReading = 5,
  kUiKindPicture = 6,
};

struct RecompRuntimeUiItem {
  const char *id;       // stable key, e.g. "kvl.mute.0"
  const char *section;  // section, optionally "/folder" parts; null: "Settings"
  const char *label;
  const char *help;     // for a reading row, the paragraph it shows
  int32_t kind;
  int32_t minimum;
  int32_t maximum;
  int32_t step;
  const char *const *choice_labels;
  uint64_t choice_count;         // 0: maximum - minimum + 1
  const int32_t *choice_values;  // null: minimum, minimum + 1, ...
  const RecompRuntimeUiPicture *picture;
};

// The title's value access for its rows; the host passes the row, whose
// first field is its key.
struct GameMenuCallbacks {
  void *user;
  int (*get_value)(void *user, const RecompRuntimeUiItem *row, int32_t *out);
  int (*set_value)(void *user, const RecompRuntimeUiItem *row, int32_t value);
  int (*run_action)(void *user, const RecompRuntimeUiItem *row);
  int (*is_enabled)(void *user, const RecompRuntimeUiItem *row);  // may be null
  void (*save)(void *user);
};
