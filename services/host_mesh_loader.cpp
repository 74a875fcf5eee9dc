// Host mesh loader: reads and validates an "N64MESHB" blob into a HostMesh,
// orders its limbs for placement and measures its rest-pose bounds.
#include "services/host_mesh.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/byte_order.h"
#include "services/host_mesh_internal.h"

using namespace host_mesh_internal;

namespace {

std::atomic<HostMeshAllocFn> g_alloc{nullptr};

float get_float(const uint8_t *p) {
  const uint32_t bits = le_get32(p);
  float f;
  memcpy(&f, &bits, sizeof f);
  return f;
}

bool finite_bounded(float f) { return std::isfinite(f) && std::fabs(f) <= 1000000.0f; }

void copy_name(char out[kHostMeshNameSize], const uint8_t *p) {
  size_t n = 0;
  while (n < kHostMeshNameSize - 1 && p[n] != 0) n++;
  memcpy(out, p, n);
  memset(out + n, 0, kHostMeshNameSize - n);
}

// Placement order in linear time. A pass over the limbs in index order adds
// each limb whose parent is a root marker or already added, so a limb lands
// in its parent's pass when the parent has the lower index and in the next
// pass otherwise; ordering by (pass, index) gives exactly what repeated
// passes give, without a pass per level of a deep chain.
const char *build_placement_order(HostMesh *mesh) {
  const uint32_t n = mesh->limb_count;
  uint32_t *pass = alloc_array<uint32_t>(n);  // 0 = unknown, UINT32_MAX = on the walk or unreachable
  uint32_t *stack = alloc_array<uint32_t>(n);
  uint64_t *bucket = nullptr;
  const char *err = nullptr;
  bool any_root = false;
  uint32_t max_pass = 0;
  if (!pass || !stack) {
    err = "host_mesh: out of memory";
    goto done;
  }
  memset(pass, 0, sizeof(uint32_t) * n);
  for (uint32_t i = 0; i < n; i++) {
    if (mesh->limbs[i].parent < 0) any_root = true;
    if (pass[i] != 0) continue;
    // Walk up until a limb with a known pass (or a root, or a revisit).
    uint32_t depth = 0, cur = i;
    uint32_t base = 0;
    bool cyclic = false;
    for (;;) {
      if (pass[cur] == UINT32_MAX) {
        cyclic = true;
        break;
      }
      if (pass[cur] != 0) {
        base = pass[cur];
        break;
      }
      pass[cur] = UINT32_MAX;
      stack[depth++] = cur;
      const int32_t parent = mesh->limbs[cur].parent;
      if (parent < 0) {
        base = 0;
        break;
      }
      cur = (uint32_t)parent;
    }
    // Unwind: the top of the stack is nearest the known ancestor.
    while (depth > 0) {
      const uint32_t li = stack[--depth];
      if (cyclic) continue;  // stays UINT32_MAX: never added
      const int32_t parent = mesh->limbs[li].parent;
      uint32_t p;
      if (parent < 0) {
        p = 1;
      } else {
        p = (uint32_t)parent < li ? base : base + 1;
      }
      pass[li] = p;
      base = p;
      max_pass = std::max(max_pass, p);
    }
  }
  for (uint32_t i = 0; i < n; i++) {
    if (pass[i] == UINT32_MAX) {
      err = "host_mesh: limb parent cycle";
      goto done;
    }
  }
  if (!any_root) {  // cannot follow a clean pass; kept as a guard
    err = "host_mesh: no root limb";
    goto done;
  }
  // Counting sort by pass, stable in index order.
  bucket = alloc_array<uint64_t>((uint64_t)max_pass + 2);
  if (!bucket) {
    err = "host_mesh: out of memory";
    goto done;
  }
  memset(bucket, 0, sizeof(uint64_t) * ((uint64_t)max_pass + 2));
  for (uint32_t i = 0; i < n; i++) bucket[pass[i] + 1]++;
  for (uint32_t p = 1; p <= max_pass + 1; p++) bucket[p] += bucket[p - 1];
  for (uint32_t i = 0; i < n; i++) mesh->placement_order[bucket[pass[i]]++] = i;
done:
  free(pass);
  free(stack);
  free(bucket);
  return err;
}

void extend(float mn[3], float mx[3], const float p[3]) {
  for (int k = 0; k < 3; k++) {
    mn[k] = std::min(mn[k], p[k]);
    mx[k] = std::max(mx[k], p[k]);
  }
}

// Model-space box of a run of triangles.
void run_box(const HostMesh *mesh, uint32_t first, uint32_t count, float mn[3], float mx[3]) {
  mn[0] = mn[1] = mn[2] = INFINITY;
  mx[0] = mx[1] = mx[2] = -INFINITY;
  for (uint32_t t = first; t < first + count; t++) {
    for (const HostMeshVertex &v : mesh->triangles[t].v) {
      const float p[3] = {v.x, v.y, v.z};
      extend(mn, mx, p);
    }
  }
}

// Vertex transforms the exact rest bounds may spend; beyond it (many limbs
// sharing long display lists) each limb's list box is transformed instead,
// which encloses the exact bounds and keeps loading linear in the blob.
constexpr uint64_t kExactBoundsBudget = 1ull << 24;

const char *compute_rest_bounds(HostMesh *mesh) {
  PlacedLimb *placed = alloc_array<PlacedLimb>(mesh->limb_count);
  if (!placed) return "host_mesh: out of memory";
  place_limbs(mesh, -1, kIdentity, nullptr, nullptr, placed);
  uint64_t work = 0;
  for (uint32_t i = 0; i < mesh->limb_count; i++)
    if (placed[i].display_list >= 0) work += 3ull * mesh->display_lists[placed[i].display_list].triangle_count;
  float mn[3] = {INFINITY, INFINITY, INFINITY}, mx[3] = {-INFINITY, -INFINITY, -INFINITY};
  bool any = false;
  if (work <= kExactBoundsBudget) {
    for (uint32_t i = 0; i < mesh->limb_count; i++) {
      if (placed[i].display_list < 0) continue;
      const HostMeshDisplayList &dl = mesh->display_lists[placed[i].display_list];
      for (uint32_t t = dl.first_triangle; t < dl.first_triangle + dl.triangle_count; t++) {
        for (const HostMeshVertex &v : mesh->triangles[t].v) {
          float p[3];
          transform_point(placed[i].matrix, v.x, v.y, v.z, p);
          extend(mn, mx, p);
          any = true;
        }
      }
    }
  } else {
    float (*boxes)[6] = static_cast<float (*)[6]>(host_mesh_alloc(sizeof(float[6]) * mesh->display_list_count));
    uint8_t *has_box = alloc_array<uint8_t>(mesh->display_list_count);
    if (!boxes || !has_box) {
      free(boxes);
      free(has_box);
      free(placed);
      return "host_mesh: out of memory";
    }
    memset(has_box, 0, mesh->display_list_count);
    for (uint32_t i = 0; i < mesh->limb_count; i++) {
      const int32_t d = placed[i].display_list;
      if (d < 0 || mesh->display_lists[d].triangle_count == 0) continue;
      if (!has_box[d]) {
        // Only reached for lists actually drawn; each is measured once.
        run_box(mesh, mesh->display_lists[d].first_triangle, mesh->display_lists[d].triangle_count, boxes[d],
                boxes[d] + 3);
        has_box[d] = 1;
      }
      for (int c = 0; c < 8; c++) {
        float p[3];
        transform_point(placed[i].matrix, boxes[d][(c & 1) ? 3 : 0], boxes[d][(c & 2) ? 4 : 1],
                        boxes[d][(c & 4) ? 5 : 2], p);
        extend(mn, mx, p);
        any = true;
      }
    }
    free(boxes);
    free(has_box);
  }
  free(placed);
  for (int k = 0; k < 3; k++) {
    mesh->bounds_min[k] = any ? mn[k] : 0.0f;
    mesh->bounds_max[k] = any ? mx[k] : 0.0f;
  }
  return nullptr;
}

struct Section {
  uint32_t offset;
  uint64_t bytes;
};

bool section_ok(const Section &s, uint64_t length) {
  return s.offset % 4 == 0 && s.bytes % 4 == 0 && (uint64_t)s.offset + s.bytes <= length;
}

const char *load_into(HostMesh *m, const uint8_t *b, uint64_t length) {
  if (memcmp(b, kHostMeshMagic, sizeof kHostMeshMagic) != 0) return "host_mesh: bad magic";
  if (le_get32(b + kHostMeshHdrVersion) != kHostMeshVersion) return "host_mesh: unsupported version";
  m->texture_count = le_get32(b + kHostMeshHdrTextureCount);
  m->material_count = le_get32(b + kHostMeshHdrMaterialCount);
  m->triangle_count = le_get32(b + kHostMeshHdrTriangleCount);
  m->display_list_count = le_get32(b + kHostMeshHdrDisplayListCount);
  m->limb_count = le_get32(b + kHostMeshHdrLimbCount);
  m->pose_count = le_get32(b + kHostMeshHdrPoseCount);
  const uint32_t counts[6] = {m->texture_count,      m->material_count, m->triangle_count,
                              m->display_list_count, m->limb_count,     m->pose_count};
  for (uint32_t c : counts)
    if (c > kHostMeshMaxCount) return "host_mesh: count out of range";
  if (le_get32(b + kHostMeshHdrTotalSize) != length) return "host_mesh: total_size mismatch";
  m->model_scale = get_float(b + kHostMeshHdrModelScale);
  if (!std::isfinite(m->model_scale) || !(m->model_scale > 0.0f)) return "host_mesh: bad model_scale";

  const Section tex{le_get32(b + kHostMeshHdrTextureOffset), m->texture_count * kHostMeshTextureRecordSize};
  const Section mat{le_get32(b + kHostMeshHdrMaterialOffset), m->material_count * kHostMeshMaterialRecordSize};
  const Section tri{le_get32(b + kHostMeshHdrTriangleOffset), m->triangle_count * kHostMeshTriangleRecordSize};
  const Section dls{le_get32(b + kHostMeshHdrDisplayListOffset),
                    m->display_list_count * kHostMeshDisplayListRecordSize};
  const Section lim{le_get32(b + kHostMeshHdrLimbOffset), m->limb_count * kHostMeshLimbRecordSize};
  const Section pos{le_get32(b + kHostMeshHdrPoseOffset), m->pose_count * kHostMeshPoseRecordSize};
  const Section texels{le_get32(b + kHostMeshHdrTexelOffset), le_get32(b + kHostMeshHdrTexelSize)};
  const Section rots{le_get32(b + kHostMeshHdrRotationOffset), le_get32(b + kHostMeshHdrRotationSize)};
  for (const Section &s : {tex, mat, tri, dls, lim, pos, texels, rots})
    if (!section_ok(s, length)) return "host_mesh: section out of bounds";

  if (m->material_count == 0 || m->triangle_count == 0 || m->display_list_count == 0 || m->limb_count == 0)
    return "host_mesh: empty mesh";
  m->texel_pool_count = texels.bytes / 4;
  m->rotation_pool_count = rots.bytes / 4;
  m->textures = alloc_array<HostMeshTexture>(m->texture_count);
  m->materials = alloc_array<HostMeshMaterial>(m->material_count);
  m->triangles = alloc_array<HostMeshTriangle>(m->triangle_count);
  m->display_lists = alloc_array<HostMeshDisplayList>(m->display_list_count);
  m->limbs = alloc_array<HostMeshLimb>(m->limb_count);
  m->poses = alloc_array<HostMeshPose>(m->pose_count);
  m->texel_pool = alloc_array<uint32_t>(m->texel_pool_count);
  m->rotation_pool = alloc_array<float>(m->rotation_pool_count);
  m->placement_order = alloc_array<uint32_t>(m->limb_count);
  if (!m->textures || !m->materials || !m->triangles || !m->display_lists || !m->limbs || !m->poses ||
      !m->texel_pool || !m->rotation_pool || !m->placement_order)
    return "host_mesh: out of memory";
  for (uint64_t i = 0; i < m->texel_pool_count; i++) m->texel_pool[i] = le_get32(b + texels.offset + 4 * i);
  for (uint64_t i = 0; i < m->rotation_pool_count; i++) m->rotation_pool[i] = get_float(b + rots.offset + 4 * i);

  for (uint32_t i = 0; i < m->texture_count; i++) {
    const uint8_t *p = b + tex.offset + i * kHostMeshTextureRecordSize;
    HostMeshTexture &t = m->textures[i];
    t.width = le_get16(p);
    t.height = le_get16(p + 2);
    t.wrap_s = p[4];
    t.wrap_t = p[5];
    t.mask_s = p[6];
    t.mask_t = p[7];
    t.first_texel = le_get32(p + 8);
    if (t.width < 1 || t.width > kHostMeshMaxTextureSize || t.height < 1 || t.height > kHostMeshMaxTextureSize ||
        t.wrap_s > kHostMeshWrapClamp || t.wrap_t > kHostMeshWrapClamp || t.mask_s > kHostMeshMaxMask ||
        t.mask_t > kHostMeshMaxMask || (uint64_t)t.first_texel + (uint64_t)t.width * t.height > m->texel_pool_count)
      return "host_mesh: invalid texture record";
    t.texels = m->texel_pool + t.first_texel;
  }
  for (uint32_t i = 0; i < m->material_count; i++) {
    const uint8_t *p = b + mat.offset + i * kHostMeshMaterialRecordSize;
    HostMeshMaterial &mt = m->materials[i];
    mt.flags = le_get32(p);
    mt.texture = (int32_t)le_get32(p + 4);
    memcpy(mt.color1, p + 8, 4);
    memcpy(mt.color2, p + 12, 4);
    if (mt.texture < -1 || mt.texture >= (int64_t)m->texture_count ||
        ((mt.flags & kHostMeshMatTextured) && mt.texture < 0))
      return "host_mesh: invalid material texture";
  }
  for (uint32_t i = 0; i < m->triangle_count; i++) {
    const uint8_t *p = b + tri.offset + i * kHostMeshTriangleRecordSize;
    HostMeshTriangle &t = m->triangles[i];
    t.material = le_get32(p);
    if (t.material >= m->material_count) return "host_mesh: triangle material out of range";
    for (int k = 0; k < 3; k++) {
      const uint8_t *q = p + 4 + k * kHostMeshVertexSize;
      HostMeshVertex &v = t.v[k];
      v.x = get_float(q);
      v.y = get_float(q + 4);
      v.z = get_float(q + 8);
      v.u = get_float(q + 12);
      v.v = get_float(q + 16);
      v.nx = (int8_t)q[20];
      v.ny = (int8_t)q[21];
      v.nz = (int8_t)q[22];
      v.pad = q[23];
      v.r = q[24];
      v.g = q[25];
      v.b = q[26];
      v.a = q[27];
      if (!finite_bounded(v.x) || !finite_bounded(v.y) || !finite_bounded(v.z) || !finite_bounded(v.u) ||
          !finite_bounded(v.v))
        return "host_mesh: non-finite vertex";
    }
  }
  for (uint32_t i = 0; i < m->display_list_count; i++) {
    const uint8_t *p = b + dls.offset + i * kHostMeshDisplayListRecordSize;
    HostMeshDisplayList &d = m->display_lists[i];
    copy_name(d.name, p);
    d.first_triangle = le_get32(p + 32);
    d.triangle_count = le_get32(p + 36);
    if ((uint64_t)d.first_triangle + d.triangle_count > m->triangle_count)
      return "host_mesh: display list range out of bounds";
  }
  for (uint32_t i = 0; i < m->limb_count; i++) {
    const uint8_t *p = b + lim.offset + i * kHostMeshLimbRecordSize;
    HostMeshLimb &l = m->limbs[i];
    l.parent = (int32_t)le_get32(p);
    l.display_list = (int32_t)le_get32(p + 4);
    bool finite = true;
    for (int k = 0; k < 3; k++) {
      l.translation[k] = get_float(p + 8 + 4 * k);
      l.rotation[k] = get_float(p + 20 + 4 * k);
      finite = finite && std::isfinite(l.translation[k]) && std::isfinite(l.rotation[k]);
    }
    if (l.parent < -1 || l.parent >= (int64_t)m->limb_count || l.parent == (int64_t)i || l.display_list < -1 ||
        l.display_list >= (int64_t)m->display_list_count || !finite)
      return "host_mesh: invalid limb record";
  }
  if (const char *err = build_placement_order(m)) return err;

  // Poses may share rotations, so "all finite" is answered from a running
  // count of non-finite floats rather than by rereading each pose's run.
  uint32_t *bad_before = nullptr;
  if (m->pose_count > 0) {
    bad_before = alloc_array<uint32_t>(m->rotation_pool_count + 1);
    if (!bad_before) return "host_mesh: out of memory";
    bad_before[0] = 0;
    for (uint64_t i = 0; i < m->rotation_pool_count; i++)
      bad_before[i + 1] = bad_before[i] + (std::isfinite(m->rotation_pool[i]) ? 0 : 1);
  }
  const char *pose_err = nullptr;
  for (uint32_t i = 0; i < m->pose_count && !pose_err; i++) {
    const uint8_t *p = b + pos.offset + i * kHostMeshPoseRecordSize;
    HostMeshPose &ps = m->poses[i];
    copy_name(ps.name, p);
    for (int k = 0; k < 3; k++) ps.root[k] = get_float(p + 32 + 4 * k);
    ps.first_rotation = le_get32(p + 44);
    const uint64_t end = (uint64_t)ps.first_rotation + 3ull * m->limb_count;
    if (ps.first_rotation % 3 != 0 || end > m->rotation_pool_count || !std::isfinite(ps.root[0]) ||
        !std::isfinite(ps.root[1]) || !std::isfinite(ps.root[2])) {
      pose_err = "host_mesh: invalid pose record";
    } else if (bad_before[end] != bad_before[ps.first_rotation]) {
      pose_err = "host_mesh: non-finite pose rotation";
    } else {
      ps.rotations = m->rotation_pool + ps.first_rotation;
    }
  }
  free(bad_before);
  if (pose_err) return pose_err;
  return compute_rest_bounds(m);
}

}  // namespace

