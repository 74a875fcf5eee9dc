// What the host mesh's loader, limb placement and renderer share: the
// allocation helper, the 3 x 4 matrices and the placed limb.
#pragma once

#include <cstddef>
#include <cstdint>

#include "services/host_mesh.h"

namespace host_mesh_internal {

template <typename T>
inline T *alloc_array(uint64_t count) {
  if (count == 0) count = 1;  // a valid pointer even for an empty section
  if (count > SIZE_MAX / sizeof(T)) return nullptr;
  return static_cast<T *>(host_mesh_alloc((size_t)(count * sizeof(T))));
}

inline constexpr float kIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

// 3 x 4 row-major matrices; products treat them as 4 x 4 with a last row 0 0 0 1.
void mat_mul(float out[12], const float a[12], const float b[12]);
// T(t) . Rz . Ry . Rx, angles in degrees.
void local_matrix(float out[12], const float t[3], const float rot[3]);
void transform_point(const float m[12], float x, float y, float z, float out[3]);

// One limb's placement for a draw.
struct PlacedLimb {
  float matrix[12];
  int32_t display_list;  // -1 = nothing to draw
  bool drawn;
};

// Places every limb in placement order. `out` has limb_count entries.
void place_limbs(const HostMesh *mesh, int32_t pose, const float model[12], HostMeshLimbHookFn hook, void *hook_user,
                 PlacedLimb *out);

}  // namespace host_mesh_internal
