// Every written form read back with TriMesh::read: vertices, faces,
// normals, colours, confidences, strips and grid come back as far as the
// form carries them, exactly for binary forms and as printed with seven
// significant digits for text forms.
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mesh/trimesh.h"
#include "support/message_log.h"
#include "support/test_support.h"

namespace {

using vexlor_test::read_file;
using vexlor_test::write_file;

// Gives the float a text form hands back: print with seven significant digits, then parse.
// 123456.789f is stored as 123456.7890625, prints as "123456.8" and returns as the float nearest
// to that. Seven digits do not tell all floats apart, so expected text values must pass through
// here too.
float seven(float x)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%.7g", x);
    return strtof(buf, nullptr);
}

// Byte colours survive a byte form exactly.
Color byte_color(int r, int g, int b) { return Color(r, g, b); }

// Six vertices with awkward values (the first stays ordinary: the reader
// checks the byte order on it), all used by four faces.
TriMesh attributed()
{
    TriMesh m;
    // 1e-39f is below FLT_MIN and so subnormal, and -0.0f differs from 0 only in its sign bit.
    // FLT_MAX prints as 3.402823e+38, which is rounded down, so it reads back finite in text forms
    // as well.
    m.vertices = {Vec3(0.5f, -1.25f, 2.0f),      Vec3(123456.789f, -7.25e-5f, 1e-39f),
                  Vec3(-0.0f, 3.4e38f, -1e30f),  Vec3(0.1f, 0.2f, 0.3f),
                  Vec3(FLT_MIN, -FLT_MAX, 1.0f), Vec3(2.0f / 3.0f, 1e10f, -1e-10f)};
    m.faces = {TriMesh::Face(0, 1, 2), TriMesh::Face(2, 3, 0), TriMesh::Face(3, 4, 5),
               TriMesh::Face(5, 4, 1)};
    // One per vertex and set by hand, not computed from the faces.
    m.normals = {Vec3(0, 0, 1),  Vec3(0.6f, 0.8f, 0),
                 Vec3(-1, 0, 0), Vec3(0.267261f, 0.534522f, 0.801784f),
                 Vec3(0, -1, 0), Vec3(0, 0, -1)};
    m.colors = {byte_color(0, 0, 0),    byte_color(255, 255, 255), byte_color(1, 128, 254),
                byte_color(17, 34, 51), byte_color(200, 100, 50),  byte_color(127, 128, 129)};
    m.confidences = {1.0f, 0.0f, 0.333333f, 1e-20f, 65504.0f, 0.5f};
    return m;
}

// Float colours outside 0..1 survive only as floats.
TriMesh float_coloured()
{
    TriMesh m = attributed();
    // 0.123456789f has more digits than a text form prints and comes back as 0.1234568. Only
    // colours 0 and 3 are replaced; the other four stay byte values.
    m.colors[0] = Color(1.2f, -0.1f, 0.123456789f);
    m.colors[3] = Color(0.3f, 2.5f, -1e-7f);
    return m;
}

TriMesh strips_only()
{
    TriMesh m;
    m.vertices = {Vec3(1, 1, 0), Vec3(2, 1, 0), Vec3(1, 2, 0),
                  Vec3(2, 2, 0), Vec3(3, 1, 0), Vec3(3, 2, 0)};
    // Each strip is its length followed by that many vertex numbers: 4 then 0 1 2 3, and 4 then 1
    // 4 3 5. Every strip of four holds two triangles.
    m.strips = {4, 0, 1, 2, 3, 4, 1, 4, 3, 5};
    return m;
}

// A 3 x 3 range grid of equal squares with one empty cell.
TriMesh grid_only()
{
    TriMesh m;
    // Going row by row and leaving out only the last cell makes each vertex number equal its cell
    // number, y * 3 + x, for 0 to 7.
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 3; x++)
            if (x != 2 || y != 2)
                m.vertices.push_back(Vec3(x + 1, y + 1, 1));
    m.grid_width = m.grid_height = 3;
    // One entry per cell, holding a vertex number, or -1 where the cell is empty.
    m.grid = {0, 1, 2, 3, 4, 5, 6, 7, -1};
    return m;
}

