// The PLY reader: the three encodings, header rules, strips and range
// grids, the byte-order guess, and files that lie about their contents.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/mesh/read_support.h"

using namespace vexlor_test;

namespace {

// Selects the body encoding as well as the header's format line. FullMesh::bytes branches on ascii
// for text, and treats a value that is neither ascii nor le as big-endian.
enum class Enc { ascii, le, be };

// The returned literal ends in a newline, so it can go straight into a header. The tests also use
// it as the trace label naming the encoding that failed.
const char *format_line(Enc e)
{
    return e == Enc::ascii ? "format ascii 1.0\n"
           : e == Enc::le  ? "format binary_little_endian 1.0\n"
                           : "format binary_big_endian 1.0\n";
}

// Four vertices with a normal, a byte colour and a confidence (with an
// unread short between them), one quad and one triangle, in encoding e.
struct FullMesh {
    std::vector<Vec3> v{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0.5f, 1, -0.25f}};
    // The components 0.6f and 0.8f are not exact in binary, but "%g" prints them as 0.6 and 0.8,
    // which parse back to the same floats. That lets expect() compare with EXPECT_EQ in ASCII too;
    // a value needing more than six significant digits would break this.
    std::vector<Vec3> n{{0, 0, 1}, {0, 0, 1}, {0, 0.6f, 0.8f}, {1, 0, 0}};
    // Held as ints in 0 .. 255 because each is written as one byte in binary. The 10 in the last
    // vertex is also the code of a line feed, which matters to the CR LF test.
    std::vector<std::vector<int>> rgb{{255, 0, 0}, {0, 128, 0}, {0, 0, 7}, {10, 20, 30}};
    std::vector<float> conf{1.0f, 0.5f, 0.25f, 0.125f};
    // The quad comes first, so the reader has to split a polygon and then go on to a face with a
    // different index count.
    std::vector<std::vector<int>> polys{{0, 1, 2, 3}, {0, 2, 3}};

    // Builds the whole file in memory. Apart from the format line the header is the same for each
    // encoding, so a difference in the mesh read can only come from how the body is decoded. A
    // binary vertex takes 24 + 2 + 3 + 4 = 33 bytes, which puts confidence at the odd offset 29.
    std::string bytes(Enc e) const
    {
        Bytes b;
        b.str("ply\n").str(format_line(e)).str("comment test mesh\n");
        b.str("element vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
              "property float nx\nproperty float ny\nproperty float nz\n"
              "property short unused\n"
              "property uchar red\nproperty uchar green\nproperty uchar blue\n"
              "property float confidence\n");
        b.str("element face 2\nproperty list uchar int vertex_indices\nend_header\n");
        // These two lambdas choose between the binary byte orders only. In ASCII the loops below
        // reach continue before calling them, so the big-endian branch is never taken for text.
        auto f = [&](float x) { e == Enc::le ? b.f32le(x) : b.f32be(x); };
        auto i = [&](int x) { e == Enc::le ? b.i32le(x) : b.i32be(x); };
        for (int k = 0; k < 4; k++) {
            if (e == Enc::ascii) {
                char line[256];
                // The literal 9 fills the place of the unread short. Without it each later word
                // would move one property to the left, and red would be taken from the wrong
                // column.
                snprintf(line, sizeof line, "%g %g %g %g %g %g 9 %d %d %d %g\n", v[k][0], v[k][1],
                         v[k][2], n[k][0], n[k][1], n[k][2], rgb[k][0], rgb[k][1], rgb[k][2],
                         conf[k]);
                b.str(line);
                continue;
            }
            for (int j = 0; j < 3; j++)
                f(v[k][j]);
            for (int j = 0; j < 3; j++)
                f(n[k][j]);
            // Written little-endian even in the big-endian file. The value is never compared, so
            // only its two bytes of width count, since they keep the colour at offset 26.
            b.u16le(9);
            for (int j = 0; j < 3; j++)
                b.u8(unsigned(rgb[k][j]));
            f(conf[k]);
        }
        for (const std::vector<int> &p : polys) {
            if (e == Enc::ascii) {
                b.str(std::to_string(p.size()));
                for (int x : p)
                    b.str(" " + std::to_string(x));
                b.str("\n");
                continue;
            }
            // The count is a single uchar, so it has no byte order, while each index after it is a
            // four-byte int. The quad takes 1 + 16 bytes and the triangle 1 + 12.
            b.u8(unsigned(p.size()));
            for (int x : p)
                i(x);
        }
        return b.b;
    }

    // Compares a mesh that was read with the arrays above, using exact equality. An ASSERT here
    // returns from this helper only, so a calling test carries on after the failure is recorded.
    void expect(const TriMesh &m) const
    {
        // The sizes are asserted before the loop because it indexes all four arrays up to 3; a
        // short array would otherwise be read out of bounds.
        ASSERT_EQ(m.vertices.size(), 4u);
        ASSERT_EQ(m.normals.size(), 4u);
        ASSERT_EQ(m.colors.size(), 4u);
        ASSERT_EQ(m.confidences.size(), 4u);
        for (int k = 0; k < 4; k++) {
            for (int j = 0; j < 3; j++) {
                EXPECT_EQ(m.vertices[k][j], v[k][j]);
                EXPECT_EQ(m.normals[k][j], n[k][j]);
            }
            // The expected colour is built from the same ints that went into the file, so the
            // check doesn't depend on the scale on which Color stores its components.
            EXPECT_EQ(m.colors[k][0], Color(rgb[k][0], rgb[k][1], rgb[k][2])[0]);
            EXPECT_EQ(m.colors[k][1], Color(rgb[k][0], rgb[k][1], rgb[k][2])[1]);
            EXPECT_EQ(m.colors[k][2], Color(rgb[k][0], rgb[k][1], rgb[k][2])[2]);
            EXPECT_EQ(m.confidences[k], conf[k]);
        }
        // The quad's diagonal 1-3 (squared 3.3125) is shorter than 0-2 (5).
        std::vector<std::vector<int>> faces{{1, 2, 3}, {1, 3, 0}, {0, 2, 3}};
        EXPECT_EQ(faces_of(m), faces);
    }
};