void host_mesh_set_alloc(HostMeshAllocFn fn) { g_alloc.store(fn); }

void *host_mesh_alloc(size_t size) {
  const HostMeshAllocFn fn = g_alloc.load();
  return fn ? fn(size) : malloc(size);
}

HostMesh *host_mesh_load(const void *blob, uint64_t length, const char **out_message) {
  const char *msg = nullptr;
  HostMesh *m = nullptr;
  if (!blob || length < kHostMeshHeaderSize || length > kHostMeshMaxBlobSize) {
    msg = "host_mesh: blob missing or implausible size";
  } else {
    m = static_cast<HostMesh *>(host_mesh_alloc(sizeof(HostMesh)));
    if (m) {
      memset(m, 0, sizeof *m);
      m->blob = static_cast<uint8_t *>(host_mesh_alloc((size_t)length));
    }
    if (!m || !m->blob) {
      msg = "host_mesh: out of memory";
    } else {
      memcpy(m->blob, blob, (size_t)length);
      m->blob_size = length;
      msg = load_into(m, m->blob, length);
    }
    if (msg) {
      host_mesh_free(m);
      m = nullptr;
    }
  }
  if (out_message) *out_message = msg;
  return m;
}

void host_mesh_free(HostMesh *mesh) {
  if (!mesh) return;
  free(mesh->blob);
  free(mesh->textures);
  free(mesh->materials);
  free(mesh->triangles);
  free(mesh->display_lists);
  free(mesh->limbs);
  free(mesh->poses);
  free(mesh->texel_pool);
  free(mesh->rotation_pool);
  free(mesh->placement_order);
  free(mesh);
}