TriMesh point_cloud()
{
    // Only the faces go; normals, colours and confidences stay, so a form can still be asked to
    // carry them.
    TriMesh m = attributed();
    m.faces.clear();
    return m;
}

// Single bits, joined with | in the table and tested with & in expected(). The first five say
// which data comes back, the last three in what shape.
enum Carries : unsigned {
    kFaces = 1,
    kNormals = 2,
    kColors = 4,
    kConfidences = 8,
    kStrips = 16,
    // Values return rounded by seven().
    kText = 32,
    // Each face returns with three vertices of its own, so shared corners are repeated.
    kUnmerged = 64,
    // Matters only together with kText: colours are then rounded as floats instead of being
    // expected exactly. In binary forms it changes nothing, since no rounding is applied there.
    kFloatColors = 128,
};

// make is a function, not a mesh, because the test needs two fresh copies: one to write and one to
// build the expected result from. prefix goes in front of the whole path and leaf is the file
// name.
struct Case {
    const char *what;
    TriMesh (*make)();
    const char *prefix;
    const char *leaf;
    unsigned carries;
};

// Normals are left out because only the rows with "norm:" in their prefix expect them.
const unsigned kPly = kFaces | kColors | kConfidences;
// Strips come back as strips only from PLY; the OBJ and STL rows expect faces made from them. Grid
// rows expect faces in every form. A new form needs a row here whose flags match what its file
// holds.
const Case kCases[] = {
    {"ply ascii", attributed, "asc:", "a.ply", kPly | kText},
    {"ply le", attributed, "le:", "a.ply", kPly},
    {"ply be", attributed, "be:", "a.ply", kPly},
    {"ply ascii normals", attributed, "norm:asc:", "a.ply", kPly | kNormals | kText},
    {"ply le normals", attributed, "norm:le:", "a.ply", kPly | kNormals},
    {"ply be normals", attributed, "norm:be:", "a.ply", kPly | kNormals},
    {"ply ascii float colours", float_coloured, "norm:cflt:asc:", "a.ply",
     kPly | kNormals | kText | kFloatColors},
    {"ply le float colours", float_coloured, "cflt:le:", "a.ply", kPly | kFloatColors},
    {"ply be float colours", float_coloured, "norm:cflt:be:", "a.ply",
     kPly | kNormals | kFloatColors},
    {"ply ascii strips", strips_only, "asc:", "s.ply", kStrips | kText},
    {"ply le strips", strips_only, "le:", "s.ply", kStrips},
    {"ply be strips", strips_only, "be:", "s.ply", kStrips},
    {"ply ascii grid", grid_only, "asc:", "g.ply", kFaces | kText},
    {"ply le grid", grid_only, "le:", "g.ply", kFaces},
    {"ply be grid", grid_only, "be:", "g.ply", kFaces},
    {"ply point cloud", point_cloud, "be:", "p.ply", kColors | kConfidences},
    {"obj", attributed, "", "a.obj", kFaces | kText},
    {"obj normals", attributed, "norm:", "a.obj", kFaces | kNormals | kText},
    {"obj from strips", strips_only, "", "s.obj", kFaces | kText},
    {"obj point cloud", point_cloud, "", "p.obj", kText},
    {"off", attributed, "", "a.off", kFaces | kText},
    {"off from grid", grid_only, "", "g.off", kFaces | kText},
    {"off point cloud", point_cloud, "", "p.off", kText},
    {"sm", attributed, "", "a.sm", kFaces | kText},
    {"sm point cloud", point_cloud, "", "p.sm", kText},
    {"ray", attributed, "", "a.ray", kFaces | kText},
    {"stl", attributed, "", "a.stl", kFaces | kUnmerged},
    {"stl from strips", strips_only, "", "s.stl", kFaces | kUnmerged},
};