TEST(ReadPly, EveryEncodingGivesTheSameMesh)
{
    FullMesh fm;
    for (Enc e : {Enc::ascii, Enc::le, Enc::be}) {
        SCOPED_TRACE(format_line(e));
        MessageLog log(MessageLog::progress_and_errors);
        auto m = read_bytes(fm.bytes(e));
        ASSERT_NE(m, nullptr) << log.all();
        fm.expect(*m);
        // The whole log is compared, so an additional warning fails the test even if the mesh is
        // right.
        EXPECT_EQ(log.all(), "\n  Reading 4 vertices... \n  Reading 2 faces... Done.\n");
    }
}

// Every shorter prefix of a binary file fails cleanly, whatever it cuts.
TEST(ReadPly, EveryTruncatedBinaryFileFails)
{
    FullMesh fm;
    // ASCII is left out because a shortened text can still be complete: dropping the final newline
    // loses no number. In binary, dropping the last byte already leaves the last index with three
    // of its four bytes.
    for (Enc e : {Enc::le, Enc::be}) {
        const std::string full = fm.bytes(e);
        TriMesh::set_verbosity(0);
        // Starts at the empty file and stops one byte short of the full one, so cuts fall inside
        // the header, the vertex records, the polygon counts and the indices.
        for (size_t n = 0; n < full.size(); n++) {
            SCOPED_TRACE(n);
            MessageLog log(MessageLog::progress_and_errors);
            // Repeated after the log has been built, so that 0 is the level in force for the read
            // whatever building the log does to it.
            TriMesh::set_verbosity(0);
            EXPECT_EQ(read_bytes(full.substr(0, n)), nullptr);
        }
    }
}

TEST(ReadPly, CrLfHeaderLines)
{
    // "ply" and every header line ended by CR LF: ASCII reads silently,
    // binary reads after a warning (its body may have been mangled too).
    FullMesh fm;
    for (Enc e : {Enc::ascii, Enc::le}) {
        SCOPED_TRACE(format_line(e));
        std::string s = fm.bytes(e);
        // The 11 is the length of "end_header\n", so body is the offset of the first byte after
        // the header.
        size_t body = s.find("end_header\n") + 11;
        std::string crlf;
        // Only the header is converted. The binary body contains a colour byte of 10, equal to a
        // line feed; putting a CR before it would shift all the data that follows by one byte.
        for (char c : s.substr(0, body))
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        MessageLog log(MessageLog::progress_and_errors);
        auto m = read_bytes(crlf + s.substr(body));
        ASSERT_NE(m, nullptr) << log.all();
        fm.expect(*m);
        std::string warning =
            e == Enc::ascii
                ? ""
                : "Warning: possibly corrupt file. (Transferred as ASCII instead of BINARY?)\n";
        EXPECT_EQ(log.all(), warning + "\n  Reading 4 vertices... \n  Reading 2 faces... Done.\n");
    }
}

