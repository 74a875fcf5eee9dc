// The launcher's front end as the entry runs it: one launcher frame per
// iteration on the open window until the player acts or closes it.
#pragma once

struct LauncherPlatform;
struct LauncherModel;
struct LauncherTheme;

// 1 play, 2 quit, 3 relaunch after a rebuild, 0 none. Closing the window
// without an action gives 2. Never closes the window itself.
int launcher_backend_run(LauncherPlatform *platform, LauncherModel *model, const LauncherTheme *theme);
