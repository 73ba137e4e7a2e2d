// Principal curvatures and their derivatives (Rusinkiewicz, "Estimating
// Curvatures and Their Derivatives on Triangle Meshes").
//
// Per face, a least-squares fit of the second fundamental form to the change
// of the vertex normals along the three edges (and, for the derivatives, of
// a cubic form to the change of the vertex curvature tensors), in a frame of
// the face.  Each face estimate is re-expressed in every corner's vertex
// frame and averaged with the corner's share of the vertex's area; the
// vertex tensors are then diagonalised.
#include <cmath>
#include <cstddef>
#include <vector>

#include "mesh/curvature.h"
#include "mesh/index_range.h"
#include "mesh/linalg.h"
#include "mesh/trimesh.h"

namespace {

// The edges of face f, e[j] opposite corner j, and the face frame (t1, t2):
// t1 along e[0], t2 perpendicular to it in the plane of the face.
struct FaceFrame {
    Vec3 e[3];
    Vec3 t1, t2;
};

FaceFrame face_frame(const std::vector<Vec3> &vertices, const TriMesh::Face &f)
{
    const Vec3 &p0 = vertices[f[0]], &p1 = vertices[f[1]], &p2 = vertices[f[2]];
    FaceFrame fr{{p2 - p1, p0 - p2, p1 - p0}, Vec3(), Vec3()};
    fr.t1 = fr.e[0];
    normalize(fr.t1);
    const Vec3 n = cross(fr.e[0], fr.e[1]);
    fr.t2 = cross(n, fr.t1);
    normalize(fr.t2);
    return fr;
}

// A corner's weight: its share of the vertex's area.  A vertex without area
// gets nothing (rather than 0/0) from its faces.
inline float corner_weight(float corner_area, float point_area)
{
    return point_area != 0.0f ? corner_area / point_area : 0.0f;
}

template <int N>
inline bool all_finite(const float (&x)[N])
{
    for (int i = 0; i < N; i++)
        if (!std::isfinite(x[i]))
            return false;
    return true;
}

} // namespace

void TriMesh::need_curvatures()
{
    const size_t nv = vertices.size();
    if (principal_curv1.size() == nv)
        return;
    if (faces.empty())
        need_faces();
    need_normals();
    // Corner shares that no longer match the faces are recomputed.
    if (corner_areas.size() != faces.size())
        point_areas.clear();
    need_point_areas();

    dprintf("Computing curvatures... ");
    principal_curv1.assign(nv, 0.0f);
    principal_curv2.assign(nv, 0.0f);
    principal_dir1.assign(nv, Vec3(0.0f, 0.0f, 0.0f));
    principal_dir2.assign(nv, Vec3(0.0f, 0.0f, 0.0f));
    std::vector<float> curv12(nv, 0.0f);

    // Initial vertex frames: from an edge of the last face at the vertex,
    // made perpendicular to its normal.
    for (const Face &f : faces) {
        if (!face_in_range(f, nv))
            continue;
        for (int j = 0; j < 3; j++)
            principal_dir1[f[j]] = vertices[f[(j + 1) % 3]] - vertices[f[j]];
    }
    for (size_t v = 0; v < nv; v++) {
        principal_dir1[v] = cross(principal_dir1[v], normals[v]);
        normalize(principal_dir1[v]);
        principal_dir2[v] = cross(normals[v], principal_dir1[v]);
    }

    for (size_t i = 0; i < faces.size(); i++) {
        const Face &f = faces[i];
        if (!face_in_range(f, nv))
            continue;
        const FaceFrame fr = face_frame(vertices, f);

        float w[3][3] = {}, m[3] = {};
        for (int j = 0; j < 3; j++) {
            const float u = dot(fr.e[j], fr.t1), v = dot(fr.e[j], fr.t2);
            w[0][0] += u * u;
            w[0][1] += u * v;
            w[2][2] += v * v;
            const Vec3 dn = normals[f[(j + 2) % 3]] - normals[f[(j + 1) % 3]];
            const float dnu = dot(dn, fr.t1), dnv = dot(dn, fr.t2);
            m[0] += dnu * u;
            m[1] += dnu * v + dnv * u;
            m[2] += dnv * v;
        }
        w[1][1] = w[0][0] + w[2][2];
        w[1][2] = w[0][1];

        // Edges that span no plane leave the system singular: skip the face,
        // as also when its fit is not a number (NaN normals from a file).
        float diag[3];
        if (!ldl_decompose(w, diag))
            continue;
        ldl_solve(w, diag, m, m);
        if (!all_finite(m))
            continue;

        for (int j = 0; j < 3; j++) {
            const int vj = f[j];
            const float wt = corner_weight(corner_areas[i][j], point_areas[vj]);
            if (wt == 0.0f)
                continue;
            float c1, c12, c2;
            project_curvature(fr.t1, fr.t2, m[0], m[1], m[2], principal_dir1[vj],
                              principal_dir2[vj], c1, c12, c2);
            principal_curv1[vj] += wt * c1;
            curv12[vj] += wt * c12;
            principal_curv2[vj] += wt * c2;
        }
    }

    for (size_t v = 0; v < nv; v++) {
        diagonalize_curvature(principal_dir1[v], principal_dir2[v], principal_curv1[v], curv12[v],
                              principal_curv2[v], normals[v], principal_dir1[v], principal_dir2[v],
                              principal_curv1[v], principal_curv2[v]);
    }
    dprintf("Done.\n");
}

