// The launcher model's option cyclers, toggles and labels: each changes one
// field of the edited settings within the values the launcher offers.
//
// Sections, in file order: Display; Video quality and rendering; Renderer
// choice; Quality presets; Audio, rewind, input and language.
#include <cstdio>
#include <cstring>

#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_text.h"

namespace {

const char *const kNames[3] = {"Off", "Borderless", "Exclusive"};
// The index is display_aspect, and it is also the bit number tested in the host's aspect_mask.
const char *const kLabels[3] = {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)"};
// Entries 1 to 4 are the presets a user can select. Entry 5 is set by launcher_model_quality_track
// once a preset has been altered, and entry 0 stays blank.
const char *const kQualityNames[6] = {"", "Low", "Medium", "High", "Ultra", "Custom"};
const int opts[6] = {1, 4, 8, 12, 15, 30};
// Zero is a real choice here: its label reads "Display refresh" instead of a number.
const int kInterpFpsTable[6] = {0, 90, 120, 144, 165, 240};
const char *const kScreenKindNames[4] = {"Raw", "CRT", "Composite", "Trinitron"};

// Returns -1 for a value not in the table. The cyclers use that to restart from a fixed entry when
// the settings hold an unlisted number.
int index_of(const int *table, int n, int v) {
  for (int i = 0; i < n; i++)
    if (table[i] == v) return i;
  return -1;
}

// Any nonzero value counts as on, so the result is 0 or 1 even if the stored flag was, say, 7.
int flip(int v) { return v ? 0 : 1; }

}  // namespace

// ---- Display -------------------------------------------------------------

int launcher_model_cycle_scale(LauncherModel *m) {
  if (!m) return 0;
  int &s = m->settings.window_scale;
  s = s <= 5 ? s + 1 : 1;
  return s;
}

void launcher_model_set_scale(LauncherModel *m, int n) {
  if (m) m->settings.window_scale = lm_clamp(n, 1, 6);
}

void launcher_model_toggle_filter(LauncherModel *m) {
  if (!m) return;
  m->settings.linear_filtering = flip(m->settings.linear_filtering);
  // Linear and sharp scaling exclude each other, so turning linear on drops the sharp flag.
  if (m->settings.linear_filtering && m->offers_sharp_scaling) m->settings.sharp_fractional = 0;
}

// Steps Nearest, Linear, Sharp fractional and back to Nearest. The sharp flag is tested first, as
// in the label, so settings with both flags set behave as sharp and come out with both cleared.
void launcher_model_cycle_scaling_filter(LauncherModel *m) {
  if (!m || !m->offers_sharp_scaling) return;
  LauncherSettings &s = m->settings;
  if (s.sharp_fractional) {
    s.sharp_fractional = 0;
    s.linear_filtering = 0;
  } else if (s.linear_filtering) {
    s.linear_filtering = 0;
    s.sharp_fractional = 1;
  } else {
    s.linear_filtering = 1;
  }
}

const char *launcher_model_scaling_filter_label(const LauncherModel *m) {
  if (m && m->settings.sharp_fractional) return "Sharp fractional";
  if (m && m->settings.linear_filtering) return "Linear";
  return "Nearest";
}

void launcher_model_toggle_affine_filter(LauncherModel *m) {
  if (m && m->offers_affine_filter) m->settings.affine_filter = flip(m->settings.affine_filter);
}

void launcher_model_toggle_frame_blend(LauncherModel *m) {
  if (m && m->offers_frame_blend) m->settings.frame_blend = flip(m->settings.frame_blend);
}

void launcher_model_set_run_ahead(LauncherModel *m, int n) {
  if (m && m->offers_run_ahead) m->settings.run_ahead = lm_clamp(n, 0, 4);
}

void launcher_model_toggle_widescreen(LauncherModel *m) {
  if (m && m->widescreen_offered) m->settings.widescreen = flip(m->settings.widescreen);
}

void launcher_model_toggle_adaptive_view(LauncherModel *m) {
  if (m && m->offers_adaptive_view) m->settings.adaptive_view = flip(m->settings.adaptive_view);
}

