// OccupancyGrid: a coarse 16 x 16 x 16 occupancy map over the bounding box
// of one point set, for the ICP's overlap test.  Cells are cubes whose edge
// is the largest extent / 16, so shorter axes use fewer cells.
#pragma once

#include <vector>

#include "mesh/vec.h"

class OccupancyGrid {
public:
    float box[6];              // xmin, xmax, ymin, ymax, zmin, zmax
    float scale;               // 16 / largest extent; 0 for a set without extent
    unsigned char cells[4096]; // 1 occupied; cell (ix, iy, iz) at (ix * 16 + iy) * 16 + iz

    // Over every point (none gives an empty grid that nothing is inside).
    // NaN coordinates are left out of the box, and a point with one
    // occupies no cell.
    explicit OccupancyGrid(const std::vector<Vec3> &points);

    // Strictly inside the box on every axis.
    bool inside(const Vec3 &p) const;
    // The cell of p, each index clamped into 0 .. 15 (NaN to 0).
    int cell_index(const Vec3 &p) const;
    // Inside the box and in an occupied cell.
    bool overlaps(const Vec3 &p) const;
};
