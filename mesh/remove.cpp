// Renumbering and dropping vertices: remap_verts applies a table of new
// indices to every per-vertex array, the faces, strips and range grid, then
// recomputes the derived data that were present; removal and reordering
// build such tables (by flags, by use, by first use along the surface).
#include <algorithm>
#include <vector>

#include "mesh/index_range.h"
#include "mesh/trimesh.h"

namespace {

// Calls visit(array of a, same array of b) for each per-vertex array that
// moves with its vertex.
template <class Visit>
void for_each_vertex_array(TriMesh &a, const TriMesh &b, Visit visit)
{
    visit(a.vertices, b.vertices);
    visit(a.colors, b.colors);
    visit(a.confidences, b.confidences);
    visit(a.flags, b.flags);
    visit(a.normals, b.normals);
    visit(a.principal_dir1, b.principal_dir1);
    visit(a.principal_dir2, b.principal_dir2);
    visit(a.principal_curv1, b.principal_curv1);
    visit(a.principal_curv2, b.principal_curv2);
    visit(a.dcurv, b.dcurv);
}

// Empties faces made only for the operation, with the per-face tables.
// When the strips were rebuilt, faces unpacked from them later come in
// another order, so the vertex-to-face lists go too.  Faces that are the
// only triangles left (their grid was used up by the triangulation) stay.
void drop_made_faces(TriMesh &m, bool strips_rebuilt)
{
    if (m.strips.empty() && m.grid.empty())
        return;
    m.faces.clear();
    m.across_edge.clear();
    m.corner_areas.clear();
    if (strips_rebuilt) {
        m.adjacentfaces.clear();
        m.boundary.clear();
    }
}

} // namespace

void remap_verts(TriMesh *mesh, const std::vector<int> &table)
{
    if (!mesh)
        return;
    TriMesh &m = *mesh;
    const size_t nv = m.vertices.size();
    if (table.size() != nv) {
        TriMesh::error_printf("remap_verts called with wrong table size!\n");
        return;
    }
    bool dropped = false, kept = false;
    int largest = -1;
    for (int t : table) {
        if (t < 0) {
            dropped = true;
            continue;
        }
        if (size_t(t) >= nv) {
            TriMesh::error_printf("remap_verts called with invalid table entry!\n");
            return;
        }
        kept = true;
        largest = std::max(largest, t);
    }
    if (nv == 0 || !kept) {
        m.clear();
        return;
    }

    const bool had_faces = !m.faces.empty(), had_strips = !m.strips.empty();
    const bool had_grid = !m.grid.empty();
    if (dropped) {
        if (had_grid) {
            m.faces.clear();
            m.strips.clear();
        } else if (had_strips) {
            m.need_faces();
            m.strips.clear();
        }
    }
    // An array that does not hold one entry per vertex cannot be moved
    // with them; it is dropped rather than read past its end.
    for_each_vertex_array(m, m, [nv](auto &a, const auto &) {
        if (a.size() != nv)
            a.clear();
    });

    // Every old value is read from this copy.
    const TriMesh old = m;
    for_each_vertex_array(m, old, [&](auto &a, const auto &from) {
        if (from.empty())
            return;
        for (size_t i = 0; i < nv; i++)
            if (table[i] >= 0 && size_t(table[i]) != i)
                a[table[i]] = from[i];
        a.resize(size_t(largest) + 1);
    });

    // Faces that lose a corner (or name no vertex of the mesh) go; the
    // others keep their order.
    size_t nf = 0;
    for (const TriMesh::Face &f : old.faces) {
        if (!face_in_range(f, nv))
            continue;
        TriMesh::Face g(table[f[0]], table[f[1]], table[f[2]]);
        if (g[0] >= 0 && g[1] >= 0 && g[2] >= 0)
            m.faces[nf++] = g;
    }
    m.faces.resize(nf);

    if (had_grid) {
        for (int &cell : m.grid)
            if (cell >= 0)
                cell = size_t(cell) < nv ? table[cell] : -1;
        if (had_faces && m.faces.empty())
            m.need_faces();
    }

    if (!m.strips.empty()) {
        // Renumber in the terminated form, where every entry is a vertex
        // or a terminator; an entry that names no vertex becomes a break.
        TriMesh terminated;
        terminated.strips = old.strips;
        terminated.convert_strips(1);
        m.strips = terminated.strips;
        for (int &s : m.strips)
            s = s < 0 || size_t(s) >= nv ? -1 : table[s];
        m.convert_strips(0);
    }

    if (!m.point_areas.empty() || !m.corner_areas.empty()) {
        m.point_areas.clear();
        m.corner_areas.clear();
        m.need_point_areas();
    }
    if (m.bounding_box.valid) {
        m.bounding_box.valid = false;
        m.need_bounding_box();
    }
    if (m.bounding_sphere.valid) {
        m.bounding_sphere.valid = false;
        m.need_bounding_sphere();
    }
    if (!m.neighbors.empty()) {
        m.neighbors.clear();
        m.need_neighbors();
    }
    if (!m.adjacentfaces.empty()) {
        m.adjacentfaces.clear();
        m.need_adjacentfaces();
    }
    if (!m.boundary.empty()) {
        m.boundary.clear();
        m.need_boundary();
    }
    if (!m.across_edge.empty()) {
        m.across_edge.clear();
        m.need_across_edge();
    }
    if (had_strips)
        m.need_strips();
    if (!had_faces)
        drop_made_faces(m, dropped && had_strips);
}

