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
    // Entry i names the face across the edge opposite corner i, so the
    // entries of the exchanged corners are exchanged with them.
    for (TriMesh::Face &a : mesh->across_edge)
        std::swap(a.v[0], a.v[2]);
    TriMesh::dprintf("Done.\n");
}
