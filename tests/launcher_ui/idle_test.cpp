// The frame loop's pace over a simulated clock: the loop's own wait
// (launcher_pace_wait) sleeps in a stand-in event wait that moves the clock,
// and between waits the launcher's dashboard is built as a Dear ImGui frame
// (fonts, no renderer) and handed to the pace as the loop hands it. What is
// counted is the frames presented and built, never wall time.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "launcher/launcher_backend.h"
#include "launcher/launcher_backend_pace.h"
#include "launcher/model/launcher_launch_commit.h"
#include "launcher/model/launcher_model.h"
#include "launcher/ui/launcher_frame.h"
#include "launcher/ui/launcher_shell.h"
#include "support/launcher_frames.h"
#include "../launcher_model/launcher_test_util.h"

namespace {

constexpr int kWidth = 900, kHeight = 700;

// A text field drawn over the page in a window of its own.
const char *const kFieldWindow = "Field##idle_test";

// One run of the loop: its Dear ImGui context and model, the clock, the
// events queued for given times, and what it built and presented.
class IdleLoop {
 public:
  IdleLoop() {
    build_model(model_.get(), snes_config());
    launcher_frame().job = &job_;
  }
  ~IdleLoop() { launcher_frame().job = nullptr; }
  IdleLoop(const IdleLoop &) = delete;
  IdleLoop &operator=(const IdleLoop &) = delete;

  // Stand-ins for the event wait and its clock: the next queued event due
  // within the timeout moves the clock to its time; none moves it by the
  // whole timeout.
  static uint64_t now_ms(void *ctx) { return static_cast<IdleLoop *>(ctx)->now_; }
  static bool next_event(void *ctx, SDL_Event *e, int timeout_ms) {
    IdleLoop *t = static_cast<IdleLoop *>(ctx);
    if (!t->events_.empty() && t->events_.front().first <= t->now_ + (uint64_t)timeout_ms) {
      t->now_ = std::max(t->now_, t->events_.front().first);
      *e = t->events_.front().second;
      t->events_.erase(t->events_.begin());
      return true;
    }
    t->now_ += (uint64_t)timeout_ms;
    return false;
  }
  // What the SDL back end would hand Dear ImGui for the events used here.
  static void feed(SDL_Event &e) {
    ImGuiIO &io = ImGui::GetIO();
    if (e.type == SDL_MOUSEMOTION) io.MousePos = ImVec2((float)e.motion.x, (float)e.motion.y);
    if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP)
      io.MouseDown[0] = e.type == SDL_MOUSEBUTTONDOWN;
    if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) io.KeysDown[e.key.keysym.scancode] = e.type == SDL_KEYDOWN;
  }
  void queue(uint64_t at_ms, const SDL_Event &e) {
    auto it = std::upper_bound(events_.begin(), events_.end(), at_ms,
                               [](uint64_t at, const auto &q) { return at < q.first; });
    events_.insert(it, {at_ms, e});
  }
  void queue_type(uint64_t at_ms, uint32_t type) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_KEYDOWN || type == SDL_KEYUP) e.key.keysym.scancode = SDL_SCANCODE_LSHIFT;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = 30;
      e.motion.y = 650;
    }
    queue(at_ms, e);
  }
  // A change of state between frames that no event announces (a job run
  // by the test).
  void at(uint64_t at_ms, std::function<void()> change) { changes_.push_back({at_ms, std::move(change)}); }

  // The frame loop's cycle until the clock passes end_ms: the pace's wait,
  // one frame of the page, the pace told about it.
  void run_until(uint64_t end_ms) {
    const LauncherPaceIo io{now_ms, next_event, this};
    while (now_ < end_ms) {
      launcher_pace_wait(&pace_, io, feed);
      for (auto it = changes_.begin(); it != changes_.end();) {
        if (it->first > now_) {
          ++it;
          continue;
        }
        it->second();
        it = changes_.erase(it);
      }
      const float dt = (float)std::max<uint64_t>(now_ - last_frame_, 1) / 1000.0f;
      last_frame_ = now_;
      frames_.frame([&] { draw(); }, kWidth, kHeight, dt);
      LauncherPaceFrame f;
      f.busy = launcher_pace_model_busy(model_.get(), &job_) || launcher_pace_ui_held();
      f.picture = launcher_picture_hash(ImGui::GetDrawData());
      f.due_ms = launcher_pace_ui_due_ms();
      const bool show = launcher_pace_show(&pace_, f);
      built_.push_back(now_);
      if (show) shown_.push_back({now_, f.picture});
      launcher_pace_drawn(&pace_, now_, f, show);
    }
  }
  void draw() {
    draw_ui(model_.get(), &frames_.theme, kWidth);
    if (!field_open_) return;
    ImGui::SetNextWindowPos(ImVec2(40, 40));
    ImGui::Begin(kFieldWindow, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
    if (focus_field_) ImGui::SetKeyboardFocusHere();
    focus_field_ = false;
    ImGui::InputText("##field", field_, sizeof field_);
    ImGui::End();
  }
  int shown_between(uint64_t from_ms, uint64_t to_ms) const {
    return (int)std::count_if(shown_.begin(), shown_.end(),
                              [&](const auto &s) { return s.first >= from_ms && s.first < to_ms; });
  }
  int built_between(uint64_t from_ms, uint64_t to_ms) const {
    return (int)std::count_if(built_.begin(), built_.end(), [&](uint64_t t) { return t >= from_ms && t < to_ms; });
  }
  // The times at which the picture on screen changed, from `from_ms` on.
  std::vector<uint64_t> screen_changes(uint64_t from_ms, uint64_t to_ms) const {
    std::vector<uint64_t> out;
    for (size_t i = 1; i < shown_.size(); ++i)
      if (shown_[i].first >= from_ms && shown_[i].first < to_ms && shown_[i].second != shown_[i - 1].second)
        out.push_back(shown_[i].first);
    return out;
  }

  launcher_frames::LauncherFrames frames_;
  std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();
  LauncherModCommitJob job_;
  LauncherPace pace_;
  uint64_t now_ = 1000, last_frame_ = 1000;
  std::vector<std::pair<uint64_t, SDL_Event>> events_;
  std::vector<std::pair<uint64_t, std::function<void()>>> changes_;
  std::vector<uint64_t> built_;
  std::vector<std::pair<uint64_t, uint64_t>> shown_;  // time, picture
  bool field_open_ = false, focus_field_ = false;
  char field_[64] = "name";
};

