// The Settings page's "audio" panel: the AUDIO section (sample rate, volume,
// output device, high-quality sound processor, MSU-1 music folder) and, when
// the host lists languages, the LOCALIZATION section.
#pragma once

struct LauncherModel;
struct LauncherTheme;

void panel_audio_draw(LauncherModel *model, const LauncherTheme *theme);
void draw_audio_controls(LauncherModel *model, const LauncherTheme *theme);
