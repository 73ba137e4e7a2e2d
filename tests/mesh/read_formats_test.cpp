// The readers of 3DS, VIVID, RAY, OBJ, OFF, SM and binary STL files, on
// fixtures built here, with truncation sweeps over the binary ones.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/mesh/read_support.h"

using namespace vexlor_test;

namespace {

// Builds small mesh files in memory, parses them and compares vertices, faces and the exact error
// text. The 3DS builders nest strings: the inner part is made first so that the outer one can
// store its length. The results go through read_bytes, which returns null on failure, while a
// MessageLog catches what is printed. The text formats share one parameterised test fed from a
// table. The sweeps cut a valid binary fixture at each length short of the whole.
typedef std::vector<std::vector<int>> Faces;
// A failed read ends with this message, after any more specific one. It holds the name used when
// read_bytes gets none, so the STL cases, which pass a name, need their own.
const std::string fail = "Error reading file [mem].\n";

// [3DS]

std::string chunk(unsigned id, const std::string &content)
{
    // The stored length counts the chunk's own header, 2 bytes of id and 4 of length: a content of
    // 3 bytes is stored as 9.
    return Bytes().u16le(id).u32le(uint32_t(6 + content.size())).str(content).b;
}

std::string vertex_list(const std::vector<Vec3> &v)
{
    Bytes b;
    b.u16le(unsigned(v.size()));
    for (const Vec3 &p : v)
        b.f32le(p[0]).f32le(p[1]).f32le(p[2]);
    return chunk(0x4110, b.b);
}

// The 7 after the three indices is a fourth 16-bit word of the face record that must not reach the
// mesh. Subchunks follow the last face inside the same chunk, so the chunk's length covers them.
std::string face_list(const Faces &faces, const std::string &subchunks = "")
{
    Bytes b;
    b.u16le(unsigned(faces.size()));
    for (const std::vector<int> &f : faces)
        b.u16le(unsigned(f[0])).u16le(unsigned(f[1])).u16le(unsigned(f[2])).u16le(7);
    return chunk(0x4120, b.b + subchunks);
}

// The name must end in a zero byte, added as a one-character string because a plain literal would
// lose it.
std::string object(const std::string &name, const std::string &mesh)
{
    return chunk(0x4000, name + std::string(1, '\0') + chunk(0x4100, mesh));
}

// Some cases append bytes to this result. They lie beyond the stated length of the outer chunk,
// yet the reader is expected to go on to them and report what is wrong there.
std::string file_3ds(const std::string &objects) { return chunk(0x4D4D, chunk(0x3D3D, objects)); }

const std::vector<Vec3> tri{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

TEST(Read3ds, ObjectsChunksAndFailures)
{
    // The whole chunk has to be passed over by its length; its content does not divide into
    // chunks, since loose text follows the inner one.
    const std::string material = chunk(0xAFFF, chunk(0xA000, "red") + "padding");
    const std::string one = object("one", vertex_list(tri) + face_list({{0, 1, 2}}));
    const std::string two = object("two", vertex_list(tri) +
                                              face_list({{2, 1, 0}}, chunk(0x4130, "mat\0xx")));
    // The cut at 40 bytes falls inside the first vertex: five headers of 6 bytes, 4 of name and 2
    // of count make 36, which leaves 4 of its 12 bytes. The face list case drops 3 of the 8 bytes
    // of the only face.
    struct Case {
        const char *what;
        std::string bytes;
        int vertices; // -1: fails
        Faces faces;
        std::string errors;
    } cases[] = {
        {"one object", file_3ds(one), 3, {{0, 1, 2}}, ""},
        {"second object's faces offset by the first's vertices",
         file_3ds(material + one + two),
         6,
         {{0, 1, 2}, {5, 4, 3}},
         ""},
        {"file ends inside a chunk header",
         file_3ds(one) + "\x10\x40\x05",
         -1,
         {},
         "3DS chunk header cut short.\n" + fail},
        {"face beyond its object's vertices",
         file_3ds(object("a", vertex_list(tri) + face_list({{0, 1, 3}}))),
         -1,
         {},
         "Face 0 has vertex index 3, outside 0 .. 2.\n" + fail},
        {"vertex list cut short", file_3ds(one).substr(0, 40), -1, {}, fail},
        {"empty vertex list passed over",
         file_3ds(object("e", vertex_list({})) + one),
         3,
         {{0, 1, 2}},
         ""},
        {"chunk length below its header",
         file_3ds(one) + Bytes().u16le(0x1234).u32le(5).b,
         -1,
         {},
         "3DS chunk 0x1234 has bad length 5.\n" + fail},
        {"chunk longer than the file",
         file_3ds(one) + Bytes().u16le(0x1234).u32le(99).b,
         -1,
         {},
         "3DS chunk 0x1234 runs past the end of the file.\n" + fail},
        {"face list cut short",
         file_3ds(one).substr(0, file_3ds(one).size() - 3),
         -1,
         {},
         "3DS face list cut short.\n" + fail},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MessageLog log(MessageLog::progress_and_errors);
        auto m = read_bytes(c.bytes);
        EXPECT_EQ(log.errors(), c.errors);
        if (c.vertices < 0) {
            EXPECT_EQ(m, nullptr);
            continue;
        }
        ASSERT_NE(m, nullptr) << log.all();
        EXPECT_EQ(int(m->vertices.size()), c.vertices);
        EXPECT_EQ(faces_of(*m), c.faces);
    }
}

// Every prefix of a binary fixture reads without touching memory outside
// the input; it fails, or (cut between records where that is allowed)
// reads a part of the mesh.
void sweep_prefixes(const std::string &full, size_t max_vertices, size_t max_faces,
                    bool prefixes_may_read)
{
    for (size_t n = 0; n < full.size(); n++) {
        SCOPED_TRACE(n);
        MessageLog log(MessageLog::progress_and_errors);
        TriMesh::set_verbosity(0);
        auto m = read_bytes(full.substr(0, n));
        if (!prefixes_may_read) {
            EXPECT_EQ(m, nullptr);
        } else if (m) {
            // A prefix may give fewer vertices and faces than the full fixture; more would mean
            // data that is not in the input.
            EXPECT_LE(m->vertices.size(), max_vertices);
            EXPECT_LE(m->faces.size(), max_faces);
        }
    }
}

TEST(Read3ds, EveryPrefixIsSafe)
{
    const std::string one = object("one", vertex_list(tri) + face_list({{0, 1, 2}}));
    // A cut leaves the enclosing chunks with lengths that reach past the end. The face list case
    // above shows that this alone is not reported for them, so a cut between records can still
    // read as a shorter mesh.
    sweep_prefixes(file_3ds(chunk(0xAFFF, "material") + one + one), 6, 2, true);
}

// [VIVID]

std::string vivid(const std::vector<Vec3> &v, const Faces &polys)
{
    Bytes b;
    // The name and the padding make a header of 5 + 127 = 132 bytes, the number from which the
    // cuts below are counted.
    b.str("VIVID").zeros(127).i32be(int(v.size()));
    for (const Vec3 &p : v)
        b.f64be(p[0]).f64be(p[1]).f64be(p[2]);
    b.i32be(int(polys.size()));
    for (const std::vector<int> &p : polys) {
        b.i32be(int(p.size()));
        for (int i : p)
            b.i32be(i);
    }
    return b.b;
}

TEST(ReadVivid, VerticesPolygonsAndCuts)
{
    // The other diagonal, 1-3, has squared length 1 + 2.25 + 0.0625 = 3.3125, so there is no tie.
    // 1.5 and 0.25 are exact as float, which lets the checks ask for equality after the conversion
    // from double.
    const std::vector<Vec3> quad{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1.5, 0.25}};
    const std::string full = vivid(quad, {{0, 1, 2}, {0, 1, 2, 3}});
    MessageLog log(MessageLog::progress_and_errors);
    auto m = read_bytes(full);
    ASSERT_NE(m, nullptr) << log.all();
    EXPECT_EQ(m->vertices[3][1], 1.5f);
    EXPECT_EQ(m->vertices[3][2], 0.25f);
    // The quad's diagonal 0-2 (squared 2) is the shorter one.
    EXPECT_EQ(faces_of(*m), (Faces{{0, 1, 2}, {0, 1, 2}, {0, 2, 3}}));
    EXPECT_EQ(log.all(), "\n  Reading 4 vertices... \n  Reading 2 faces... Done.\n");

    struct Case {
        const char *what;
        // full.size() - 1 takes a byte from the quad's last index, so the quad is lost and the
        // triangle before it stays. The others start from the header and the 4-byte vertex count:
        // 30 more bytes hold one 24-byte vertex and part of the next; 96 hold all four, and the
        // last 2 are half of the face count.
        size_t cut; // bytes kept
        int vertices;
        size_t faces;
        std::string errors;
    } cases[] = {
        {"face list cut short keeps the faces before the cut", full.size() - 1, 4, 1, ""},
        {"header only", 132, -1, 0, "Couldn't read vertex count.\n" + fail},
        {"vertex cut short", 132 + 4 + 30, -1, 0, "Couldn't read vertex.\n" + fail},
        {"face count missing", 132 + 4 + 96 + 2, -1, 0, "Couldn't read face count.\n" + fail},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        m = read_bytes(full.substr(0, c.cut));
        EXPECT_EQ(log.errors(), c.errors);
        if (c.vertices < 0) {
            EXPECT_EQ(m, nullptr);
            continue;
        }
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(int(m->vertices.size()), c.vertices);
        EXPECT_EQ(m->faces.size(), c.faces);
    }
    sweep_prefixes(full, 4, 3, true);

    // Absurd counts cost nothing.
    log.clear();
    Bytes huge;
    // The 8 bytes after the count are a third of one vertex. Making room for all 2147483647
    // announced vertices first would take over 25 billion bytes at three floats each.
    huge.str("VIVID").zeros(127).i32be(0x7FFFFFFF).f64be(1);
    EXPECT_EQ(read_bytes(huge.b), nullptr);
    EXPECT_EQ(log.errors(), "Couldn't read vertex.\n" + fail);
    Bytes polys;
    polys.str(vivid(tri, {}));
    polys.b.resize(polys.b.size() - 4); // the face count
    // One polygon announces 2147483632 corners but only one index follows. As with a cut face
    // list, the vertices are kept and the unfinished polygon is dropped.
    polys.i32be(1).i32be(0x7FFFFFF0).i32be(0);
    m = read_bytes(polys.b);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->faces.empty());
}