TEST(IdleLoopPace, WithNothingToDoTheLoopDrawsAFewFramesAndThenSleeps) {
  IdleLoop t;
  t.run_until(21000);
  // The first frame and the few that settle Dear ImGui's layout.
  EXPECT_LE(t.shown_between(0, 21000), kLauncherSettleFrames + 3);
  EXPECT_EQ(t.shown_between(2000, 21000), 0);
  // What is left is a look now and then, asleep in the event wait between.
  EXPECT_LE(t.built_between(2000, 21000), 19000 / kLauncherIdleLookMs + 1);
  EXPECT_GE(t.pace_.waits, (uint64_t)t.built_between(2000, 21000));
}

// Each case starts on a launcher at rest (3 s in) and lasts `length` ms;
// the frames presented while it lasts are counted, the first one comes
// within `latency` ms of its start, and a second after it ends the
// launcher is at rest again.
struct Stimulus {
  const char *what;
  std::function<void(IdleLoop &, uint64_t from, uint64_t until)> apply;
  uint64_t length;
  int min_shown, max_shown;
  int latency;  // -1: nothing is to be presented
};

TEST(IdleLoopPace, InputJobsAndAFocusedFieldBringFramesBackAndTheLoopRestsAfter) {
  // A change of state no event announces is seen at the next look.
  constexpr int kLook = kLauncherIdleLookMs;
  const std::vector<Stimulus> cases = {
      {"a mouse move", [](IdleLoop &t, uint64_t from, uint64_t) { t.queue_type(from, SDL_MOUSEMOTION); }, 500, 1,
       kLauncherSettleFrames + 3, 0},
      {"a key pressed and released",
       [](IdleLoop &t, uint64_t from, uint64_t) {
         t.queue_type(from, SDL_KEYDOWN);
         t.queue_type(from + 80, SDL_KEYUP);
       },
       500, 2, 20, 0},
      {"a mouse button held for 2 s",
       [](IdleLoop &t, uint64_t from, uint64_t until) {
         t.queue_type(from, SDL_MOUSEBUTTONDOWN);
         t.queue_type(until, SDL_MOUSEBUTTONUP);
       },
       2000, 100, 1000, 0},
      {"a preparation job running for 2 s",
       [](IdleLoop &t, uint64_t from, uint64_t until) {
         t.at(from, [&t] { t.model_->job_running = 1; });
         t.at(until, [&t] { t.model_->job_running = 0; });
       },
       2000, 100, 1000, kLook},
      {"the launch preparation job for 2 s",
       [](IdleLoop &t, uint64_t from, uint64_t until) {
         t.at(from, [&t] { t.job_.active = true; });
         t.at(until, [&t] { t.job_.active = false; });
       },
       2000, 100, 1000, kLook},
      {"a binding capture waiting for 2 s",
       [](IdleLoop &t, uint64_t from, uint64_t until) {
         t.at(from, [&t] { t.model_->capture_active = 1; });
         t.at(until, [&t] { t.model_->capture_active = 0; });
       },
       2000, 100, 1000, kLook},
      // The caret blinks: frames come at its changes, not at the full pace.
      {"a text field focused for 4 s",
       [](IdleLoop &t, uint64_t from, uint64_t until) {
         t.at(from, [&t] {
           t.field_open_ = true;
           t.focus_field_ = true;
         });
         t.at(until, [&t] { t.field_open_ = false; });
       },
       4000, 5, 30, 3 * kLook},
      {"a resting stick's jitter and sensor readings",
       [](IdleLoop &t, uint64_t from, uint64_t until) {
         for (uint64_t ms = from; ms < until; ms += 5) {
           SDL_Event e{};
           e.type = (ms / 5) % 2 ? SDL_CONTROLLERAXISMOTION : SDL_CONTROLLERSENSORUPDATE;
           e.caxis.value = (Sint16)((ms % 7) * 300 - 900);
           t.queue(ms, e);
         }
       },
       2000, 0, 0, -1},
  };
  for (const Stimulus &c : cases) {
    SCOPED_TRACE(c.what);
    IdleLoop t;
    t.run_until(3000);
    ASSERT_EQ(t.shown_between(2000, t.now_), 0) << "not at rest before the case";
    const uint64_t from = t.now_, until = from + c.length;
    c.apply(t, from, until);
    t.run_until(until + 6000);
    const int during = t.shown_between(from, until + kLauncherIdleLookMs + 2 * kLauncherFrameMs);
    EXPECT_GE(during, c.min_shown);
    EXPECT_LE(during, c.max_shown);
    if (c.latency >= 0 && during > 0) {
      const auto first = std::find_if(t.shown_.begin(), t.shown_.end(), [&](const auto &s) { return s.first >= from; });
      EXPECT_LE(first->first - from, (uint64_t)c.latency);
    }
    EXPECT_EQ(t.shown_between(until + 1000, until + 6000), 0) << "not at rest after the case";
  }
}

// On screen the caret keeps Dear ImGui 1.86's rhythm (0.8 s drawn, 0.4 s
// not): each change is presented when it happens, not at the next look.
TEST(IdleLoopPace, TheCaretBlinksOnScreenInItsOwnRhythm) {
  IdleLoop t;
  t.run_until(3000);
  t.field_open_ = t.focus_field_ = true;
  t.run_until(9000);
  // The first change is the field's window appearing; the caret's follow.
  const std::vector<uint64_t> changes = t.screen_changes(3000, 9000);
  ASSERT_GE(changes.size(), 7u);
  for (size_t i = 2; i < changes.size(); ++i) {
    const uint64_t gap = changes[i] - changes[i - 1];
    // A millisecond either way: Dear ImGui sums its caret clock in floats.
    const bool rhythm = (gap + 1 >= 400 && gap <= 400 + kLauncherFrameMs) || (gap + 1 >= 800 && gap <= 800 + kLauncherFrameMs);
    EXPECT_TRUE(rhythm) << "the caret changed on screen " << gap << " ms after its last change";
  }
  // Between the changes the loop sleeps.
  EXPECT_LE(t.shown_between(3100, 9000), 3 * (int)changes.size() + 4);
}

}  // namespace
