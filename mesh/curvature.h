// Tangent frames and curvature tensors, in single precision.
//
// A tangent frame is a pair of perpendicular unit vectors (u, v) with normal
// u x v.  A curvature tensor in a frame is (ku, kuv, kv), the symmetric
// matrix [ku kuv; kuv kv]; a derivative tensor is the Vec4 (a, b, c, d) whose
// change along (du, dv) is [a du + b dv, b du + c dv; b du + c dv, c du + d dv].
//
// Every operation reads all its inputs before it writes an output, so the
// outputs may be the very objects passed as inputs.
#pragma once

#include "mesh/vec.h"

// Turns the frame (old_u, old_v) about the axis perpendicular to its normal
// and new_norm (the smallest rotation), so that its normal becomes new_norm.
// Opposite normals flip both vectors.
void rotate_frame(const Vec3 &old_u, const Vec3 &old_v, const Vec3 &new_norm, Vec3 &new_u,
                  Vec3 &new_v);

// Re-expresses the curvature tensor (old_ku, old_kuv, old_kv) of the frame
// (old_u, old_v) in the frame (new_u, new_v), which is first turned into the
// old frame's plane.
void project_curvature(const Vec3 &old_u, const Vec3 &old_v, float old_ku, float old_kuv,
                       float old_kv, const Vec3 &new_u, const Vec3 &new_v, float &new_ku,
                       float &new_kuv, float &new_kv);

// The same for a derivative tensor.
void project_dcurv(const Vec3 &old_u, const Vec3 &old_v, const Vec4 &old_dcurv, const Vec3 &new_u,
                   const Vec3 &new_v, Vec4 &new_dcurv);

// Principal curvatures k1, k2 (|k1| >= |k2|, ties keep the rotation's order)
// and directions of the tensor (ku, kuv, kv) given in the frame
// (old_u, old_v), after turning that frame to the normal new_norm; pdir2 is
// new_norm x pdir1.
void diagonalize_curvature(const Vec3 &old_u, const Vec3 &old_v, float ku, float kuv, float kv,
                           const Vec3 &new_norm, Vec3 &pdir1, Vec3 &pdir2, float &k1, float &k2);
