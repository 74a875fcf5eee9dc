// The modal loop of the in-game menu: the guest stays frozen while the
// menu turns keyboard, mouse and pad input into navigation, renders every
// pump and hands its picture to the presenter over the frozen frame.
#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/audio_stream.h"
#include "host/desktop_api.h"
#include "host/host_main_internal.h"
#include "host/input.h"
#include "host/modal_pace.h"
#include "host/runtime_menu.h"
#include "host/sdl_compat.h"
#include "host/sdl_presenter.h"
#include "host/key_bindings.h"
#include "platform/platform.h"
#include "services/host_report.h"
#include "services/rewind.h"
#include "services/savestate_menu.h"

namespace {

// Pumps count from 0, so the picture is taken on the 41st pump, after the script words 0 to 10
// have been sent.
constexpr unsigned kDumpPump = 40;
constexpr size_t kScriptCap = 1024;    // 64 words of up to 15 characters
constexpr size_t kDumpNameCap = 4096;

// State of one stay in the menu. RunRuntimeMenuLoop zeroes it on entry, so no held button, timer
// or picture size carries over from the last time the menu was open.
struct MenuLoop {
  uint32_t pump;
  // The pad word of the previous pump. pad_navigation compares it with the new word to tell a
  // fresh press from a held button.
  uint32_t held;
  // One pair of timers serves all four directions, so pressing a second direction restarts the
  // repeat delay of the first.
  uint32_t press_ms, repeat_ms;
  char dump[kDumpNameCap];
  char script[kScriptCap];
  bool selftest;
  // The pump at which a self-test closes the menu. It has no effect otherwise.
  uint32_t limit;
  // Size of the last picture that was really rendered. Mouse positions are scaled to it, and it
  // stays 0 until a render succeeds.
  int last_w, last_h;
  std::vector<uint32_t> soft;  // the software renderer's picture
};

void send(int event, int repeat) { recomp_runtime_ui_handle_input(RtMenu(), event, 1, repeat); }

// A key held when the menu opened may be let go inside it. Clearing its bit here keeps the guest
// from seeing it as still pressed afterwards. Player two's bits sit 12 above player one's, and
// commands past both control ranges get their release through HandleCommand.
void key_up(const SDL_Event &ev) {
  const int cmd = FindCmdForSdlKey(ev.key.keysym.sym, ev.key.keysym.mod);
  if (cmd >= kKeys_Controls && cmd <= kKeys_Controls_Last)
    g_input_state &= ~(1u << kKbdRemap[cmd - kKeys_Controls]);
  else if (cmd >= kKeys_ControlsP2 && cmd <= kKeys_ControlsP2_Last)
    g_input_state &= ~(1u << (kKbdRemap[cmd - kKeys_ControlsP2] + 12));
  else if (cmd > kKeys_ControlsP2_Last)
    HandleCommand((uint32_t)cmd, false);
}

// ModalPaceEvents passes its callback a single context pointer, so what drain_event needs for a
// whole drain is bundled here. It lives on the stack of drain_events and points at the caller's
// running flag.
struct Drain {
  MenuLoop *m;
  bool *running;
  int win_w, win_h, ow, oh;
};

void drain_event(void *ctx, SDL_Event &ev) {
  Drain &d = *static_cast<Drain *>(ctx);
  bool *running = d.running;
  const int win_w = d.win_w, win_h = d.win_h, ow = d.ow, oh = d.oh;
  {
    // Device events are offered first, and one that is consumed there never reaches the menu.
    if (HandleDeviceEvent(&ev)) return;
    switch (ev.type) {
      case SDL_QUIT:
        *running = false;
        break;
      case SDL_KEYDOWN: {
        const int repeat = ev.key.repeat ? 1 : 0;
        switch (ev.key.keysym.sym) {
          // Escape closes the whole menu from any depth, while Backspace sends a Back event that
          // the menu model interprets.
          case SDLK_ESCAPE: recomp_runtime_ui_close(RtMenu()); break;
          case SDLK_BACKSPACE: recomp_runtime_ui_handle_input(RtMenu(), kRuntimeUiBack, 1, repeat); break;
          case SDLK_UP: recomp_runtime_ui_handle_input(RtMenu(), kRuntimeUiUp, 1, repeat); break;
          case SDLK_DOWN: recomp_runtime_ui_handle_input(RtMenu(), kRuntimeUiDown, 1, repeat); break;
          case SDLK_LEFT: recomp_runtime_ui_handle_input(RtMenu(), kRuntimeUiLeft, 1, repeat); break;
          case SDLK_RIGHT: recomp_runtime_ui_handle_input(RtMenu(), kRuntimeUiRight, 1, repeat); break;
          case SDLK_RETURN:
          case SDLK_KP_ENTER:
          case SDLK_SPACE: recomp_runtime_ui_handle_input(RtMenu(), kRuntimeUiAccept, 1, repeat); break;
          default: break;
        }
        break;
      }
      case SDL_KEYUP:
        key_up(ev);
        break;
      case SDL_MOUSEMOTION:
        // Window coordinates become picture coordinates. With a window 1280 wide and a picture
        // 2560 wide, x = 640 becomes 1280. The size checks prevent a division by zero when there
        // is no window.
        if (win_w > 0 && win_h > 0 && ow > 0 && oh > 0)
          snes_rtmenu_gl_mouse_pos((float)ev.motion.x * ow / win_w, (float)ev.motion.y * oh / win_h);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (ev.button.button != SDL_BUTTON_LEFT) break;
        // The press acts where it happened, whatever motion came before.
        if (win_w > 0 && win_h > 0 && ow > 0 && oh > 0)
          snes_rtmenu_gl_mouse_pos((float)ev.button.x * ow / win_w, (float)ev.button.y * oh / win_h);
        snes_rtmenu_gl_mouse_button(0, ev.type == SDL_MOUSEBUTTONDOWN);
        break;
      case SDL_MOUSEWHEEL: {
        // The list under the pointer scrolls a row a notch, whichever
        // renderer drew it (both note where their lists lie).
        int notches = ev.wheel.y;
        // A flipped wheel reports its direction reversed, so the sign is turned back before use.
        if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        if (!notches || win_w <= 0 || win_h <= 0 || ow <= 0 || oh <= 0) break;
        const int list = recomp_runtime_ui_list_at(RtMenu(), (float)ev.wheel.mouseX * ow / win_w,
                                                   (float)ev.wheel.mouseY * oh / win_h);
        // A positive notch count scrolls towards the start of the list, hence the minus: one notch
        // of +1 moves the list by -1. A negative list index means the pointer is over no list.
        if (list >= 0) recomp_runtime_ui_scroll_list(RtMenu(), list, -notches);
        break;
      }
      default:
        break;
    }
  }
}

void drain_events(MenuLoop &m, ModalPace *pace, bool *running, int win_w, int win_h, int out_w, int out_h) {
  // Mouse positions scale to the last overlay; before the first one, to the
  // size this pump renders at, so a click that came first is not lost.
  Drain d = {&m, running, win_w, win_h, m.last_w > 0 ? m.last_w : out_w, m.last_h > 0 ? m.last_h : out_h};
  ModalPaceEvents(pace, drain_event, &d);
}

// What the menu shows that its input does not announce: the page and the
// cursor, the lists' first rows, a text being edited (with its caret's
// blink) and the toast.
uint64_t menu_look(const RecompRuntimeUi *ui) {
  uint64_t look = ModalLookDisplay();
  const uint64_t values[] = {ui->section_index, ui->cursor, (uint64_t)ui->open, (uint64_t)ui->in_section,
                             ui->folder_depth, (uint64_t)ui->editing, ui->list_first[0], ui->list_first[1]};
  for (uint64_t v : values) look = ModalLookMix(look, v);
  look = ModalLookText(ModalLookText(look, ui->folder_path), ui->edit_buffer);
  // A text being edited has a blinking caret: a new look five times a second.
  if (ui->editing) look = ModalLookMix(look, ModalPaceNowMs() / 200);
  return ModalLookText(ModalLookText(look, ui->toast_title), ui->toast_body);
}

// A navigation event sent to the model changes what the menu shows.
bool pad_navigation(MenuLoop &m, uint32_t now_bits) {
  bool sent = false;
  const uint32_t now = ModalPaceNowMs();
  static const struct { uint32_t bit; int event; } kDirs[4] = {
      {kSnesPad_Up, kRuntimeUiUp}, {kSnesPad_Down, kRuntimeUiDown},
      {kSnesPad_Left, kRuntimeUiLeft}, {kSnesPad_Right, kRuntimeUiRight}};
  for (const auto &d : kDirs) {
    // A press is a bit that is set now and was clear in the previous pump. A direction already
    // held when the menu opened therefore sends no first press.
    const bool was = (m.held & d.bit) != 0, is = (now_bits & d.bit) != 0;
    if (!was && is) {
      send(d.event, 0);
      m.press_ms = m.repeat_ms = now;
      // The first repeat comes 350 ms after the press and later ones at least 90 ms apart: a press
      // at 1000 repeats at 1350, then 1440. Unsigned subtraction keeps this right when the
      // millisecond counter wraps. With two directions held, the earlier one in kDirs sets
      // repeat_ms first and so takes the repeats.
      sent = true;
    } else if (was && is && now - m.press_ms > 349 && now - m.repeat_ms > 89) {
      send(d.event, 1);
      m.repeat_ms = now;
      sent = true;
    }
  }
  // Accept and Back act on the press alone and do not repeat while held.
  if ((now_bits & kSnesPad_A) && !(m.held & kSnesPad_A)) send(kRuntimeUiAccept, 0), sent = true;
  if ((now_bits & kSnesPad_B) && !(m.held & kSnesPad_B)) send(kRuntimeUiBack, 0), sent = true;
  return sent;
}

void output_size(int *w, int *h) {
  int ow = 0, oh = 0;
  if (g_renderer_funcs.GetOutputSize) g_renderer_funcs.GetOutputSize(&ow, &oh);
  // If either side is missing, both are dropped, so width and height never come from different
  // sources. With no window either, the result is 0 by 0 and render_soft draws nothing.
  if (ow <= 0 || oh <= 0) {
    ow = oh = 0;
    if (g_window) SDL_GetWindowSize(g_window, &ow, &oh);
  }
  *w = ow;
  *h = oh;
}

// The software renderer draws opaque pixels over what is there: the frozen
// frame enlarged to the output size.
const uint32_t *render_soft(MenuLoop &m, int w, int h) {
  // The cap is 67,108,864 pixels, so 8192 by 8192 still passes. The product is taken in 64 bits so
  // that it cannot overflow before the test.
  if (w <= 0 || h <= 0 || (uint64_t)w * (uint64_t)h > (1u << 26)) return nullptr;
  // Refilled on every render, so nothing of the previous menu picture shows through. Without a
  // frozen frame the background stays opaque black.
  m.soft.assign((size_t)w * (size_t)h, 0xFF000000u);
  int fw = 0, fh = 0;
  const uint32_t *frozen = PresenterFrozenFrame(&fw, &fh);
  if (fw > 0 && fh > 0)
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        m.soft[(size_t)y * w + x] =
            0xFF000000u | frozen[(size_t)((int64_t)fh * y / h) * fw + (int64_t)fw * x / w];
  recomp_runtime_ui_render_argb8888(RtMenu(), m.soft.data(), w, h, w * 4);
  // The pixels belong to m.soft and are valid until the next call or the end of the loop.
  return m.soft.data();
}

void write_dump(const MenuLoop &m, const uint32_t *px, int w, int h) {
  std::vector<uint8_t> rgb((size_t)w * (size_t)h * 3);
  int fw = 0, fh = 0;
  const uint32_t *frozen = PresenterFrozenFrame(&fw, &fh);
  // The software picture already contains the frozen frame and is composed like any other: where
  // its alpha is 255, the pixel passes through unchanged.
  RuntimeMenuComposeRgb(px, w, h, fw > 0 && fh > 0 ? frozen : nullptr, fw, fh, rgb.data());
  char header[64];
  const int n = snprintf(header, sizeof header, "P6\n%d %d\n255\n", w, h);
  // n leaves out the terminating zero, so the pixel bytes follow directly after the header's last
  // newline.
  std::vector<uint8_t> file(header, header + n);
  file.insert(file.end(), rgb.begin(), rgb.end());
  if (!platform_atomic_write(m.dump, file.data(), file.size()))
    fprintf(stderr, "[menu] could not write the picture %s: %s\n", m.dump, strerror(errno));
}

}  // namespace