// Header tables: which lines pass and what a failure prints.
struct HeaderCase {
    // Printed by PrintTo when a case fails. It holds spaces and punctuation, so it can't serve as
    // the test's name, which is made from the index instead.
    const char *what;
    std::string header; // after "ply\n", up to the body
    std::string body;
    int vertices; // -1: fails
    // The full text expected from log.errors(), compared exactly. Empty means that nothing may be
    // reported there.
    std::string errors;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// HeaderCase. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const HeaderCase &c, std::ostream *os) { *os << c.what; }

class PlyHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(PlyHeader, Reads)
{
    const HeaderCase &c = GetParam();
    MessageLog log(MessageLog::progress_and_errors);
    auto m = read_bytes("ply\n" + c.header + c.body);
    // Any negative count means that the read must return null. A file declaring zero vertices
    // belongs here too, as the reader refuses it.
    if (c.vertices < 0) {
        EXPECT_EQ(m, nullptr);
    } else {
        ASSERT_NE(m, nullptr) << log.all();
        EXPECT_EQ(int(m->vertices.size()), c.vertices);
    }
    // Checked for successes as well as failures, so a header that is accepted must also leave the
    // error text empty.
    EXPECT_EQ(log.errors(), c.errors);
}

// Three floats, so a binary record made of these alone is 12 bytes. Properties appended after it
// start at byte 12 in binary, or at word 3 in ASCII.
const std::string xyz = "property float x\nproperty float y\nproperty float z\n";
// The closing line of each failed read from memory, where "[mem]" takes the place of a file name.
// Expected errors put the specific message, if there is one, in front of it.
const std::string fail = "Error reading file [mem].\n";

// Returns n vertex records of 12 bytes holding the floats 0, 1, 2 and so on, little-endian. Cases
// cut or extend the string to fit other record sizes: the first 20 bytes of two records make one
// record of five floats.
std::string binary_xyz(int n)
{
    Bytes b;
    for (int i = 0; i < 3 * n; i++)
        b.f32le(float(i));
    return b.b;
}

// Padding before the vertices has to match the header: two doubles take 16 bytes, and two cameras
// of a float and a uchar take 2 * 5 = 10. A group of three properties is placed by its first
// member and must fit whole: nx at byte 12 needs bytes 12 to 23, but that record has only 16. Test
// names come from the zero-based index, so inserting a case renames those after it; append new
// ones to keep names stable.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlyHeader,
    ::testing::Values(
        HeaderCase{"blank lines before the format",
                   "\n \nformat ascii 1.0\nelement vertex 1\n" + xyz + "end_header\n", "1 2 3\n", 1,
                   ""},
        HeaderCase{"unknown format", "format ascii 2.0\n", "", -1,
                   "Unknown ply format or version.\n" + fail},
        HeaderCase{"header cut short", "format ascii 1.0\nelement vertex 1\n" + xyz, "", -1, fail},
        HeaderCase{"capitals pass the tests, fail the parse",
                   "format ascii 1.0\nELEMENT VERTEX 1\n" + xyz + "end_header\n", "1 2 3\n", -1,
                   "Expected \"element vertex\".\n" + fail},
        HeaderCase{"comment between vertex properties is passed over",
                   "format ascii 1.0\nelement vertex 1\nproperty float x\ncomment here\n"
                   "property float y\nproperty float z\nproperty float nx\nproperty float ny\n"
                   "property float nz\nend_header\n",
                   "1 2 3 0 0 1\n", 1, ""},
        HeaderCase{"float64 and double count 8 bytes",
                   "format binary_little_endian 1.0\nelement vertex 1\nproperty double a\n"
                   "property float64 b\n" +
                       xyz + "end_header\n",
                   std::string(16, '\0') + binary_xyz(1), 1, ""},
        HeaderCase{"a list in the vertex element",
                   "format ascii 1.0\nelement vertex 1\n" + xyz +
                       "property list uchar int foo\nend_header\n",
                   "1 2 3\n", -1,
                   "Unsupported vertex property: [property list uchar int foo\n].\n" + fail},
        HeaderCase{"unknown face property",
                   "format ascii 1.0\nelement vertex 1\n" + xyz +
                       "element face 0\nproperty list uchar float texcoord\nend_header\n",
                   "1 2 3\n", -1,
                   "Unsupported vertex property: [property list uchar float texcoord\n].\n" + fail},
        HeaderCase{"elements before the vertices are skipped",
                   "format binary_little_endian 1.0\nelement camera 2\nproperty float a\n"
                   "property uchar b\nelement vertex 1\n" +
                       xyz + "end_header\n",
                   std::string(10, 'c') + binary_xyz(1), 1, ""},
        HeaderCase{"ASCII elements before the vertices are skipped by words",
                   "format ascii 1.0\nelement camera 2\nproperty float a\nproperty uchar b\n"
                   "element vertex 1\n" +
                       xyz + "end_header\n",
                   "0.5 1\n7 8\n1 2 3\n", 1, ""},
        HeaderCase{"obj_info after an element is an element line",
                   "format ascii 1.0\nelement vertex 1\n" + xyz +
                       "obj_info num_cols 3\nproperty float w\nelement face 0\n"
                       "property list uchar int vertex_indices\nend_header\n",
                   "1 2 3\n9\n", 1, ""},
        HeaderCase{"no vertex element", "format ascii 1.0\nelement face 1\nend_header\n", "", -1,
                   "Expected \"element vertex\".\n" + fail},
        HeaderCase{"vertex count out of range",
                   "format ascii 1.0\nelement vertex 99999999999\n" + xyz + "end_header\n",
                   "1 2 3\n", -1, "Element count out of range.\n" + fail},
        HeaderCase{"face count out of range",
                   "format ascii 1.0\nelement vertex 1\n" + xyz +
                       "element face 99999999999\nproperty list uchar int vertex_indices\n"
                       "end_header\n",
                   "1 2 3\n", -1, "Element count out of range.\n" + fail},
        HeaderCase{"range-grid count out of range",
                   "format ascii 1.0\nobj_info num_cols 1\nobj_info num_rows 1\n"
                   "element vertex 1\n" +
                       xyz +
                       "element range_grid 99999999999\nproperty list uchar int vertex_indices\n"
                       "end_header\n",
                   "1 2 3\n", -1, "Element count out of range.\n" + fail},
        HeaderCase{"negative element count",
                   "format ascii 1.0\nelement camera -3\nproperty float a\nelement vertex 1\n" +
                       xyz + "end_header\n",
                   "1 2 3\n", -1, "Element count -3 is negative.\n" + fail},
        HeaderCase{"zero vertices", "format ascii 1.0\nelement vertex 0\n" + xyz + "end_header\n",
                   "", -1, fail},
        HeaderCase{"double coordinates have no float x",
                   "format ascii 1.0\nelement vertex 1\nproperty double x\nproperty double y\n"
                   "property double z\nend_header\n",
                   "1 2 3\n", -1, fail},
        HeaderCase{"huge binary vertex count with a tiny body",
                   "format binary_little_endian 1.0\nelement vertex 2000000000\n" + xyz +
                       "end_header\n",
                   binary_xyz(1).substr(0, 10) + "xxxxxxxxxxxxxx", -1,
                   "Vertex count 2000000000 is larger than the file.\n" + fail},
        HeaderCase{"huge ASCII vertex count",
                   "format ascii 1.0\nelement vertex 2000000000\n" + xyz + "end_header\n",
                   "1 2 3\n", -1, "Couldn't read vertex 1\n" + fail},
        HeaderCase{"huge element before the vertices",
                   "format binary_little_endian 1.0\nelement camera 2000000000\n"
                   "property double a\nproperty double b\nelement vertex 1\n" +
                       xyz + "end_header\n",
                   binary_xyz(1), -1,
                   "The elements before the vertices are larger than the file.\n" + fail},
        HeaderCase{"ASCII elements between vertices and faces run out",
                   "format ascii 1.0\nelement vertex 1\n" + xyz +
                       "element camera 5\nproperty float a\nend_header\n",
                   "1 2 3\n1 2\n", -1,
                   "The elements between the vertices and the faces are larger than the file.\n" +
                       fail},
        HeaderCase{"x outside the binary record",
                   "format binary_little_endian 1.0\nelement vertex 1\nproperty float a\n"
                   "property float x\nproperty float y\nend_header\n",
                   binary_xyz(1), -1,
                   "Vertex property at byte 4 does not fit the 12-byte vertex record.\n" + fail},
        HeaderCase{"normal outside the binary record",
                   "format binary_little_endian 1.0\nelement vertex 1\n" + xyz +
                       "property float nx\nend_header\n",
                   binary_xyz(1) + "abcd", -1,
                   "Vertex property at byte 12 does not fit the 16-byte vertex record.\n" + fail},
        HeaderCase{"float colour outside the binary record",
                   "format binary_little_endian 1.0\nelement vertex 1\n" + xyz +
                       "property float red\nproperty float green\nend_header\n",
                   binary_xyz(2).substr(0, 20), -1,
                   "Vertex property at byte 12 does not fit the 20-byte vertex record.\n" + fail},
        HeaderCase{"empty element between the vertices and the end",
                   "format ascii 1.0\nelement vertex 1\n" + xyz +
                       "element x 0\n"
                       "end_header\n",
                   "1 2 3\n", 1, ""},
        HeaderCase{"normal outside the ASCII record",
                   "format ascii 1.0\nelement vertex 1\n" + xyz +
                       "property float nx\nproperty float ny\nend_header\n",
                   "1 2 3 4 5\n", -1,
                   "Vertex property at word 3 does not fit the 5-word vertex record.\n" + fail}),
    [](const ::testing::TestParamInfo<HeaderCase> &i) { return "case" + std::to_string(i.index); });

