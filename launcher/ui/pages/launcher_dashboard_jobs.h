// The preparation jobs on the launcher pages: the build section of the game
// card (generate native code from the player's ROM and rebuild, and the
// toolchain step), the progress modal while a job runs, and the per-frame
// hook that polls the job and draws that modal.
#pragma once

#include <imgui.h>

struct LauncherModel;
struct LauncherTheme;

// True when the host wired generation (the program runs in its project tree).
bool build_section_offered(const LauncherModel *model);
// Whether "Generate & rebuild…" may start: a loaded ROM that the host's
// loader and its generator take and that passed the host's identity checks,
// and no job running.
bool build_can_start(const LauncherModel *model);
// Why it may not (the button's tooltip): the loader's or the generator's
// own reason for a file either refuses; null when it may start.
const char *build_blocker(const LauncherModel *model);
// The section; compact (a card short of height): the tools' state stands on
// the heading's line, the host's note becomes the tooltip of a "(?)" there
// and of the button, and the build-tools step's controls open in a popup
// from a "Build tools…" button beside it. The build status below the
// button is cut to `status_room` (see draw_card_message), and the height it
// took, its spacing included, goes to *status_h. Returns the height the
// compact form saved against the roomy one.
float draw_build_section(LauncherModel *model, const LauncherTheme &theme, bool compact = false,
                         float status_room = 3.4e38f, float *status_h = nullptr);
// A message of the game card (a warning or a status line), wrapped at the
// card's edge and recorded as the item `id` with the text it shows. Taller
// than `max_height` (at least one line) it is cut there, ends in "…" and
// shows whole in its tooltip. Returns the height the cut saved.
float draw_card_message(const ImVec4 &colour, const char *text, float max_height, const char *id);
void draw_setup_progress_modal(LauncherModel *model, const LauncherTheme &theme);
// Every frame, from the page shell: the job poll, then the job's modal (the
// built-in browser's modal stands in the shell's order of global modals).
void launcher_files_frame(LauncherModel *model, const LauncherTheme &theme);
// When the launcher ends: an open browser is closed without answering (its
// completion belongs to this run's model) and a running job is waited for.
void launcher_files_end();
// Closing the window while a job runs is refused with a message: true when
// it was refused.
bool launcher_job_refuse_close(LauncherModel *model);
