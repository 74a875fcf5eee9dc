// The save-state menu: the in-game browser of the numbered slots and the quick slot.
#include "services/savestate_menu.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/platform.h"
#include "services/netplay.h"
#include "services/osd.h"
#include "services/overlay_draw.h"
#include "services/save_slots.h"
#include "services/snapshot.h"

namespace {

// Pad bits of the input word.
constexpr uint32_t kPadB = 1u << 0;
constexpr uint32_t kPadSelect = 1u << 2;
constexpr uint32_t kPadUp = 1u << 4;
constexpr uint32_t kPadDown = 1u << 5;
constexpr uint32_t kPadA = 1u << 8;
constexpr uint32_t kPadX = 1u << 9;
constexpr uint32_t kPadR = 1u << 11;
constexpr uint32_t kChord = kPadSelect | kPadR;

constexpr int kStatusBytes = 48;
constexpr int W = kSaveMenuPanelWidth;
constexpr int H = kSaveMenuPanelHeight;

// The title band: the title at the left, the opening hint at the right, and
// between them the room the host gives a notice while the panel is up.
constexpr int kBandHeight = 40;
constexpr char kTitle[] = "SAVE STATES";
constexpr int kTitleX = 20;
constexpr int kTitleScale = 2;
constexpr int kHintX = 384;
constexpr int kNoticeMargin = 8;

// All the menu's state lives in one static record that InitState clears with memset, so its
// members must stay plain data: a std::string or another type with a constructor could not be
// added here.
struct MenuState {
  int32_t open;
  int32_t selected;
  // Set while this peer shows the menu of a netplay host; it changes the hint line that DrawPanel
  // writes.
  int32_t mirror;
  // The pad as last polled. A press is a bit set in the new pad and clear here.
  uint32_t prev_pad;
  // Buttons still hidden from the game after a close; Close fills it and
  // snes_savestate_menu_filter_guest_input drains it.
  uint32_t guard;
  int32_t repeat_dir;
  // Host time in milliseconds at which a held direction steps again; it means something only while
  // repeat_dir is not 0.
  uint32_t repeat_due;
  char status[kStatusBytes];
  // The picture the next save will store. It comes from CaptureLive or from the last frame noted
  // while the menu was closed, and holds nothing usable until live_present is set.
  uint32_t live[kStateThumbPixels];
  bool live_present;
  uint32_t thumbs[kSaveMenuSlots][kStateThumbPixels];
  bool thumb_present[kSaveMenuSlots];
  // False asks DrawPanel to read the picture files again before it draws the rows.
  bool scanned;
  uint32_t composed[kSaveMenuComposeCapacity];
  SaveStateComposeFn compose;
  // Set by whatever changes what the panel shows. The panel is redrawn only when this is set, so a
  // new field that affects the drawing must set it as well.
  bool dirty;
  uint32_t panel[W * H];
};

MenuState m;

void InitState() {
  memset(&m, 0, sizeof m);  // plain data; far too big for a temporary
  m.dirty = true;
}

struct Init {
  Init() { InitState(); }
} s_init;

bool Netplay() { return snes_netplay_active() != 0; }
// The quick slot is the last index, 12, so the shorter netplay count of 12 leaves it out of the
// navigation.
int SlotCount() { return Netplay() ? 12 : kSaveMenuSlots; }

void SetStatus(const char *text) {
  snprintf(m.status, sizeof m.status, "%s", text);
  m.dirty = true;
}

// The format must take exactly one int. Callers pass the number the player sees, which is the slot
// index plus one.
void SetStatusSlot(const char *format, int number) {
  snprintf(m.status, sizeof m.status, format, number);
  m.dirty = true;
}

// The slot file's path; false when it does not fit.
bool SlotPath(int slot, char *buffer, size_t capacity) {
  const int n = RtlSaveSlotPath(slot, buffer, capacity);
  // A length equal to the capacity is refused too, since the closing zero would then have been cut
  // off.
  return n > 0 && static_cast<size_t>(n) < capacity;
}

// Size and modification time of the slot file; false when missing.
bool SlotFile(int slot, struct stat *st) {
  char path[kRtlSavePathMax + 1];
  return SlotPath(slot, path, sizeof path) && stat(path, st) == 0 && S_ISREG(st->st_mode);
}

// A slot file of zero bytes counts as empty, so a load never reaches the snapshot reader with it.
bool SlotHasData(int slot) {
  struct stat st;
  return SlotFile(slot, &st) && st.st_size > 0;
}

void PutLe32(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t GetLe32(const uint8_t *p) {
  // The casts come before the shifts because a uint8_t is promoted to int, and a top byte of 0x80
  // or more shifted by 24 would not fit a signed 32-bit int.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void ScanThumbnails() {
  // A failed read leaves the old pixels in the array, so thumb_present must be checked before
  // thumbs is used.
  for (int s = 0; s < kSaveMenuSlots; ++s) m.thumb_present[s] = snes_state_thumbnail_read(s, m.thumbs[s]) != 0;
  m.scanned = true;
}

void Close() {
  m.open = 0;
  m.mirror = 0;
  m.repeat_dir = 0;
  // prev_pad must already hold the current pad here, which is why poll_nav stores it before it
  // acts. With B held at the close, guard is 1 and the game does not see that B until it is let go
  // and pressed again.
  m.guard = m.prev_pad;  // everything held now stays hidden until released
  m.status[0] = 0;
  m.dirty = true;
}

void Select(int slot) {
  m.selected = slot;
  m.status[0] = 0;
  m.dirty = true;
}

// Samples the host's composed frame into the live picture when it can.
void CaptureLive() {
  // Each early return leaves the live picture as it was, so a save made without a composed frame
  // still gets the last noted one.
  if (!m.compose) return;
  int w = 0, h = 0;
  if (!m.compose(m.composed, kSaveMenuComposeCapacity, &w, &h)) return;
  // The product is taken in 64 bits, because two large int sizes could overflow and slip under the
  // capacity.
  if (w <= 0 || h <= 0 || static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > kSaveMenuComposeCapacity) return;
  snes_state_thumbnail_sample(m.composed, w, h, m.live);
  m.live_present = true;
}

// The step after every write of a slot file: its picture becomes the live
// one, or, when there is none or it cannot be written, the old picture goes,
// so that the browser never shows what the slot no longer holds.
void PutThumbnail(int slot) {
  if (m.live_present && snes_state_thumbnail_write(slot, m.live)) return;
  // The thumbnail path adds six characters and the closing zero to a slot path of at most
  // kRtlSavePathMax characters, so it fits in the eight extra bytes.
  char path[kRtlSavePathMax + 8];
  if (!snes_state_thumbnail_path(slot, path, sizeof path)) return;
  // A picture that is a link keeps its link: the file it names goes.
  std::string file;
  if (!platform_write_target(path, &file)) file = path;
  // A picture that was never there is the wanted result already, so ENOENT is not reported.
  if (remove(file.c_str()) != 0 && errno != ENOENT)
    fprintf(stderr, "[saves] could not remove the old picture %s: %s\n", file.c_str(), strerror(errno));
}

// Saves a slot locally with its thumbnail; true on success.
bool SaveLocal(int slot) {
  char path[kRtlSavePathMax + 1];
  if (!SlotPath(slot, path, sizeof path)) return false;
  if (!RtlSaveDirWritable()) {
    fprintf(stderr, "[saves] %s not saved: %s\n", path, RtlSaveDirNotice());
    return false;
  }
  RtlEnsureSaveDir();
  // The slot file is written before its picture. In the other order the picture would carry the
  // earlier time, and OlderThanItsSlot would reject it on the next read. A failed snapshot returns
  // here and leaves the old picture beside the old save.
  if (!RtlSaveSnapshot(path)) return false;
  CaptureLive();
  PutThumbnail(slot);
  ScanThumbnails();
  return true;
}

void SubmitSave(int s) {
  const bool quick = s == kRtlQuickSlot;
  if (SaveLocal(s)) {
    if (quick) {
      SetStatus("QUICK STATE SAVED");
      snes_osd_push("Quick state saved", 0);
    } else {
      SetStatusSlot("SAVED SLOT %02d", s + 1);
      snes_osd_push_slot_saved(s + 1);
    }
  } else if (quick) {
    SetStatus("QUICK SAVE FAILED");
  } else {
    SetStatusSlot("SAVE FAILED: SLOT %02d", s + 1);
  }
}

// A successful load closes the menu, which clears the status line, so that result goes to the
// on-screen message alone. After a failure the menu stays open and the status line gives the
// reason.
void SubmitLoad(int s) {
  const bool quick = s == kRtlQuickSlot;
  char path[kRtlSavePathMax + 1];
  if (!SlotHasData(s) || !SlotPath(s, path, sizeof path)) {
    if (quick) {
      SetStatus("QUICK SLOT IS EMPTY");
      snes_osd_push("Quick slot is empty", 0);
    } else {
      SetStatusSlot("SLOT %02d IS EMPTY", s + 1);
      snes_osd_push_slot_empty(s + 1);
    }
    return;
  }
  if (RtlLoadSnapshot(path)) {
    if (quick)
      snes_osd_push("Quick state loaded", 0);
    else
      snes_osd_push_slot_loaded(s + 1);
    Close();
    return;
  }
  // RtlLoadSnapshot clears the refusal as it starts, so a reason found here belongs to this load
  // and not to an earlier one.
  if (const char *why = rtl_snapshot_load_refusal()) {
    // The status line is written in capitals.
    char upper[kStatusBytes];
    snprintf(upper, sizeof upper, "%s", why);
    for (char *c = upper; *c; c++)
      if (*c >= 'a' && *c <= 'z') *c = (char)(*c - 'a' + 'A');
    SetStatus(upper);
  } else if (quick)
    SetStatus("QUICK LOAD FAILED");
  else
    SetStatusSlot("LOAD FAILED: SLOT %02d", s + 1);
}

// In a netplay game only the host peer submits, for every peer at once.
void SubmitNetplay(int s, bool save) {
  if (!snes_netplay_is_host() || !snes_netplay_menu_ready()) return;
  if (save) {
    SetStatusSlot(snes_netplay_request_save(s) ? "SAVING SLOT %02d ON EVERY PEER" : "BUSY - TRY AGAIN: SLOT %02d",
                  s + 1);
  } else if (!SlotHasData(s)) {
    SetStatusSlot("SLOT %02d IS EMPTY", s + 1);
  } else {
    SetStatusSlot(snes_netplay_request_load(s) ? "LOADING SLOT %02d ON EVERY PEER" : "BUSY - TRY AGAIN: SLOT %02d",
                  s + 1);
  }
}

void Submit(bool save) {
  const int s = m.selected;
  if (Netplay())
    SubmitNetplay(s, save);
  else if (save)
    SubmitSave(s);
  else
    SubmitLoad(s);
  m.dirty = true;
}

// ---- The panel ------------------------------------------------------------------

void Text(int x, int y, const char *text, uint32_t colour, int scale = 1) {
  snes_ovl_draw_text(m.panel, W, H, x, y, text, colour, scale);
}

void DrawRow(int k, int n) {
  // The three rows start at 52, 164 and 276. Each is 106 high, so the last ends at 382, just above
  // the footer at 388.
  const int y0 = 52 + 112 * k;
  const bool sel = n == m.selected;
  snes_ovl_fill_rect(m.panel, W, H, 20, y0, 472, 106, sel ? 0xFF2B2830u : 0xFF191D27u);
  snes_ovl_stroke_rect(m.panel, W, H, 20, y0, 472, 106, sel ? 0xFFFFD24Du : 0xFF303746u);
  char label[24];
  if (n == kRtlQuickSlot)
    snprintf(label, sizeof label, "QUICK");
  else
    snprintf(label, sizeof label, "SLOT %02d", n + 1);
  Text(32, y0 + 14, label, sel ? 0xFFFFD24Du : 0xFFE2E5EBu);
  struct stat st;
  const bool has_data = SlotFile(n, &st) && st.st_size > 0;
  const int bx = 108, by = y0 + 3, bw = 116, bh = 100;
  if (m.thumb_present[n]) {
    for (int y = 0; y < bh; ++y) {
      // Nearest-pixel scaling from 128 x 112 down to 116 x 100. The division comes before the
      // multiplication by the width so that src lands on the start of a row: y = 99 gives 99 * 112
      // / 100 = 110.
      const uint32_t *src = m.thumbs[n] + (y * kStateThumbHeight / bh) * kStateThumbWidth;
      uint32_t *dst = m.panel + (by + y) * W + bx;
      for (int x = 0; x < bw; ++x) dst[x] = src[x * kStateThumbWidth / bw] | 0xFF000000u;
    }
  } else {
    snes_ovl_fill_rect(m.panel, W, H, bx, by, bw, bh, 0xFF242A35u);
    Text(142, y0 + 46, has_data ? "SAVED" : "NEW", has_data ? 0xFF9AA3B2u : 0xFF707887u);
  }
  snes_ovl_stroke_rect(m.panel, W, H, bx, by, bw, bh, 0xFF3A4352u);
  char when[32] = "NEW SLOT";
  if (has_data) {
    struct tm tmv;
    const time_t t = st.st_mtime;
    // The buffer's content is unspecified when strftime returns 0, so the text is written again.
    if (localtime_r(&t, &tmv) == nullptr || strftime(when, sizeof when, "%Y-%m-%d %H:%M", &tmv) == 0)
      snprintf(when, sizeof when, "NEW SLOT");
  }
  Text(242, y0 + 42, when, sel ? 0xFFFFFFFFu : 0xFFB2B8C2u);
  if (sel) Text(420, y0 + 84, "SELECT", 0xFFFFD24Du);
}

void DrawPanel() {
  snes_ovl_fill_rect(m.panel, W, H, 0, 0, W, H, 0xFF0F1118u);
  snes_ovl_fill_rect(m.panel, W, H, 0, 0, 512, kBandHeight, 0xFF171B25u);
  Text(kTitleX, 12, kTitle, 0xFFFFD24Du, kTitleScale);
  Text(kHintX, 16, "SELECT+R MENU", 0xFFB8BDC8u);
  // This must come before the rows, since DrawRow takes its pictures from the scanned arrays.
  if (!m.scanned) ScanThumbnails();
  const bool net = Netplay();
  // Keeps the selected slot in the middle row where it can, and stops at both ends of the list.
  // Slot 5 gives first = 4; the quick slot, 12, gives f = 11 and first = 10, so the range reads
  // "11-13 / 13". In netplay slot 11 gives first = 9 and "10-12 / 12".
  const int f = m.selected - 1 > 0 ? m.selected - 1 : 0;
  const int first = f < (net ? 10 : 11) ? f : (net ? 9 : 10);
  char range[32];
  snprintf(range, sizeof range, "%02d-%02d / %02d", first + 1, first + 3, net ? 12 : 13);
  Text(20, 42, range, 0xFF7F8796u);
  for (int k = 0; k < 3; ++k) DrawRow(k, first + k);
  snes_ovl_fill_rect(m.panel, W, H, 0, 388, 512, 60, 0xFF171B25u);
  snes_ovl_draw_button(m.panel, W, H, 20, 398, 'A', 0xFF6BE06Bu);
  Text(44, 402, "LOAD", 0xFFE2E5EBu);
  snes_ovl_draw_button(m.panel, W, H, 116, 398, 'X', 0xFF5FA8FFu);
  Text(140, 402, "SAVE", 0xFFE2E5EBu);
  snes_ovl_draw_button(m.panel, W, H, 212, 398, 'B', 0xFFFF6B6Bu);
  Text(236, 402, "BACK", 0xFFE2E5EBu);
  Text(316, 402, "UP DOWN SLOT", 0xFF7F8796u);
  Text(20, 422,
       m.mirror ? "NETPLAY: THE HOST CONTROLS THIS MENU" : "KEYS: ARROWS SLOT  X LOAD  S SAVE  ESC BACK  Q QUICK",
       0xFFB8BDC8u);
  if (m.status[0]) Text(20, 436, m.status, 0xFFFFD24Du);
  m.dirty = false;
}

template <typename T>
void Out(T *p, T v) {
  if (p) *p = v;
}

}  // namespace

// Picks the nearest source pixel for each thumbnail pixel, without averaging. In a 512 x 448
// frame, x = 3 and y = 1 take column 12 of row 4; a frame smaller than the thumbnail repeats
// pixels. The products are 64-bit so that large frames do not overflow.
void snes_state_thumbnail_sample(const uint32_t *frame, int w, int h, uint32_t out[kStateThumbPixels]) {
  if (!frame || w < 1 || h < 1 || !out) return;
  for (int y = 0; y < kStateThumbHeight; ++y) {
    const uint32_t *row = frame + static_cast<int64_t>(y) * h / kStateThumbHeight * w;
    for (int x = 0; x < kStateThumbWidth; ++x)
      out[y * kStateThumbWidth + x] = row[static_cast<int64_t>(x) * w / kStateThumbWidth] | 0xFF000000u;
  }
}

int snes_state_thumbnail_path(int slot, char *buffer, size_t capacity) {
  char path[kRtlSavePathMax + 1];
  if (!buffer || capacity == 0 || slot < 0 || slot >= kSaveMenuSlots || !SlotPath(slot, path, sizeof path))
    return 0;
  const int n = snprintf(buffer, capacity, "%s.thumb", path);
  return n > 0 && static_cast<size_t>(n) < capacity ? 1 : 0;
}

int snes_state_thumbnail_write(int slot, const uint32_t pixels[kStateThumbPixels]) {
  char path[kRtlSavePathMax + 8];
  if (!pixels || !snes_state_thumbnail_path(slot, path, sizeof path)) return 0;
  std::string bytes(kStateThumbFileSize, '\0');
  uint8_t *p = reinterpret_cast<uint8_t *>(bytes.data());
  PutLe32(p, kStateThumbMagic);
  PutLe32(p + 4, kStateThumbWidth);
  PutLe32(p + 8, kStateThumbHeight);
  // Alpha is forced to 0xFF, so the stored picture is opaque whatever the caller passed.
  for (int i = 0; i < kStateThumbPixels; ++i) PutLe32(p + 12 + 4 * i, pixels[i] | 0xFF000000u);
  return platform_atomic_write(path, bytes.data(), bytes.size()) ? 1 : 0;
}

namespace {

// A picture older than its slot file was left by a write of the slot that
// never reached its picture step (the program was killed between the two):
// it shows a save the slot no longer holds.
bool OlderThanItsSlot(int slot, const char *thumb) {
  char path[kRtlSavePathMax + 1];
  struct stat s, t;
  if (!SlotPath(slot, path, sizeof path) || stat(path, &s) != 0 || stat(thumb, &t) != 0) return false;
  // Whole seconds decide first and nanoseconds only break a tie. Equal times count as up to date.
  if (t.st_mtim.tv_sec != s.st_mtim.tv_sec) return t.st_mtim.tv_sec < s.st_mtim.tv_sec;
  return t.st_mtim.tv_nsec < s.st_mtim.tv_nsec;
}

}  // namespace

int snes_state_thumbnail_read(int slot, uint32_t out[kStateThumbPixels]) {
  char path[kRtlSavePathMax + 8];
  // The age test comes before the file is opened. The caller's array is written only after the
  // length and header have passed, so a rejected file leaves it untouched.
  if (!out || !snes_state_thumbnail_path(slot, path, sizeof path) || OlderThanItsSlot(slot, path)) return 0;
  FILE *f = platform_fopen_regular(path);
  if (!f) return 0;
  std::string bytes(kStateThumbFileSize, '\0');
  const size_t got = fread(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  const uint8_t *p = reinterpret_cast<const uint8_t *>(bytes.data());
  if (got != kStateThumbFileSize || GetLe32(p) != kStateThumbMagic || GetLe32(p + 4) != kStateThumbWidth ||
      GetLe32(p + 8) != kStateThumbHeight)
    return 0;
  for (int i = 0; i < kStateThumbPixels; ++i) out[i] = GetLe32(p + 12 + 4 * i);
  return 1;
}

void snes_savestate_menu_set_compose(SaveStateComposeFn fn) { m.compose = fn; }

void snes_savestate_menu_note_frame(const uint32_t *pixels, int width, int height) {
  // Frames seen while the menu is open are ignored, which keeps the picture of the game from
  // before it opened.
  if (!pixels || width < 1 || height <= 0 || m.open) return;
  snes_state_thumbnail_sample(pixels, width, height, m.live);
  m.live_present = true;
}

int snes_savestate_menu_poll_open(uint32_t pad) {
  // Opens on the poll where the chord becomes complete, in whichever order the two buttons went
  // down; holding it does not open the menu again.
  const bool opened = !m.open && (pad & kChord) == kChord && (m.prev_pad & kChord) != kChord;
  // The pad is stored even when nothing opens. A poll_nav call with the same pad right after an
  // opening therefore finds no new press, and the chord does not close the menu at once.
  m.prev_pad = pad;
  if (!opened) return 0;
  m.open = 1;
  m.status[0] = 0;
  m.repeat_dir = 0;
  m.mirror = 0;
  m.scanned = false;
  m.dirty = true;
  return 1;
}

void snes_savestate_menu_poll_nav(uint32_t pad, uint32_t time_ms) {
  if (!m.open) return;
  if (Netplay() && (!snes_netplay_is_host() || !snes_netplay_menu_ready())) return;
  const uint32_t newly = pad & ~m.prev_pad;
  m.prev_pad = pad;
  // The chord closes the menu only when one of its buttons is newly pressed while both are down.
  if (((newly & kChord) && (pad & kChord) == kChord) || (newly & kPadB)) {
    if (!Netplay()) Close();
    return;
  }
  if (newly & kPadA) {
    Submit(false);
    return;
  }
  if (newly & kPadX) {
    Submit(true);
    return;
  }
  const int dir = (pad & kPadDown) ? 1 : (pad & kPadUp) ? -1 : 0;
  if (dir == 0) {
    m.repeat_dir = 0;
    return;
  }
  if (dir == m.repeat_dir) {
    // The signed difference keeps the comparison right when the millisecond counter wraps: time
    // 0xFFFFFFF0 against a due time of 0x10 gives -32, so it still waits.
    if (static_cast<int32_t>(time_ms - m.repeat_due) < 0) return;
    m.repeat_due = time_ms + kSaveMenuRepeatNextMs;
  } else {
    // A new direction steps at once and then waits. Pressed at 1000 ms, it repeats from 1350 ms,
    // and after that 90 ms past the step before.
    m.repeat_dir = dir;
    m.repeat_due = time_ms + kSaveMenuRepeatFirstMs;
  }
  const int count = SlotCount();
  // The count is added because % keeps the sign in C++: from slot 0 upwards, -1 % 13 is -1, and
  // adding 13 gives 12, the quick slot.
  Select(((m.selected + dir) % count + count) % count);
}

void snes_savestate_menu_handle_key(int character, int is_repeat) {
  if (!m.open || is_repeat) return;
  int slot = -1;
  switch (character) {
    // 8 is Backspace and 27 is Escape. The other keys handled here move the selection without
    // loading or saving: '1' to '9' give slots 0 to 8, and '0', '-' and '=' give 9 to 11.
    case 8:
    case 27:
      if (!Netplay()) Close();
      return;
    case '0': slot = 9; break;
    case '-': slot = 10; break;
    case '=': slot = 11; break;
    case 'q':
      if (!Netplay()) slot = kRtlQuickSlot;
      break;
    default:
      if (character >= '1' && character <= '9') slot = character - '1';
      break;
  }
  if (slot >= 0) Select(slot);
}

uint32_t snes_savestate_menu_filter_guest_input(uint32_t pad) {
  // A bit leaves the guard on the first call where its button is up, so this has to run on each
  // pad sample; a release between two calls would go unnoticed.
  m.guard &= pad;
  return pad & ~m.guard;
}

int snes_savestate_menu_is_open() { return m.open; }
int snes_savestate_menu_selected() { return m.selected; }
void snes_savestate_menu_close() { Close(); }

int snes_savestate_menu_overlay_image(const uint32_t **pixels, int *width, int *height) {
  if (!m.open) {
    // The type is spelled out because nullptr would otherwise deduce a second, conflicting type
    // for T.
    Out<const uint32_t *>(pixels, nullptr);
    Out(width, 0);
    Out(height, 0);
    return 0;
  }
  if (m.dirty) DrawPanel();
  // The pointer is to the menu's own buffer, which a later redraw overwrites in place.
  Out<const uint32_t *>(pixels, m.panel);
  Out(width, W);
  Out(height, H);
  return 1;
}

void snes_savestate_menu_notice_area(int *x, int *y, int *width, int *height) {
  // The title has 11 characters of 8 pixels at scale 2, 176 pixels in all, so the room starts at
  // 20 + 176 + 8 = 204 and is 384 - 8 - 204 = 172 wide. sizeof counts the closing zero, hence the
  // minus one.
  const int left = kTitleX + 8 * kTitleScale * static_cast<int>(sizeof kTitle - 1) + kNoticeMargin;
  Out(x, left);
  Out(y, kNoticeMargin / 2);
  Out(width, kHintX - kNoticeMargin - left);
  Out(height, kBandHeight - kNoticeMargin);
}

void snes_savestate_menu_viewport(int width, int height, int *x, int *y, int *view_w, int *view_h) {
  int vx = 0, vy = 0, vw = 0, vh = 0;
  if (width > 0 && height > 0) {
    const int64_t w = width, h = height;
    // A window wider than 4:3 gets bars at the sides: 1920 x 1080 gives a view 1440 wide at x =
    // 240. Otherwise the bars are above and below: 1000 x 1000 gives a height of 750 at y = 125. A
    // size of zero or less gives all zeros.
    if (h * 4 < w * 3) {
      vw = static_cast<int>(h * 4 / 3);
      vx = (width - vw) / 2;
      vh = height;
    } else {
      vw = width;
      vh = static_cast<int>(w * 3 / 4);
      vy = (height - vh) / 2;
    }
  }
  Out(x, vx);
  Out(y, vy);
  Out(view_w, vw);
  Out(view_h, vh);
}

void snes_savestate_menu_note_slot_saved(int slot) {
  if (slot < 0 || slot > kRtlQuickSlot) return;
  // Uses the live picture as it stands, without asking the host for a newly composed frame as
  // save_slot does.
  PutThumbnail(slot);
  ScanThumbnails();
  m.dirty = true;
}

int snes_savestate_menu_save_slot(int slot) {
  if (!RtlSaveLoad(1, slot)) return 0;
  // The save itself has succeeded, so a slot outside the browser's range still reports 1; it just
  // gets no picture.
  if (slot < 0 || slot > kRtlQuickSlot) return 1;
  CaptureLive();
  PutThumbnail(slot);
  m.scanned = false;  // read again when the browser next draws
  m.dirty = true;
  return 1;
}

int snes_savestate_menu_netplay_show() {
  // Netplay has no quick slot, so a selection left there moves to the first slot.
  if (m.selected == kRtlQuickSlot) m.selected = 0;
  m.open = 1;
  m.repeat_dir = 0;
  m.scanned = false;
  m.mirror = Netplay() && !snes_netplay_is_host() ? 1 : 0;
  snprintf(m.status, sizeof m.status, "%s", Netplay() ? "PAUSING EVERY PEER ON ONE FRAME..." : "");
  m.dirty = true;
  return m.mirror;
}

int snes_savestate_menu_netplay_hide() {
  if (!m.open) return 0;
  Close();
  return 1;
}

void snes_savestate_menu_netplay_cursor(int slot) {
  if (slot >= 0 && slot < 12) Select(slot);
}

void snes_savestate_menu_netplay_status(const char *format, int slot) {
  if (!format) return;
  // The formats are the menu's own texts with one %02d.
  snprintf(m.status, sizeof m.status, format, slot + 1);
  m.dirty = true;
}

int snes_savestate_menu_netplay_write_slot(int slot) {
  if (slot < 0 || slot >= 12) return 0;
  m.dirty = true;
  return SaveLocal(slot) ? 1 : 0;
}

const char *snes_savestate_menu_status() { return m.status; }

// This clears the compose function as well, so CaptureLive does nothing until the host sets one
// again.
void snes_savestate_menu_reset() { InitState(); }
