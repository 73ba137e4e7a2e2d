// The colour pass changing the answer: two overlapping parts of a surface
// whose geometry cannot tell a slide along one axis, with colours that can.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "align/experiment.h"
#include "align_fixtures.h"
#include "fresh_directory.h"

using align_test::max_difference;
using align_test::slab;

namespace {

const int kColumns = 61, kRows = 21;
const float kStep = 0.2f; // grid spacing, along x and y

// The cross-section: a crest at y = 0 between two valleys.
float profile(float y) { return 0.3f * std::cos(2.5f * y); }
float slope(float y) { return -0.75f * std::sin(2.5f * y); }

// Ridges running along x, the same in every cross-section, so that nothing
// in the geometry fixes a slide along x.  Grey, except for single columns
// of distinct colours at irregular places along x: each of their vertices
// differs from four of its six neighbours, so they are the significant ones
// (with a few grey ones beside them on the border).
TriMesh *striped_ridge()
{
    const int lines[] = {4, 9, 13, 18, 22, 27, 30, 35, 39, 44, 48, 53, 56};
    std::vector<Color> column(kColumns, Color(0.5f, 0.5f, 0.5f));
    int k = 0;
    for (int ix : lines) {
        // Red and green set them apart from the grey, blue from each other.
        column[size_t(ix)] = Color(k & 1 ? 0.9f : 0.1f, k & 2 ? 0.9f : 0.1f,
                                   0.1f + 0.3f * float(k >> 2));
        k++;
    }
    TriMesh *mesh = new TriMesh;
    for (int iy = 0; iy < kRows; iy++)
        for (int ix = 0; ix < kColumns; ix++) {
            const float x = kStep * float(ix - kColumns / 2), y = kStep * float(iy - kRows / 2);
            mesh->vertices.push_back(Vec3(x, y, profile(y)));
            const Vec3 n(0.0f, -slope(y), 1.0f);
            mesh->normals.push_back(n / length(n));
            mesh->colors.push_back(column[size_t(ix)]);
        }
    align_test::add_grid_faces(mesh, kColumns, kRows);
    return mesh;
}

using ColorAlignment = align_test::InFreshDirectory;

} // namespace

TEST_F(ColorAlignment, ColoursFixTheSlideThatTheGeometryCannotSee)
{
    std::unique_ptr<TriMesh> whole(striped_ridge());
    // Parts overlapping by 31 columns, the moving one slid along the ridge
    // by a distance that is not a whole number of columns.
    const float slide = 3.3f * kStep;
    const Xform start = Xform::translation(slide, 0.0f, 0.0f);
    double offset[2];
    for (bool colour : {false, true}) {
        SCOPED_TRACE(colour ? "colour ICP" : "ICP");
        Experiment exp;
        exp.view1->mesh = slab(*whole, -6.0f, 3.0f);
        exp.view2->mesh = slab(*whole, -3.0f, 6.0f);
        exp.view2->xf = start;
        // As the workbench prepares a colour run: significant colours, and
        // ridge and valley marks, which its marking pass puts on the rows
        // of the crest and of the valley floors.  Were every vertex
        // sampled, the geometric pairs, all of them pulling to the nearest
        // column, would outvote the colour pairs.
        for (MeshView *v : {exp.view1, exp.view2}) {
            v->mesh->need_neighbors();
            compute_significant_colors(*v);
            const std::vector<Vec3> &vertices = v->mesh->vertices;
            v->ridges.marks.assign(vertices.size(), false);
            for (size_t i = 0; i < vertices.size(); i++)
                v->ridges.marks[i] = std::fabs(slope(vertices[i][1])) < 0.25f;
        }
        g_icp_seed = 20240611u;
        ASSERT_TRUE(colour ? exp.align_color(0, false, false) : exp.align(0, false, false));
        const Xform &xf = exp.view2->xf;
        offset[colour] = std::fabs(xf[12]);
        // Across the ridge both find the truth.
        EXPECT_LT(std::fabs(xf[13]), 1e-3);
        EXPECT_LT(std::fabs(xf[14]), 1e-3);
        if (colour) {
            EXPECT_LT(max_difference(xf, Xform()), 1e-4);
        }
    }
    // The geometric run stops on the columns at least half a column off.
    EXPECT_GT(offset[0], 0.5 * kStep);
    EXPECT_GT(offset[0], 10.0 * offset[1]);
}
