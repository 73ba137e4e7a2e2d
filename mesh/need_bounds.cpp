// Bounding box (component-wise extent) and bounding sphere (the smallest
// enclosing sphere, by EnclosingBall) of a mesh's vertices.
#include <cmath>
#include <limits>

#include "mesh/enclosing_ball.h"
#include "mesh/point_box.h"
#include "mesh/trimesh.h"

TriMesh::BoundingBox &TriMesh::BoundingBox::grow(const Vec3 &p)
{
    // A NaN coordinate of p is never taken; a NaN left in the box by its
    // first point gives way to the first number.
    for (int i = 0; i < 3; i++) {
        if (p[i] < min[i] || std::isnan(min[i]))
            min[i] = p[i];
        if (p[i] > max[i] || std::isnan(max[i]))
            max[i] = p[i];
    }
    valid = true;
    return *this;
}

void TriMesh::need_bounding_box()
{
    if (vertices.empty() || bounding_box.valid)
        return;
    dprintf("Computing bounding box... ");
    const PointBox b = point_box(vertices);
    bounding_box.min = b.min;
    bounding_box.max = b.max;
    bounding_box.valid = true;
    // An axis on which every vertex is NaN stays NaN, as the box of a
    // NaN vertex alone is.
    for (int a = 0; a < 3; a++)
        if (!b.has_axis(a))
            bounding_box.min[a] = bounding_box.max[a] = std::numeric_limits<float>::quiet_NaN();
    const Vec3 &lo = bounding_box.min, &hi = bounding_box.max;
    dprintf("Done.\n  x = %g .. %g, y = %g .. %g, z = %g .. %g\n", lo[0], hi[0], lo[1], hi[1],
            lo[2], hi[2]);
}

void TriMesh::need_bounding_sphere()
{
    if (vertices.empty() || bounding_sphere.valid)
        return;
    dprintf("Computing bounding sphere... ");
    EnclosingBall ball;
    for (const Vec3 &p : vertices)
        ball.add(p);
    ball.build(true);
    bounding_sphere.center = ball.center();
    // Only vertices that all have a NaN coordinate leave the ball empty
    // (squared radius -1): the sphere is then the point at the origin.
    float sqr_r = ball.squared_radius();
    bounding_sphere.radius = sqr_r < 0.0f ? 0.0f : std::sqrt(sqr_r);
    bounding_sphere.valid = true;
    const Vec3 &c = bounding_sphere.center;
    dprintf("Done.\n  center = (%g, %g, %g), radius = %g\n", c[0], c[1], c[2],
            bounding_sphere.radius);
}
