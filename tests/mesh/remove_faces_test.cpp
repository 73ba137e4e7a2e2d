// Face removal, sliver removal and the median edge length estimate.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "mesh/trimesh.h"

using vexlor_test::face_lists;
using vexlor_test::IntLists;
using vexlor_test::line_vertices;
using vexlor_test::make_mesh;
using vexlor_test::MessageLog;
// Builds small meshes by hand, runs face removal, sliver removal or the median edge estimate on
// them, and compares the resulting lists and messages exactly. The removal tests also check what
// is left of the tables derived from faces, since leftovers would index faces that have moved. Two
// pieces of state outlive a test: the verbosity, and the random state behind the median estimate.
// Expectations on the estimate therefore hold for any earlier draws, except in the last test,
// which starts a fresh process.
typedef TriMesh::Face F;
// One string per captured message, not per line of text: an entry may contain a line break in its
// middle.
typedef std::vector<std::string> Lines;

namespace {

// A fan of three faces with every derived table filled and valid bounds.
TriMesh fan_with_tables()
{
    TriMesh m = make_mesh(line_vertices(5), {F(0, 1, 2), F(2, 1, 3), F(2, 3, 4)});
    // The values are fillers; the sizes matter: five entries for per-vertex tables, three for
    // per-face ones.
    m.normals.assign(5, Vec3(0, 0, 1));
    m.colors.assign(5, Color(0.5f, 0.5f, 0.5f));
    m.grid = {0, 1, 2, 3};
    m.grid_width = m.grid_height = 2;
    m.corner_areas.assign(3, Vec3(1, 1, 1));
    m.point_areas.assign(5, 1.0f);
    m.need_neighbors();
    m.need_across_edge();
    m.bounding_box.valid = m.bounding_sphere.valid = true;
    return m;
}

// Fits only meshes of five vertices. A width and height of -1 mean no grid; normals and colors
// belong to vertices, so they must survive.
void expect_face_tables_empty(const TriMesh &m)
{
    EXPECT_TRUE(m.grid.empty());
    EXPECT_EQ(m.grid_width, -1);
    EXPECT_EQ(m.grid_height, -1);
    EXPECT_TRUE(m.neighbors.empty() && m.adjacentfaces.empty() && m.across_edge.empty());
    EXPECT_TRUE(m.corner_areas.empty() && m.point_areas.empty());
    EXPECT_EQ(m.normals.size(), 5u);
    EXPECT_EQ(m.colors.size(), 5u);
}

TEST(RemoveFaces, FaceListsCompactInOrder)
{
    struct Case {
        const char *name;
        std::vector<bool> marks;
        IntLists kept;
        const char *message;
    };
    // Marks may be shorter or longer than the face list: one mark for three faces drops just the
    // first, and a fourth mark has no effect.
    const Case cases[] = {
        {"middle face", {false, true, false}, {{0, 1, 2}, {2, 3, 4}}, "1 faces removed... Done.\n"},
        {"missing marks count as kept",
         {true},
         {{2, 1, 3}, {2, 3, 4}},
         "1 faces removed... Done.\n"},
        {"all faces", {true, true, true}, {}, "3 faces removed... Done.\n"},
        {"nothing marked",
         {false, false, false, false},
         {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}},
         "None removed.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TriMesh::set_verbosity(0);
        TriMesh m = fan_with_tables();
        // Created after the fixture, so messages from filling its tables cannot get into the
        // comparison.
        MessageLog log;
        remove_faces(&m, c.marks);
        EXPECT_EQ(face_lists(m.faces), c.kept);
        // The outer parentheses keep the commas of the braced list from splitting the macro's
        // arguments.
        EXPECT_EQ(log.take(), (Lines{"Removing faces... ", c.message}));
        // Checked for the unmarked case too: the tables are emptied even when no face goes.
        expect_face_tables_empty(m);
        EXPECT_TRUE(m.strips.empty());
        // Bounds are only invalidated when faces went.
        const bool removed = c.kept.size() != 3;
        EXPECT_EQ(m.bounding_box.valid, !removed);
        EXPECT_EQ(m.bounding_sphere.valid, !removed);
    }
}

TEST(RemoveFaces, StripsAreRebuiltAndAStripsOnlyMeshStaysStripsOnly)
{
    // The leading 5 counts the vertex indices that follow. Every second triangle swaps its first
    // two indices to keep the winding, so 1, 2, 3 is read as (2,1,3).
    const std::vector<int> strips = {5, 0, 1, 2, 3, 4}; // faces (0,1,2) (2,1,3) (2,3,4)
    {
        MessageLog log;
        TriMesh m;
        m.vertices = line_vertices(5);
        m.strips = strips;
        remove_faces(&m, {false, false, true});
        EXPECT_TRUE(m.faces.empty());
        // Same winding, other starting corners: 3, 2, 1 is (2,1,3) rotated, and the swapped second
        // triangle (1,2,0) is (0,1,2) rotated.
        EXPECT_EQ(m.strips, (std::vector<int>{4, 3, 2, 1, 0}));
        // The tables the builder used would not fit faces unpacked later.
        EXPECT_TRUE(m.adjacentfaces.empty() && m.across_edge.empty());
        // Pins the order of work: strips are unpacked before removal, and the maps are built from
        // the remaining faces before stripping. Two triangles in one strip give the average of
        // 2.0.
        EXPECT_EQ(
            log.take(),
            (Lines{"Unpacking triangle strips... ", "Done.\n  3 triangles\n", "Removing faces... ",
                   "1 faces removed... Done.\n", "Finding vertex to triangle maps... ", "Done.\n",
                   "Finding across-edge maps... ", "Done.\n", "Building triangle strips... ",
                   "Done.\n  1 strips (Avg. length 2.0)\n"}));
        m.need_faces();
        EXPECT_EQ(m.faces.size(), 2u);
    }
    {
        TriMesh::set_verbosity(0);
        TriMesh m;
        m.vertices = line_vertices(5);
        m.strips = strips;
        // With nothing marked no strips are rebuilt, so the mesh ends with its unpacked faces
        // instead.
        remove_faces(&m, {false, false, false});
        EXPECT_EQ(face_lists(m.faces), (IntLists{{0, 1, 2}, {2, 1, 3}, {2, 3, 4}}));
        EXPECT_TRUE(m.strips.empty());
    }
    {
        // Faces and strips: the faces stay beside the new strips.
        TriMesh::set_verbosity(0);
        TriMesh m = make_mesh(line_vertices(5), {F(0, 1, 2), F(2, 1, 3), F(2, 3, 4)});
        m.strips = strips;
        remove_faces(&m, {true});
        EXPECT_EQ(face_lists(m.faces), (IntLists{{2, 1, 3}, {2, 3, 4}}));
        // Reads as (4,2,3) and (3,2,1), which are the two kept faces rotated.
        EXPECT_EQ(m.strips, (std::vector<int>{4, 4, 2, 3, 1}));
        // Verbosity is shared by the whole process, so it is put back for later tests.
        TriMesh::set_verbosity(1);
    }
}

TEST(RemoveFaces, GridOnlyMeshKeepsTheFacesItWasNotAskedToDrop)
{
    TriMesh::set_verbosity(0);
    TriMesh m;
    m.vertices = {Vec3(1, 1, 1), Vec3(2, 1, 1), Vec3(1, 2, 1), Vec3(2, 2, 1)};
    m.grid = {0, 1, 2, 3};
    m.grid_width = m.grid_height = 2;
    remove_faces(&m, {true});
    // The grid's single cell gives two triangles split along the diagonal 1-2. The mark drops the
    // one holding vertex 0.
    EXPECT_EQ(face_lists(m.faces), (IntLists{{1, 3, 2}}));
    EXPECT_TRUE(m.grid.empty());
    TriMesh::set_verbosity(1);
}

TEST(RemoveFaces, NothingToRemoveFromPrintsNothing)
{
    MessageLog log;
    TriMesh m;
    m.vertices = line_vertices(3);
    m.normals.assign(3, Vec3(0, 0, 1));
    // There are vertices but no faces, strips or grid, so the call must leave the normals alone as
    // well as stay silent.
    remove_faces(&m, {true});
    remove_faces(nullptr, {true});
    remove_sliver_faces(nullptr);
    EXPECT_EQ(median_edge_length(nullptr), 0.0f);
    EXPECT_EQ(median_edge_length(&m), 0.0f);
    EXPECT_EQ(m.normals.size(), 3u);
    EXPECT_TRUE(log.take().empty());
}

// 50 unit right triangles set the median edge length to 1, so the
// threshold is 16; one test triangle far away is judged against it.
TEST(RemoveSliverFaces, LongThinTrianglesGoOthersStay)
{
    struct Case {
        const char *name;
        Vec3 a, b, c;
        bool removed;
    };
    const float d22 = 22.0f * float(M_PI) / 180.0f, d24 = 24.0f * float(M_PI) / 180.0f;
    // The angle cutoff lies between 22 and 24 degrees. Shape alone is not enough: the small sliver
    // stays because its edges are about 1 or shorter. The zero-length edge covers a triangle whose
    // angles are undefined.
    const Case cases[] = {
        {"long sliver", Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(10, 0.5f, 0), true},
        {"smallest angle 22 degrees", Vec3(0, 0, 0), Vec3(20, 0, 0),
         Vec3(20 * std::cos(d22), 20 * std::sin(d22), 0), true},
        {"smallest angle 24 degrees", Vec3(0, 0, 0), Vec3(20, 0, 0),
         Vec3(20 * std::cos(d24), 20 * std::sin(d24), 0), false},
        {"zero-length edge", Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(10, 0, 0), true},
        {"large right triangle", Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(0, 10, 0), false},
        {"large equilateral", Vec3(0, 0, 0), Vec3(100, 0, 0), Vec3(50, 50 * std::sqrt(3.0f), 0),
         false},
        {"small sliver", Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 0.05f, 0), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TriMesh m;
        for (int y = 0; y < 6; y++)
            for (int x = 0; x < 6; x++)
                m.vertices.push_back(Vec3(x, y, 0));
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < 5; x++) {
                int v = y * 6 + x;
                // Two edges of each triangle have length 1 and the diagonal has √2, so 1 is the
                // middle value. The first cell gives (0,1,7) and (0,7,6).
                m.faces.push_back(F(v, v + 1, v + 7));
                m.faces.push_back(F(v, v + 7, v + 6));
            }
        const Vec3 off(200, 200, 5);
        // Must be read before the insertion: it is 36, the index the first added vertex will get.
        const int base = int(m.vertices.size());
        m.vertices.insert(m.vertices.end(), {c.a + off, c.b + off, c.c + off});
        m.faces.push_back(F(base, base + 1, base + 2));

        MessageLog log;
        remove_sliver_faces(&m);
        EXPECT_EQ(m.faces.size(), c.removed ? 50u : 51u);
        EXPECT_EQ(log.take().back(), c.removed ? "1 faces removed... Done.\n" : "None removed.\n");
    }
}

