// Host mesh builder: growable record lists and the blob writer.
#include "services/host_mesh_builder.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "platform/byte_order.h"
#include "services/host_mesh_internal.h"

namespace {

// A growable array: 16 entries first (or the next power of two that fits),
// doubling when full.
template <typename T>
struct List {
  T *data = nullptr;
  uint64_t count = 0, capacity = 0;
};

template <typename T>
bool reserve(List<T> &l, uint64_t extra) {
  const uint64_t need = l.count + extra;
  if (need <= l.capacity) return true;
  uint64_t cap = l.capacity ? l.capacity : 16;
  while (cap < need) cap *= 2;
  T *p = host_mesh_internal::alloc_array<T>(cap);  // null also when the size overflows
  if (!p) return false;
  if (l.count) memcpy(p, l.data, (size_t)(l.count * sizeof(T)));
  free(l.data);
  l.data = p;
  l.capacity = cap;
  return true;
}

template <typename T>
void release(List<T> &l) {
  free(l.data);
  l = List<T>{};
}

struct BuilderDisplayList {
  char name[kHostMeshNameSize];
  uint32_t first_triangle, triangle_count;
};

struct BuilderPose {
  char name[kHostMeshNameSize];
  float root[3];
  uint32_t first_rotation, rotation_count;
};

void store_name(char out[kHostMeshNameSize], const char *name) {
  memset(out, 0, kHostMeshNameSize);
  strncpy(out, name, kHostMeshNameSize - 1);
}

// Names collide when their stored (cut) forms match: two names alike in the
// first 31 characters would otherwise reach the blob as twins, and a lookup
// by name could never find the second.
template <typename T>
bool name_taken(const List<T> &l, const char *name) {
  char cut[kHostMeshNameSize];
  store_name(cut, name);
  for (uint64_t i = 0; i < l.count; i++)
    if (memcmp(l.data[i].name, cut, kHostMeshNameSize) == 0) return true;
  return false;
}

// The blob writer: a buffer of 4096 bytes that doubles when needed.
struct Writer {
  uint8_t *buf = nullptr;
  uint64_t size = 0, capacity = 0;
  bool failed = false;
};

uint8_t *room(Writer &w, uint64_t n) {
  if (w.failed) return nullptr;
  if (w.size + n > w.capacity) {
    uint64_t cap = w.capacity ? w.capacity : 4096;
    while (cap < w.size + n) cap *= 2;
    uint8_t *p = cap <= SIZE_MAX ? static_cast<uint8_t *>(host_mesh_alloc((size_t)cap)) : nullptr;
    if (!p) {
      w.failed = true;
      return nullptr;
    }
    if (w.size) memcpy(p, w.buf, (size_t)w.size);
    free(w.buf);
    w.buf = p;
    w.capacity = cap;
  }
  uint8_t *at = w.buf + w.size;
  w.size += n;
  return at;
}

void put32(Writer &w, uint32_t v) {
  if (uint8_t *p = room(w, 4)) le_put32(p, v);
}

void put16(Writer &w, uint16_t v) {
  if (uint8_t *p = room(w, 2)) le_put16(p, v);
}

void put_float(Writer &w, float f) {
  uint32_t bits;
  memcpy(&bits, &f, sizeof bits);
  put32(w, bits);
}

void put_bytes(Writer &w, const void *src, uint64_t n) {
  if (uint8_t *p = room(w, n)) memcpy(p, src, (size_t)n);
}

void put_vertex(Writer &w, const HostMeshVertex &v) {
  put_float(w, v.x);
  put_float(w, v.y);
  put_float(w, v.z);
  put_float(w, v.u);
  put_float(w, v.v);
  const uint8_t tail[8] = {(uint8_t)v.nx, (uint8_t)v.ny, (uint8_t)v.nz, v.pad, v.r, v.g, v.b, v.a};
  put_bytes(w, tail, sizeof tail);
}

}  // namespace

struct HostMeshBuilder {
  List<HostMeshTexture> textures;
  List<HostMeshMaterial> materials;
  List<HostMeshTriangle> triangles;
  List<BuilderDisplayList> display_lists;
  List<HostMeshLimb> limbs;
  List<BuilderPose> poses;
  List<uint32_t> texels;
  List<float> rotations;
  int32_t current_display_list;
  float model_scale;
  bool error;
};

HostMeshBuilder *host_mesh_builder_create(void) {
  void *mem = host_mesh_alloc(sizeof(HostMeshBuilder));
  if (!mem) return nullptr;
  HostMeshBuilder *b = new (mem) HostMeshBuilder{};
  b->current_display_list = -1;
  b->model_scale = 1.0f;
  return b;
}