// Looks at the text alone, not at the disk: "shots/menu.ppm" passes, "shots/" and "shots/.." do
// not. The length limit guarantees that the copy into MenuLoop::dump is not cut short.
int RuntimeMenuDumpPathOk(const char *path) {
  if (!path || !path[0] || strlen(path) >= kDumpNameCap) return 0;
  // It names a file: a folder ("dir/", ".", "..", ".../..") is no picture.
  const char *last = strrchr(path, '/');
  const char *name = last ? last + 1 : path;
  return name[0] && strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

// Returns the event of the comma-separated word at index, or -1. In "down,,accept", index 2 gives
// accept, and index 1 gives -1, which the loop treats as a pause. Words are compared by their
// beginning, and a space after a comma keeps a word from matching.
int RuntimeMenuScriptEvent(const char *script, unsigned index) {
  if (!script) return -1;
  const char *word = script;
  for (unsigned i = 0; i < index; i++) {
    word = strchr(word, ',');
    if (!word) return -1;
    word++;
  }
  static const struct { const char *word; int event; } kWords[] = {
      {"down", kRuntimeUiDown}, {"up", kRuntimeUiUp},         {"left", kRuntimeUiLeft},
      {"right", kRuntimeUiRight}, {"accept", kRuntimeUiAccept}, {"back", kRuntimeUiBack}};
  for (const auto &k : kWords)
    if (strncmp(word, k.word, strlen(k.word)) == 0) return k.event;
  return -1;
}

// Blends the menu over the enlarged frozen frame by the menu's alpha, or over black without a
// frame. The caller provides width * height * 3 bytes in rgb.
void RuntimeMenuComposeRgb(const uint32_t *menu, int width, int height, const uint32_t *frozen, int frozen_w,
                           int frozen_h, uint8_t *rgb) {
  if (!menu || !rgb || width <= 0 || height <= 0) return;
  const bool bg = frozen && frozen_w > 0 && frozen_h > 0;
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      const uint32_t p = menu[(size_t)y * width + x];
      // Nearest-pixel enlargement: with 224 source rows and 1120 output rows, output rows 0 to 4
      // all read source row 0.
      const uint32_t b = bg ? frozen[(size_t)((int64_t)frozen_h * y / height) * frozen_w +
                                     (size_t)((int64_t)frozen_w * x / width)]
                            : 0;
      const uint32_t a = p >> 24;
      uint8_t *o = rgb + ((size_t)y * width + x) * 3;
      for (int c = 0; c < 3; c++) {
        // Shifts of 16, 8 and 0 pick red, green and blue from the ARGB word, in the byte order the
        // picture file needs.
        const int shift = 16 - 8 * c;
        // For alpha 128, a menu value of 200 over a frame value of 100 gives (100 * 127 + 200 *
        // 128) / 255 = 150, rounded down.
        o[c] = (uint8_t)((((b >> shift) & 0xFF) * (255 - a) + ((p >> shift) & 0xFF) * a) / 255);
      }
    }
  }
}

