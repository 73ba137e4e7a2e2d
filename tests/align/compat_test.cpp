// NormCompat and ColorCompat: their thresholds and boundary rule on small
// fixtures, and KD-tree searches restricted by them against brute force.
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "align/compat.h"
#include "align/icp_detail.h"
#include "mesh/kdtree.h"
#include "mesh/trimesh.h"
#include "support/message_log.h"

namespace {

// An n x n grid of vertices on a wavy height field, two triangles per cell,
// with the field's unit normals, random colours and random unit
// colour-difference directions.  Its border vertices are boundary vertices,
// flagged as the searches' callers do.
struct Patch {
    TriMesh mesh;
    std::vector<Vec3> directions;

    explicit Patch(int n, uint32_t seed = 1)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> jitter(-0.3f, 0.3f), unit(0.0f, 1.0f);
        std::normal_distribution<float> gauss;
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) {
                float x = (i + jitter(rng)) / n, y = (j + jitter(rng)) / n;
                mesh.vertices.push_back(Vec3(x, y, 0.2f * std::sin(6 * x) * std::cos(5 * y)));
                Vec3 nrm(-1.2f * std::cos(6 * x) * std::cos(5 * y),
                         1.0f * std::sin(6 * x) * std::sin(5 * y), 1.0f);
                mesh.normals.push_back(nrm / length(nrm));
                mesh.colors.push_back(Color(unit(rng), unit(rng), unit(rng)));
                Vec3 d(gauss(rng), gauss(rng), gauss(rng));
                directions.push_back(d / length(d));
            }
        for (int j = 0; j + 1 < n; j++)
            for (int i = 0; i + 1 < n; i++) {
                int a = j * n + i, b = a + 1, c = a + n, d = c + 1;
                mesh.faces.push_back(TriMesh::Face(a, b, d));
                mesh.faces.push_back(TriMesh::Face(a, d, c));
            }
        mesh.need_boundary();
    }
    const float *vert(int i) const { return &mesh.vertices[size_t(i)][0]; }
};

class Quiet : public vexlor_test::QuietTest<> {};

using NormCompatTest = Quiet;
using ColorCompatTest = Quiet;
using CompatSearch = Quiet;

TEST_F(NormCompatTest, BoundaryPassesInteriorNeedsDotAboveThreshold)
{
    Patch patch(3); // vertex 4 is the only interior one
    TriMesh &m = patch.mesh;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float side = std::sqrt(1.0f - 0.7f * 0.7f);
    struct Case {
        int vertex;
        Vec3 vertex_normal;
        bool accept;
    } cases[] = {
        {0, Vec3(-1, 0, 0), true}, // boundary: whatever the normal
        {8, Vec3(nan, nan, nan), true},
        {4, Vec3(1, 0, 0), true},
        {4, Vec3(0.7f, side, 0), false}, // dot exactly 0.7
        {4, Vec3(std::nextafter(0.7f, 1.0f), side, 0), true},
        {4, Vec3(0, 1, 0), false},
        {4, Vec3(nan, 0, 0), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "vertex " << c.vertex << " normal " << c.vertex_normal[0]);
        m.normals[size_t(c.vertex)] = c.vertex_normal;
        NormCompat test(Vec3(1, 0, 0), &m, 0.7f);
        EXPECT_EQ(test(patch.vert(c.vertex)), c.accept);
    }
}

// An address some bytes away from p, made by integer arithmetic, so that
// the test itself never steps a pointer out of its array.
const float *bytes_away(const float *p, intptr_t bytes)
{
    return reinterpret_cast<const float *>(reinterpret_cast<uintptr_t>(p) + uintptr_t(bytes));
}