// Cycles the view through one of three schemes: the host's aspect list, else its aspect mask, else
// the plain widescreen flag. Adaptive, where offered, comes after the last fixed view and leads
// back to the first.
void launcher_model_cycle_view_mode(LauncherModel *m) {
  if (!m) return;
  LauncherSettings &s = m->settings;
  const bool adaptive_offered = m->offers_adaptive_view;
  // An adaptive flag left in the settings is ignored when the host no longer offers that view.
  const bool in_adaptive = adaptive_offered && s.adaptive_view;
  if (m->host.aspect_list && m->aspect_choice_count > 0) {
    if (in_adaptive) {
      s.adaptive_view = 0;
      s.display_aspect = 0;
      return;
    }
    int next = s.display_aspect + 1;
    // With three choices and adaptive offered, the steps are 0, 1, 2, adaptive, 0. Entering
    // adaptive leaves display_aspect at 2; it is reset to 0 on the way out.
    if (next > m->aspect_choice_count - 1) {
      if (adaptive_offered) {
        s.adaptive_view = 1;
      } else {
        s.display_aspect = 0;
      }
      return;
    }
    s.display_aspect = next < 0 ? 0 : next;
    return;
  }
  if (m->host.aspect_mask) {
    if (in_adaptive) {
      s.adaptive_view = 0;
      s.display_aspect = 0;
      return;
    }
    // Looks for the next aspect whose mask bit is set. With a mask of 4, a step from 0 passes over
    // 1 and lands on 2. Native needs no bit, so it is reached only by wrapping round.
    for (int i = (s.display_aspect < 0 ? 0 : s.display_aspect) + 1; i <= 2; i++)
      if (m->host.aspect_mask & (1 << i)) {
        s.display_aspect = i;
        return;
      }
    if (adaptive_offered)
      s.adaptive_view = 1;
    else
      s.display_aspect = 0;
    return;
  }
  // Without list or mask the order is Native, 16:9, Adaptive, Native. A view that isn't offered is
  // left out, and with neither offered the native view stays.
  if (in_adaptive) {
    s.adaptive_view = 0;
    s.widescreen = 0;
  } else if (s.widescreen) {
    s.widescreen = 0;
    if (adaptive_offered) s.adaptive_view = 1;
  } else if (m->widescreen_offered) {
    s.widescreen = 1;
  } else if (adaptive_offered) {
    s.adaptive_view = 1;
  }
}

const char *launcher_model_view_mode_label(const LauncherModel *m) {
  if (!m) return "Native";
  // The tests follow the same order as launcher_model_cycle_view_mode, so the label names the view
  // that the next step starts from.
  if (m->offers_adaptive_view && m->settings.adaptive_view) return "Adaptive";
  if (m->host.aspect_list && m->aspect_choice_count > 0) {
    const char *l = m->host.aspect_list[lm_clamp(m->settings.display_aspect, 0, m->aspect_choice_count - 1)];
    return l ? l : "";
  }
  if (m->host.aspect_mask) return kLabels[lm_clamp(m->settings.display_aspect, 0, 2)];
  return m->settings.widescreen ? "16:9 fixed" : "Native";
}

void launcher_model_cycle_display_layout(LauncherModel *m) {
  if (!m || !m->host.display_layouts || m->display_layout_count <= 0) return;
  const int n = m->display_layout_count;
  // Clamping before the step brings a stale index back into the list: with 3 layouts a stored 9
  // counts as 2 and moves on to 0.
  m->settings.display_layout = (lm_clamp(m->settings.display_layout, 0, n - 1) + 1) % n;
}

const char *launcher_model_display_layout_label(const LauncherModel *m) {
  if (!m || !m->host.display_layouts || m->display_layout_count <= 0) return "Default";
  const char *l = m->host.display_layouts[lm_clamp(m->settings.display_layout, 0, m->display_layout_count - 1)];
  return l ? l : "Default";
}

// Returns the resulting cell count. If the profile has no ws_cells, the stored value is returned
// unchanged.
int launcher_model_ws_cells_delta(LauncherModel *m, int d) {
  if (!m || !m->profile || !m->profile->ws_cells) return m ? m->settings.ws_cells : 0;
  // Zero means not set and counts as 8, so a delta of -1 from it gives 7. After a change the value
  // lies in 1..16, so zero never comes back this way.
  int c = m->settings.ws_cells == 0 ? 8 : m->settings.ws_cells;
  m->settings.ws_cells = lm_clamp(c + d, 1, 16);
  return m->settings.ws_cells;
}

const char *launcher_model_ws_cells_label(const LauncherModel *m) {
  static char buf[16];
  int c = m ? m->settings.ws_cells : 0;
  c = c == 0 ? 8 : lm_clamp(c, 1, 16);
  snprintf(buf, sizeof buf, "%d cells", c);
  return buf;
}

int launcher_model_aspect_offered(const LauncherModel *m, int i) {
  // The native aspect is offered even with a null model or an empty mask.
  if (i == 0) return 1;
  if (!m || (i != 1 && i != 2)) return 0;
  return (m->host.aspect_mask >> i) & 1;
}