void host_mesh_builder_destroy(HostMeshBuilder *b) {
  if (!b) return;
  release(b->textures);
  release(b->materials);
  release(b->triangles);
  release(b->display_lists);
  release(b->limbs);
  release(b->poses);
  release(b->texels);
  release(b->rotations);
  b->~HostMeshBuilder();
  free(b);
}

// Grows a list by one entry, setting the error flag when memory runs out.
// Lists stop at the loader's count cap: an index past it could never load.
template <typename T>
T *append(HostMeshBuilder *b, List<T> &l) {
  if (l.count >= kHostMeshMaxCount) return nullptr;
  if (!reserve(l, 1)) {
    b->error = true;
    return nullptr;
  }
  T *slot = &l.data[l.count++];
  memset(slot, 0, sizeof *slot);
  return slot;
}

int32_t host_mesh_builder_add_texture(HostMeshBuilder *b, uint32_t width, uint32_t height, uint8_t wrap_s,
                                      uint8_t wrap_t, uint8_t mask_s, uint8_t mask_t, const uint32_t *texels) {
  if (!b || !texels) return -1;
  const uint16_t w = (uint16_t)width, h = (uint16_t)height;
  if (w < 1 || w > kHostMeshMaxTextureSize || h < 1 || h > kHostMeshMaxTextureSize) return -1;
  const uint64_t n = (uint64_t)w * h;
  for (uint64_t i = 0; i < b->textures.count; i++) {
    const HostMeshTexture &t = b->textures.data[i];
    if (t.width == w && t.height == h && t.wrap_s == wrap_s && t.wrap_t == wrap_t && t.mask_s == mask_s &&
        t.mask_t == mask_t && memcmp(b->texels.data + t.first_texel, texels, (size_t)(n * 4)) == 0)
      return (int32_t)i;
  }
  if (b->textures.count >= kHostMeshMaxCount || b->texels.count + n > UINT32_MAX) return -1;
  if (!reserve(b->texels, n) || !reserve(b->textures, 1)) {
    b->error = true;
    return -1;
  }
  const uint32_t first = (uint32_t)b->texels.count;
  memcpy(b->texels.data + first, texels, (size_t)(n * 4));
  b->texels.count += n;
  HostMeshTexture *t = append(b, b->textures);
  t->width = w;
  t->height = h;
  t->wrap_s = wrap_s;
  t->wrap_t = wrap_t;
  t->mask_s = mask_s;
  t->mask_t = mask_t;
  t->first_texel = first;
  return (int32_t)(b->textures.count - 1);
}

int32_t host_mesh_builder_add_material(HostMeshBuilder *b, uint32_t flags, int32_t texture, const uint8_t color1[4],
                                       const uint8_t color2[4]) {
  if (!b) return -1;
  HostMeshMaterial m{};
  m.flags = flags;
  if (flags & kHostMeshMatTextured) {
    if (texture < 0 || (uint64_t)texture >= b->textures.count) return -1;
    m.texture = texture;
  } else {
    m.texture = -1;
  }
  static const uint8_t kWhite[4] = {255, 255, 255, 255};
  memcpy(m.color1, color1 ? color1 : kWhite, 4);
  memcpy(m.color2, color2 ? color2 : kWhite, 4);
  for (uint64_t i = 0; i < b->materials.count; i++)
    if (memcmp(&b->materials.data[i], &m, sizeof m) == 0) return (int32_t)i;
  HostMeshMaterial *slot = append(b, b->materials);
  if (!slot) return -1;
  *slot = m;
  return (int32_t)(b->materials.count - 1);
}

int32_t host_mesh_builder_begin_display_list(HostMeshBuilder *b, const char *name) {
  if (!b || !name || !name[0] || name_taken(b->display_lists, name)) return -1;
  BuilderDisplayList *d = append(b, b->display_lists);
  if (!d) return -1;
  store_name(d->name, name);
  d->first_triangle = (uint32_t)b->triangles.count;
  d->triangle_count = 0;
  b->current_display_list = (int32_t)(b->display_lists.count - 1);
  return b->current_display_list;
}

int host_mesh_builder_add_triangle(HostMeshBuilder *b, uint32_t material, const HostMeshVertex *v0,
                                   const HostMeshVertex *v1, const HostMeshVertex *v2) {
  if (!b || b->current_display_list < 0 || material >= b->materials.count || !v0 || !v1 || !v2) return 0;
  HostMeshTriangle *t = append(b, b->triangles);
  if (!t) return 0;
  t->material = material;
  memcpy(&t->v[0], v0, sizeof *v0);
  memcpy(&t->v[1], v1, sizeof *v1);
  memcpy(&t->v[2], v2, sizeof *v2);
  b->display_lists.data[b->current_display_list].triangle_count++;
  return 1;
}