TEST_F(NormCompatTest, RejectsWhatIsNotAVertexWithANormal)
{
    Patch patch(3);
    TriMesh &m = patch.mesh;
    NormCompat test(m.normals[4], &m, 0.7f);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(icp_detail::vertex_index(&m, patch.vert(i)), i);
    EXPECT_TRUE(test(patch.vert(4)));
    const float elsewhere[3] = {0, 0, 0};
    const struct {
        const char *name;
        const float *p;
    } outside[] = {
        {"inside a vertex", bytes_away(patch.vert(4), 4)},
        {"one past the last", bytes_away(patch.vert(8), 12)},
        {"one before the first", bytes_away(patch.vert(0), -12)},
        {"another array", elsewhere},
        {"null", nullptr},
    };
    for (const auto &o : outside) {
        SCOPED_TRACE(o.name);
        EXPECT_EQ(icp_detail::vertex_index(&m, o.p), -1);
        EXPECT_FALSE(test(o.p));
    }
    // Normals that are not one per vertex count as none.
    m.normals.pop_back();
    EXPECT_FALSE(test(patch.vert(4)));
    m.normals.clear();
    EXPECT_FALSE(test(patch.vert(4)));
    EXPECT_TRUE(test(patch.vert(0))); // boundary needs no normal
}

// The test only reads: without border flags it builds no table and takes
// every vertex for an interior one.
TEST_F(NormCompatTest, WithoutBorderFlagsEveryVertexIsInterior)
{
    Patch patch(3);
    TriMesh &m = patch.mesh;
    m.boundary.clear();
    m.neighbors.clear();
    m.adjacentfaces.clear();
    m.normals[0] = -m.normals[4];
    const NormCompat test(m.normals[4], &m, 0.7f);
    EXPECT_FALSE(test(patch.vert(0)));
    EXPECT_TRUE(test(patch.vert(4)));
    EXPECT_TRUE(m.neighbors.empty());
    EXPECT_TRUE(m.adjacentfaces.empty());
    EXPECT_TRUE(m.boundary.empty());
}

