// Druzet: face-orientation reversal by exchanging the first and third corner
// of every face.
#include "filters/druzet.h"

#include <utility>

#include "mesh/trimesh.h"

void druzet(TriMesh *mesh)
{
    if (!mesh)
        return;
    mesh->need_faces();
    mesh->strips.clear();
    TriMesh::dprintf("Flipping faces... ");
    for (TriMesh::Face &f : mesh->faces)
        std::swap(f.v[0], f.v[2]);
    // The per-corner tables follow their corners: across-edge entry i names
    // the face across the edge opposite corner i, and corner area i is the
    // share of corner i.
    for (TriMesh::Face &a : mesh->across_edge)
        std::swap(a.v[0], a.v[2]);
    for (Vec3 &c : mesh->corner_areas)
        std::swap(c[0], c[2]);
    TriMesh::dprintf("Done.\n");
}