void launcher_model_cycle_aspect(LauncherModel *m) {
  if (!m) return;
  LauncherSettings &s = m->settings;
  // In fullscreen the adaptive view takes precedence, so the fixed aspect can't be changed until
  // one of the two is turned off.
  if (m->offers_adaptive_view && s.adaptive_view && s.fullscreen != 0) return;
  if (m->host.aspect_list && m->aspect_choice_count > 0) {
    const int n = m->aspect_choice_count;
    s.display_aspect = (lm_clamp(s.display_aspect, 0, n - 1) + 1) % n;
    return;
  }
  if (!m->host.aspect_mask) return;
  // Stored values below 0 count as 0 and those above 2 count as 2, so b lies in 1..3 and wraps to
  // 0 from the last aspect.
  int b = s.display_aspect < 0 ? 1 : s.display_aspect > 2 ? 3 : s.display_aspect + 1;
  int r = b % 3;
  if (r == 0)
    s.display_aspect = 0;
  else if (r == 1 && (m->host.aspect_mask & 2))
    s.display_aspect = 1;
  else
    s.display_aspect = (m->host.aspect_mask & 4) ? 2 : 0;
}

// Names the fixed aspect even while the adaptive view is on, unlike
// launcher_model_view_mode_label.
const char *launcher_model_aspect_label(const LauncherModel *m) {
  if (m && m->host.aspect_list && m->aspect_choice_count > 0) {
    const char *l = m->host.aspect_list[lm_clamp(m->settings.display_aspect, 0, m->aspect_choice_count - 1)];
    return l ? l : "";
  }
  return kLabels[lm_clamp(m ? m->settings.display_aspect : 0, 0, 2)];
}

void launcher_model_cycle_window_size(LauncherModel *m) {
  if (!m) return;
  static const int kWidths[4] = {960, 1280, 1600, 1920};
  int i = index_of(kWidths, 4, m->settings.window_width);
  // A width outside the table moves to 1280; 1920 wraps to 960.
  m->settings.window_width = i < 0 ? 1280 : kWidths[(i + 1) % 4];
}

const char *launcher_model_window_size_label(const LauncherModel *m) {
  static char buf[32];
  int w = m ? m->settings.window_width : 0;
  if (w <= 0) w = 960;
  const int a = m ? m->settings.display_aspect : 0;
  // Integer division drops the fraction: a width of 1280 gives 960 at 4:3, 720 at 16:9 and 548 at
  // 21:9.
  const int h = a <= 0 ? w * 3 / 4 : a == 1 ? w * 9 / 16 : w * 9 / 21;
  snprintf(buf, sizeof buf, "%d \xC3\x97 %d", w, h);
  return buf;
}

int launcher_model_cycle_fullscreen(LauncherModel *m) {
  if (!m) return 0;
  int f = m->settings.fullscreen;
  // Damaged values are mended as part of the step: a negative one counts as Off and moves to
  // Borderless, and one above 2 counts as Exclusive and moves to Off.
  f = f < 0 ? 1 : f > 2 ? 0 : (f + 1) % 3;
  return m->settings.fullscreen = f;
}

const char *launcher_model_fullscreen_label(const LauncherModel *m) {
  return kNames[lm_clamp(m ? m->settings.fullscreen : 0, 0, 2)];
}

void launcher_model_set_fullscreen(LauncherModel *m, int n) {
  if (m) m->settings.fullscreen = lm_clamp(n, 0, 2);
}

// Leaves either fullscreen mode for Off but comes back to Borderless, so two calls starting from
// Exclusive end in Borderless.
int launcher_model_toggle_fullscreen(LauncherModel *m) {
  if (!m) return 0;
  return m->settings.fullscreen = m->settings.fullscreen == 0 ? 1 : 0;
}

namespace {
// The count is at least 1, which the modulo in launcher_model_cycle_screen_kind relies on. The
// fallback of 4 matches the built-in kScreenKindNames.
int screen_kind_count(const LauncherModel *m) {
  const LauncherSystemProfile *p = m->profile;
  return p && p->screen_kinds && p->screen_kind_count > 0 ? p->screen_kind_count : 4;
}
}  // namespace

int launcher_model_cycle_screen_kind(LauncherModel *m) {
  if (!m) return 0;
  const int k = screen_kind_count(m);
  const int next = lm_clamp(m->settings.screen_kind, 0, k - 1) + 1;
  m->settings.screen_kind = next % k;
  // Returns 1 when the step wrapped round. With 4 kinds, a step from 3 stores 0 and returns 1,
  // while a step from 1 stores 2 and returns 0.
  return next >= k;
}

const char *launcher_model_screen_kind_label(const LauncherModel *m) {
  if (m && m->profile && m->profile->screen_kinds && m->profile->screen_kind_count > 0)
    return m->profile->screen_kinds[lm_clamp(m->settings.screen_kind, 0, m->profile->screen_kind_count - 1)];
  return kScreenKindNames[lm_clamp(m ? m->settings.screen_kind : 0, 0, 3)];
}

