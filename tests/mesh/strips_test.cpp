// Faces from strips, the two strip layouts, and strip building.
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "mesh/trimesh.h"
#include "support/test_support.h"

using vexlor_test::face_lists;
using vexlor_test::IntLists;
using vexlor_test::line_vertices;
using vexlor_test::make_mesh;
using vexlor_test::MessageLog;
using vexlor_test::tetrahedron;
typedef TriMesh::Face F;
typedef std::vector<std::string> Lines;

namespace {

class NeedFaces : public vexlor_test::QuietTest<> {};
class NeedStrips : public vexlor_test::QuietTest<> {};
class Strips : public vexlor_test::QuietTest<> {};

// The face turned so that its smallest index comes first (orientation kept).
F canonical(const F &f)
{
    int r = 0;
    if (f[1] < f[r])
        r = 1;
    if (f[2] < f[r])
        r = 2;
    return F(f[r], f[(r + 1) % 3], f[(r + 2) % 3]);
}

// Two face lists compare equal here if they hold the same oriented triangles, whatever the face
// order or starting corner. Duplicates are kept, so a face that comes out twice still makes the
// lists differ.
IntLists canonical_sorted(const std::vector<F> &faces)
{
    std::vector<F> c;
    for (const F &f : faces)
        c.push_back(canonical(f));
    IntLists out = face_lists(c);
    std::sort(out.begin(), out.end());
    return out;
}

// Every stored strip has at least 3 vertices, fits the array and names
// only vertices 0 .. nv-1.
bool strips_well_formed(const std::vector<int> &strips, int nv)
{
    size_t i = 0;
    while (i < strips.size()) {
        const int len = strips[i];
        // A length at index i leaves size - i - 1 entries for its vertices, hence >= and not >.
        // {3, 0, 1, 2} passes with 3 against 4, while {3, 0, 1} fails with 3 against 3. This check
        // must come before the loop below, which reads up to strips[i + len].
        if (len < 3 || size_t(len) >= strips.size() - i)
            return false;
        for (int k = 1; k <= len; k++)
            if (strips[i + k] < 0 || strips[i + k] >= nv)
                return false;
        i += size_t(len) + 1;
    }
    return true;
}

// Faces a stored strip array describes, unpacked on a fresh mesh.
std::vector<F> unpacked(const std::vector<int> &strips, int nv)
{
    // The mesh must start without faces, because need_faces leaves an existing face list alone and
    // would never look at the strips.
    TriMesh m;
    m.vertices = line_vertices(nv);
    m.strips = strips;
    m.need_faces();
    return m.faces;
}

TEST(UnpackStrips, StripsBecomeFacesWithAlternatingOrder)
{
    struct Case {
        const char *name;
        std::vector<int> strips;
        IntLists faces;
    };
    const Case cases[] = {
        {"two strips", {3, 1, 2, 3, 4, 4, 5, 6, 7}, {{1, 2, 3}, {4, 5, 6}, {6, 5, 7}}},
        {"a strip of two vertices makes nothing", {2, 0, 1, 3, 0, 1, 2}, {{0, 1, 2}}},
        {"a zero-length strip is skipped", {0, 3, 0, 1, 2}, {{0, 1, 2}}},
        {"a one-vertex strip is skipped", {1, 5, 3, 0, 1, 2}, {{0, 1, 2}}},
        {"a length running past the end ends the walk", {3, 0, 1, 2, 9, 0, 1}, {{0, 1, 2}}},
        {"a negative length ends the walk", {-1, 3, 0, 1, 2}, {}},
        {"a single length past the end", {7}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageLog log;
        TriMesh m;
        m.vertices = line_vertices(8);
        m.strips = c.strips;
        m.unpack_strips();
        EXPECT_EQ(face_lists(m.faces), c.faces);
        EXPECT_EQ(m.strips, c.strips);
        EXPECT_EQ(log.take(),
                  (Lines{"Unpacking triangle strips... ",
                         "Done.\n  " + std::to_string(c.faces.size()) + " triangles\n"}));
    }
}

TEST_F(NeedFaces, ExistingFacesWinThenStripsThenGrid)
{
    TriMesh m = make_mesh(line_vertices(4), {F(3, 2, 1)});
    m.strips = {3, 0, 1, 2};
    m.need_faces();
    m.unpack_strips();
    EXPECT_EQ(face_lists(m.faces), (IntLists{{3, 2, 1}}));

    TriMesh both;
    both.vertices = line_vertices(4);
    both.strips = {3, 0, 1, 2};
    both.grid = {0, 1, 2, 3};
    both.grid_width = both.grid_height = 2;
    both.need_faces();
    EXPECT_EQ(face_lists(both.faces), (IntLists{{0, 1, 2}}));
    EXPECT_EQ(both.grid, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(both.grid_width, 2);
}

TEST(ConvertStrips, LayoutsConvertBothWaysAndStayInBounds)
{
    struct Case {
        const char *name;
        std::vector<int> form0, form1;
    };
    // Form 0 puts the length before each strip, form 1 puts -1 after it. An empty strip is
    // therefore a 0 in one form and a lone -1 in the other, and it has to survive the trip both
    // ways.
    const Case cases[] = {
        {"two strips", {3, 1, 2, 3, 4, 4, 5, 6, 7}, {1, 2, 3, -1, 4, 5, 6, 7, -1}},
        {"empty strip in the middle", {3, 0, 1, 2, 0, 3, 3, 4, 5}, {0, 1, 2, -1, -1, 3, 4, 5, -1}},
        {"one empty strip", {0}, {-1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TriMesh m;
        m.strips = c.form0;
        // Asking for the layout the strips already have must change nothing, so each direction is
        // tried from both layouts.
        m.convert_strips(0);
        EXPECT_EQ(m.strips, c.form0);
        m.convert_strips(1);
        EXPECT_EQ(m.strips, c.form1);
        m.convert_strips(1);
        EXPECT_EQ(m.strips, c.form1);
        m.convert_strips(0);
        EXPECT_EQ(m.strips, c.form0);
    }
    // A stored length past the end is cut at the end of the array.
    TriMesh bad;
    // The length claims five vertices but two follow; the conversion keeps those two and closes
    // the strip.
    bad.strips = {5, 1, 2};
    bad.convert_strips(1);
    EXPECT_EQ(bad.strips, (std::vector<int>{1, 2, -1}));
    TriMesh none;
    none.convert_strips(1);
    EXPECT_TRUE(none.strips.empty());
}

TEST_F(NeedStrips, SmallMeshesAndTheirMessages)
{
    struct Case {
        const char *name;
        std::vector<F> faces;
        std::vector<int> strips;
        const char *summary;
    };
    const Case cases[] = {
        {"isolated triangle", {F(4, 2, 7)}, {3, 4, 2, 7}, "Done.\n  1 strips (Avg. length 1.0)\n"},
        // Both faces start on the stack; the top one, face 1, starts the strip.
        {"two triangles",
         {F(0, 1, 2), F(2, 1, 3)},
         {4, 3, 2, 1, 0},
         "Done.\n  1 strips (Avg. length 2.0)\n"},
        {"two separate triangles",
         {F(0, 1, 2), F(3, 4, 5)},
         {3, 0, 1, 2, 3, 3, 4, 5},
         "Done.\n  2 strips (Avg. length 1.0)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageLog log;
        TriMesh m = make_mesh(line_vertices(8), c.faces);
        m.need_strips();
        EXPECT_EQ(m.strips, c.strips);
        EXPECT_EQ(log.take(), (Lines{"Finding vertex to triangle maps... ", "Done.\n",
                                     "Finding across-edge maps... ", "Done.\n",
                                     "Building triangle strips... ", c.summary}));
        EXPECT_EQ(face_lists(m.faces), face_lists(c.faces));
        EXPECT_EQ(m.across_edge.size(), c.faces.size());
        m.need_strips();
        EXPECT_TRUE(log.take().empty());
    }

    MessageLog log;
    TriMesh cloud;
    cloud.vertices = line_vertices(3);
    cloud.need_strips();
    EXPECT_TRUE(cloud.strips.empty());
    EXPECT_TRUE(log.take().empty());
}

// Bad faces and stale or bogus across-edge maps: the builder stays inside
// its arrays, and every usable face goes into the strips exactly once.
TEST_F(NeedStrips, BadInputStaysInBounds)
{
    struct Case {
        const char *name;
        std::vector<F> faces;
        std::vector<F> across_edge;
        size_t triangles;
    };
    const Case cases[] = {
        {"degenerate faces", {F(0, 0, 1), F(0, 1, 2), F(2, 1, 3), F(1, 1, 1), F(3, 1, 3)}, {}, 5},
        {"vertex outside the mesh", {F(0, 1, 2), F(2, 1, 9), F(2, 1, 3), F(-4, 1, 3)}, {}, 2},
        {"map from another face list", {F(0, 1, 2), F(2, 1, 3)}, {F(1, 0, 2)}, 2},
        {"map naming faces that do not exist or do not touch",
         {F(0, 1, 2), F(2, 1, 3), F(4, 5, 6)},
         {F(2, 7, -3), F(1 << 30, 0, 2), F(0, 1, 0)},
         3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TriMesh m = make_mesh(line_vertices(7), c.faces);
        m.across_edge = c.across_edge;
        m.need_strips();
        EXPECT_TRUE(strips_well_formed(m.strips, 7));
        EXPECT_EQ(unpacked(m.strips, 7).size(), c.triangles);
    }
}

// A face that repeats a vertex holds it at two corners; a strip passing
// through such a face must still enter and leave its neighbours over their
// real edges, so that they come out as themselves.
TEST_F(NeedStrips, FacesBesideDegenerateOnesComeOutAsThemselves)
{
    const std::vector<F> cases[] = {
        {F(1, 1, 0), F(0, 3, 1), F(1, 2, 0), F(2, 1, 3)},
        {F(1, 0, 0), F(2, 1, 0), F(1, 0, 3), F(0, 3, 2)},
        {F(3, 0, 3), F(2, 1, 0), F(0, 1, 3), F(3, 2, 0)},
    };
    auto proper = [](const std::vector<F> &faces) {
        std::vector<F> out;
        for (const F &f : faces)
            if (f[0] != f[1] && f[1] != f[2] && f[2] != f[0])
                out.push_back(f);
        return canonical_sorted(out);
    };
    for (const std::vector<F> &faces : cases) {
        SCOPED_TRACE(::testing::PrintToString(face_lists(faces)));
        TriMesh m = make_mesh(line_vertices(4), faces);
        m.need_strips();
        const std::vector<F> got = unpacked(m.strips, 4);
        EXPECT_EQ(got.size(), faces.size());
        EXPECT_EQ(proper(got), proper(faces));
    }
}

// Arbitrary strip arrays with lengths and indices that do not fit: every
// operation downstream stays inside its arrays (checked by the sanitizer
// builds) and rebuilt strips name only real vertices.
TEST_F(Strips, ArbitraryArraysStayInBounds)
{
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> len(0, 24), value(-3, 9), vertex(-2, 8);
    const int nv = 6;
    for (int trial = 0; trial < 2000; trial++) {
        TriMesh m;
        m.vertices = line_vertices(nv);
        const int n = len(rng) + 1;
        for (int i = 0; i < n; i++)
            m.strips.push_back(value(rng));
        const std::vector<int> original = m.strips;
        m.convert_strips(1);
        m.convert_strips(0);
        m.strips = original;
        m.need_faces();
        ASSERT_LE(m.faces.size(), original.size()) << "trial " << trial;
        m.need_neighbors();
        m.need_across_edge();
        for (int k = 0; k < 4; k++) {
            m.is_boundary_vertex(vertex(rng));
            m.face_normal(vertex(rng));
        }
        remove_sliver_faces(&m);
        m.strips.clear();
        m.need_strips();
        ASSERT_TRUE(strips_well_formed(m.strips, nv)) << "trial " << trial;
    }
}

// A random, consistently oriented mesh: a w x h vertex grid (optionally
// closed into a tube), each cell split along a random diagonal, triangles
// dropped at random, vertices relabelled, faces shuffled and turned.
TriMesh random_mesh(std::mt19937 &rng)
{
    std::uniform_int_distribution<int> size(2, 8), coin(0, 1), turn(0, 2);
    const int w = size(rng), h = size(rng);
    // A tube needs at least three columns. With two, the closing cell would join the same two
    // columns as the first cell and use their edges again.
    const bool tube = w > 2 && coin(rng);
    std::vector<int> label(w * h);
    for (int i = 0; i < w * h; i++)
        label[i] = i;
    std::shuffle(label.begin(), label.end(), rng);
    // The modulo wraps column w back to column 0, which closes the tube; in an open grid x stays
    // below w and is unchanged.
    auto at = [&](int x, int y) { return label[y * w + x % w]; };

    std::vector<F> faces;
    std::bernoulli_distribution keep(0.85);
    for (int y = 0; y + 1 < h; y++) {
        // With w = 4 an open grid has cells 0 to 2 per row, and a tube has a fourth that joins
        // column 3 to column 0.
        for (int x = 0; x + 1 < w + (tube ? 1 : 0); x++) {
            const int ll = at(x, y), lr = at(x + 1, y), ul = at(x, y + 1), ur = at(x + 1, y + 1);
            F a = coin(rng) ? F(ll, lr, ur) : F(ll, lr, ul);
            // The third corner of the first triangle tells which diagonal was drawn, as labels are
            // unique and ur never equals ul. Either way the two triangles run along the diagonal
            // in opposite directions, which keeps the orientation consistent.
            F b = a[2] == ur ? F(ll, ur, ul) : F(lr, ur, ul);
            for (F f : {a, b}) {
                // Dropping about 15 percent of the triangles leaves holes, ragged borders and
                // sometimes unused vertices.
                if (!keep(rng))
                    continue;
                // The face is only rotated, so the strip builder meets shared edges at any corner
                // while the orientation stays the same.
                const int r = turn(rng);
                faces.push_back(F(f[r], f[(r + 1) % 3], f[(r + 2) % 3]));
            }
        }
    }
    std::shuffle(faces.begin(), faces.end(), rng);
    return make_mesh(line_vertices(w * h), faces);
}

TEST_F(NeedStrips, StripsOfRandomMeshesGiveBackEveryFaceOnceWithItsOrientation)
{
    std::mt19937 rng(20240611);
    for (int trial = 0; trial < 3000; trial++) {
        TriMesh m = random_mesh(rng);
        const std::vector<F> faces = m.faces;
        m.need_strips();
        ASSERT_TRUE(strips_well_formed(m.strips, int(m.vertices.size()))) << "trial " << trial;
        ASSERT_EQ(canonical_sorted(unpacked(m.strips, int(m.vertices.size()))),
                  canonical_sorted(faces))
            << "trial " << trial;
        ASSERT_EQ(face_lists(m.faces), face_lists(faces)) << "trial " << trial;
    }
    // A closed surface as well.
    TriMesh tet = tetrahedron();
    tet.need_strips();
    EXPECT_EQ(canonical_sorted(unpacked(tet.strips, 4)), canonical_sorted(tet.faces));
}

// Real meshes: strips give back the faces, and closed surfaces are fully
// linked with no border vertex.
TEST_F(NeedStrips, RealMeshesRoundTripAndClosedOnesHaveNoBorder)
{
    struct Case {
        const char *file;
        bool closed;
    };
    const Case cases[] = {
        {"meshes/ply/petsc_horse.ply", true},       {"meshes/off/cgal_armadillo.off", true},
        {"meshes/off/geomview_mushroom.off", true}, {"meshes/ply/opencv_bunny.ply", false},
        {"meshes/3ds/glmark2_horse.3ds", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        VEXLOR_SHARED_OR_SKIP(path, c.file);
        std::unique_ptr<TriMesh> m(TriMesh::read(path.c_str()));
        ASSERT_TRUE(m);
        ASSERT_FALSE(m->faces.empty());
        const std::vector<F> faces = m->faces;
        m->need_strips();
        EXPECT_EQ(canonical_sorted(unpacked(m->strips, int(m->vertices.size()))),
                  canonical_sorted(faces));
        if (!c.closed)
            continue;
        size_t unlinked = 0, border = 0;
        for (const F &f : m->across_edge)
            unlinked += (f[0] < 0) + (f[1] < 0) + (f[2] < 0);
        for (size_t v = 0; v < m->vertices.size(); v++)
            border += m->is_boundary_vertex(int(v));
        EXPECT_EQ(unlinked, 0u);
        EXPECT_EQ(border, 0u);
    }
}

// The line need_strips ends with on the mesh at path, and its strips when
// strips is not empty.
void check_strips(const std::string &path, const char *summary, const std::vector<int> &strips)
{
    std::unique_ptr<TriMesh> m(TriMesh::read(path.c_str()));
    ASSERT_TRUE(m) << "cannot read " << path;
    MessageLog log;
    m->need_strips();
    const Lines messages = log.take();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), summary);
    if (!strips.empty()) {
        EXPECT_EQ(m->strips, strips);
    }
}

// Which exit a strip prefers shapes every strip of an irregular mesh, and
// with them the draw calls: the strips of a small real mesh, and how many
// strips larger ones give.
TEST_F(NeedStrips, RealMeshesGiveTheirStrips)
{
    struct Case {
        const char *file;
        const char *summary;
        std::vector<int> strips; // empty: only the summary is checked
    };
    const Case cases[] = {
        // Pentagons split into fans: vertices of three to six faces.
        {"meshes/ply/matgeom_dodecahedron.ply",
         "Done.\n  6 strips (Avg. length 6.0)\n",
         {22, 1,  2, 18, 10, 11, 12, 5,  16, 3, 12, 0, 10, 4, 9, 19, 7,  8,
          6,  15, 3, 8,  19, 4,  19, 3,  4,  0, 7,  3, 6,  5, 1, 14, 11, 5,
          9,  10, 2, 9,  17, 7,  1,  13, 6,  7, 3,  1, 17, 2, 3, 1,  18, 11}},
        {"meshes/off/cgal_mpi.off", "Done.\n  33 strips (Avg. length 5.5)\n", {}},
        {"meshes/off/geomview_mushroom.off", "Done.\n  48 strips (Avg. length 9.3)\n", {}},
        {"meshes/ply/open3d_color.ply", "Done.\n  506 strips (Avg. length 10.9)\n", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        VEXLOR_SHARED_OR_SKIP(path, c.file);
        check_strips(path, c.summary, c.strips);
    }
}

// The same on the sample's scan parts, which every clone has.
TEST_F(NeedStrips, TheSamplePartsGiveTheirStrips)
{
    check_strips(VEXLOR_SAMPLE_DIR "/part1.ply", "Done.\n  6792 strips (Avg. length 7.8)\n", {});
    check_strips(VEXLOR_SAMPLE_DIR "/part2.ply", "Done.\n  7275 strips (Avg. length 7.8)\n", {});
}

} // namespace