int32_t host_mesh_builder_add_limb(HostMeshBuilder *b, int32_t parent, int32_t display_list,
                                   const float translation[3], const float rotation[3]) {
  if (!b || !translation || !rotation || display_list < -1 || display_list >= (int64_t)b->display_lists.count)
    return -1;
  HostMeshLimb *l = append(b, b->limbs);
  if (!l) return -1;
  l->parent = parent;
  l->display_list = display_list;
  memcpy(l->translation, translation, sizeof l->translation);
  memcpy(l->rotation, rotation, sizeof l->rotation);
  return (int32_t)(b->limbs.count - 1);
}

int32_t host_mesh_builder_add_pose(HostMeshBuilder *b, const char *name, const float root[3], const float *rotations,
                                   uint32_t count) {
  if (!b || !name || !rotations || count < 1 || name_taken(b->poses, name)) return -1;
  const uint64_t floats = 3ull * count;
  if (b->poses.count >= kHostMeshMaxCount || b->rotations.count + floats > UINT32_MAX) return -1;
  if (!reserve(b->rotations, floats) || !reserve(b->poses, 1)) {
    b->error = true;
    return -1;
  }
  const uint32_t first = (uint32_t)b->rotations.count;
  memcpy(b->rotations.data + first, rotations, (size_t)(floats * sizeof(float)));
  b->rotations.count += floats;
  BuilderPose *p = append(b, b->poses);
  store_name(p->name, name);
  if (root) memcpy(p->root, root, sizeof p->root);
  p->first_rotation = first;
  p->rotation_count = count;
  return (int32_t)(b->poses.count - 1);
}

void host_mesh_builder_set_model_scale(HostMeshBuilder *b, float scale) {
  // An infinite scale would be written and then refused by the loader.
  if (b && scale > 0.0f && scale <= 3.4e38f) b->model_scale = scale;
}

uint32_t host_mesh_builder_texture_count(const HostMeshBuilder *b) { return b ? (uint32_t)b->textures.count : 0; }
uint32_t host_mesh_builder_material_count(const HostMeshBuilder *b) { return b ? (uint32_t)b->materials.count : 0; }
uint32_t host_mesh_builder_triangle_count(const HostMeshBuilder *b) { return b ? (uint32_t)b->triangles.count : 0; }
uint32_t host_mesh_builder_display_list_count(const HostMeshBuilder *b) {
  return b ? (uint32_t)b->display_lists.count : 0;
}
uint32_t host_mesh_builder_limb_count(const HostMeshBuilder *b) { return b ? (uint32_t)b->limbs.count : 0; }

// A parent cycle passes the range test but the loader refuses it; every
// limb must reach a root. Linear: each limb's walk stops at a limb already
// known good.
// Returns 1 when they do, 0 on a cycle, -1 when memory runs out.
static int limbs_reach_a_root(const HostMeshBuilder *b) {
  const uint64_t n = b->limbs.count;
  uint8_t *state = static_cast<uint8_t *>(host_mesh_alloc((size_t)n));  // 0 unknown, 1 on the walk, 2 reaches a root
  if (!state) return -1;
  memset(state, 0, (size_t)n);
  bool ok = true;
  for (uint64_t i = 0; i < n && ok; i++) {
    uint64_t cur = i;
    while (state[cur] == 0) {
      state[cur] = 1;
      const int32_t p = b->limbs.data[cur].parent;
      if (p < 0) break;
      cur = (uint64_t)p;
    }
    if (state[cur] == 1 && b->limbs.data[cur].parent >= 0) ok = false;  // came back onto this walk
    // Mark the walk good.
    for (uint64_t c = i; ok && state[c] == 1; c = (uint64_t)b->limbs.data[c].parent) {
      state[c] = 2;
      if (b->limbs.data[c].parent < 0) break;
    }
  }
  free(state);
  return ok ? 1 : 0;
}