void launcher_model_toggle_scanlines(LauncherModel *m) {
  if (!m || !m->offers_scanlines) return;
  m->settings.scanlines = flip(m->settings.scanlines);
  // A strength of 0 is outside the 1..100 that the setter allows, so turning scanlines on replaces
  // it with 50. A strength chosen earlier is kept.
  if (m->settings.scanlines && m->settings.scanline_strength == 0) m->settings.scanline_strength = 50;
}

void launcher_model_set_scanline_strength_pct(LauncherModel *m, int n) {
  if (m && m->offers_scanlines) m->settings.scanline_strength = lm_clamp(n, 1, 100);
}

int launcher_model_scanline_strength_pct(const LauncherModel *m) {
  // Values outside 1..100 read as 50, the same figure the toggle fills in; the stored setting
  // isn't changed.
  if (!m || m->settings.scanline_strength < 1 || m->settings.scanline_strength > 100) return 50;
  return m->settings.scanline_strength;
}

int launcher_model_toggle_geometry_correction(LauncherModel *m) {
  if (!m) return 0;
  return m->settings.geometry_correction = flip(m->settings.geometry_correction);
}

// Tells whether geometry correction is on while rendering at base resolution. The host's internal
// resolution value decides if such a list is offered; otherwise supersampling does, where anything
// below 2 counts as base.
int launcher_model_geometry_correction_inert(const LauncherModel *m) {
  if (!m || !m->settings.geometry_correction) return 0;
  if (launcher_model_internal_resolution_offered(m)) return m->settings.internal_resolution == 1;
  return m->settings.supersampling < 2;
}

void launcher_model_toggle_perspective_texturing(LauncherModel *m) {
  if (m) m->settings.perspective_textures = flip(m->settings.perspective_textures);
}

// ---- Video quality and rendering -----------------------------------------

void launcher_model_cycle_supersampling(LauncherModel *m) {
  if (!m) return;
  int &s = m->settings.supersampling;
  // Runs 1, 2, 3, 4 and back to 1. Zero or less is shown as 1x, so the step from there goes
  // straight to 2.
  s = s <= 0 ? 2 : s >= 4 ? 1 : s + 1;
}

const char *launcher_model_supersampling_label(const LauncherModel *m) {
  static char buf[16];
  int s = m ? m->settings.supersampling : 1;
  if (s <= 1) return "1x";
  snprintf(buf, sizeof buf, "%dx", s > 4 ? 4 : s);
  return buf;
}

void launcher_model_cycle_aa(LauncherModel *m) {
  if (!m) return;
  int &a = m->settings.aa_samples;
  // Sample counts double from 2 to 8 and then return to 0. An unlisted value, shown as "On", also
  // goes to 0.
  a = a == 0 ? 2 : a == 2 ? 4 : a == 4 ? 8 : 0;
}

const char *launcher_model_aa_label(const LauncherModel *m) {
  switch (m ? m->settings.aa_samples : 0) {
    case 0: return "Off";
    case 2: return "2x";
    case 4: return "4x";
    case 8: return "8x";
    default: return "On";
  }
}

void launcher_model_toggle_texture_filter(LauncherModel *m) {
  if (m) m->settings.texture_filter = flip(m->settings.texture_filter);
}

const char *launcher_model_texture_filter_label(const LauncherModel *m) {
  return m && m->settings.texture_filter ? "Bilinear" : "Nearest";
}

void launcher_model_cycle_fmv_filter(LauncherModel *m) {
  if (!m || !m->offers_fmv_filter) return;
  int &f = m->settings.fmv_filter;
  // A value outside 1..4 is labelled "Bicubic" just like 4, so it also moves on to 1, Nearest.
  f = f >= 1 && f <= 3 ? f + 1 : 1;
}

const char *launcher_model_fmv_filter_label(const LauncherModel *m) {
  switch (m ? m->settings.fmv_filter : 0) {
    case 1: return "Nearest";
    case 2: return "Bilinear";
    case 3: return "Sharp";
    default: return "Bicubic";
  }
}

int launcher_model_toggle_frame_interp(LauncherModel *m) {
  if (!m) return 0;
  return m->settings.frame_interp = flip(m->settings.frame_interp);
}

void launcher_model_cycle_interp_fps(LauncherModel *m) {
  if (!m) return;
  int i = index_of(kInterpFpsTable, 6, m->settings.interp_fps);
  // An unlisted rate restarts at 90, the entry after "Display refresh".
  m->settings.interp_fps = i < 0 ? 90 : kInterpFpsTable[(i + 1) % 6];
}

const char *launcher_model_interp_fps_label(const LauncherModel *m) {
  static char buf[16];
  const int v = m ? m->settings.interp_fps : 0;
  if (v == 0) return "Display refresh";
  snprintf(buf, sizeof buf, "%d fps", v);
  return buf;
}

int launcher_model_toggle_skip_fmv(LauncherModel *m) {
  if (!m) return 0;
  return m->settings.skip_fmv = flip(m->settings.skip_fmv);
}