// [STL]

std::string stl(int32_t count, const std::vector<std::vector<float>> &facets)
{
    Bytes b;
    // The text has 33 characters and is padded to the 80 bytes of a binary STL header. It starts
    // with the word that opens an ASCII STL file, which must not change how the file is read.
    b.str("solid looks like ASCII but is not").zeros(80 - 33).i32le(count);
    for (const std::vector<float> &f : facets) {
        for (float x : f)
            b.f32le(x);
        // This word closes the 50-byte facet record (12 floats and 2 bytes); it is not zero, so a
        // reader that took it for data would show.
        b.u16le(0xBEEF);
    }
    return b.b;
}

// Three floats of normal, then three corners of three floats. The facets share the corners (1, 0,
// 0) and (0, 1, 0).
const std::vector<std::vector<float>> two_facets{
    {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0},
    {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 0},
};

TEST(ReadStl, FacetsBecomeSeparateCorners)
{
    const std::string stl_fail = "Error reading file [x.stl].\n";
    MessageLog log(MessageLog::progress_and_errors);
    auto m = read_bytes(stl(2, two_facets), "two.stl");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->vertices.size(), 6u);
    EXPECT_EQ(faces_of(*m), (Faces{{0, 1, 2}, {3, 4, 5}}));
    EXPECT_EQ(m->vertices[1][0], 1.0f);
    EXPECT_EQ(m->vertices[4][1], 1.0f); // the shared corner is not merged
    EXPECT_EQ(m->vertices[2][1], 1.0f);
    EXPECT_EQ(log.all(), "Done.\n");

    struct Case {
        const char *what;
        std::string bytes;
        // A count of -1 or 0 yields no facet and fails with the closing message alone. The cut at
        // 82 leaves two of the four count bytes.
        std::string errors;
    } cases[] = {
        {"huge count, two facets", stl(0x7FFFFFFF, two_facets),
         "Facet count 2147483647 is larger than the file.\n" + stl_fail},
        {"negative count gives no facet", stl(-1, two_facets), stl_fail},
        {"zero facets", stl(0, {}), stl_fail},
        {"count missing", stl(0, {}).substr(0, 82),
         "Couldn't read the STL facet count.\n" + stl_fail},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        EXPECT_EQ(read_bytes(c.bytes, "x.stl"), nullptr);
        EXPECT_EQ(log.errors(), c.errors);
    }

    const std::string full = stl(2, two_facets);
    // No prefix may read here, unlike 3DS and VIVID: a count of 2 needs 84 + 2 * 50 = 184 bytes,
    // and 183 are already refused.
    for (size_t n = 0; n < full.size(); n++) {
        SCOPED_TRACE(n);
        TriMesh::set_verbosity(0);
        EXPECT_EQ(read_bytes(full.substr(0, n), "cut.stl"), nullptr);
        TriMesh::set_verbosity(1);
    }
}