int host_mesh_builder_finish(const HostMeshBuilder *b, uint8_t **out_blob, uint64_t *out_size,
                             const char **out_message) {
  const char *msg = nullptr;
  auto fail = [&](const char *m) {
    if (out_message) *out_message = m;
    return 0;
  };
  if (!b || !out_blob || !out_size) return fail("builder: bad arguments");
  if (b->error) return fail("builder: out of memory during construction");
  if (b->triangles.count == 0 || b->display_lists.count == 0 || b->limbs.count == 0 || b->materials.count == 0)
    return fail("builder: empty mesh");
  for (uint64_t i = 0; i < b->limbs.count; i++) {
    const int32_t p = b->limbs.data[i].parent;
    if (p < -1 || p >= (int64_t)b->limbs.count || p == (int64_t)i) return fail("builder: limb parent out of range");
  }
  const int rooted = limbs_reach_a_root(b);
  if (rooted < 0) return fail("builder: out of memory");
  if (rooted == 0) return fail("builder: limb parent out of range");
  for (uint64_t i = 0; i < b->poses.count; i++)
    if (b->poses.data[i].rotation_count != b->limbs.count) return fail("builder: pose limb count mismatch");

  const uint64_t tex_off = kHostMeshHeaderSize;
  const uint64_t mat_off = tex_off + b->textures.count * kHostMeshTextureRecordSize;
  const uint64_t tri_off = mat_off + b->materials.count * kHostMeshMaterialRecordSize;
  const uint64_t dl_off = tri_off + b->triangles.count * kHostMeshTriangleRecordSize;
  const uint64_t limb_off = dl_off + b->display_lists.count * kHostMeshDisplayListRecordSize;
  const uint64_t pose_off = limb_off + b->limbs.count * kHostMeshLimbRecordSize;
  const uint64_t texel_off = pose_off + b->poses.count * kHostMeshPoseRecordSize;
  const uint64_t texel_bytes = b->texels.count * 4;
  const uint64_t rot_off = texel_off + texel_bytes;
  const uint64_t rot_bytes = b->rotations.count * 4;
  const uint64_t total = rot_off + rot_bytes;
  // The header holds 32-bit offsets, and a blob the loader would refuse
  // is no success.
  if (total > kHostMeshMaxBlobSize) return fail("builder: size");

  Writer w;
  put_bytes(w, kHostMeshMagic, sizeof kHostMeshMagic);
  put32(w, kHostMeshVersion);
  put32(w, (uint32_t)b->textures.count);
  put32(w, (uint32_t)b->materials.count);
  put32(w, (uint32_t)b->triangles.count);
  put32(w, (uint32_t)b->display_lists.count);
  put32(w, (uint32_t)b->limbs.count);
  put32(w, (uint32_t)b->poses.count);
  put_float(w, b->model_scale);
  for (uint64_t off : {tex_off, mat_off, tri_off, dl_off, limb_off, pose_off, texel_off, texel_bytes, rot_off,
                       rot_bytes, total})
    put32(w, (uint32_t)off);
  for (uint64_t i = 0; i < b->textures.count; i++) {
    const HostMeshTexture &t = b->textures.data[i];
    put16(w, t.width);
    put16(w, t.height);
    const uint8_t settings[4] = {t.wrap_s, t.wrap_t, t.mask_s, t.mask_t};
    put_bytes(w, settings, 4);
    put32(w, t.first_texel);
  }
  for (uint64_t i = 0; i < b->materials.count; i++) {
    const HostMeshMaterial &m = b->materials.data[i];
    put32(w, m.flags);
    put32(w, (uint32_t)m.texture);
    put_bytes(w, m.color1, 4);
    put_bytes(w, m.color2, 4);
  }
  for (uint64_t i = 0; i < b->triangles.count; i++) {
    const HostMeshTriangle &t = b->triangles.data[i];
    put32(w, t.material);
    for (const HostMeshVertex &v : t.v) put_vertex(w, v);
  }
  for (uint64_t i = 0; i < b->display_lists.count; i++) {
    const BuilderDisplayList &d = b->display_lists.data[i];
    put_bytes(w, d.name, kHostMeshNameSize);
    put32(w, d.first_triangle);
    put32(w, d.triangle_count);
  }
  for (uint64_t i = 0; i < b->limbs.count; i++) {
    const HostMeshLimb &l = b->limbs.data[i];
    put32(w, (uint32_t)l.parent);
    put32(w, (uint32_t)l.display_list);
    for (float f : l.translation) put_float(w, f);
    for (float f : l.rotation) put_float(w, f);
  }
  for (uint64_t i = 0; i < b->poses.count; i++) {
    const BuilderPose &p = b->poses.data[i];
    put_bytes(w, p.name, kHostMeshNameSize);
    for (float f : p.root) put_float(w, f);
    put32(w, p.first_rotation);
  }
  for (uint64_t i = 0; i < b->texels.count; i++) put32(w, b->texels.data[i]);
  for (uint64_t i = 0; i < b->rotations.count; i++) put_float(w, b->rotations.data[i]);

  if (w.failed) msg = "builder: out of memory";
  else if (w.size != total) msg = "builder: size";
  if (msg) {
    free(w.buf);
    return fail(msg);
  }
  *out_blob = w.buf;
  *out_size = total;
  if (out_message) *out_message = nullptr;
  return 1;
}