int launcher_model_toggle_turbo_loads(LauncherModel *m) {
  if (!m) return 0;
  return m->settings.turbo_loads = flip(m->settings.turbo_loads);
}

// The values are 1 for On, 2 for Off and 3 for Adaptive. Others are refused rather than clamped,
// so a bad request leaves the setting alone.
void launcher_model_set_vsync(LauncherModel *m, int n) {
  if (m && m->offers_vsync && n >= 1 && n <= 3) m->settings.vsync = n;
}

void launcher_model_toggle_vsync(LauncherModel *m) {
  // Adaptive counts as on here, so it goes to Off, and the next toggle gives plain On.
  if (m && m->offers_vsync) m->settings.vsync = m->settings.vsync == 2 ? 1 : 2;
}

void launcher_model_cycle_vsync(LauncherModel *m) {
  if (!m || !m->offers_vsync) return;
  int &v = m->settings.vsync;
  // Runs 1, 2, 3, 1. An unknown value is shown as "On", so the step from it goes to 2, Off.
  v = v >= 1 && v <= 3 ? v % 3 + 1 : 2;
}

const char *launcher_model_vsync_label(const LauncherModel *m) {
  const int v = m ? m->settings.vsync : 1;
  return v == 2 ? "Off" : v == 3 ? "Adaptive" : "On";
}

// Choosing a shader also selects output method 2 and renderer 1. A path that lm_path_fits rejects
// changes nothing, and an empty one clears the path without touching the renderer.
void launcher_model_set_shader_path(LauncherModel *m, const char *path) {
  if (!m || !m->offers_shaders || !lm_path_fits(m, path)) return;
  lm_copy(m->settings.shader_path, sizeof m->settings.shader_path, path);
  if (!m->settings.shader_path[0]) return;
  m->settings.output_method = 2;
  m->settings.renderer_index = 1;
  // The id has to follow the index, because launcher_model_apply_renderer_settings works the index
  // out from the id. Entry 1 exists only when the count is above 1; otherwise the id is emptied.
  if (m->host.renderer_ids && m->renderer_count > 1)
    lm_copy(m->settings.renderer_id, sizeof m->settings.renderer_id, m->host.renderer_ids[1]);
  else
    m->settings.renderer_id[0] = 0;
}

// Only the path is cleared; the renderer and output method that the shader selected stay in force.
void launcher_model_clear_shader_path(LauncherModel *m) {
  if (m && m->offers_shaders) m->settings.shader_path[0] = 0;
}

int launcher_model_render_pipeline_offered(const LauncherModel *m) {
  return m && m->offers_render_pipeline && m->settings.renderer_index == 1;
}

int launcher_model_render_pipeline_children_enabled(const LauncherModel *m) {
  return launcher_model_render_pipeline_offered(m) && m->settings.dynamic_resolution;
}

// Labels and values are parallel arrays, so both must be present along with a positive count
// before an index may be used on either.
int launcher_model_internal_resolution_offered(const LauncherModel *m) {
  return m && m->offers_supersampling && m->host.internal_resolution_labels && m->host.internal_resolution_values &&
         m->internal_resolution_count > 0;
}

// Gives 0 for a null model too, so the index checks built on it also keep the functions below from
// reading through null.
int launcher_model_internal_resolution_count(const LauncherModel *m) {
  return launcher_model_internal_resolution_offered(m) ? m->internal_resolution_count : 0;
}

const char *launcher_model_internal_resolution_label_at(const LauncherModel *m, int i) {
  if (i < 0 || i >= launcher_model_internal_resolution_count(m)) return "";
  const char *l = m->host.internal_resolution_labels[i];
  return l ? l : "";
}

// Finds the row by its stored value. The result is -1 if the host doesn't list that value, which
// the label function turns into an empty string.
int launcher_model_internal_resolution_index(const LauncherModel *m) {
  const int n = launcher_model_internal_resolution_count(m);
  for (int i = 0; i < n; i++)
    if (m->host.internal_resolution_values[i] == m->settings.internal_resolution) return i;
  return -1;
}

const char *launcher_model_internal_resolution_label(const LauncherModel *m) {
  return launcher_model_internal_resolution_label_at(m, launcher_model_internal_resolution_index(m));
}

// Takes a row index but stores the host's value for that row, so the setting doesn't depend on the
// order of the list.
void launcher_model_set_internal_resolution(LauncherModel *m, int i) {
  if (i >= 0 && i < launcher_model_internal_resolution_count(m))
    m->settings.internal_resolution = m->host.internal_resolution_values[i];
}

const char *launcher_model_internal_resolution_note(const LauncherModel *m) {
  return launcher_model_internal_resolution_offered(m) ? m->host.internal_resolution_note : nullptr;
}

