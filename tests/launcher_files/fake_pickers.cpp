// The recording stand-in for the desktop dialogs of the pick tests.
#include "fake_pickers.h"

#include <cstdio>

#include "launcher/ui/launcher_pick.h"

// Each dialog call adds one line to the shared g_fake.calls and returns the preset result, so a
// test sets result and answer first and reads calls afterwards.
FakePickers g_fake;

namespace {

// Building a std::string from a null pointer is undefined, so null gets a visible marker.
std::string text(const char *s) { return s ? s : "(null)"; }

int answer(char *out, size_t size) {
  // Only result 1 writes a path; otherwise out stays as the caller left it.
  if (g_fake.result == 1) snprintf(out, size, "%s", g_fake.answer.c_str());
  return g_fake.result;
}

int dialog(const char *kind, const char *title, const char *const *patterns, int count, const char *label, char *out,
           size_t size) {
  std::string list;
  // The patterns *.srm and *.sav give "*.srm,*.sav"; with count 0 the list stays empty and
  // patterns is not read.
  for (int i = 0; i < count; ++i) list += (i ? "," : "") + std::string(patterns[i]);
  g_fake.calls.push_back(std::string(kind) + "|" + text(title) + "|" + list + "|" + text(label));
  return answer(out, size);
}

const PickerPlatform kFake = {
    [] { return g_fake.available; },
    [](const char *t, const char *const *p, int n, const char *l, char *o, size_t s) {
      return dialog("file", t, p, n, l, o, s);
    },
    [](const char *t, const char *const *p, int n, const char *l, char *o, size_t s) {
      return dialog("save", t, p, n, l, o, s);
    },
    [](const char *t, char *o, size_t s) {
      g_fake.calls.push_back("folder|" + text(t));
      return answer(o, s);
    },
};

}  // namespace

void fake_pickers_reset() {
  g_fake = FakePickers{};
  ui_pick_set_platform(&kFake);
}