TEST_F(ColorCompatTest, DirectionAtLeastThresholdColourStrictlyBelow)
{
    Patch patch(3);
    TriMesh &m = patch.mesh;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Color sample(0.5f, 0.5f, 0.5f);
    const Vec3 dir(1, 0, 0);
    const float side = std::sqrt(1.0f - 0.97f * 0.97f);
    struct Case {
        const char *name;
        Vec3 cand_dir;
        Color cand_color;
        bool accept;
    } cases[] = {
        {"dot exactly 0.97, difference 0.15", Vec3(0.97f, side, 0), Color(0.5f, 0.65f, 0.5f), true},
        {"difference exactly 0.15625", Vec3(1, 0, 0), Color(0.53125f, 0.625f, 0.5f), false},
        {"difference just below 0.15625", Vec3(1, 0, 0),
         Color(0.53125f, std::nextafter(0.625f, 0.0f), 0.5f), true},
        {"dot just below 0.97", Vec3(std::nextafter(0.97f, 0.0f), side, 0), sample, false},
        {"NaN direction", Vec3(nan, nan, nan), sample, false},
        {"NaN colour", Vec3(1, 0, 0), Color(nan, 0.5f, 0.5f), false},
        {"each channel counts", Vec3(1, 0, 0), Color(0.5f, 0.5f, 0.66f), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        patch.directions[4] = c.cand_dir;
        m.colors[4] = c.cand_color;
        ColorCompat test(sample, dir, &m, 0.97f, 0.15625f, &patch.directions);
        EXPECT_EQ(test(patch.vert(4)), c.accept);
    }
    // Boundaries are not looked at; missing data rejects.
    patch.directions[0] = dir;
    m.colors[0] = sample;
    ColorCompat test(sample, dir, &m, 0.97f, 0.15625f, &patch.directions);
    EXPECT_TRUE(test(patch.vert(0)));
    ColorCompat no_dirs(sample, dir, &m, 0.97f, 0.15625f, nullptr);
    EXPECT_FALSE(no_dirs(patch.vert(0)));
    // Colours or directions that are not one per vertex count as none, even
    // for the vertices they cover.
    struct {
        const char *name;
        void (*spoil)(TriMesh &, std::vector<Vec3> &);
    } spoilt[] = {
        {"one colour", [](TriMesh &t, std::vector<Vec3> &) { t.colors.resize(1); }},
        {"a colour too many", [](TriMesh &t, std::vector<Vec3> &) { t.colors.push_back(Color()); }},
        {"a direction short", [](TriMesh &, std::vector<Vec3> &d) { d.pop_back(); }},
    };
    for (const auto &s : spoilt) {
        SCOPED_TRACE(s.name);
        Patch spoilt_patch(3);
        spoilt_patch.directions[0] = dir;
        spoilt_patch.mesh.colors[0] = sample;
        s.spoil(spoilt_patch.mesh, spoilt_patch.directions);
        ColorCompat spoilt_test(sample, dir, &spoilt_patch.mesh, 0.97f, 0.15625f,
                                &spoilt_patch.directions);
        EXPECT_FALSE(spoilt_test(spoilt_patch.vert(0)));
    }
}

// The nearest compatible vertex by brute force: the first at the smallest
// squared distance below the bound that the test accepts.
const float *brute(const TriMesh &m, const float *q, float bound, const KDtree::CompatFunc &t)
{
    const float *best = nullptr;
    for (const Vec3 &v : m.vertices) {
        float d2 = squared_distance(Vec3(q), v);
        if (d2 < bound && t(v)) {
            bound = d2;
            best = v;
        }
    }
    return best;
}

TEST_F(CompatSearch, TreeWithEachTestMatchesBruteForce)
{
    Patch patch(40, 7);
    TriMesh &m = patch.mesh;
    KDtree tree(m.vertices);
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> pick(0, int(m.vertices.size()) - 1);
    std::uniform_real_distribution<float> off(-0.05f, 0.05f);
    const float bound = 0.08f * 0.08f;
    int found_norm = 0, found_color = 0;
    for (int t = 0; t < 400; t++) {
        int s = pick(rng);
        Vec3 q = m.vertices[size_t(s)] + Vec3(off(rng), off(rng), off(rng));
        // A sample normal and colour from another vertex, so that some
        // nearest vertices are rejected.
        int o = pick(rng);
        NormCompat nc(m.normals[size_t(o)], &m, 0.7f);
        ColorCompat cc(m.colors[size_t(o)], patch.directions[size_t(o)], &m, 0.3f, 0.6f,
                       &patch.directions);
        const float *got = tree.closest_to_point(q, bound, &nc);
        EXPECT_EQ(got, brute(m, q, bound, nc));
        found_norm += got != nullptr;
        got = tree.closest_to_point(q, bound, &cc);
        EXPECT_EQ(got, brute(m, q, bound, cc));
        found_color += got != nullptr;
    }
    // The cases exercised both outcomes.
    EXPECT_GT(found_norm, 50);
    EXPECT_LT(found_norm, 400);
    EXPECT_GT(found_color, 20);
    EXPECT_LT(found_color, 400);
}

TEST_F(CompatSearch, NearestBoundaryVertexEndsTheSearch)
{
    Patch patch(3);
    TriMesh &m = patch.mesh;
    KDtree tree(m.vertices);
    // Query right by boundary vertex 1 with a normal no vertex shares.
    NormCompat nc(Vec3(0, 0, -1), &m, 0.7f);
    Vec3 q = m.vertices[1] + Vec3(0.001f, 0, 0);
    EXPECT_EQ(tree.closest_to_point(q, 1.0f, &nc), patch.vert(1));
    // By the interior vertex, it is rejected and a boundary one comes next.
    q = m.vertices[4] + Vec3(0.001f, 0, 0);
    const float *got = tree.closest_to_point(q, 1.0f, &nc);
    ASSERT_NE(got, nullptr);
    EXPECT_NE(got, patch.vert(4));
    EXPECT_TRUE(m.is_boundary_vertex(int((got - patch.vert(0)) / 3)));
}

} // namespace