// [text formats]

struct TextCase {
    const char *what;
    std::string bytes;
    int vertices; // -1: fails
    Faces faces;
    std::string errors;
    size_t normals;
};

// GoogleTest finds this overload by the argument's type and prints the case's title instead of its
// raw bytes.
void PrintTo(const TextCase &c, std::ostream *os) { *os << c.what; }

class TextFormats : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextFormats, Read)
{
    const TextCase &c = GetParam();
    MessageLog log(MessageLog::progress_and_errors);
    auto m = read_bytes(c.bytes);
    EXPECT_EQ(log.errors(), c.errors);
    if (c.vertices < 0) {
        EXPECT_EQ(m, nullptr);
        return;
    }
    ASSERT_NE(m, nullptr) << log.all();
    EXPECT_EQ(int(m->vertices.size()), c.vertices);
    EXPECT_EQ(faces_of(*m), c.faces);
    EXPECT_EQ(m->normals.size(), c.normals);
}

// Diagonal 0-2 has squared length 1 + 2.25 = 3.25 and 1-3 has 2, so this quad splits into 1 2 3
// and 1 3 0.
const std::string sq = "v 0 0 0\nv 1 0 0\nv 1 1.5 0\nv 0 1 0\n";
// A quad whose diagonal 0-2 (squared 2) is shorter than 1-3 (squared 10).
const std::string tall = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 3 0\n";