// Blocks until the menu closes or *running turns false. The menu must already be built, which
// RuntimeMenuMainLoopStep ensures through RtEnsureMenu.
void RunRuntimeMenuLoop(bool *running) {
  if (!RtMenu() || !running) return;
  MenuLoop m = {};
  host_report_breadcrumb("in-game menu OPEN - guest frozen until it closes (Esc, or Resume)");
  const char *dump = HostGetenv("RUNTIME_MENU_DUMP");
  if (dump && RuntimeMenuDumpPathOk(dump))
    snprintf(m.dump, sizeof m.dump, "%s", dump);
  else if (dump)
    fprintf(stderr, "[menu] RUNTIME_MENU_DUMP names no picture file (empty, a folder, or %zu bytes or longer); no dump\n",
            kDumpNameCap);
  // A script longer than the buffer is cut to 1023 characters.
  if (const char *script = HostGetenv("RUNTIME_MENU_SCRIPT")) snprintf(m.script, sizeof m.script, "%s", script);
  m.selftest = HostGetenv("RUNTIME_MENU_SELFTEST") != nullptr;
  // Both limits lie past kDumpPump, so a self-test gets its picture before it closes. With a
  // script, the word at index 30 is the last one sent before the close at pump 120.
  m.limit = m.script[0] ? 120 : 45;
  OverlayModalBegin();
  AudioStreamPause();
  SDL_ShowCursor();
  recomp_runtime_ui_set_backdrop(RtMenu(), 150.0f / 255.0f, 1.0f);
  recomp_runtime_ui_open(RtMenu());
  // Taken before the first pump, so the buttons that opened the menu do not count as presses
  // inside it.
  m.held = HostHeldPadWord();

  ModalPace pace;
  while (recomp_runtime_ui_is_open(RtMenu()) && *running) {
    int win_w = 0, win_h = 0;
    if (g_window) SDL_GetWindowSize(g_window, &win_w, &win_h);
    int w = 0, h = 0;
    output_size(&w, &h);
    drain_events(m, &pace, running, win_w, win_h, w, h);
    // Read once and reused for m.held below. A second read there could swallow a press that
    // arrived in between.
    const uint32_t bits = HostHeldPadWord();
    if (pad_navigation(m, bits)) ModalPaceChanged(&pace);
    // One word goes out every fourth pump, so pumps 0 to 255 cover words 0 to 63.
    const bool scripted = m.script[0] && m.pump <= 255;
    if (scripted && m.pump % 4 == 0) {
      const int event = RuntimeMenuScriptEvent(m.script, m.pump / 4);
      if (event >= 0) send(event, 0);
    }
    // A status line counts its time in frames drawn, queued mouse changes
    // wait for renders, and the drills draw every pump.
    const bool busy = RtMenu()->status_frames > 0 || scripted || m.selftest || (m.dump[0] && m.pump <= kDumpPump) ||
                      (RtMenuUsesImGui() && snes_rtmenu_gl_input_pending());
    const uint64_t look = menu_look(RtMenu());
    const bool due = ModalPaceDue(&pace, look, busy);
    if (due) {
      // Measured again, since the events handled above may have changed the output size.
      output_size(&w, &h);
      const uint32_t *px = RtMenuUsesImGui() ? snes_rtmenu_gl_render(RtMenu(), w, h) : render_soft(m, w, h);
      if (px) {
        // A failed render leaves the old size in place, so mouse positions keep matching the last
        // picture that was made.
        m.last_w = w;
        m.last_h = h;
      }
      if (m.pump == kDumpPump && m.dump[0] && px) write_dump(m, px, w, h);
      PresenterSetMenuOverlay(px, w, h);
      PresentFrozenWithOverlay();
      // The overlay is set for this one present. The software picture is overwritten by the next
      // render and freed with m.
      PresenterSetMenuOverlay(nullptr, 0, 0);
    }
    // The render may move the lists: that look is the one on screen.
    ModalPacePumped(&pace, due ? menu_look(RtMenu()) : look, due);
    // Tested before the count goes up, so a limit of 45 runs 46 pumps.
    if (m.selftest && m.pump >= m.limit) recomp_runtime_ui_close(RtMenu());
    // Must come after pad_navigation: stored earlier, it would equal the new word and no press
    // would be detected.
    m.held = bits;
    HostSramFlushTick();
    m.pump++;
  }

  // The loop also ends when *running turns false, with the menu possibly still open, so it is
  // closed here in either case.
  recomp_runtime_ui_close(RtMenu());
  if (PresenterCursorShown())
    SDL_ShowCursor();
  else
    SDL_HideCursor();
  ModalScreenEnd();
  OverlayReleaseHeld();
  host_report_breadcrumb("in-game menu CLOSED after %u pumps - guest resuming", m.pump);
  GameReset();
}