TEST(ReadPly, BogusEndiannessIsCompensated)
{
    // Says big-endian, holds little-endian data: vertices and faces read.
    // The first x, 1 + 127 ulp, is about 1.7e38 when read big-endian.
    float x0;
    // Little-endian this is stored as 7F 00 80 3F, which a big-endian reader takes for 0x7F00803F.
    // The other two coordinates of the vertex, 2 and 3, turn into tiny numbers when reversed, so x
    // alone gives the wrong order away.
    const uint32_t x0_bits = 0x3F80007F;
    // Copying the bytes moves the bit pattern into the float without a numeric conversion and
    // without breaking the aliasing rules.
    std::memcpy(&x0, &x0_bits, 4);
    Bytes b;
    b.str("ply\nformat binary_big_endian 1.0\nelement vertex 3\n" + xyz +
          "element face 1\nproperty list uchar int vertex_indices\nend_header\n");
    for (float f : {x0, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f, 8.f, 9.f})
        b.f32le(f);
    // The indices are little-endian too, so the correction has to last beyond the vertices. Read
    // big-endian, index 1 would be 16777216 and the face would be out of range.
    b.u8(3).i32le(0).i32le(1).i32le(2);
    MessageLog log(MessageLog::progress_and_errors);
    auto m = read_bytes(b.b);
    ASSERT_NE(m, nullptr) << log.all();
    EXPECT_EQ(m->vertices[0][0], x0);
    EXPECT_EQ(m->vertices[2][2], 9.0f);
    EXPECT_EQ(faces_of(*m), (std::vector<std::vector<int>>{{0, 1, 2}}));
    // The notice comes before the vertex progress line, so the byte order is settled before that
    // line is printed.
    EXPECT_EQ(log.all(), "Compensating for bogus endianness...\n\n  Reading 3 vertices... "
                         "\n  Reading 1 faces... Done.\n");

    // A NaN in the wrong reading, beside a huge finite coordinate, does not
    // stand in the way: y is a tiny number whose reversal is NaN.
    float y0;
    // Stored as 7F C0 00 00, which reads big-endian as 0x7FC00000, a quiet NaN. In its true order
    // it is a denormal of about 6.9e-41.
    const uint32_t y0_bits = 0x0000C07F;
    std::memcpy(&y0, &y0_bits, 4);
    Bytes lying;
    lying.str("ply\nformat binary_big_endian 1.0\nelement vertex 1\n" + xyz + "end_header\n");
    lying.f32le(x0).f32le(y0).f32le(3.0f);
    // Drops the messages of the first read. The search below expects the notice at position 0, and
    // older text would satisfy it whatever this read did.
    log.clear();
    m = read_bytes(lying.b);
    ASSERT_NE(m, nullptr) << log.all();
    EXPECT_EQ(m->vertices[0][0], x0);
    EXPECT_EQ(m->vertices[0][1], y0);
    EXPECT_EQ(m->vertices[0][2], 3.0f);
    EXPECT_EQ(log.all().find("Compensating"), 0u);

    // A NaN as read is no evidence, even one whose reversal is huge.
    float qnan;
    // Stored as 7F 00 C0 7F, whose reversal 0x7F00C07F is about 1.7e38. This header tells the
    // truth about the order, so swapping on the strength of that value would spoil a correct file.
    const uint32_t nan_bits = 0x7FC0007F;
    std::memcpy(&qnan, &nan_bits, 4);
    Bytes nan;
    nan.str("ply\nformat binary_little_endian 1.0\nelement vertex 1\n" + xyz + "end_header\n");
    nan.f32le(qnan).f32le(0).f32le(0);
    log.clear();
    m = read_bytes(nan.b);
    ASSERT_NE(m, nullptr);
    // Only NaN-ness is checked here; the tests that use first_changed compare the payload bits as
    // well.
    EXPECT_TRUE(std::isnan(m->vertices[0][0]));
    EXPECT_EQ(log.all().find("Compensating"), std::string::npos);
}

