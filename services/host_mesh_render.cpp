// Host mesh software renderer: places the limbs, clips, shades and
// rasterises their triangles into a supersampled grid and resolves it into
// the caller's 32-bit pixel buffer.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "services/host_mesh.h"
#include "services/host_mesh_internal.h"

using namespace host_mesh_internal;

namespace {

struct RVert {
  float x, y, z;  // view space; after projection x, y are grid coordinates
  float u, v;
  float c[4];  // RGBA 0..1
};

struct Grid {
  int32_t x0, y0;  // region origin in pixels
  int32_t w, h;    // region size in pixels
  int n;           // samples per pixel per axis
  int64_t gw, gh;  // grid size in samples
  float *depth;
  uint32_t *color;  // 0xAARRGGBB, alpha = stored coverage weight
  uint8_t *covered;
};

struct DrawCtx {
  const HostMeshDrawParams *p;
  const HostMesh *mesh;
  HostMeshDrawStats *stats;
  Grid g;
  float near_plane;
  float light[3];
  float tint[4];
};

float unit_clamp(float x) { return x >= 0.0f ? (x <= 1.0f ? x : 1.0f) : 0.0f; }  // NaN -> 0

uint32_t to_byte(float x) { return (uint32_t)std::lround(unit_clamp(x) * 255.0f); }

void texel_rgba(uint32_t t, float out[4]) {
  out[0] = (float)((t >> 16) & 0xFF) / 255.0f;
  out[1] = (float)((t >> 8) & 0xFF) / 255.0f;
  out[2] = (float)(t & 0xFF) / 255.0f;
  out[3] = (float)(t >> 24) / 255.0f;
}

int64_t floor_coord(float f) {
  if (!(f == f)) return 0;
  const double d = std::floor((double)f);
  if (d < -1e15) return (int64_t)-1e15;
  if (d > 1e15) return (int64_t)1e15;
  return (int64_t)d;
}

uint32_t fetch(const HostMeshTexture &t, int64_t x, int64_t y) {
  const uint32_t ax = host_mesh_texel_address(x, t.width, t.wrap_s, t.mask_s);
  const uint32_t ay = host_mesh_texel_address(y, t.height, t.wrap_t, t.mask_t);
  return t.texels[(uint64_t)ay * t.width + ax];
}

void sample_texture(const HostMeshTexture &t, bool bilinear, float u, float v, float out[4]) {
  if (!bilinear) {
    texel_rgba(fetch(t, floor_coord(u), floor_coord(v)), out);
    return;
  }
  const float su = u - 0.5f, sv = v - 0.5f;
  const int64_t x0 = floor_coord(su), y0 = floor_coord(sv);
  float fx = std::isfinite(su) ? su - std::floor(su) : 0.0f;
  float fy = std::isfinite(sv) ? sv - std::floor(sv) : 0.0f;
  float c00[4], c10[4], c01[4], c11[4];
  texel_rgba(fetch(t, x0, y0), c00);
  texel_rgba(fetch(t, x0 + 1, y0), c10);
  texel_rgba(fetch(t, x0, y0 + 1), c01);
  texel_rgba(fetch(t, x0 + 1, y0 + 1), c11);
  for (int k = 0; k < 4; k++) {
    const float top = c00[k] + (c10[k] - c00[k]) * fx;
    const float bot = c01[k] + (c11[k] - c01[k]) * fx;
    out[k] = top + (bot - top) * fy;
  }
}

void rasterize(DrawCtx &ctx, const HostMeshMaterial &mat, const float tint[4], const RVert &a, const RVert &b,
               const RVert &c) {
  const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  if (area == 0.0f || !std::isfinite(area)) return;
  const bool facing = (area < 0.0f) != (ctx.p->winding_flip != 0);
  if ((mat.flags & kHostMeshMatCullClear) && !facing) return;
  if ((mat.flags & kHostMeshMatCullSet) && facing) return;
  Grid &g = ctx.g;
  const double minx = std::floor((double)std::min({a.x, b.x, c.x}));
  const double miny = std::floor((double)std::min({a.y, b.y, c.y}));
  const double maxx = std::ceil((double)std::max({a.x, b.x, c.x}));
  const double maxy = std::ceil((double)std::max({a.y, b.y, c.y}));
  // Clamped to the grid before any conversion: a far vertex must not overflow.
  const double gw = (double)g.gw, gh = (double)g.gh;
  const int64_t j0 = (int64_t)std::clamp(minx, 0.0, gw), i0 = (int64_t)std::clamp(miny, 0.0, gh);
  const int64_t j1 = (int64_t)std::clamp(maxx, 0.0, gw), i1 = (int64_t)std::clamp(maxy, 0.0, gh);
  if (j1 <= j0 || i1 <= i0) return;
  ctx.stats->triangles_rasterized++;

  const uint32_t f = mat.flags;
  const HostMeshTexture *tex =
      (f & kHostMeshMatTextured) && mat.texture >= 0 ? &ctx.mesh->textures[mat.texture] : nullptr;
  const bool blends = (f & (kHostMeshMatAlphaBlend | kHostMeshMatAdditive)) != 0;
  const float iz[3] = {1.0f / a.z, 1.0f / b.z, 1.0f / c.z};
  const float inv_area = 1.0f / area;
  float c1[4], c2[4];
  for (int k = 0; k < 4; k++) {
    c1[k] = mat.color1[k] / 255.0f;
    c2[k] = mat.color2[k] / 255.0f;
  }
  for (int64_t i = i0; i < i1; i++) {
    const float py = (float)i + 0.5f;
    for (int64_t j = j0; j < j1; j++) {
      const float px = (float)j + 0.5f;
      const float e0 = (c.x - b.x) * (py - b.y) - (c.y - b.y) * (px - b.x);
      const float e1 = (a.x - c.x) * (py - c.y) - (a.y - c.y) * (px - c.x);
      const float e2 = (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
      const float w0 = e0 * inv_area, w1 = e1 * inv_area, w2 = e2 * inv_area;
      if (!(w0 >= 0.0f && w1 >= 0.0f && w2 >= 0.0f)) continue;
      const float pz = w0 * iz[0] + w1 * iz[1] + w2 * iz[2];
      if (!(pz > 0.0f)) continue;
      const float depth = 1.0f / pz;
      const uint64_t s = (uint64_t)i * (uint64_t)g.gw + (uint64_t)j;
      if (!(f & kHostMeshMatNoDepthTest) && depth > g.depth[s]) continue;
      const float q0 = w0 * iz[0] * depth, q1 = w1 * iz[1] * depth, q2 = w2 * iz[2] * depth;
      const float u = q0 * a.u + q1 * b.u + q2 * c.u;
      const float v = q0 * a.v + q1 * b.v + q2 * c.v;
      float col[4] = {1.0f, 1.0f, 1.0f, 1.0f};
      if (tex) sample_texture(*tex, (f & kHostMeshMatBilinear) != 0, u, v, col);
      if (f & kHostMeshMatVertexColor)
        for (int k = 0; k < 4; k++) col[k] *= q0 * a.c[k] + q1 * b.c[k] + q2 * c.c[k];
      if (f & kHostMeshMatLerp) {
        for (int k = 0; k < 3; k++) col[k] = c2[k] + (c1[k] - c2[k]) * col[k];
      } else {
        if (f & kHostMeshMatColor1Rgb)
          for (int k = 0; k < 3; k++) col[k] *= c1[k];
        if (f & kHostMeshMatColor2Rgb)
          for (int k = 0; k < 3; k++) col[k] *= c2[k];
      }
      if (f & kHostMeshMatColor1Alpha) col[3] *= c1[3];
      if (f & kHostMeshMatColor2Alpha) col[3] *= c2[3];
      for (int k = 0; k < 4; k++) col[k] *= tint[k];
      for (int k = 0; k < 3; k++) col[k] = unit_clamp(col[k]);
      float alpha = col[3];
      if (alpha != alpha) continue;
      if (alpha < 0.0f) {
        if (blends && !(f & kHostMeshMatAlphaTest))
          alpha = 0.0f;
        else
          continue;
      }
      alpha = std::min(alpha, 1.0f);
      if (f & kHostMeshMatAlphaTest) {
        if (!(alpha >= 0.5f)) continue;
      } else if (!blends && !(alpha > 0.0f)) {
        continue;
      }
      float out[3];
      uint32_t out_alpha = 255;
      if (blends && g.covered[s]) {
        float dst[4];
        texel_rgba(g.color[s], dst);
        for (int k = 0; k < 3; k++) {
          out[k] = (f & kHostMeshMatAdditive) ? std::min(1.0f, dst[k] + col[k] * alpha)
                                              : dst[k] + (col[k] - dst[k]) * alpha;
        }
      } else {
        for (int k = 0; k < 3; k++) out[k] = col[k];
        if (blends) {
          out_alpha = (uint32_t)std::lround(alpha * 255.0f);
          if (out_alpha == 0) continue;
        }
      }
      g.color[s] = out_alpha << 24 | to_byte(out[0]) << 16 | to_byte(out[1]) << 8 | to_byte(out[2]);
      g.covered[s] = 1;
      if (!(f & kHostMeshMatNoDepthWrite)) g.depth[s] = depth;
    }
  }
}

void shade_vertex(const DrawCtx &ctx, const HostMeshMaterial &mat, const float m[12], const HostMeshVertex &v,
                  RVert &out) {
  float pos[3];
  transform_point(m, v.x, v.y, v.z, pos);
  out.x = pos[0];
  out.y = pos[1];
  out.z = pos[2];
  out.u = v.u;
  out.v = v.v;
  if (mat.flags & kHostMeshMatLit) {
    const float n0 = v.nx / 127.0f, n1 = v.ny / 127.0f, n2 = v.nz / 127.0f;
    float n[3];
    for (int i = 0; i < 3; i++) n[i] = m[i * 4] * n0 + m[i * 4 + 1] * n1 + m[i * 4 + 2] * n2;
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    float d = 0.0f;
    if (len > 1e-6f) d = std::max(0.0f, (n[0] * ctx.light[0] + n[1] * ctx.light[1] + n[2] * ctx.light[2]) / len);
    const float shade = unit_clamp(d * ctx.p->diffuse + ctx.p->ambient);
    out.c[0] = out.c[1] = out.c[2] = shade;
  } else {
    out.c[0] = v.r / 255.0f;
    out.c[1] = v.g / 255.0f;
    out.c[2] = v.b / 255.0f;
  }
  out.c[3] = v.a / 255.0f;
}

RVert lerp_vert(const RVert &a, const RVert &b, float t) {
  RVert r;
  r.x = a.x + (b.x - a.x) * t;
  r.y = a.y + (b.y - a.y) * t;
  r.z = a.z + (b.z - a.z) * t;
  r.u = a.u + (b.u - a.u) * t;
  r.v = a.v + (b.v - a.v) * t;
  for (int k = 0; k < 4; k++) r.c[k] = a.c[k] + (b.c[k] - a.c[k]) * t;
  return r;
}

// Keeps the part with z >= near; 0, 3 or 4 vertices.
int clip_near(const RVert in[3], float near_plane, RVert out[4]) {
  int n = 0;
  for (int i = 0; i < 3; i++) {
    const RVert &a = in[i], &b = in[(i + 1) % 3];
    const bool ina = a.z >= near_plane, inb = b.z >= near_plane;
    if (ina) out[n++] = a;
    if (ina != inb) {
      RVert x = lerp_vert(a, b, (near_plane - a.z) / (b.z - a.z));
      x.z = near_plane;
      out[n++] = x;
    }
  }
  return n;
}

void draw_triangle(DrawCtx &ctx, const HostMeshTriangle &tri, const float m[12], const float tint[4]) {
  ctx.stats->triangles_submitted++;
  const HostMeshMaterial &mat = ctx.mesh->materials[tri.material];
  RVert v[3], c[4];
  for (int k = 0; k < 3; k++) shade_vertex(ctx, mat, m, tri.v[k], v[k]);
  const int n = clip_near(v, ctx.near_plane, c);
  if (n < 3) return;
  for (int k = 0; k < n; k++) {
    float sx = NAN, sy = NAN;
    ctx.p->project(ctx.p->project_user, c[k].x, c[k].y, c[k].z, &sx, &sy);
    c[k].x = (sx - (float)ctx.g.x0) * (float)ctx.g.n;
    c[k].y = (sy - (float)ctx.g.y0) * (float)ctx.g.n;
  }
  rasterize(ctx, mat, tint, c[0], c[1], c[2]);
  if (n == 4) rasterize(ctx, mat, tint, c[0], c[2], c[3]);
}

bool valid_attachment(const HostMesh *mesh, const HostMeshAttachment &a) {
  return a.display_list >= 0 && (uint32_t)a.display_list < mesh->display_list_count;
}

// Extends the screen rectangle by one display list's vertices.
void bounds_of(const DrawCtx &ctx, const HostMeshDisplayList &dl, const float m[12], double rect[4], bool *any_tri,
               bool *any_point) {
  for (uint32_t t = dl.first_triangle; t < dl.first_triangle + dl.triangle_count; t++) {
    *any_tri = true;
    for (const HostMeshVertex &v : ctx.mesh->triangles[t].v) {
      float p[3];
      transform_point(m, v.x, v.y, v.z, p);
      if (!(p[2] >= ctx.near_plane)) p[2] = ctx.near_plane;
      float sx = NAN, sy = NAN;
      ctx.p->project(ctx.p->project_user, p[0], p[1], p[2], &sx, &sy);
      if (!std::isfinite(sx) || !std::isfinite(sy)) continue;
      *any_point = true;
      rect[0] = std::min(rect[0], (double)sx);
      rect[1] = std::min(rect[1], (double)sy);
      rect[2] = std::max(rect[2], (double)sx);
      rect[3] = std::max(rect[3], (double)sy);
    }
  }
}

void resolve(DrawCtx &ctx) {
  const Grid &g = ctx.g;
  const int nn = g.n * g.n;
  for (int32_t y = 0; y < g.h; y++) {
    uint8_t *row = reinterpret_cast<uint8_t *>(ctx.p->target) + (uint64_t)(g.y0 + y) * ctx.p->pitch;
    for (int32_t x = 0; x < g.w; x++) {
      double sum_a = 0, sum[3] = {0, 0, 0};
      int covered = 0;
      for (int sy = 0; sy < g.n; sy++) {
        for (int sx = 0; sx < g.n; sx++) {
          const uint64_t s = ((uint64_t)y * g.n + sy) * (uint64_t)g.gw + (uint64_t)x * g.n + sx;
          if (!g.covered[s]) continue;
          covered++;
          const uint32_t c = g.color[s];
          const double a = (double)(c >> 24) / 255.0;
          sum_a += a;
          sum[0] += a * ((c >> 16) & 0xFF);
          sum[1] += a * ((c >> 8) & 0xFF);
          sum[2] += a * (c & 0xFF);
        }
      }
      if (covered == 0 || sum_a <= 0.0) continue;
      const double cov = sum_a / nn;
      uint8_t *px = row + (uint64_t)(g.x0 + x) * 4;
      uint32_t dst;
      memcpy(&dst, px, 4);
      uint32_t out_ch[3];
      if (dst != 0 || !ctx.p->hard_edges_on_empty) {
        const uint32_t d[3] = {(dst >> 16) & 0xFF, (dst >> 8) & 0xFF, dst & 0xFF};
        for (int k = 0; k < 3; k++) {
          const double avg = sum[k] / sum_a;
          const long v = std::lround((double)d[k] + (avg - (double)d[k]) * cov);
          out_ch[k] = (uint32_t)std::clamp(v, 0l, 255l);
        }
      } else {
        if (cov < 0.5) continue;
        for (int k = 0; k < 3; k++) out_ch[k] = (uint32_t)std::clamp(std::lround(sum[k] / sum_a), 0l, 255l);
      }
      const uint32_t out = 0xFF000000u | out_ch[0] << 16 | out_ch[1] << 8 | out_ch[2];
      memcpy(px, &out, 4);
      HostMeshDrawStats &st = *ctx.stats;
      st.pixels_written++;
      st.min_x = std::min(st.min_x, g.x0 + x);
      st.min_y = std::min(st.min_y, g.y0 + y);
      st.max_x = std::max(st.max_x, g.x0 + x);
      st.max_y = std::max(st.max_y, g.y0 + y);
    }
  }
}

void clear_stats(HostMeshDrawStats *s) {
  *s = HostMeshDrawStats{};
  s->min_x = s->min_y = INT32_MAX;
  s->max_x = s->max_y = INT32_MIN;
}

int draw_placed(DrawCtx &ctx, const PlacedLimb *placed) {
  const HostMeshDrawParams &p = *ctx.p;
  const HostMesh *mesh = ctx.mesh;
  // Drawing area.
  int64_t ax0 = 0, ay0 = 0, ax1 = p.width, ay1 = p.height;
  if (p.scissor_w >= 1 && p.scissor_h >= 1) {
    ax0 = std::max<int64_t>(ax0, p.scissor_x);
    ay0 = std::max<int64_t>(ay0, p.scissor_y);
    ax1 = std::min<int64_t>(ax1, (int64_t)p.scissor_x + p.scissor_w);
    ay1 = std::min<int64_t>(ay1, (int64_t)p.scissor_y + p.scissor_h);
  }
  if (ax1 <= ax0 || ay1 <= ay0) return 0;
  const int att_count = std::clamp(p.attachments ? p.attachment_count : 0, 0, kHostMeshMaxAttachments);

  double rect[4] = {INFINITY, INFINITY, -INFINITY, -INFINITY};
  bool any_tri = false, any_point = false;
  for (uint32_t i = 0; i < mesh->limb_count; i++)
    if (placed[i].display_list >= 0)
      bounds_of(ctx, mesh->display_lists[placed[i].display_list], placed[i].matrix, rect, &any_tri, &any_point);
  for (int i = 0; i < att_count; i++)
    if (valid_attachment(mesh, p.attachments[i]))
      bounds_of(ctx, mesh->display_lists[p.attachments[i].display_list], p.attachments[i].matrix, rect, &any_tri,
                &any_point);
  if (!any_tri || !any_point) return 0;

  const double rx0 = std::max((double)ax0, std::floor(rect[0]) - 1.0);
  const double ry0 = std::max((double)ay0, std::floor(rect[1]) - 1.0);
  const double rx1 = std::min((double)ax1, std::ceil(rect[2]) + 2.0);
  const double ry1 = std::min((double)ay1, std::ceil(rect[3]) + 2.0);
  if (rx1 <= rx0 || ry1 <= ry0) return 0;
  Grid &g = ctx.g;
  g.x0 = (int32_t)rx0;
  g.y0 = (int32_t)ry0;
  g.w = (int32_t)(rx1 - rx0);
  g.h = (int32_t)(ry1 - ry0);
  g.n = std::clamp(p.supersampling, 1, 4);
  g.gw = (int64_t)g.w * g.n;
  g.gh = (int64_t)g.h * g.n;
  // A grid this large cannot be allocated; refusing it also keeps the
  // sample count's product inside 64 bits.
  if ((double)g.gw * (double)g.gh > (double)(1ull << 40)) return 0;
  const uint64_t samples = (uint64_t)g.gw * (uint64_t)g.gh;
  g.depth = alloc_array<float>(samples);
  g.color = alloc_array<uint32_t>(samples);
  g.covered = alloc_array<uint8_t>(samples);
  int written = 0;
  if (g.depth && g.color && g.covered) {
    std::fill(g.depth, g.depth + samples, INFINITY);
    memset(g.color, 0, samples * sizeof(uint32_t));
    memset(g.covered, 0, samples);
    for (uint32_t i = 0; i < mesh->limb_count; i++) {
      if (placed[i].display_list < 0) continue;
      const HostMeshDisplayList &dl = mesh->display_lists[placed[i].display_list];
      if (dl.triangle_count == 0) continue;
      ctx.stats->limbs_drawn++;
      for (uint32_t t = dl.first_triangle; t < dl.first_triangle + dl.triangle_count; t++)
        draw_triangle(ctx, mesh->triangles[t], placed[i].matrix, ctx.tint);
    }
    for (int i = 0; i < att_count; i++) {
      const HostMeshAttachment &a = p.attachments[i];
      if (!valid_attachment(mesh, a)) continue;
      const float tint[4] = {ctx.tint[0], ctx.tint[1], ctx.tint[2], ctx.tint[3] * a.alpha};
      const HostMeshDisplayList &dl = mesh->display_lists[a.display_list];
      for (uint32_t t = dl.first_triangle; t < dl.first_triangle + dl.triangle_count; t++)
        draw_triangle(ctx, mesh->triangles[t], a.matrix, tint);
    }
    resolve(ctx);
    written = ctx.stats->pixels_written;
  }
  free(g.depth);
  free(g.color);
  free(g.covered);
  return written;
}

}  // namespace

uint32_t host_mesh_texel_address(int64_t coord, uint32_t size, uint8_t wrap, uint8_t mask) {
  if (size == 0) return 0;
  const int64_t period = mask ? (int64_t)1 << std::min<uint8_t>(mask, 30) : (int64_t)size;
  int64_t m;
  if (wrap == kHostMeshWrapClamp) {
    m = std::clamp<int64_t>(coord, 0, (int64_t)size - 1);
  } else if (wrap == kHostMeshWrapMirror) {
    m = coord % (2 * period);
    if (m < 0) m += 2 * period;
    if (m >= period) m = 2 * period - 1 - m;
  } else {
    m = coord % period;
    if (m < 0) m += period;
  }
  return (uint32_t)std::min<int64_t>(m, (int64_t)size - 1);
}

void host_mesh_draw_params_init(HostMeshDrawParams *params) {
  if (!params) return;
  memset(params, 0, sizeof *params);
  params->pose = -1;
  memcpy(params->model_matrix, kIdentity, sizeof kIdentity);
  params->near_plane = 1.0f;
  params->supersampling = 1;
  params->light_dir[2] = -1.0f;
  params->ambient = 1.0f;
  params->diffuse = 0.0f;
  for (float &t : params->tint) t = 1.0f;
}

int host_mesh_draw(const HostMeshDrawParams *params) {
  if (!params) return 0;
  HostMeshDrawStats local;
  HostMeshDrawStats *stats = params->stats ? params->stats : &local;
  clear_stats(stats);
  const HostMesh *mesh = params->mesh;
  if (!mesh || !params->target || !params->project || params->width <= 0 || params->height <= 0 ||
      params->pitch < (uint64_t)params->width * 4)
    return 0;
  DrawCtx ctx{};
  ctx.p = params;
  ctx.mesh = mesh;
  ctx.stats = stats;
  ctx.near_plane = params->near_plane >= 0.001f ? params->near_plane : 0.001f;
  if (!std::isfinite(ctx.near_plane)) ctx.near_plane = 0.001f;
  memcpy(ctx.light, params->light_dir, sizeof ctx.light);
  const float len =
      std::sqrt(ctx.light[0] * ctx.light[0] + ctx.light[1] * ctx.light[1] + ctx.light[2] * ctx.light[2]);
  if (len > 1e-6f)
    for (float &l : ctx.light) l /= len;
  memcpy(ctx.tint, params->tint, sizeof ctx.tint);
  PlacedLimb *placed = alloc_array<PlacedLimb>(mesh->limb_count);
  if (!placed) return 0;
  place_limbs(mesh, params->pose, params->model_matrix, params->limb_hook, params->limb_hook_user, placed);
  const int written = draw_placed(ctx, placed);
  free(placed);
  return written;
}