// Called by the host's main loop. Returns 1 when an opening was due, even if the menu could not be
// built, and 0 otherwise.
int RuntimeMenuMainLoopStep(HostLoop *loop) {
  static bool s_gestures_ready;
  static bool s_selftest_read;
  static long s_selftest_frame = -1;
  if (!s_gestures_ready) {
    // The gestures act from the first frame, before the menu is first built.
    s_gestures_ready = true;
    PadGesture *pad = HostGesture(kHostGesture_MenuPad);
    PadGesture *guide = HostGesture(kHostGesture_MenuGuide);
    // Defaults go in only where nothing is configured yet, so a gesture set up earlier is kept.
    if (!pad->configured) PadGestureConfigure(pad, nullptr, "Select+L3", "menu", "MenuGesture");
    if (!guide->configured) *guide = PadGesture{0, 0x20, 1, 0};
  }
  if (!s_selftest_read) {
    s_selftest_read = true;
    if (const char *v = HostGetenv("RUNTIME_MENU_SELFTEST")) {
      char *end = nullptr;
      const long n = strtol(v, &end, 10);
      // "300" opens at frame 300. Text without a number, a negative value or one above 100000000
      // opens at the first chance.
      s_selftest_frame = (end != v && n >= 0 && n <= 100000000) ? n : 0;
    }
  }
  // Both gestures are ticked before either result is tested, so neither misses a step because the
  // other one fired.
  const int guide = PadGestureTick(HostGesture(kHostGesture_MenuGuide));
  const int pad = PadGestureTick(HostGesture(kHostGesture_MenuPad));
  // The rewind strip and the save-state browser are modal too; the menu
  // does not open over them.
  const bool other_modal = snes_rewind_is_open() || snes_savestate_menu_is_open();
  const bool requested = HostRequestTake(kHostRequest_RuntimeMenu);
  bool open = !other_modal && (requested || guide || pad);
  // Testing for at least the frame, not exactly it, lets the self-test open late when another
  // modal was up at that moment. Setting it to -1 makes it fire once.
  if (!open && !other_modal && s_selftest_frame >= 0 && loop->frames >= (uint32_t)s_selftest_frame) {
    s_selftest_frame = -1;
    open = true;
  }
  if (!open) return 0;
  if (RtEnsureMenu()) {
    RunRuntimeMenuLoop(&loop->running);
    // Quitting inside the menu has cleared the flag, so the reason is recorded here for the host
    // loop.
    if (!loop->running) loop->exit_reason = "SDL_QUIT event";
  }
  return 1;
}