// Replaces a stored value that the host doesn't list with the host's first one. A listed value is
// left as it is.
void launcher_model_apply_internal_resolution_settings(LauncherModel *m) {
  if (launcher_model_internal_resolution_offered(m) && launcher_model_internal_resolution_index(m) < 0)
    m->settings.internal_resolution = m->host.internal_resolution_values[0];
}

// ---- Renderer choice -------------------------------------------------------

namespace {
bool has_ids(const LauncherModel *m) { return m->host.renderer_ids && m->renderer_count > 0; }
bool has_labels(const LauncherModel *m) { return m->host.renderer_labels && m->renderer_count > 0; }
// The caller must have checked has_ids or its equivalent and must pass an index below
// renderer_count; nothing is checked here.
void copy_id(LauncherModel *m, int i) {
  lm_copy(m->settings.renderer_id, sizeof m->settings.renderer_id, m->host.renderer_ids[i]);
}
}  // namespace

// Brings the stored renderer into line with what the host offers. Where the host gives ids, the id
// decides and the index is derived from it; with labels alone, the index decides.
void launcher_model_apply_renderer_settings(LauncherModel *m) {
  if (!m || !m->offers_renderer) return;
  LauncherSettings &s = m->settings;
  if (m->host.renderer_ids) {
    int idx = 0;
    if (s.renderer_id[0])
      for (int i = 0; i < m->renderer_count; i++)
        if (m->host.renderer_ids[i] && !strcmp(m->host.renderer_ids[i], s.renderer_id)) {
          idx = i;
          break;
        }
    // An empty or unknown id ends up as entry 0, and the stored id is then rewritten to match that
    // entry.
    s.renderer_index = idx;
    if (m->renderer_count > 0)
      copy_id(m, idx);
    else
      s.renderer_id[0] = 0;
  } else if (has_labels(m)) {
    // A valid index is kept. Otherwise the first label containing "OpenGL" is taken, or entry 0 if
    // there is none.
    if (s.renderer_index < 0 || s.renderer_index >= m->renderer_count) {
      s.renderer_index = 0;
      for (int i = 0; i < m->renderer_count; i++)
        if (m->host.renderer_labels[i] && strstr(m->host.renderer_labels[i], "OpenGL")) {
          s.renderer_index = i;
          break;
        }
    }
  } else {
    // With neither ids nor labels there are two renderers, so any nonzero index becomes 1.
    s.renderer_index = s.renderer_index ? 1 : 0;
  }
}

// Holds the index to the host's list, or to 0..1 when there is none, so 7 with three renderers
// becomes 2. The id is copied along with the index, or emptied if the host has no ids.
void launcher_model_set_renderer(LauncherModel *m, int i) {
  if (!m || !m->offers_renderer) return;
  LauncherSettings &s = m->settings;
  if (has_ids(m)) {
    s.renderer_index = i < 0 ? 0 : i < m->renderer_count - 1 ? i : m->renderer_count - 1;
    copy_id(m, s.renderer_index);
    return;
  }
  if (i < 0)
    s.renderer_index = 0;
  else if (has_labels(m))
    s.renderer_index = i < m->renderer_count - 1 ? i : m->renderer_count - 1;
  else
    s.renderer_index = i > 1 ? 1 : i;
  s.renderer_id[0] = 0;
}

// An id the host doesn't list leaves the current choice alone, whereas
// launcher_model_apply_renderer_settings falls back to entry 0.
void launcher_model_set_renderer_id(LauncherModel *m, const char *id) {
  if (!m || !m->offers_renderer || !has_ids(m) || !id || !id[0]) return;
  for (int i = 0; i < m->renderer_count; i++)
    if (m->host.renderer_ids[i] && !strcmp(m->host.renderer_ids[i], id)) {
      m->settings.renderer_index = i;
      copy_id(m, i);
      return;
    }
}

void launcher_model_toggle_renderer(LauncherModel *m) {
  if (!m) return;
  LauncherSettings &s = m->settings;
  if (has_ids(m)) {
    // The clamp keeps a stale index from producing a negative remainder. With two renderers a
    // stored 5 counts as 1 and moves to 0.
    s.renderer_index = (lm_clamp(s.renderer_index, 0, m->renderer_count - 1) + 1) % m->renderer_count;
    copy_id(m, s.renderer_index);
  } else if (has_labels(m)) {
    s.renderer_index = (lm_clamp(s.renderer_index, 0, m->renderer_count - 1) + 1) % m->renderer_count;
  } else {
    s.renderer_index = s.renderer_index ? 0 : 1;
  }
}

int launcher_model_renderer_count(const LauncherModel *m) {
  if (!m) return 0;
  if (m->host.renderer_ids) return m->renderer_count > 0 ? m->renderer_count : 0;
  // Without ids or a count, 2 stands for the pair of names that fallback_label supplies. A host
  // with ids but no entries gets 0 instead.
  return m->renderer_count > 0 ? m->renderer_count : 2;
}

