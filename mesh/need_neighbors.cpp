// Connectivity: vertex neighbours, vertex-to-face maps and the across-edge
// map.  Corners are counted first so that every per-vertex list is reserved
// once; lists are then filled in face order.  Duplicate tests and the edge
// search are linear scans of the short per-vertex lists (cost about the
// square of the valence per edge), with no sorting and no hashing.
//
// A face naming a vertex outside the mesh takes no part: it adds no
// neighbour, appears in no vertex's face list and has no across-edge link.
#include <algorithm>
#include <vector>

#include "mesh/index_range.h"
#include "mesh/trimesh.h"

namespace {

// Number of corners of well-formed faces at each vertex.
std::vector<int> corner_counts(const TriMesh &mesh)
{
    const size_t nv = mesh.vertices.size();
    std::vector<int> count(nv, 0);
    for (const TriMesh::Face &f : mesh.faces) {
        if (!face_in_range(f, nv))
            continue;
        count[f[0]]++;
        count[f[1]]++;
        count[f[2]]++;
    }
    return count;
}

bool contains(const std::vector<int> &list, int x)
{
    return std::find(list.begin(), list.end(), x) != list.end();
}

void add_unique(std::vector<int> &list, int x)
{
    if (!contains(list, x))
        list.push_back(x);
}

// Starts a per-vertex table: false when it is already there or there are
// no faces; otherwise prints the step's message and gives every vertex an
// empty list reserved for its corners plus `spare` places.
bool begin_vertex_lists(TriMesh &mesh, std::vector<std::vector<int>> &lists, const char *message,
                        int spare)
{
    if (!lists.empty())
        return false;
    mesh.need_faces();
    if (mesh.faces.empty())
        return false;

    TriMesh::dprintf("%s", message);
    const std::vector<int> count = corner_counts(mesh);
    lists.resize(count.size());
    for (size_t i = 0; i < count.size(); i++)
        lists[i].reserve(size_t(count[i]) + size_t(spare));
    return true;
}

} // namespace

void TriMesh::need_neighbors()
{
    // A border vertex has one neighbour more than corners; one more place
    // covers most non-manifold fans as well.
    if (!begin_vertex_lists(*this, neighbors, "Finding vertex neighbors... ", 2))
        return;

    const size_t nv = vertices.size();
    for (const Face &f : faces) {
        if (!face_in_range(f, nv))
            continue;
        for (int j = 0; j < 3; j++) {
            std::vector<int> &list = neighbors[f[j]];
            add_unique(list, f[(j + 1) % 3]);
            add_unique(list, f[(j + 2) % 3]);
        }
    }
    dprintf("Done.\n");
}

void TriMesh::need_adjacentfaces()
{
    if (!begin_vertex_lists(*this, adjacentfaces, "Finding vertex to triangle maps... ", 0))
        return;

    const size_t nv = vertices.size();
    const int nf = int(faces.size());
    for (int f = 0; f < nf; f++) {
        if (!face_in_range(faces[f], nv))
            continue;
        for (int j = 0; j < 3; j++)
            adjacentfaces[faces[f][j]].push_back(f);
    }
    dprintf("Done.\n");
}

void TriMesh::need_across_edge()
{
    if (!across_edge.empty())
        return;
    need_adjacentfaces();
    if (adjacentfaces.empty())
        return;

    dprintf("Finding across-edge maps... ");
    const int nf = int(faces.size());
    across_edge.assign(nf, Face(-1, -1, -1));
    for (int f = 0; f < nf; f++) {
        const Face &face = faces[f];
        if (!face_in_range(face, adjacentfaces.size()))
            continue;
        for (int i = 0; i < 3; i++) {
            if (across_edge[f][i] != -1)
                continue;
            const int u = face[(i + 1) % 3], w = face[(i + 2) % 3];
            const std::vector<int> &faces_of_w = adjacentfaces[w];
            for (int g : adjacentfaces[u]) {
                if (g == f || !index_in_range(g, nf) || !contains(faces_of_w, g))
                    continue;
                // g must run along the edge from w to u, against f.
                const Face &other = faces[g];
                const int c = corner_of(other, u);
                if (c < 0)
                    continue;
                const int k = (c + 1) % 3;
                if (other[(k + 1) % 3] != w)
                    continue;
                across_edge[f][i] = g;
                across_edge[g][k] = f;
                break;
            }
        }
    }
    dprintf("Done.\n");
}

void TriMesh::need_boundary()
{
    // Rebuilt when either table went (or was never made) since.
    if (!boundary.empty() && boundary.size() == std::min(neighbors.size(), adjacentfaces.size()))
        return;
    if (neighbors.empty())
        need_neighbors();
    if (adjacentfaces.empty())
        need_adjacentfaces();
    // Point clouds and vertices outside the tables have no open border.
    const size_t n = std::min(neighbors.size(), adjacentfaces.size());
    boundary.resize(n);
    for (size_t v = 0; v < n; v++)
        boundary[v] = neighbors[v].size() != adjacentfaces[v].size();
}

bool TriMesh::is_boundary_vertex(int v)
{
    need_boundary();
    return index_in_range(v, boundary.size()) && boundary[v] != 0;
}