static int find_name(const char (*first)[kHostMeshNameSize], size_t stride, uint32_t count, const char *name) {
  if (!first || !name) return -1;
  const uint8_t *p = reinterpret_cast<const uint8_t *>(first);
  for (uint32_t i = 0; i < count; i++, p += stride)
    if (strncmp(reinterpret_cast<const char *>(p), name, kHostMeshNameSize) == 0) return (int)i;
  return -1;
}

int host_mesh_find_display_list(const HostMesh *mesh, const char *name) {
  if (!mesh || !mesh->display_lists) return -1;
  return find_name(&mesh->display_lists[0].name, sizeof(HostMeshDisplayList), mesh->display_list_count, name);
}

int host_mesh_find_pose(const HostMesh *mesh, const char *name) {
  if (!mesh || !mesh->poses) return -1;
  return find_name(&mesh->poses[0].name, sizeof(HostMeshPose), mesh->pose_count, name);
}

int host_mesh_display_list_bounds(const HostMesh *mesh, int index, float out_min[3], float out_max[3]) {
  if (!mesh || index < 0 || (uint32_t)index >= mesh->display_list_count) return 0;
  const HostMeshDisplayList &dl = mesh->display_lists[index];
  if (dl.triangle_count == 0) return 0;
  float mn[3], mx[3];
  run_box(mesh, dl.first_triangle, dl.triangle_count, mn, mx);
  if (out_min) memcpy(out_min, mn, sizeof mn);
  if (out_max) memcpy(out_max, mx, sizeof mx);
  return 1;
}