// Index of the first vertex whose bits differ (NaN payloads included), or
// -1; the sizes must agree.
long first_changed(const std::vector<Vec3> &got, const std::vector<Vec3> &want)
{
    // A size mismatch returns 0 and not -1, so a comparison with -1 fails for it too. A result of
    // 0 can therefore mean either different sizes or a changed first vertex.
    if (got.size() != want.size())
        return 0;
    for (size_t i = 0; i < got.size(); i++)
        if (std::memcmp(&got[i], &want[i], sizeof(Vec3)) != 0)
            return long(i);
    return -1;
}

// A missing sample (NaN) in vertex 0 is no evidence of the byte order: our
// writer's binary PLY of such a mesh reads back as written, in either byte
// order, whichever coordinates are NaN.
TEST(ReadPly, NaNInVertexZeroKeepsTheByteOrder)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Only vertex 0 varies from case to case. Negating the NaN flips its sign bit, a change that
    // isnan would miss but first_changed sees.
    const struct Case {
        const char *name;
        Vec3 v0;
    } cases[] = {
        {"x NaN", Vec3(nan, 0.5f, -0.25f)},
        {"y NaN", Vec3(0.5f, nan, -0.25f)},
        {"z NaN", Vec3(0.5f, -0.25f, nan)},
        {"all three NaN", Vec3(nan, nan, nan)},
        {"NaN beside coordinates near the limit", Vec3(nan, 9.9e9f, -9.9e9f)},
        {"negative NaN", Vec3(-nan, 2.0f, 3.0f)},
        {"infinity", Vec3(0.5f, -inf, 1.0f)},
    };
    const std::string path = temp_dir() + "/missing.ply";
    // The prefix is part of the name handed to write() and selects the byte order. The read below
    // gets the bare path, so it has to find the order from the file itself.
    for (const char *order : {"ply_binary_be:", "ply_binary_le:"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << order << " " << c.name);
            TriMesh m;
            m.vertices = {c.v0, Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(1, 1, 0.5f)};
            m.faces = {TriMesh::Face(0, 1, 2), TriMesh::Face(1, 3, 2)};
            MessageLog log(MessageLog::progress_and_errors);
            ASSERT_TRUE(m.write((order + path).c_str()));
            // Discards whatever write() logged, so the search for "Compensating" sees the messages
            // of the read alone.
            log.clear();
            // read() hands back a raw pointer that the caller must delete, or null on failure; the
            // unique_ptr takes it over at once.
            std::unique_ptr<TriMesh> back(TriMesh::read(path.c_str()));
            // A failed read is recorded and the loop goes on, so one bad case doesn't hide the
            // result of the others. The continue below is what keeps the null pointer from being
            // dereferenced.
            EXPECT_NE(back, nullptr) << log.all();
            if (!back)
                continue;
            EXPECT_EQ(first_changed(back->vertices, m.vertices), -1);
            EXPECT_EQ(faces_of(*back), faces_of(m));
            EXPECT_EQ(log.all().find("Compensating"), std::string::npos) << log.all();
        }
    }
}

// The same for a real range scan with its first vertex missing.
TEST(ReadPly, RangeScanWithNaNAtVertexZeroReadsBack)
{
    VEXLOR_SHARED_OR_SKIP(scan, "meshes/ply/stanford_bun000.ply");
    // Silences the loading of the source scan, which is only preparation. The level is set to 1
    // again before the logged round trips begin.
    TriMesh::set_verbosity(0);
    std::unique_ptr<TriMesh> m(TriMesh::read(scan.c_str()));
    TriMesh::set_verbosity(1);
    ASSERT_NE(m, nullptr);
    // Without faces the comparison of face lists below would pass on two empty lists and prove
    // nothing.
    ASSERT_FALSE(m->faces.empty());
    // Only x is replaced, so the vertex keeps two ordinary coordinates beside the NaN. The change
    // is made once, and both byte orders write this same mesh to the same path.
    m->vertices[0][0] = std::numeric_limits<float>::quiet_NaN();
    const std::string path = temp_dir() + "/bun000.ply";
    for (const char *order : {"ply_binary_be:", "ply_binary_le:"}) {
        SCOPED_TRACE(order);
        MessageLog log(MessageLog::progress_and_errors);
        ASSERT_TRUE(m->write((order + path).c_str()));
        log.clear();
        std::unique_ptr<TriMesh> back(TriMesh::read(path.c_str()));
        ASSERT_NE(back, nullptr) << log.all();
        EXPECT_EQ(first_changed(back->vertices, m->vertices), -1);
        EXPECT_EQ(faces_of(*back), faces_of(*m));
        EXPECT_EQ(log.all().find("Compensating"), std::string::npos);
    }
}

// Puts the vertex element ahead of any other element, and the body directly after end_header. No
// separators are added, so each piece that isn't empty must bring its own final newline.
std::string ascii_ply(const std::string &vertices_and_props, const std::string &rest_header,
                      const std::string &body)
{
    return "ply\nformat ascii 1.0\n" + vertices_and_props + rest_header + "end_header\n" + body;
}