// What reading the file must give, built from the mesh that was written.
TriMesh expected(TriMesh m, unsigned carries)
{
    // Turns strips or a grid into faces, as the written file will hold them. Where strips are
    // carried this is skipped, and the expected face list stays empty. m is a copy, so the
    // caller's mesh keeps its state.
    if (!(carries & kStrips))
        m.need_faces();
    TriMesh e;
    const bool text = carries & kText;
    auto conv = [text](Vec3 v) { return text ? Vec3(seven(v[0]), seven(v[1]), seven(v[2])) : v; };
    if (carries & kUnmerged) {
        for (const TriMesh::Face &f : m.faces) {
            // Taken before the three corners are added, so it numbers the first of them. The four
            // faces of attributed() give 12 vertices and the faces (0,1,2), (3,4,5), (6,7,8) and
            // (9,10,11).
            int v = int(e.vertices.size());
            for (int k = 0; k < 3; k++)
                e.vertices.push_back(m.vertices[f[k]]);
            e.faces.push_back(TriMesh::Face(v, v + 1, v + 2));
        }
        // Leaves early, so no attributes are expected and coordinates stay unrounded; no row joins
        // kUnmerged with kText.
        return e;
    }
    for (const Vec3 &v : m.vertices)
        e.vertices.push_back(conv(v));
    if (carries & kFaces)
        e.faces = m.faces;
    if (carries & kStrips)
        e.strips = m.strips;
    if (carries & kNormals)
        for (const Vec3 &n : m.normals)
            e.normals.push_back(conv(n));
    // Byte colours come back exactly in every PLY form.
    if (carries & kColors)
        for (const Color &c : m.colors)
            e.colors.push_back(carries & kFloatColors ? Color(conv(c)) : c);
    if (carries & kConfidences)
        for (float c : m.confidences)
            e.confidences.push_back(text ? seven(c) : c);
    return e;
}

// Bitwise, so that -0 and NaN payloads count.
template <class V>
std::string bits(const std::vector<V> &v)
{
    // The string carries the length too, so vectors of different sizes never match. V must be a
    // plain value type without padding, whose bytes would otherwise be compared as well.
    return std::string(reinterpret_cast<const char *>(v.data()), v.size() * sizeof(V));
}

// Nine significant digits tell any two floats apart, so a failure message shows differences that
// seven digits would hide.
std::string describe(const std::vector<Vec3> &v)
{
    std::string s;
    char buf[96];
    for (const Vec3 &p : v) {
        snprintf(buf, sizeof buf, "(%.9g %.9g %.9g) ", p[0], p[1], p[2]);
        s += buf;
    }
    return s;
}

class Quiet : public vexlor_test::QuietTest<> {};

class WriteRoundTrip : public Quiet {};

