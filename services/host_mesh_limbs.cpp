// Host mesh limb placement: the 3 x 4 matrices and each limb placed below its
// parent for a pose, a model matrix and the caller's limb hook.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "services/host_mesh.h"
#include "services/host_mesh_internal.h"

namespace host_mesh_internal {

const float kDegToRad = 0.0174532924f;

// 3 x 4 row-major matrices; products treat them as 4 x 4 with a last row 0 0 0 1.
void mat_mul(float out[12], const float a[12], const float b[12]) {
  float r[12];
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 4; j++) {
      float s = a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] + a[i * 4 + 2] * b[2 * 4 + j];
      if (j == 3) s += a[i * 4 + 3];
      r[i * 4 + j] = s;
    }
  }
  memcpy(out, r, sizeof r);
}

// T(t) . Rz . Ry . Rx, angles in degrees.
void local_matrix(float out[12], const float t[3], const float rot[3]) {
  const float ax = rot[0] * kDegToRad, ay = rot[1] * kDegToRad, az = rot[2] * kDegToRad;
  const float cx = std::cos(ax), sx = std::sin(ax);
  const float cy = std::cos(ay), sy = std::sin(ay);
  const float cz = std::cos(az), sz = std::sin(az);
  const float rx[12] = {1, 0, 0, 0, 0, cx, -sx, 0, 0, sx, cx, 0};
  const float ry[12] = {cy, 0, sy, 0, 0, 1, 0, 0, -sy, 0, cy, 0};
  const float rz[12] = {cz, -sz, 0, 0, sz, cz, 0, 0, 0, 0, 1, 0};
  float m[12];
  mat_mul(m, rz, ry);
  mat_mul(m, m, rx);
  m[3] = t[0];
  m[7] = t[1];
  m[11] = t[2];
  memcpy(out, m, sizeof m);
}

void transform_point(const float m[12], float x, float y, float z, float out[3]) {
  for (int i = 0; i < 3; i++) out[i] = m[i * 4] * x + m[i * 4 + 1] * y + m[i * 4 + 2] * z + m[i * 4 + 3];
}

// Places every limb in placement order. `out` has limb_count entries.
void place_limbs(const HostMesh *mesh, int32_t pose, const float model[12], HostMeshLimbHookFn hook, void *hook_user,
                 PlacedLimb *out) {
  const bool pose_valid = pose >= 0 && (uint32_t)pose < mesh->pose_count;
  for (uint32_t k = 0; k < mesh->limb_count; k++) {
    const uint32_t li = mesh->placement_order[k];
    const HostMeshLimb &limb = mesh->limbs[li];
    int32_t dl = limb.display_list;
    float t[3] = {limb.translation[0], limb.translation[1], limb.translation[2]};
    float r[3] = {limb.rotation[0], limb.rotation[1], limb.rotation[2]};
    if (pose_valid) memcpy(r, mesh->poses[pose].rotations + 3ull * li, sizeof r);
    bool drawn;
    if (hook) {
      drawn = hook(hook_user, (int)li, &dl, t, r) != 0;
      if (dl < -1 || dl >= (int64_t)mesh->display_list_count) {
        dl = -1;
        drawn = false;
      }
    } else {
      drawn = dl >= 0;
    }
    float local[12];
    local_matrix(local, t, r);
    PlacedLimb &p = out[li];
    mat_mul(p.matrix, limb.parent < 0 ? model : out[limb.parent].matrix, local);
    p.display_list = drawn ? dl : -1;
    p.drawn = drawn;
  }
}

}  // namespace host_mesh_internal

using namespace host_mesh_internal;

void host_mesh_matrix_compose(float out[12], const float rotation[9], float scale, const float translation[3]) {
  if (!out || !rotation) return;
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) out[i * 4 + j] = rotation[i * 3 + j] * scale;
    out[i * 4 + 3] = translation ? translation[i] : 0.0f;
  }
}

int host_mesh_limb_origin(const HostMeshDrawParams *params, int limb, float out[3]) {
  if (!params || !params->mesh || !out || limb < 0 || (uint32_t)limb >= params->mesh->limb_count) return 0;
  const HostMesh *mesh = params->mesh;
  PlacedLimb *placed = alloc_array<PlacedLimb>(mesh->limb_count);
  if (!placed) return 0;
  place_limbs(mesh, params->pose, params->model_matrix, params->limb_hook, params->limb_hook_user, placed);
  out[0] = placed[limb].matrix[3];
  out[1] = placed[limb].matrix[7];
  out[2] = placed[limb].matrix[11];
  free(placed);
  return 1;
}