void TriMesh::need_dcurv()
{
    const size_t nv = vertices.size();
    if (dcurv.size() == nv)
        return;
    need_curvatures();
    // Curvature arrays that were not made together are made again.
    if (principal_curv2.size() != nv || principal_dir1.size() != nv ||
        principal_dir2.size() != nv || corner_areas.size() != faces.size()) {
        principal_curv1.clear();
        need_curvatures();
    }

    dprintf("Computing dcurv... ");
    dcurv.assign(nv, Vec4(0.0f, 0.0f, 0.0f, 0.0f));

    for (size_t i = 0; i < faces.size(); i++) {
        const Face &f = faces[i];
        if (!face_in_range(f, nv))
            continue;
        const FaceFrame fr = face_frame(vertices, f);

        // The vertex tensors in the face frame.
        float fcurv[3][3];
        for (int j = 0; j < 3; j++) {
            const int vj = f[j];
            project_curvature(principal_dir1[vj], principal_dir2[vj], principal_curv1[vj], 0.0f,
                              principal_curv2[vj], fr.t1, fr.t2, fcurv[j][0], fcurv[j][1],
                              fcurv[j][2]);
        }

        float w[4][4] = {}, m[4] = {};
        for (int j = 0; j < 3; j++) {
            const float u = dot(fr.e[j], fr.t1), v = dot(fr.e[j], fr.t2);
            w[0][0] += u * u;
            w[0][1] += u * v;
            w[3][3] += v * v;
            const float *next = fcurv[(j + 1) % 3], *prev = fcurv[(j + 2) % 3];
            const float g0 = prev[0] - next[0], g1 = prev[1] - next[1], g2 = prev[2] - next[2];
            m[0] += u * g0;
            m[1] += v * g0 + 2.0f * u * g1;
            m[2] += 2.0f * v * g1 + u * g2;
            m[3] += v * g2;
        }
        w[1][1] = 2.0f * w[0][0] + w[3][3];
        w[1][2] = 2.0f * w[0][1];
        w[2][2] = w[0][0] + 2.0f * w[3][3];
        w[2][3] = w[0][1];

        float diag[4];
        if (!ldl_decompose(w, diag))
            continue;
        ldl_solve(w, diag, m, m);
        if (!all_finite(m))
            continue;
        const Vec4 face_dcurv(m);

        for (int j = 0; j < 3; j++) {
            const int vj = f[j];
            const float wt = corner_weight(corner_areas[i][j], point_areas[vj]);
            if (wt == 0.0f)
                continue;
            Vec4 d;
            project_dcurv(fr.t1, fr.t2, face_dcurv, principal_dir1[vj], principal_dir2[vj], d);
            dcurv[vj] += wt * d;
        }
    }
    dprintf("Done.\n");
}