TEST_F(WriteRoundTrip, EveryFormReadsBackWhatItCarries)
{
    const std::string dir = vexlor_test::temp_dir();
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        TriMesh m = c.make();
        const std::string path = dir + "/" + c.leaf;
        // Rows share file names, so each write must fully replace the file before it. A failed
        // ASSERT ends the whole test, not just this row.
        ASSERT_TRUE(m.write((std::string(c.prefix) + path).c_str()));
        std::string read_path = path;
        if (std::string(c.leaf).find(".ray") != std::string::npos) {
            // The reader takes a RAY file by a first word naming a material,
            // vertex or shape, and any word starting "#vertex" for a vertex
            // record; the preamble opens with the camera and holds
            // "#vertex_num", so read the records from the first vertex on.
            std::string text = read_file(path);
            read_path = path + ".body";
            // The space after "#vertex" keeps the search from stopping at "#vertex_num". Should no
            // vertex record exist, find() gives npos and substr() throws.
            ASSERT_TRUE(write_file(read_path, text.substr(text.find("#vertex "))));
        }
        std::unique_ptr<TriMesh> back(TriMesh::read(read_path.c_str()));
        ASSERT_TRUE(back);
        // Built from a new mesh rather than m, so nothing write() may have changed in m can slip
        // into the expectation.
        const TriMesh want = expected(c.make(), c.carries);
        EXPECT_EQ(bits(back->vertices), bits(want.vertices))
            << describe(back->vertices) << "\nwant " << describe(want.vertices);
        EXPECT_EQ(bits(back->faces), bits(want.faces));
        EXPECT_EQ(back->strips, want.strips);
        EXPECT_EQ(bits(back->normals), bits(want.normals)) << describe(back->normals);
        EXPECT_EQ(bits(back->colors), bits(want.colors));
        EXPECT_EQ(bits(back->confidences), bits(want.confidences));
        // No form gives the grid back, not even the rows written from one.
        EXPECT_TRUE(back->grid.empty());
    }
}

TEST_F(WriteRoundTrip, StlOfAPointCloudHoldsNothingToRead)
{
    const std::string path = vexlor_test::temp_dir() + "/cloud.stl";
    TriMesh m = point_cloud();
    // Writing succeeds although there are no faces; only reading the result back fails.
    ASSERT_TRUE(m.write(path.c_str()));
    // Keeps the expected read error out of the output.
    TriMesh::set_error_hook([](const char *) {});
    EXPECT_EQ(TriMesh::read(path.c_str()), nullptr);
    // The hook is shared by all meshes and would outlast this test. The check above is an EXPECT,
    // so this line is reached even when it fails.
    TriMesh::set_error_hook(nullptr);
}

// Real meshes written by other programs survive a binary round trip
// unchanged, and an ASCII one as printed.
TEST_F(WriteRoundTrip, RealMeshesSurviveBinaryAndAsciiPly)
{
    const char *files[] = {"meshes/ply/opencv_bunny.ply", "meshes/off/cgal_cube_quad.off",
                           "meshes/ply/open3d_color.ply"};
    const std::string dir = vexlor_test::temp_dir();
    for (const char *rel : files) {
        SCOPED_TRACE(rel);
        std::string path = vexlor_test::shared_data(rel);
        // Skipping returns from the test, so the files after a missing one are not tried either.
        if (path.empty())
            GTEST_SKIP() << "shared data not found (" << rel << ")";
        std::unique_ptr<TriMesh> orig(TriMesh::read(path.c_str()));
        ASSERT_TRUE(orig);
        for (const char *prefix : {"be:", "le:", "norm:cflt:asc:"}) {
            SCOPED_TRACE(prefix);
            const bool text = std::string(prefix).find("asc") != std::string::npos;
            ASSERT_TRUE(orig->write((prefix + dir + "/real.ply").c_str()));
            std::unique_ptr<TriMesh> back(TriMesh::read((dir + "/real.ply").c_str()));
            ASSERT_TRUE(back);
            // Flags for data a mesh lacks do no harm, as expected() then copies empty lists.
            // Normals are asked for only in the text form, the one prefix here with "norm:".
            unsigned carries = kFaces | kColors | kConfidences |
                               (text ? kNormals | kText | kFloatColors : 0);
            // Taken after the write, so normals that writing added to orig are part of what must
            // come back.
            TriMesh want = expected(*orig, carries);
            EXPECT_EQ(bits(back->vertices), bits(want.vertices));
            EXPECT_EQ(bits(back->faces), bits(want.faces));
            EXPECT_EQ(bits(back->colors), bits(want.colors));
            EXPECT_EQ(bits(back->confidences), bits(want.confidences));
            if (text) {
                EXPECT_EQ(bits(back->normals), bits(want.normals));
            }
        }
    }
}

} // namespace