TEST(MedianEdgeLength, SmallMeshesSampleOneFace)
{
    TriMesh::set_verbosity(0);
    // One face has no pair to sample from; its own edges give the answer.
    TriMesh one = make_mesh({Vec3(1, 1, 1), Vec3(4, 1, 1), Vec3(4, 5, 1)}, {F(0, 1, 2)});
    // The edges are 3, 4 and 5, and every draw can only land on this face, so repeating the call
    // changes nothing.
    EXPECT_EQ(median_edge_length(&one), 4.0f);
    EXPECT_EQ(median_edge_length(&one), 4.0f);

    // With two faces the generator's low bit alternates, so two calls see
    // both faces whatever ran before.
    TriMesh two = make_mesh(
        {Vec3(1, 1, 1), Vec3(4, 1, 1), Vec3(4, 5, 1), Vec3(7, 1, 1), Vec3(7, 9, 1)},
        {F(0, 1, 2), F(0, 3, 4)});
    std::vector<float> seen = {median_edge_length(&two), median_edge_length(&two)};
    // Which face comes first depends on earlier draws, so only the pair is compared: 4 from edges
    // 3, 4, 5 and 8 from edges 6, 8, 10.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<float>{4.0f, 8.0f}));

    // A face naming a missing vertex gives no sample.
    TriMesh bad = make_mesh(line_vertices(3), {F(0, 1, 9)});
    EXPECT_EQ(median_edge_length(&bad), 0.0f);
    TriMesh::set_verbosity(1);
}

