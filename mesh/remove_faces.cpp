// Dropping faces: removal by mask, and removal of long thin triangles
// ("slivers") judged against the median edge length, which is estimated by
// sampling faces with a linear congruential generator and selecting the
// middle value (nth-element, not a sort).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "mesh/index_range.h"
#include "mesh/nan_order.h"
#include "mesh/trimesh.h"

namespace {

// The three squared edge lengths |p1-p0|², |p2-p1|², |p0-p2|² of a face.
void squared_edges(const TriMesh &mesh, const TriMesh::Face &f, float &a, float &b, float &c)
{
    const Vec3 &p0 = mesh.vertices[f[0]], &p1 = mesh.vertices[f[1]], &p2 = mesh.vertices[f[2]];
    a = squared_distance(p1, p0);
    b = squared_distance(p2, p1);
    c = squared_distance(p0, p2);
}

// Process-wide sampling state: consecutive calls continue one sequence.
uint32_t g_edge_sample_state = 0;

} // namespace

float median_edge_length(TriMesh *mesh)
{
    if (!mesh)
        return 0.0f;
    mesh->need_faces();
    const size_t nf = mesh->faces.size();
    if (nf == 0)
        return 0.0f;

    // One face still gives a sample: its own three edges.
    const size_t nsamples = std::max<size_t>(std::min<size_t>(nf / 2, 333), 1);
    const size_t nv = mesh->vertices.size();
    std::vector<float> samples;
    samples.reserve(3 * nsamples);
    for (size_t i = 0; i < nsamples; i++) {
        g_edge_sample_state = g_edge_sample_state * 1664525u + 1013904223u;
        const TriMesh::Face &f = mesh->faces[g_edge_sample_state % nf];
        if (!face_in_range(f, nv))
            continue;
        float a, b, c;
        squared_edges(*mesh, f, a, b, c);
        samples.insert(samples.end(), {a, b, c});
    }
    if (samples.empty())
        return 0.0f;

    const auto mid = samples.begin() + samples.size() / 2;
    std::nth_element(samples.begin(), mid, samples.end(), NanLastLess());
    return std::sqrt(*mid);
}

void remove_sliver_faces(TriMesh *mesh)
{
    if (!mesh)
        return;
    mesh->need_faces();
    const float four_l = 4.0f * median_edge_length(mesh);
    const float threshold = four_l * four_l;

    const size_t nf = mesh->faces.size(), nv = mesh->vertices.size();
    std::vector<bool> toremove(nf, false);
    for (size_t i = 0; i < nf; i++) {
        const TriMesh::Face &f = mesh->faces[i];
        if (!face_in_range(f, nv))
            continue;
        float a, b, c;
        squared_edges(*mesh, f, a, b, c);
        if (!(a >= threshold || b >= threshold || c >= threshold))
            continue;
        // Squared cosine of the smallest angle, by the law of cosines on
        // the squared edges.  A zero-length edge (zero denominator) marks
        // the face as well, without forming 0/0.
        float m = b < a ? b : a;
        m = c < m ? c : m;
        const double denom = 4.0 * double(a) * double(b) * double(c);
        if (denom == 0.0) {
            toremove[i] = true;
            continue;
        }
        const double s = double(a) + double(b) + double(c) - 2.0 * double(m);
        const float r = float(double(m) * (s * s) / denom);
        if (!(r < 0.85f))
            toremove[i] = true;
    }
    remove_faces(mesh, toremove);
}

void remove_faces(TriMesh *mesh, const std::vector<bool> &toremove)
{
    if (!mesh)
        return;
    const bool had_strips = !mesh->strips.empty();
    const bool had_faces = !mesh->faces.empty();
    mesh->need_faces();
    const size_t nf = mesh->faces.size();
    if (nf == 0)
        return;

    mesh->strips.clear();
    mesh->grid.clear();
    mesh->grid_width = mesh->grid_height = -1;
    mesh->adjacentfaces.clear();
    mesh->neighbors.clear();
    mesh->boundary.clear();
    mesh->across_edge.clear();
    mesh->corner_areas.clear();
    mesh->point_areas.clear();

    TriMesh::dprintf("Removing faces... ");
    size_t kept = 0;
    for (size_t i = 0; i < nf; i++) {
        if (i < toremove.size() && toremove[i])
            continue;
        mesh->faces[kept++] = mesh->faces[i];
    }
    if (kept == nf) {
        TriMesh::dprintf("None removed.\n");
        return;
    }
    mesh->faces.resize(kept);
    TriMesh::dprintf("%d faces removed... Done.\n", int(nf - kept));

    if (had_strips) {
        mesh->need_strips();
        // A strips-only mesh stays strips-only.  The face tables the strip
        // builder filled would not fit the faces unpacked later, whose order
        // follows the new strips.
        if (!had_faces) {
            mesh->faces.clear();
            mesh->adjacentfaces.clear();
            mesh->boundary.clear();
            mesh->across_edge.clear();
        }
    }
    mesh->bounding_box.valid = false;
    mesh->bounding_sphere.valid = false;
}
