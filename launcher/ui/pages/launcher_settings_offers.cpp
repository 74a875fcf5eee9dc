// The Settings page's offer tests, shared by the page and its panels.
// Hosts: every host, this title included (the Settings page).
#include "launcher/ui/pages/launcher_settings_offers.h"

#include "launcher/model/launcher_model.h"

bool settings_display_offered(const LauncherModel *m) {
  return m->offers_window_size || launcher_model_renderer_offered(m) || m->offers_supersampling ||
         m->offers_antialiasing || m->offers_texture_filter || m->offers_screen_model || m->offers_scanlines ||
         m->offers_fmv_filter || m->offers_frame_interp || m->offers_skip_fmv || m->offers_perspective_textures ||
         m->offers_rewind || (m->host.aspect_list && m->aspect_choice_count > 0) || m->host.aspect_mask ||
         m->offers_shaders || m->offers_sharp_scaling || m->offers_affine_filter || m->offers_frame_blend ||
         m->offers_vsync || m->offers_run_ahead || m->display_layout_count > 0 || m->offers_integer_scale ||
         m->offers_hd_pack;
}

bool settings_audio_offered(const LauncherModel *m) {
  return m->offers_hq_spu || m->language_count > 0 || m->audio_device_count > 0;
}