// A choice needs the host's renderer ids: the flag alone (this title's host)
// offers no renderer row.
int launcher_model_renderer_offered(const LauncherModel *m) {
  return m && m->offers_renderer && m->host.renderer_ids && m->renderer_count > 0;
}

const char *launcher_model_renderer_id(const LauncherModel *m) { return m ? m->settings.renderer_id : ""; }
const char *launcher_model_renderer_note(const LauncherModel *m) { return m ? m->host.renderer_note : nullptr; }

namespace {
// Any index other than 0 takes the second name, so the profile's table needs just two entries.
const char *fallback_label(const LauncherModel *m, int i) {
  if (m->profile && m->profile->renderer_labels) return m->profile->renderer_labels[i == 0 ? 0 : 1];
  return i == 0 ? "Software" : "OpenGL";
}
}  // namespace

const char *launcher_model_renderer_label_at(const LauncherModel *m, int i) {
  if (!m) return "";
  if (m->host.renderer_ids) {
    if (i < 0 || i >= m->renderer_count) return "";
    // A missing or blank label falls back to the id, so a row with an id still has some text.
    if (m->host.renderer_labels && m->host.renderer_labels[i] && m->host.renderer_labels[i][0]) return m->host.renderer_labels[i];
    return m->host.renderer_ids[i] ? m->host.renderer_ids[i] : "";
  }
  if (has_labels(m)) {
    if (i < 0 || i >= m->renderer_count) return "";
    return m->host.renderer_labels[i] ? m->host.renderer_labels[i] : "";
  }
  return fallback_label(m, i);
}

const char *launcher_model_renderer_label(const LauncherModel *m) {
  if (!m) return "";
  // Only the list with labels alone is clamped. With ids, an index outside the list yields an
  // empty label.
  if (!m->host.renderer_ids && has_labels(m))
    return launcher_model_renderer_label_at(m, lm_clamp(m->settings.renderer_index, 0, m->renderer_count - 1));
  return launcher_model_renderer_label_at(m, m->settings.renderer_index);
}

// ---- Quality presets -------------------------------------------------------

int launcher_model_quality_offered(const LauncherModel *m) {
  // The low four mask bits stand for presets 1 to 4. Without quality_apply a preset couldn't be
  // carried out, so none is offered.
  return m && (m->host.quality_mask & 0xF) && m->host.quality_apply;
}

const char *launcher_model_quality_label(int preset) {
  return preset >= 0 && preset <= 5 ? kQualityNames[preset] : "";
}

// Preset p is tested against bit p - 1: preset 3 needs the mask value 4.
void launcher_model_quality_select(LauncherModel *m, int p) {
  if (!launcher_model_quality_offered(m) || p < 1 || p > 4 || !(m->host.quality_mask & (1 << (p - 1)))) return;
  m->host.quality_apply(p, &m->settings);
  m->settings.quality_preset = m->settings.quality_base = p;
  // Taken after the host has applied the preset and the preset fields are set. An earlier copy
  // would make launcher_model_quality_track see the host's own changes as edits by the user.
  m->quality_snapshot = m->settings;
  m->quality_snapshot_taken = 1;
}

void launcher_model_quality_redetect(LauncherModel *m) {
  if (!launcher_model_quality_offered(m) || !m->host.quality_detect) return;
  const int p = m->host.quality_detect(m);
  if (p < 1 || p > 4) return;
  // The detected preset is recorded even if the mask doesn't offer it; in that case the current
  // settings stay as they are.
  m->host.quality_detected = p;
  if (m->host.quality_mask & (1 << (p - 1))) launcher_model_quality_select(m, p);
}

// Turns the preset into Custom once a setting it covers has been edited. It notices edits only
// when called, by comparing the settings with the copy taken at selection.
void launcher_model_quality_track(LauncherModel *m) {
  if (!launcher_model_quality_offered(m)) return;
  const int p = m->settings.quality_preset;
  if (p < 1 || p > 4) return;
  // With no copy yet, such as for a preset that wasn't chosen through
  // launcher_model_quality_select, the current settings become the baseline and edits are noticed
  // from the next call on.
  if (!m->quality_snapshot_taken) {
    m->quality_snapshot = m->settings;
    m->quality_snapshot_taken = 1;
    return;
  }
  const LauncherSettings &a = m->settings, &b = m->quality_snapshot;
  // Only these fields count as part of a preset, so changing the volume or the window size doesn't
  // make it Custom.
  const bool differs =
      a.internal_resolution != b.internal_resolution || a.supersampling != b.supersampling ||
      a.dynamic_resolution != b.dynamic_resolution || a.dynamic_resolution_floor != b.dynamic_resolution_floor ||
      a.render_thread != b.render_thread || a.present_thread != b.present_thread ||
      a.frame_generation != b.frame_generation || a.aa_samples != b.aa_samples ||
      a.texture_filter != b.texture_filter || a.fmv_filter != b.fmv_filter ||
      a.geometry_correction != b.geometry_correction || a.perspective_textures != b.perspective_textures ||
      a.frame_interp != b.frame_interp || a.interp_fps != b.interp_fps;
  if (differs) {
    // quality_base remembers which preset the custom settings began from. With quality_preset at
    // 5, later calls return at the range check, so undoing the edit by hand doesn't bring the
    // preset back.
    m->settings.quality_base = p;
    m->settings.quality_preset = 5;
  }
}