void remove_vertices(TriMesh *mesh, const std::vector<bool> &toremove)
{
    if (!mesh || mesh->vertices.empty())
        return;
    TriMesh::dprintf("Removing vertices... ");
    const size_t nv = mesh->vertices.size();
    std::vector<int> table(nv);
    int next = 0;
    for (size_t i = 0; i < nv; i++)
        table[i] = i < toremove.size() && toremove[i] ? -1 : next++;
    if (size_t(next) == nv) {
        TriMesh::dprintf("None removed.\n");
        return;
    }
    remap_verts(mesh, table);
    TriMesh::dprintf("%d vertices removed... Done.\n", int(nv - size_t(next)));
}

void remove_unused_vertices(TriMesh *mesh)
{
    if (!mesh || mesh->vertices.empty())
        return;
    const bool had_faces = !mesh->faces.empty();
    if (!had_faces)
        mesh->need_faces();
    const size_t nv = mesh->vertices.size();
    std::vector<bool> unused(nv, true);
    for (const TriMesh::Face &f : mesh->faces) {
        if (!face_in_range(f, nv))
            continue;
        unused[f[0]] = unused[f[1]] = unused[f[2]] = false;
    }
    const bool had_strips = !mesh->strips.empty();
    remove_vertices(mesh, unused);
    if (!had_faces)
        drop_made_faces(*mesh, had_strips && mesh->vertices.size() != nv);
}

void reorder_vertices(TriMesh *mesh)
{
    if (!mesh)
        return;
    TriMesh &m = *mesh;
    TriMesh::dprintf("Reordering vertices... ");
    const size_t nv = m.vertices.size();
    std::vector<int> table(nv, -1);
    int next = 0;
    auto use = [&](int v) {
        if (index_in_range(v, nv) && table[v] < 0)
            table[v] = next++;
    };
    if (!m.grid.empty()) {
        for (int cell : m.grid)
            use(cell);
    } else if (!m.strips.empty()) {
        m.convert_strips(1);
        for (int s : m.strips)
            use(s);
        m.convert_strips(0);
    } else {
        for (const TriMesh::Face &f : m.faces)
            for (int j = 0; j < 3; j++)
                use(f[j]);
    }
    for (size_t i = 0; i < nv; i++)
        if (table[i] < 0)
            table[i] = next++;
    remap_verts(mesh, table);
    TriMesh::dprintf("Done.\n");
}
