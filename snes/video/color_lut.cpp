// Screen styles: 15-bit console colours through a television model, encoded for sRGB.
#include "snes/video/color_lut.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/env_switches.h"

namespace {

struct StyleParams {
  double xy[8];  // red, green, blue, white chromaticities
  double gamma, gain, lift;
};

const StyleParams kStyles[4] = {
    {},
    {{0.63, 0.34, 0.31, 0.595, 0.155, 0.07, 0.3127, 0.329}, 2.4, 0.92, 0.004},
    {{0.63, 0.34, 0.31, 0.595, 0.155, 0.07, 0.3127, 0.329}, 2.5, 0.9, 0.012},
    {{0.625, 0.34, 0.28, 0.595, 0.155, 0.07, 0.3127, 0.329}, 2.35, 0.95, 0.002},
};

const double kSrgb[8] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329};

uint32_t *g_lut;  // allocated on the first build, kept for later ones
int g_active;

void mat_mul(double out[9], const double a[9], const double b[9]) {
  double t[9];
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++)
      t[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
  memcpy(out, t, sizeof t);
}

double srgb_encode(double t) {
  if (t >= 1) return 1;
  if (t <= 0.0031308) return 12.92 * t;
  return 1.055 * pow(t, 1 / 2.4) - 0.055;
}

uint32_t to_byte(double e) {
  if (e < 0) return 0;
  return uint32_t((e < 1 ? e : 1) * 255 + 0.5);
}

bool build(int style) {
  if (!g_lut) {
    g_lut = static_cast<uint32_t *>(malloc(32768 * sizeof(uint32_t)));
    if (!g_lut) {
      g_active = 0;
      return false;
    }
  }
  if (style < 1 || style > 3) return false;
  const StyleParams &p = kStyles[style];
  double target[9], target_inv[9], source[9], conv[9];
  rgb_to_xyz(target, kSrgb);
  mat_inverse(target_inv, target);
  rgb_to_xyz(source, p.xy);
  mat_mul(conv, target_inv, source);
  // The 32 levels of one channel, linearised once.
  double level[32];
  for (int v = 0; v < 32; v++) {
    const double lin = p.gain * pow(v / 31.0, p.gamma);
    level[v] = lin < 1 ? lin : 1;
  }
  for (int i = 0; i < 32768; i++) {
    const double in[3] = {level[i & 31], level[(i >> 5) & 31], level[i >> 10]};
    uint32_t bytes[3];
    for (int c = 0; c < 3; c++) {
      double v = conv[c * 3] * in[0] + conv[c * 3 + 1] * in[1] + conv[c * 3 + 2] * in[2];
      v = v < 0 ? 0 : v > 1 ? 1 : v;
      bytes[c] = to_byte(srgb_encode(v * (1 - p.lift) + p.lift));
    }
    g_lut[i] = (bytes[0] << 16) | (bytes[1] << 8) | bytes[2];
  }
  return true;
}

}  // namespace

void mat_inverse(double out[9], const double m[9]) {
  const double c00 = m[4] * m[8] - m[5] * m[7], c01 = m[5] * m[6] - m[3] * m[8],
               c02 = m[3] * m[7] - m[4] * m[6];
  const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
  const double inv = 1 / det;
  double t[9] = {c00 * inv,
                 (m[2] * m[7] - m[1] * m[8]) * inv,
                 (m[1] * m[5] - m[2] * m[4]) * inv,
                 c01 * inv,
                 (m[0] * m[8] - m[2] * m[6]) * inv,
                 (m[2] * m[3] - m[0] * m[5]) * inv,
                 c02 * inv,
                 (m[1] * m[6] - m[0] * m[7]) * inv,
                 (m[0] * m[4] - m[1] * m[3]) * inv};
  memcpy(out, t, sizeof t);
}

void rgb_to_xyz(double out[9], const double xy[8]) {
  // Columns: (x/y, 1, (1-x-y)/y) of each primary, scaled so that RGB 1,1,1
  // gives the white point with Y = 1.
  double p[9];
  for (int c = 0; c < 3; c++) {
    const double x = xy[c * 2], y = xy[c * 2 + 1];
    p[c] = x / y;
    p[3 + c] = 1;
    p[6 + c] = (1 - x - y) / y;
  }
  const double wx = xy[6], wy = xy[7];
  const double w[3] = {wx / wy, 1, (1 - wx - wy) / wy};
  double pinv[9];
  mat_inverse(pinv, p);
  for (int c = 0; c < 3; c++) {
    const double s = pinv[c * 3] * w[0] + pinv[c * 3 + 1] * w[1] + pinv[c * 3 + 2] * w[2];
    for (int r = 0; r < 3; r++) out[r * 3 + c] = p[r * 3 + c] * s;
  }
}

int snes_color_lut_kind_from_name(const char *name, int *style) {
  if (!name || !style) return 0;
  static const char *const kNames[4] = {"raw", "crt", "composite", "trinitron"};
  for (int i = 0; i < 4; i++) {
    if (strcmp(name, kNames[i]) == 0) {
      *style = i;
      return 1;
    }
  }
  return 0;
}

const char *snes_color_lut_kind_name(int style) {
  static const char *const kDisplay[4] = {"Raw", "CRT", "Composite", "Trinitron"};
  return style >= 0 && style <= 3 ? kDisplay[style] : "Raw";
}

uint32_t snes_color_lut_setup_kind(int style) {
  g_active = 0;
  if (style == kScreenRaw) return 0;
  if (style < 0 || style > 3) return 0xFFFFFFFFu;
  if (!build(style)) return 0xFFFFFFFFu;
  g_active = 1;
  return 1;
}

uint32_t snes_color_lut_setup() {
  const char *v = env_switch_text(kEnvScreen);
  int style;
  if (!v || !v[0] || !snes_color_lut_kind_from_name(v, &style) || style == kScreenRaw) return 0;
  return snes_color_lut_setup_kind(style) == 1 ? 1 : 0;
}

int snes_color_lut_active() { return g_active; }

void snes_color_lut_map(const uint32_t *src, uint32_t *dst, uint64_t count) {
  if (!src || !dst) return;
  if (!g_active) {
    if (src != dst) memmove(dst, src, size_t(count) * sizeof(uint32_t));
    return;
  }
  for (uint64_t i = 0; i < count; i++) {
    const uint32_t p = src[i];
    const uint32_t idx = ((p >> 19) & 31) | (((p >> 11) & 31) << 5) | (((p >> 3) & 31) << 10);
    dst[i] = (p & 0xFF000000u) | g_lut[idx];
  }
}