std::string long_face_line()
{
    // 300 indices: the line is longer than 1023 characters, and its rest
    // (starting in the middle of a number) is a line of its own.
    std::string s = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf";
    for (int i = 0; i < 300; i++)
        s += " " + std::to_string(1 + i % 3) + "/1";
    return s + "\n";
}

// Expected faces are zero-based. A quad with a corner that has no position yet (faces before
// vertices, or index 4 among four vertices) counts as a tie and splits on 1-3, even for tall. The
// OFF quad 1 2 3 4 thus becomes 2 3 4 and 2 4 1, and the index repair turns these into 1 2 3 and 1
// 3 0. In f 1 2 x 3 the word ends the list after two indices, too few for a face.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextFormats,
    ::testing::Values(
        TextCase{"RAY records with line breaks anywhere",
                 "#vertex 0\n0 0 #vertex 1 0\n0\n#material 5 6 7\n#vertex 0 1 0 "
                 "#shape_triangle 7\n0 1\n2\n",
                 3,
                 {{0, 1, 2}},
                 "",
                 0},
        TextCase{"RAY triangle with too few numbers",
                 "#vertex 0 0 0\n#shape_triangle 7 0 1\n",
                 -1,
                 {},
                 "Couldn't read triangle 0\n" + fail,
                 0},
        TextCase{"RAY vertex with too few numbers",
                 "#vertex 0 0\n",
                 -1,
                 {},
                 "Couldn't read vertex 0\n" + fail,
                 0},
        TextCase{"OBJ quad with texture and normal indices",
                 sq + "f 1/1/1 2/2/2 3/3/3 4/4/4\n",
                 4,
                 {{1, 2, 3}, {1, 3, 0}},
                 "",
                 0},
        TextCase{"OBJ quad split on its shorter diagonal",
                 tall + "f 1 2 3 4\n",
                 4,
                 {{0, 1, 2}, {0, 2, 3}},
                 "",
                 0},
        TextCase{"OBJ quad before its vertices takes the tie's split",
                 "f 1 2 3 4\n" + tall,
                 4,
                 {{1, 2, 3}, {1, 3, 0}},
                 "",
                 0},
        TextCase{"OFF one-based quad naming vertex nv: tie split, then repaired",
                 "OFF\n4 1 0\n0 0 0\n1 0 0\n1 1 0\n0 3 0\n4 1 2 3 4\n",
                 4,
                 {{1, 2, 3}, {1, 3, 0}},
                 "",
                 0},
        TextCase{"OBJ relative indices", sq + "f -3 -2 -1\n", 4, {{1, 2, 3}}, "", 0},
        TextCase{"OBJ relative indices on the first three",
                 "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
                 "f -3 -2 -1\nv 5 5 5\n",
                 4,
                 {{0, 1, 2}},
                 "",
                 0},
        TextCase{"OBJ comments, tabs, t lines and unknown lines",
                 "# a\nv\t0 0 0\n  # b\nvt 0 0\nv 1 0 0\nvn 0 0 1\nv 0 1 0\nusemtl x\n"
                 "t\t1 2 3\nl 1 2\nf 1 2 3 # trailing\n",
                 3,
                 {{0, 1, 2}, {0, 1, 2}},
                 "",
                 1},
        TextCase{"OBJ keywords in capitals",
                 "v 0 0 0\nV 1 0 0\nVN 0 0 1\nV 0 1 0\nF 1 2 3\n",
                 3,
                 {{0, 1, 2}},
                 "",
                 1},
        TextCase{
            "OBJ vertex with two numbers", "v 1 2\n", -1, {}, "Couldn't read vertex 0\n" + fail, 0},
        TextCase{"OBJ normal with two numbers",
                 "v 1 2 3\nvn 1 2\n",
                 -1,
                 {},
                 "Couldn't read normal 0\n" + fail,
                 0},
        TextCase{"OBJ index beyond int",
                 "v 1 2 3\nf 1 1 99999999999\n",
                 -1,
                 {},
                 "Vertex index out of range on face line [f 1 1 99999999999\n].\n" + fail,
                 0},
        TextCase{"OBJ polygon list ends at a word",
                 sq + "f 1 2 x 3\nf 1 2 3 4 five\n",
                 4,
                 {{1, 2, 3}, {1, 3, 0}},
                 "",
                 0},
        TextCase{"OFF with per-face colours",
                 "OFF\n# c\n4 2 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n3 0 1 2 255 0 0\n"
                 "3 0 2 3 0 255 0\n",
                 4,
                 {{0, 1, 2}, {0, 2, 3}},
                 "",
                 0},
        TextCase{"OFF counts on the keyword line",
                 "OFF 3 1\n0 0 0 1 0 0 0 1 0\n3 0 1 2",
                 3,
                 {{0, 1, 2}},
                 "",
                 0},
        TextCase{"OFF without counts",
                 "OFF\nnothing\n",
                 -1,
                 {},
                 "Couldn't read the vertex and face counts.\n" + fail,
                 0},
        TextCase{"OFF without faces", "OFF\n2 0 0\n0 0 0\n1 1 1\n", 2, {}, "", 0},
        TextCase{"OFF with fewer vertices than announced",
                 "OFF\n3 0 0\n0 0 0\n1 1 1\n",
                 -1,
                 {},
                 "Couldn't read vertex 2\n" + fail,
                 0},
        TextCase{"SM point cloud", "2\n0 0 0\n1 1 1", 2, {}, "", 0},
        TextCase{"SM with faces and a comment",
                 "3\n0 0 0\n1 0 0\n0 1 0\n# faces\n1\n0 1 2\n",
                 3,
                 {{0, 1, 2}},
                 "",
                 0},
        TextCase{"SM face cut short", "3\n0 0 0\n1 0 0\n0 1 0\n1\n0 1\n", -1, {}, fail, 0}),
    [](const ::testing::TestParamInfo<TextCase> &i) { return "case" + std::to_string(i.index); });

TEST(ReadObj, LongLineIsReadInPieces)
{
    // The first 1023 characters make one polygon (a fan over the indices
    // read), the rest is an unrecognised line.
    auto m = read_bytes(long_face_line());
    ASSERT_NE(m, nullptr);
    const std::string line = long_face_line().substr(24, 1023);
    size_t tokens = 0;
    for (size_t i = 0; i + 1 < line.size(); i++)
        tokens += line[i] == ' ' && isdigit((unsigned char)line[i + 1]);
    // Guards the subtraction below, which would wrap around for fewer than two tokens. The piece
    // is f, 255 whole tokens of four characters, and a blank with one more digit: 256 indices.
    EXPECT_GT(tokens, 200u);
    // A fan over n corners has n - 2 triangles, here 254. The indices only cycle through 1 2 3, so
    // triangles with a repeated corner are counted too.
    EXPECT_EQ(m->faces.size(), tokens - 2);
}

} // namespace
