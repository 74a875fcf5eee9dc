// Which optional rows of the Settings page a host offers. The page's
// composition (a column grows with its panel or keeps a fixed height) and
// the DISPLAY and AUDIO panels (their own frames) ask the same questions.
#pragma once

struct LauncherModel;

// Any row of the DISPLAY panel beyond its fixed ones.
bool settings_display_offered(const LauncherModel *model);
// Any of the AUDIO panel's optional rows: the high-quality sound processor,
// languages, output devices.
bool settings_audio_offered(const LauncherModel *model);