// The sampling sequence starts at the program's start: checked in a fresh
// process against an independent replay of the generator with a full sort.
bool sequence_from_program_start_matches()
{
    TriMesh::set_verbosity(0);
    uint32_t state = 0;
    // The state is captured by reference, so each replay continues where the last one stopped. It
    // stays in step only if every library call is matched by one replay with the same number of
    // samples.
    auto replay = [&state](const TriMesh &m, size_t samples) {
        std::vector<float> v;
        for (size_t i = 0; i < samples; i++) {
            // Unsigned arithmetic wraps modulo 2^32, which is part of the sequence.
            state = state * 1664525u + 1013904223u;
            const F &f = m.faces[state % m.faces.size()];
            const Vec3 &p0 = m.vertices[f[0]], &p1 = m.vertices[f[1]], &p2 = m.vertices[f[2]];
            v.push_back(squared_length(p1 - p0));
            v.push_back(squared_length(p2 - p1));
            v.push_back(squared_length(p0 - p2));
        }
        std::sort(v.begin(), v.end());
        // Sorting squared lengths gives the same order as sorting lengths, so one root at the end
        // is enough. With 333 samples there are 999 values and index 499 is the exact middle.
        return std::sqrt(v[v.size() / 2]);
    };

    // Three faces whose edges all differ: the first draw takes face
    // 1013904223 mod 3 = 1, the second face 2.
    TriMesh three = make_mesh({Vec3(1, 1, 1), Vec3(4, 1, 1), Vec3(4, 5, 1), Vec3(7, 1, 1),
                               Vec3(7, 9, 1), Vec3(1, 13, 1), Vec3(1, 1, 13)},
                              {F(0, 1, 2), F(0, 3, 4), F(0, 5, 6)});
    if (median_edge_length(&three) != 8.0f || replay(three, 1) != 8.0f)
        return false;
    // Face 2 has squared edges 144, 288 and 144; sorted, the middle one is 144, hence 12.
    if (median_edge_length(&three) != 12.0f || replay(three, 1) != 12.0f)
        return false;

    // 1000 random faces: 333 samples, continuing the sequence.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-10.0f, 10.0f);
    TriMesh big;
    for (int i = 0; i < 3000; i++)
        big.vertices.push_back(Vec3(coord(rng), coord(rng), coord(rng)));
    for (int i = 0; i < 1000; i++)
        big.faces.push_back(F(3 * i, 3 * i + 1, 3 * i + 2));
    // The second call shows that the state carries over between large calls: it uses draws 336 to
    // 668.
    for (int call = 0; call < 2; call++)
        if (median_edge_length(&big) != replay(big, 333))
            return false;
    return true;
}

TEST(MedianEdgeLengthDeathTest, SequenceStartsAtProgramStartAndContinues)
{
    // This style runs the test program anew for the child instead of only forking, so draws made
    // by earlier tests are not inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The result travels as the exit code, 0 for a match; the empty pattern accepts any error
    // output.
    EXPECT_EXIT(std::exit(sequence_from_program_start_matches() ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
}

} // namespace