// ---- Audio, rewind, input and language --------------------------------------

void launcher_model_cycle_freq(LauncherModel *m) {
  if (!m) return;
  static const int kRates[4] = {32000, 44100, 48000, 32040};
  int i = index_of(kRates, 4, m->settings.audio_freq);
  // The table isn't sorted: 48000 is followed by 32040 and then 32000. An unlisted rate restarts
  // at 32000.
  m->settings.audio_freq = i < 0 ? 32000 : kRates[(i + 1) % 4];
}

void launcher_model_volume_delta(LauncherModel *m, int d) {
  if (m) m->settings.volume = lm_clamp(m->settings.volume + d, 0, 100);
}

void launcher_model_toggle_spu_hq(LauncherModel *m) {
  if (m) m->settings.spu_hq = flip(m->settings.spu_hq);
}

void launcher_model_toggle_rewind_enabled(LauncherModel *m) {
  if (m && m->offers_rewind) m->settings.rewind_enabled = flip(m->settings.rewind_enabled);
}

void launcher_model_cycle_rewind_depth(LauncherModel *m) {
  if (!m || !m->offers_rewind) return;
  static const int kDepths[4] = {50, 100, 150, 200};
  int i = index_of(kDepths, 4, m->settings.rewind_depth);
  // An unlisted depth moves to 100; 200 wraps to 50.
  m->settings.rewind_depth = i < 0 ? 100 : kDepths[(i + 1) % 4];
}

const char *launcher_model_rewind_depth_label(const LauncherModel *m) {
  static char buf[16];
  snprintf(buf, sizeof buf, "%d", launcher_rewind_depth_normal(m ? m->settings.rewind_depth : 0));
  return buf;
}

void launcher_model_cycle_rewind_interval(LauncherModel *m) {
  if (!m || !m->offers_rewind) return;
  int i = index_of(opts, 6, m->settings.rewind_interval);
  // The label shows an unlisted interval as 15, so the step from it goes to 30, the entry that
  // follows 15.
  m->settings.rewind_interval = i < 0 ? 30 : opts[(i + 1) % 6];
}

const char *launcher_model_rewind_interval_label(const LauncherModel *m) {
  static char buf[16];
  int v = m ? m->settings.rewind_interval : 15;
  if (index_of(opts, 6, v) < 0) v = 15;
  snprintf(buf, sizeof buf, "%d", v);
  return buf;
}

int launcher_model_cycle_deadzone_pct(LauncherModel *m) {
  if (!m) return 0;
  int d = lm_clamp(m->settings.player_deadzone[0], 0, 50);
  // Rounds down to a multiple of 5 and then adds 5, so 12 becomes 15. From 50, or from a larger
  // value clamped to 50, the result is 55, which wraps to 0.
  d = (d / 5) * 5 + 5;
  if (d == 55) d = 0;
  // One control serves both players: the new value is based on player 0 and overwrites player 1's
  // own setting.
  m->settings.player_deadzone[0] = m->settings.player_deadzone[1] = d;
  return d;
}

const char *launcher_model_deadzone_pct_label(const LauncherModel *m) {
  static char buf[16];
  // Shows at most 50, although launcher_model_set_deadzone accepts up to 100; a stored 80
  // therefore reads as 50%.
  snprintf(buf, sizeof buf, "%d%%", lm_clamp(m ? m->settings.player_deadzone[0] : 0, 0, 50));
  return buf;
}

void launcher_model_cycle_language(LauncherModel *m) {
  if (!m || m->language_count <= 0) return;
  m->settings.language_index = (m->settings.language_index + 1) % m->language_count;
  // A negative stored index can leave a negative remainder, which is reset to the first language.
  if (m->settings.language_index < 0) m->settings.language_index = 0;
}

const char *launcher_model_language_label(const LauncherModel *m) {
  if (!m || !m->host.languages || m->language_count <= 0) return "";
  // The index is clamped for reading only, so a stale index shows the last language while the
  // setting keeps its value.
  const char *l = m->host.languages[lm_clamp(m->settings.language_index, 0, m->language_count - 1)];
  return l ? l : "";
}