TEST(ReadPly, AsciiFaces)
{
    const std::string v5 = "element vertex 5\n" + xyz;
    const std::string list = "element face 1\nproperty list uchar int vertex_indices\n";
    // The first four points form a unit square, whose diagonals both have squared length 2. That
    // is the tie, and the expected split takes 1-3. The fifth point, left of the square, completes
    // the pentagon.
    const std::string pts = "0 0 0\n1 0 0\n1 1 0\n0 1 0\n-1 0.5 0\n";
    // The tails also fix when a fault is noticed. A list that ends early stops the read before
    // "Done.", whereas an index past the vertices is reported after it, once the faces have been
    // read. In the row with flags, the trailing 7 has to be skipped and not taken for an index.
    struct Case {
        const char *what;
        std::string header, faces;
        std::vector<std::vector<int>> expect; // empty: the read fails
        std::string tail;                     // the messages after the vertices
    } cases[] = {
        {"square quad: tie split",
         list,
         "4 0 1 2 3\n",
         {{1, 2, 3}, {1, 3, 0}},
         "\n  Reading 1 faces... Done.\n"},
        {"pentagon fan",
         list,
         "5 0 1 2 3 4\n",
         {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}},
         "\n  Reading 1 faces... Done.\n"},
        {"int count, properties after the list",
         "element face 1\nproperty list int int vertex_index\nproperty uchar flags\n",
         "3 4 1 2 7\n",
         {{4, 1, 2}},
         "\n  Reading 1 faces... Done.\n"},
        {"property before the list",
         "element face 1\nproperty float q\nproperty list uint8 int32 vertex_indices\n",
         "0.5 3 4 1 2\n",
         {{4, 1, 2}},
         "\n  Reading 1 faces... Done.\n"},
        {"list ends early",
         list,
         "4 0 1",
         {},
         "\n  Reading 1 faces... Couldn't read vertex index 2 for face 0\nError reading file "
         "[mem].\n"},
        {"count missing",
         list,
         "",
         {},
         "\n  Reading 1 faces... Couldn't read vertex count for face 0\nError reading file "
         "[mem].\n"},
        {"negative count",
         list,
         "-2 0 1\n",
         {},
         "\n  Reading 1 faces... Couldn't read vertex count for face 0\nError reading file "
         "[mem].\n"},
        {"count 0 gives no face",
         "element face 2\nproperty list uchar int vertex_indices\n",
         "0\n3 0 1 2\n",
         {{0, 1, 2}},
         "\n  Reading 2 faces... Done.\n"},
        {"index past the vertices",
         list,
         "3 0 1 5\n",
         {},
         "\n  Reading 1 faces... Done.\nFace 0 has vertex index 5, outside 0 .. 4.\n"
         "Error reading file [mem].\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MessageLog log(MessageLog::progress_and_errors);
        auto m = read_bytes(ascii_ply(v5, c.header, pts + c.faces));
        // Compared before the result is looked at, so failing cases must also have announced the
        // five vertices and the element they failed in.
        EXPECT_EQ(log.all(), "\n  Reading 5 vertices... " + c.tail);
        if (c.expect.empty()) {
            EXPECT_EQ(m, nullptr);
        } else {
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(faces_of(*m), c.expect);
        }
    }
}

TEST(ReadPly, AsciiVertexWords)
{
    // Colour words may be absent altogether, which gives white without a message, but a partial
    // set is an error: "255 0" has two of the three. In rows that fail, the Color() is a filler
    // that is never compared.
    struct Case {
        const char *what;
        std::string props, line;
        bool ok;
        Color color;
        std::string errors;
    } cases[] = {
        {"byte colour after a tab",
         xyz + "property uchar red\nproperty uchar green\nproperty uchar blue\n",
         "1 2 3\t255 0 51\n", true, Color(255, 0, 51), ""},
        {"colour missing: white",
         xyz + "property uchar red\nproperty uchar green\nproperty uchar blue\n", "1 2 3\n", true,
         Color(255, 255, 255), ""},
        {"colour with two integers",
         xyz + "property uchar red\nproperty uchar green\nproperty uchar blue\n", "1 2 3 255 0\n",
         false, Color(), "Couldn't read colour of vertex 0\n" + fail},
        {"colour words are not skipped twice",
         xyz + "property uchar red\nproperty uchar green\nproperty uchar blue\n"
               "property float confidence\n",
         "1 2 3 10 20 30 0.5\n", true, Color(10, 20, 30), ""},
        {"float colours", xyz + "property float red\nproperty float green\nproperty float blue\n",
         "1 2 3 0.25 0.5 1\n", true, Color(0.25f, 0.5f, 1.0f), ""},
        {"coordinates that are not numbers", xyz, "1 two 3\n", false, Color(),
         "Couldn't read vertex 0\n" + fail},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MessageLog log(MessageLog::progress_and_errors);
        auto m = read_bytes(ascii_ply("element vertex 1\n" + c.props, "", c.line));
        EXPECT_EQ(log.errors(), c.errors);
        if (!c.ok) {
            EXPECT_EQ(m, nullptr);
            continue;
        }
        ASSERT_NE(m, nullptr);
        // Each accepted line starts with "1 2 3", so z is 3 whatever follows. A new accepted row
        // has to keep to that.
        EXPECT_EQ(m->vertices[0][2], 3.0f);
        // Each accepted row declares red, green and blue; one without them would fail here, and
        // the size must be known before colors[0] is used.
        ASSERT_EQ(m->colors.size(), 1u);
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(m->colors[0][j], c.color[j]);
    }
}

