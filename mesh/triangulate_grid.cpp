// Range-grid triangulation: each grid cell with four samples becomes two
// triangles split along its shorter diagonal, a cell with three samples one
// triangle; long thin triangles across depth jumps are removed afterwards.
#include <cstddef>

#include "mesh/index_range.h"
#include "mesh/trimesh.h"

void TriMesh::triangulate_grid()
{
    dprintf("Triangulating... ");
    const size_t nv = vertices.size();
    const int w = grid_width, h = grid_height;
    // A grid whose sizes do not match its cells yields no face.
    const bool sized = w > 0 && h > 0 && grid.size() == size_t(w) * size_t(h);

    size_t count = 0;
    if (sized) {
        // Samples at the origin are scanner placeholders for "no sample".
        for (int &cell : grid)
            if (!index_in_range(cell, nv) || is_zero(vertices[cell]))
                cell = -1;

        for (int y = 0; y + 1 < h; y++) {
            for (int x = 0; x + 1 < w; x++) {
                const int *row = &grid[size_t(y) * w + x];
                const int valid = (row[0] >= 0) + (row[1] >= 0) + (row[w] >= 0) + (row[w + 1] >= 0);
                count += valid == 4 ? 2 : valid == 3 ? 1 : 0;
            }
        }
        faces.reserve(faces.size() + count);

        for (int y = 0; y + 1 < h; y++) {
            for (int x = 0; x + 1 < w; x++) {
                const int *row = &grid[size_t(y) * w + x];
                const int ll = row[0], lr = row[1], ul = row[w], ur = row[w + 1];
                const int valid = (ll >= 0) + (lr >= 0) + (ul >= 0) + (ur >= 0);
                if (valid == 4) {
                    const float d1 = squared_distance(vertices[ur], vertices[ll]);
                    const float d2 = squared_distance(vertices[ul], vertices[lr]);
                    if (d1 < d2) {
                        faces.push_back(Face(ll, lr, ur));
                        faces.push_back(Face(ll, ur, ul));
                    } else {
                        faces.push_back(Face(ll, lr, ul));
                        faces.push_back(Face(lr, ur, ul));
                    }
                } else if (valid == 3) {
                    if (ll < 0)
                        faces.push_back(Face(lr, ur, ul));
                    else if (lr < 0)
                        faces.push_back(Face(ll, ur, ul));
                    else if (ul < 0)
                        faces.push_back(Face(ll, lr, ur));
                    else
                        faces.push_back(Face(ll, lr, ul));
                }
            }
        }
    }
    dprintf("%lu faces.\n  ", (unsigned long)count);

    if (!faces.empty())
        remove_sliver_faces(this);
    dprintf("  ");
}