// Numbers as strtof reads them in the C locale, whatever their form.
TEST(ReadPly, AsciiNumberForms)
{
    // Several words sit where float conversion changes the value: 16777217 is 2^24 + 1 and rounds
    // to 16777216, 3.4028236e38 overflows to infinity, and 1e-46 underflows to zero. 0x1p-3 is
    // hexadecimal for 0.125.
    const char *words[] = {
        "0.5",       "-0",        "+3.25",    "1e3",          "1.5E-2",         "0.00000088888",
        "0.1234567", "123456789", "16777217", "3.4028236e38", "1e-46",          "0x1p-3",
        "inf",       "-nan",      "7.",       ".25",          "0.000000000001", "9999999.5"};
    for (const char *w : words) {
        SCOPED_TRACE(w);
        auto m = read_bytes(
            ascii_ply("element vertex 1\n" + xyz, "", std::string(w) + " " + w + " " + w + "\n"));
        ASSERT_NE(m, nullptr);
        float expect = strtof(w, nullptr);
        // NaN needs its own branch because EXPECT_EQ on two NaNs always fails. The sign of "-nan"
        // is not compared.
        if (std::isnan(expect)) {
            EXPECT_TRUE(std::isnan(m->vertices[0][1]));
        } else {
            EXPECT_EQ(m->vertices[0][1], expect);
            // Needed for "-0", since -0 equals 0 in the comparison above and a lost sign would go
            // unnoticed.
            EXPECT_EQ(std::signbit(m->vertices[0][1]), std::signbit(expect));
        }
    }
}

TEST(ReadPly, TriangleStrips)
{
    const std::string head = "element vertex 4\n" + xyz;
    const std::string strips = "element tristrips 1\nproperty list int int vertex_indices\n";
    const std::string pts = "0 0 0\n1 0 0\n0 1 0\n1 1 0\n";
    // The file ends each strip with -1, while the mesh stores each strip's length in front of its
    // indices. So "0 1 2 3 -1 2 3" becomes 4, 0 1 2 3, 2, 2 3: the end of the list closes the last
    // strip, and its length is filled in like the others. Two -1 entries in a row leave a strip of
    // length 0.
    struct Case {
        const char *what;
        std::string list;
        std::vector<int> stored; // empty: the read fails
        std::string errors;
    } cases[] = {
        {"two strips", "8 0 1 2 -1 1 2 3 -1\n", {3, 0, 1, 2, 3, 1, 2, 3}, ""},
        {"last strip not ended", "7 0 1 2 3 -1 2 3\n", {4, 0, 1, 2, 3, 2, 2, 3}, ""},
        {"empty strip between two ends", "5 0 1 2 -1 -1\n", {3, 0, 1, 2, 0}, ""},
        {"negative length", "-5\n", {}, "Triangle strip list length -5 is negative.\n" + fail},
        {"entry below -1",
         "4 0 1 -7 -1\n",
         {},
         "Triangle strip 0 has vertex index -7, outside 0 .. 3.\n" + fail},
        {"entry past the vertices",
         "4 0 1 4 -1\n",
         {},
         "Triangle strip 0 has vertex index 4, outside 0 .. 3.\n" + fail},
        {"list cut short", "8 0 1 2\n", {}, fail},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MessageLog log(MessageLog::progress_and_errors);
        auto m = read_bytes(ascii_ply(head, strips, pts + c.list));
        EXPECT_EQ(log.errors(), c.errors);
        if (c.stored.empty()) {
            EXPECT_EQ(m, nullptr);
            continue;
        }
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->strips, c.stored);
        // The reader leaves strips as strips; it doesn't expand them into triangles.
        EXPECT_TRUE(m->faces.empty());
    }

    // The same in binary, big-endian, and a length the file cannot hold.
    Bytes b;
    b.str("ply\nformat binary_big_endian 1.0\n" + head + strips + "end_header\n");
    for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 1.f, 1.f, 0.f})
        b.f32be(f);
    // Both copies are taken once the header and the vertices are in place, so the two files differ
    // only in the strip list.
    Bytes good = b, huge = b;
    // The four entries have no closing -1, so this also covers the unended strip in binary, stored
    // as 4 followed by its indices.
    good.i32be(4);
    for (int x : {0, 1, 2, 3})
        good.i32be(x);
    MessageLog log(MessageLog::progress_and_errors);
    auto m = read_bytes(good.b);
    ASSERT_NE(m, nullptr) << log.all();
    EXPECT_EQ(m->strips, (std::vector<int>{4, 0, 1, 2, 3}));
    EXPECT_EQ(log.all(), "\n  Reading 4 vertices... \n  Reading triangle strips... Done.\n");
    // The list claims 2147483647 entries, the largest int, with only one present. The expected
    // message shows that the claim is measured against the file's size.
    huge.i32be(0x7FFFFFFF).i32be(0);
    log.clear();
    EXPECT_EQ(read_bytes(huge.b), nullptr);
    EXPECT_EQ(log.errors(),
              "Triangle strip entry count 2147483647 is larger than the file.\n" + fail);
}

TEST(ReadPly, RangeGrids)
{
    const std::string head = "element vertex 3\n" + xyz;
    const std::string grid = "element range_grid 4\nproperty list uchar int vertex_indices\n";
    // Cells with counts 1, 0, 1, 1 leave the second cell empty: one face
    // from the three corners present (ll, ur, ul).
    MessageLog log(MessageLog::progress_and_errors);
    // The fourth cell, "2 7 2", lists two indices and the last one counts, giving vertex 2. Taking
    // the 7 would point outside the three vertices. With the second cell empty, the corners are 0,
    // 1 and 2, joined as 0 2 1.
    auto m = read_bytes("ply\nformat ascii 1.0\nobj_info num_cols 2\nobj_info num_rows 2\n" + head +
                        grid + "end_header\n0.5 0 0\n0 1 0\n1 1 0\n1 0\n0\n1 1\n2 7 2\n");
    ASSERT_NE(m, nullptr) << log.all();
    EXPECT_EQ(faces_of(*m), (std::vector<std::vector<int>>{{0, 2, 1}}));
    EXPECT_TRUE(m->grid.empty());
    // Only the start of the log is fixed; what follows the grid progress line is left open.
    EXPECT_EQ(log.all().find("\n  Reading 3 vertices... \n  Reading range grid... "), 0u);

    // The same in binary little-endian.
    Bytes b;
    b.str("ply\nformat binary_little_endian 1.0\nobj_info num_cols 2\nobj_info num_rows 2\n" +
          head + grid + "end_header\n");
    for (float f : {0.5f, 0.f, 0.f, 0.f, 1.f, 0.f, 1.f, 1.f, 0.f})
        b.f32le(f);
    // An empty cell is just its count byte of 0, with no index after it. The cells here therefore
    // take 5, 1, 5 and 9 bytes, and misjudging one would throw off all the later ones.
    b.u8(1).i32le(0).u8(0).u8(1).i32le(1).u8(2).i32le(7).i32le(2);
    m = read_bytes(b.b);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(faces_of(*m), (std::vector<std::vector<int>>{{0, 2, 1}}));

    // Most rows are built so that a careless size check would pass. -2 * -3 is 6, the declared
    // count. 65536 * 65537 is 2^32 + 65536, which wraps to exactly 65536 in 32 bits. 40000 * 50000
    // is 2000000000, which fits an int and matches, so only the comparison with the file's size
    // can refuse it.
    struct Bad {
        const char *what;
        std::string info;
        int cells;
        std::string errors;
    } bad[] = {
        {"no sizes", "", 1, "Range grid size does not equal num_rows*num_cols.\n" + fail},
        {"negative sizes", "obj_info num_cols -2\nobj_info num_rows -3\n", 6,
         "Range grid size does not equal num_rows*num_cols.\n" + fail},
        {"product beyond int", "obj_info num_cols 65536\nobj_info num_rows 65537\n", 65536,
         "Range grid size does not equal num_rows*num_cols.\n" + fail},
        {"more cells than the file holds", "obj_info num_cols 40000\nobj_info num_rows 50000\n",
         2000000000, "Range grid cell count 2000000000 is larger than the file.\n" + fail},
    };
    for (const Bad &c : bad) {
        SCOPED_TRACE(c.what);
        log.clear();
        EXPECT_EQ(read_bytes("ply\nformat ascii 1.0\n" + c.info + head + "element range_grid " +
                             std::to_string(c.cells) +
                             "\nproperty list uchar int vertex_indices\nend_header\n"
                             "0 0 0\n0 1 0\n1 1 0\n1 0\n"),
                  nullptr);
        EXPECT_EQ(log.errors(), c.errors);
    }
}

TEST(ReadPly, BinaryFaceIndicesAreChecked)
{
    // Indices 0 .. nv (one too many) are not a shifted file: rejected.
    Bytes b;
    b.str("ply\nformat binary_little_endian 1.0\nelement vertex 3\n" + xyz +
          "element face 2\nproperty list uint8 int32 vertex_indices\nend_header\n");
    for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f})
        b.f32le(f);
    // Taken before any face is written, so each variant adds its own two faces to the same header
    // and vertices.
    Bytes shifted = b;
    b.u8(3).i32le(0).i32le(1).i32le(2).u8(3).i32le(1).i32le(2).i32le(3);
    MessageLog log(MessageLog::progress_and_errors);
    EXPECT_EQ(read_bytes(b.b), nullptr);
    // Faces are numbered from 0, so the second triangle, 1 2 3, is face 1, and its index 3 is one
    // past the last of three vertices.
    EXPECT_NE(log.errors().find("Face 1 has vertex index 3, outside 0 .. 2.\n"), std::string::npos);

    // Here the smallest index is 1 and the largest equals the vertex count, so the whole file can
    // be taken as counting from 1. One is subtracted from each index: 1 2 3 becomes 0 1 2, and 3 2
    // 1 becomes 2 1 0.
    shifted.u8(3).i32le(1).i32le(2).i32le(3).u8(3).i32le(3).i32le(2).i32le(1);
    log.clear();
    auto m = read_bytes(shifted.b);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(faces_of(*m), (std::vector<std::vector<int>>{{0, 1, 2}, {2, 1, 0}}));
    EXPECT_NE(log.all().find("Done.\nFound indices ranging from 1 through 3\n"
                             "Remapping to 0 through 2\n"),
              std::string::npos);

    // A polygon size of 0 in binary fails.
    Bytes zero = shifted;
    // Removes both faces, 2 * (1 + 3 * 4) = 26 bytes, which leaves the header and the vertices.
    // Changing the number or size of the faces above means changing this figure.
    zero.b.resize(zero.b.size() - 26);
    // One zero count for each of the two declared faces, so the element isn't short of entries.
    // The ASCII reader accepts such a count and produces no face for it.
    zero.u8(0).u8(0);
    EXPECT_EQ(read_bytes(zero.b), nullptr);
}

} // namespace
