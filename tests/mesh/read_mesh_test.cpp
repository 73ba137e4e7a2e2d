// The mesh file dispatcher: choice of reader by name and first bytes,
// standard input, the messages of a read, index repair and index checks,
// and every real mesh file of the shared data set.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mesh/io/mesh_io.h"
#include "support/test_support.h"
#include "tests/mesh/read_support.h"

using namespace vexlor_test;

namespace {

// Feeds files, devices, named pipes and standard input to TriMesh::read and checks which reader
// ran, from the result and the exact messages. Inputs are written to a temporary path, sent
// through a pipe or parsed from memory by read_bytes. Other tests call the pieces behind a read
// directly: the name rules, MeshInput and check_indices. The last suite reads shared mesh files
// and compares known counts. A MessageLog is set up before the read it observes and is cleared
// between reads when one log serves several.
const std::string obj_triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

// The header is 80 blanks, so the first byte names no format and only the file name can select the
// STL reader. The floats are the normal (0, 0, 1) and three corners; the record ends with a 16-bit
// word.
std::string stl_one_facet()
{
    Bytes b;
    b.str(std::string(80, ' ')).u32le(1);
    for (float f : {0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f})
        b.f32le(f);
    return b.u16le(0).b;
}

struct DispatchCase {
    const char *what;
    std::string bytes;
    const char *name;     // the file name (its suffix matters)
    int vertices;         // -1: the read fails
    std::string messages; // everything printed, with "Reading NAME... " first
};

class Dispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(Dispatch, ChoosesReaderByNameAndFirstBytes)
{
    const DispatchCase &c = GetParam();
    std::string path = write_temp(c.name, c.bytes);
    std::string expect = c.messages;
    // The path is known only at run time, so it replaces each NAME here. The search restarts from
    // the beginning after a replacement; the path itself must not contain NAME or the loop would
    // not end.
    for (size_t at; (at = expect.find("NAME")) != std::string::npos;)
        expect.replace(at, 4, path);
    MessageLog log(MessageLog::progress_and_errors);
    TriMesh *m = TriMesh::read(path.c_str());
    EXPECT_EQ(log.all(), expect);
    if (c.vertices < 0) {
        EXPECT_EQ(m, nullptr);
    } else {
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(int(m->vertices.size()), c.vertices);
    }
    // The ASSERT above leaves the test early only when m is null, so a mesh that was read is freed
    // here; deleting null is harmless.
    delete m;
}

const std::string failed = "Error reading file [NAME].\n";
const std::string obj_done = "Done.\n";

// The name x has no suffix, so the content alone picks the reader. After #, a word such as vertex,
// material or shape_ means RAY, in capitals or after a blank too; other words mean OBJ. So the
// comment # Vertex list sends an OBJ file to the RAY reader, which finds no #vertex record and
// fails. The suffix .stl, in either case, overrides the content. The zero-byte case passes its
// length of 4 because a plain literal would end at the zero.
INSTANTIATE_TEST_SUITE_P(
    FirstBytes, Dispatch,
    ::testing::Values(
        DispatchCase{"empty", "", "x", -1, "Reading NAME... Can't read header.\n" + failed},
        DispatchCase{"p alone", "p", "x", -1, "Reading NAME... Can't read header.\n" + failed},
        DispatchCase{"p not ply", "pxy\n", "x", -1, "Reading NAME... " + failed},
        DispatchCase{"PLY in capitals after p", "pLY\n", "x", -1, "Reading NAME... " + failed},
        DispatchCase{"M alone", "M", "x", -1, "Reading NAME... " + failed},
        DispatchCase{"M not 3DS", "MZ", "x", -1, "Reading NAME... " + failed},
        DispatchCase{"V alone", "V", "x", -1, "Reading NAME... Can't read header.\n" + failed},
        DispatchCase{"V not VIVID", "VIVIX", "x", -1, "Reading NAME... " + failed},
        DispatchCase{"V line end", "VI\nVID", "x", -1, "Reading NAME... " + failed},
        DispatchCase{"O alone", "O", "x", -1, "Reading NAME... Can't read header.\n" + failed},
        DispatchCase{"O not OFF", "OFX", "x", -1, "Reading NAME... " + failed},
        DispatchCase{"OFF", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", "x", 3,
                     "Reading NAME... \n  Reading 3 vertices... \n  Reading 1 faces... Done.\n"},
        DispatchCase{"digit is SM", "3\n0 0 0\n1 0 0\n0 1 0\n1\n0 1 2\n", "x", 3,
                     "Reading NAME... \n  Reading 3 vertices... \n  Reading 1 faces... Done.\n"},
        DispatchCase{"v is OBJ", obj_triangle, "x", 3, "Reading NAME... Done.\n"},
        DispatchCase{"u is OBJ", "usemtl a\n" + obj_triangle, "x", 3, "Reading NAME... Done.\n"},
        DispatchCase{"f is OBJ", "f 1 2 3\n" + obj_triangle, "x", 3, "Reading NAME... Done.\n"},
        DispatchCase{"g is OBJ", "g a\n" + obj_triangle, "x", 3, "Reading NAME... Done.\n"},
        DispatchCase{"s is OBJ", "s 1\n" + obj_triangle, "x", 3, "Reading NAME... Done.\n"},
        DispatchCase{"o is OBJ", "o a\n" + obj_triangle, "x", 3, "Reading NAME... Done.\n"},
        DispatchCase{"comment is OBJ", "# created by hand\n" + obj_triangle, "x", 3,
                     "Reading NAME... Done.\n"},
        DispatchCase{"comment word on next line", "#\ncreated\n" + obj_triangle, "x", 3,
                     "Reading NAME... Done.\n"},
        DispatchCase{"#vertex is RAY", "#vertex 0 0 0\n#vertex 1 0 0\n#vertex 0 1 0\n", "x", 3,
                     "Reading NAME... Done.\n"},
        DispatchCase{"# Vertex list is RAY, so this OBJ fails", "# Vertex list\n" + obj_triangle,
                     "x", -1, "Reading NAME... " + failed},
        DispatchCase{"#MATERIAL is RAY", "#MATERIAL 1 2\n#vertex 0 0 0\n", "x", 1,
                     "Reading NAME... Done.\n"},
        DispatchCase{"#shape_ is RAY", "#shape_sphere 1\n#vertex 0 0 0\n", "x", 1,
                     "Reading NAME... Done.\n"},
        DispatchCase{"unknown first byte", "COFF\n", "x", -1,
                     "Reading NAME... Unknown file type.\n" + failed},
        DispatchCase{"zero first byte", std::string("\0ply", 4), "x", -1,
                     "Reading NAME... Unknown file type.\n" + failed},
        DispatchCase{"upper-case .STL is STL whatever its bytes", "ply\nformat ascii 1.0\n",
                     "x.STL", -1, "Reading NAME... Couldn't read the STL header.\n" + failed},
        DispatchCase{"STL", stl_one_facet(), "x.stl", 3, "Reading NAME... Done.\n"},
        DispatchCase{"empty STL", "", "x.stl", -1,
                     "Reading NAME... Couldn't read the STL header.\n" + failed}),
    [](const ::testing::TestParamInfo<DispatchCase> &i) {
        return "case" + std::to_string(i.index);
    });

TEST(ReadMesh, NamesThatAreNotFiles)
{
    MessageLog log(MessageLog::progress_and_errors);
    EXPECT_EQ(TriMesh::read(nullptr), nullptr);
    EXPECT_EQ(TriMesh::read(""), nullptr);
    EXPECT_EQ(log.all(), "");

    std::string dir = temp_dir();
    std::string missing = dir + "/missing.ply";
    EXPECT_EQ(TriMesh::read(missing.c_str()), nullptr);
    EXPECT_EQ(log.all(),
              "Error opening [" + missing + "] for reading: No such file or directory.\n");
    log.clear();
    EXPECT_EQ(TriMesh::read(dir.c_str()), nullptr);
    EXPECT_EQ(log.all(), "Error opening [" + dir + "] for reading: Is a directory.\n");

    // A device may never end (binary STL, chosen by the name, is read
    // whole whatever its first bytes): refused before a byte is read.
    for (const char *device : {"/dev/zero", "/dev/urandom", "/dev/null"}) {
        if (access(device, R_OK) != 0)
            continue;
        // The names cover the reader chosen by suffix as well as those chosen by first bytes; the
        // refusal has to come before either choice.
        for (const char *name : {"d.stl", "d.ply", "d.obj", "d"}) {
            const std::string link = dir + "/" + name;
            SCOPED_TRACE(link + " -> " + device);
            // The previous device left a link of the same name, and symlink does not replace an
            // existing one.
            unlink(link.c_str());
            ASSERT_EQ(symlink(device, link.c_str()), 0);
            log.clear();
            EXPECT_EQ(TriMesh::read(link.c_str()), nullptr);
            EXPECT_EQ(log.all(),
                      "Error opening [" + link + "] for reading: Is a device, not a file.\n");
        }
    }
}

// A named pipe may be fed without end (cat /dev/zero > x.stl) or by no one
// at all: refused at once, as a device is, without waiting for a writer.
TEST(ReadMesh, NamedPipesAreRefused)
{
    // The feeder's writes fail once the reader has gone instead of the
    // signal ending the test.
    struct sigaction ignore = {}, saved;
    ignore.sa_handler = SIG_IGN;
    // The previous handling is kept in saved and put back at the end, since it applies to the
    // whole process.
    sigaction(SIGPIPE, &ignore, &saved);
    const std::string dir = temp_dir();
    for (const char *name : {"f.stl", "f.ply"}) {
        // A fed pipe has a writer and data ready; an idle one has neither, so an ordinary open for
        // reading would block on it.
        for (bool fed : {true, false}) {
            const std::string path = dir + "/" + (fed ? "fed_" : "idle_") + name;
            SCOPED_TRACE(path);
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            // Zeros until the reader is done, at most 64 MB, so that a reader
            // taking all it is given still ends.
            std::atomic<bool> stop{false};
            std::thread feeder;
            if (fed) {
                // On Linux, O_RDWR opens a FIFO without waiting for the other end. O_NONBLOCK
                // makes a write to a full pipe return at once, so that the feeder keeps looking at
                // stop.
                const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK);
                ASSERT_GE(fd, 0);
                // The thread owns fd and closes it. It holds stop by reference, so it must be
                // joined before stop goes out of scope.
                feeder = std::thread([fd, &stop] {
                    const std::vector<char> zeros(1 << 16);
                    for (size_t sent = 0; !stop && sent < (size_t(64) << 20);) {
                        ssize_t n = write(fd, zeros.data(), zeros.size());
                        // A full pipe gives -1; the feeder then waits a millisecond and tries
                        // again.
                        if (n > 0)
                            sent += size_t(n);
                        else
                            usleep(1000);
                    }
                    close(fd);
                });
            }
            MessageLog log(MessageLog::progress_and_errors);
            // The read gets its own thread so that a hang shows as a timeout. Without
            // launch::async the call could be deferred, and wait_for would then not report it as
            // ready.
            auto read = std::async(std::launch::async,
                                   [&path] { return TriMesh::read(path.c_str()); });
            if (read.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
                ADD_FAILURE() << "the read is still waiting for a writer";
                // Opening the write end releases a reader blocked in open, and closing it gives
                // that reader the end of the file. Without this, get() below would wait for ever.
                close(open(path.c_str(), O_WRONLY));
            }
            delete read.get();
            // Must come before the join: with nobody reading, the pipe stays full and the feeder
            // would not reach its 64 MB.
            stop = true;
            if (feeder.joinable())
                feeder.join();
            EXPECT_EQ(log.all(),
                      "Error opening [" + path + "] for reading: Is a FIFO, not a file.\n");
        }
    }
    sigaction(SIGPIPE, &saved, nullptr);
}

// A text shorter than the prefix or suffix does not match, a suffix counts only at the very end,
// and a null name gives false.
TEST(ReadMesh, NameRulesAreCaseInsensitive)
{
    EXPECT_TRUE(begins_with("STL:-", "stl:-"));
    EXPECT_TRUE(begins_with("Stl:-rest", "stl:-"));
    EXPECT_FALSE(begins_with("stl:", "stl:-"));
    EXPECT_TRUE(ends_with("a.STL", ".stl"));
    EXPECT_TRUE(ends_with(".stl", ".stl"));
    EXPECT_FALSE(ends_with("stl", ".stl"));
    EXPECT_FALSE(ends_with("a.stl.gz", ".stl"));
    EXPECT_FALSE(begins_with(nullptr, "x"));
}

// Binary PLY whose vertices follow an element that is skipped by its size.
std::string ply_with_skipped_element()
{
    Bytes b;
    b.str("ply\nformat binary_little_endian 1.0\nelement camera 3\nproperty double a\n"
          "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
          "element face 1\nproperty list uchar int vertex_indices\nend_header\n");
    // Three camera elements of one 8-byte double each. A reader that skipped a different number of
    // bytes would take the vertices from the wrong place.
    b.zeros(24);
    for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f})
        b.f32le(f);
    // The face is a one-byte count followed by three 4-byte indices, as its list property
    // declares.
    return b.u8(3).i32le(0).i32le(1).i32le(2).b;
}

TEST(ReadMesh, StandardInputThroughAPipe)
{
    struct Case {
        const char *name;
        std::string input;
        bool ok;
        size_t vertices, faces;
    } cases[] = {
        {"-", obj_triangle, true, 3, 1},
        {"-", ply_with_skipped_element(), true, 3, 1},
        {"-", stl_one_facet(), false, 0, 0}, // sniffed: a blank is no format
        {"stl:-", stl_one_facet(), true, 3, 1},
        {"STL:-anything", stl_one_facet(), true, 3, 1},
        {"stl:-", obj_triangle, false, 0, 0}, // always binary STL
        {"-", "", false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(c.input.size()) + " bytes");
        PipeRead r = read_through_pipe(c.name, c.input);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.vertices, c.vertices);
        EXPECT_EQ(r.faces, c.faces);
        // rfind with position 0 can match only at the start, so this asks whether the messages
        // begin with that text. The same wording is expected for the stl:- names.
        EXPECT_EQ(r.messages.rfind("Reading standard input... ", 0), 0u) << r.messages;
        if (!c.ok) {
            EXPECT_NE(r.messages.find("Error reading file [standard input].\n"), std::string::npos);
        }
    }
}

TEST(ReadMesh, StandardInputIsReadOnce)
{
    // Reading standard input closes it; a second read fails cleanly.
    PipeRead r = read_through_pipe("-", obj_triangle, true);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.again_ok);
    EXPECT_EQ(r.messages, "Reading standard input... Done.\n"
                          "Error opening [standard input] for reading: Bad file descriptor.\n");
}

TEST(ReadMesh, LargeInputThroughAPipe)
{
    // More than any pipe buffer holds, so that it arrives in pieces.
    std::string obj;
    // A line has 14 to 18 characters, so the text comes to about 529000 bytes, against the 65536 a
    // Linux pipe holds by default.
    for (int i = 0; i < 30000; i++)
        obj += "v " + std::to_string(i) + " 0.5 -1.25\n";
    obj += "f 1 2 3\n";
    PipeRead r = read_through_pipe("-", obj);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.vertices, 30000u);
    EXPECT_EQ(r.faces, 1u);
}

// The input holds its own copy of a regular file: another process cutting
// the file short while it is parsed changes nothing (a mapping of the file
// would raise SIGBUS at the first byte past the new end).
TEST(ReadMesh, InputSurvivesTheFileBeingTruncated)
{
    for (size_t size : {size_t(10), size_t(3) << 20}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; i++)
            bytes[i] = char('a' + i % 23);
        const std::string path = temp_dir() + "/truncated_" + std::to_string(size);
        ASSERT_TRUE(write_file(path, bytes));
        FILE *f = fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        MeshInput in;
        in.open_file(f, true);
        // The file is emptied between open_file and load_rest, so the bytes compared below must
        // have been taken from it by open_file.
        ASSERT_EQ(truncate(path.c_str(), 0), 0);
        EXPECT_TRUE(in.load_rest());
        ASSERT_EQ(in.size(), size);
        EXPECT_EQ(std::string(in.text_cur(), in.text_end()), bytes);
        fclose(f);
    }
}

// Indices shifted as a whole are repaired; anything else outside the
// vertices fails the read after the usual messages.
TEST(ReadMesh, FaceIndicesAreRepairedOrRejected)
{
    const std::string four = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n";
    // Repair needs the indices to span exactly the number of vertices. The OBJ reader subtracts
    // one, so f 0 1 2 is stored as -1 0 1: on three vertices that span of 3 is shifted up by one,
    // on four it is rejected. SM faces from 0 to 3 span 4 on three vertices and fail at the first
    // face that holds a bad index. Relative index -5 among three vertices becomes 3 - 5 = -2. The
    // extreme pair has a span that does not fit in an int.
    struct Case {
        const char *what;
        std::string bytes;
        std::vector<std::vector<int>> faces; // empty: the read fails
        std::string messages;
    } cases[] = {
        {"one-based OBJ", four + "f 1 2 3\nf 2 4 3\n", {{0, 1, 2}, {1, 3, 2}}, "Done.\n"},
        {"OBJ index 0 among four vertices",
         four + "f 0 1 2\n",
         {},
         "Done.\nFace 0 has vertex index -1, outside 0 .. 3.\nError reading file [mem].\n"},
        {"OBJ index 0 on three vertices is a zero-based file",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n",
         {{0, 1, 2}},
         "Done.\nFound indices ranging from -1 through 1\nRemapping to 0 through 2\n"},
        {"OBJ relative index before the first vertex",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -5 -1 -2\nf 1 2 3\n",
         {},
         "Done.\nFace 0 has vertex index -2, outside 0 .. 2.\nError reading file [mem].\n"},
        {"SM faces from 1 to nv",
         "3\n0 0 0\n1 0 0\n0 1 0\n1\n1 2 3\n",
         {{0, 1, 2}},
         "\n  Reading 3 vertices... \n  Reading 1 faces... Done.\n"
         "Found indices ranging from 1 through 3\nRemapping to 0 through 2\n"},
        {"SM faces from 0 to nv",
         "3\n0 0 0\n1 0 0\n0 1 0\n2\n0 1 2\n1 2 3\n",
         {},
         "\n  Reading 3 vertices... \n  Reading 2 faces... Done.\n"
         "Face 1 has vertex index 3, outside 0 .. 2.\nError reading file [mem].\n"},
        {"extreme indices do not overflow the span test",
         "3\n0 0 0\n1 0 0\n0 1 0\n1\n-2147483648 0 2147483647\n",
         {},
         "\n  Reading 3 vertices... \n  Reading 1 faces... Done.\n"
         "Face 0 has vertex index -2147483648, outside 0 .. 2.\nError reading file [mem].\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MessageLog log(MessageLog::progress_and_errors);
        auto m = read_bytes(c.bytes);
        // Done is printed even when the read fails afterwards, because the indices are checked
        // only after the format's reader has finished.
        EXPECT_EQ(log.all(), c.messages);
        if (c.faces.empty()) {
            EXPECT_EQ(m, nullptr);
        } else {
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(faces_of(*m), c.faces);
        }
    }
}

TEST(ReadMesh, StripsAreCheckedAgainstTheVertices)
{
    TriMesh m;
    // The strips need only the number of vertices, 3, so their positions are left as resize makes
    // them. The valid indices are 0 to 2.
    m.vertices.resize(3);
    MessageLog log(MessageLog::progress_and_errors);
    m.strips = {3, 0, 1, 2};
    EXPECT_TRUE(check_indices(&m));
    m.strips = {3, 0, 1, 3};
    EXPECT_FALSE(check_indices(&m));
    EXPECT_EQ(log.all(), "Triangle strip 0 has vertex index 3, outside 0 .. 2.\n");
    log.clear();
    // The first strip is complete. The second announces 4 indices with 2 left, so the message
    // names strip 1, counted in strips and not by place in the array.
    m.strips = {3, 0, 1, 2, 4, 0, 1};
    EXPECT_FALSE(check_indices(&m));
    EXPECT_EQ(log.all(), "Triangle strip 1 has length 4, past the end of the strips.\n");
    m.strips = {0, 0, 3, 0, 1, 2}; // empty strips are kept
    EXPECT_TRUE(check_indices(&m));
}

// Every mesh of the shared data set, read as the dispatcher implies.
struct RealFile {
    const char *path;
    int vertices; // -1: the read fails
    int faces;    // for range grids: the triangles before sliver removal
    int normals, colors, confidences;
    const char *error; // for failures: a message the read must print
};

// These two overloads make GoogleTest print a path or a title for a parameter instead of its raw
// bytes.
void PrintTo(const RealFile &f, std::ostream *os) { *os << f.path; }
void PrintTo(const DispatchCase &c, std::ostream *os) { *os << c.what; }

class RealFiles : public ::testing::TestWithParam<RealFile> {};

TEST_P(RealFiles, ReadWithKnownCounts)
{
    const RealFile &c = GetParam();
    VEXLOR_SHARED_OR_SKIP(path, std::string("meshes/") + c.path);
    MessageLog log(MessageLog::progress_and_errors);
    std::unique_ptr<TriMesh> m(TriMesh::read(path.c_str()));
    if (c.vertices < 0) {
        EXPECT_EQ(m, nullptr);
        // A failed read has to give its own reason as well as the closing line with the path,
        // which is checked next.
        EXPECT_NE(log.errors().find(c.error), std::string::npos) << log.errors();
        EXPECT_NE(log.errors().find("Error reading file [" + path + "].\n"), std::string::npos);
        return;
    }
    ASSERT_NE(m, nullptr) << log.all();
    EXPECT_EQ(log.errors(), "");
    EXPECT_EQ(int(m->vertices.size()), c.vertices);
    // The condition looks for stanford_bun, so vcglib_bunny045, listed with the same 40097
    // vertices and 79057 faces as stanford_bun045, must match its face count exactly.
    if (std::string(c.path).find("stanford_bun") != std::string::npos) {
        // A range grid: triangulated, slivers dropped, the grid consumed.
        EXPECT_LE(int(m->faces.size()), c.faces);
        // The product is taken before the integer division, as 95 / 100 alone would be 0. For
        // 79312 the bound is 75346, so up to 3965 triangles may be dropped as slivers.
        EXPECT_GT(int(m->faces.size()), c.faces * 95 / 100);
        EXPECT_TRUE(m->grid.empty());
    } else {
        EXPECT_EQ(int(m->faces.size()), c.faces);
    }
    EXPECT_EQ(int(m->normals.size()), c.normals);
    EXPECT_EQ(int(m->colors.size()), c.colors);
    EXPECT_EQ(int(m->confidences.size()), c.confidences);
    // Whatever the format, a mesh handed out by read must hold no index outside its vertices.
    EXPECT_TRUE(check_indices(m.get()));
}

// STL entries have three vertices per face because corners are not merged: 292 facets give 876.
// Polygons count as triangles, so a dodecahedron's 12 pentagons give 36. An OBJ file's normals
// need not match its vertices in number, hence 6 beside 8.
INSTANTIATE_TEST_SUITE_P(
    SharedData, RealFiles,
    ::testing::Values(
        RealFile{"ply/stanford_bun000.ply", 40256, 79312, 0, 0, 0, ""},
        RealFile{"ply/stanford_bun045.ply", 40097, 79057, 0, 0, 0, ""},
        RealFile{"ply/vcglib_bunny045.ply", 40097, 79057, 40097, 0, 0, ""},
        RealFile{"ply/open3d_frag_115.ply", 64365, 127229, 64365, 64365, 0, ""},
        RealFile{"ply/open3d_color.ply", 3017, 5537, 3017, 3017, 0, ""},
        RealFile{"ply/pcl_ascii_camera_range_grid.ply", -1, 0, 0, 0, 0,
                 "Range grid size does not equal num_rows*num_cols.\n"},
        RealFile{"ply/opencv_parasaurolophus_6700.ply", 6700, 9140, 6700, 0, 0, ""},
        RealFile{"ply/opencv_bunny.ply", 1889, 3851, 0, 0, 1889, ""},
        RealFile{"ply/assimp_float-color.ply", 3, 1, 0, 3, 0, ""},
        RealFile{"ply/assimp_points.ply", 4, 0, 4, 4, 0, ""},
        RealFile{"ply/assimp_cube.ply", 8, 12, 0, 0, 0, ""},
        RealFile{"ply/assimp_issue623.ply", -1, 0, 0, 0, 0,
                 "Unsupported vertex property: [property list uchar uint vertex_indices\n].\n"},
        RealFile{"ply/assimp_cube_uv.ply", -1, 0, 0, 0, 0,
                 "Unsupported vertex property: [property list uchar uint vertex_indices\n].\n"},
        RealFile{"ply/matgeom_dodecahedron.ply", 20, 36, 0, 0, 0, ""},
        RealFile{"ply/cgal_sphere.ply", -1, 0, 0, 0, 0, ""},
        RealFile{"ply/petsc_horse.ply", 48485, 96966, 0, 48485, 48485, ""},
        RealFile{"off/cgal_armadillo.off", 26002, 52000, 0, 0, 0, ""},
        RealFile{"off/cgal_mpi.off", 90, 180, 0, 0, 0, ""},
        RealFile{"off/cgal_cube_quad.off", 8, 12, 0, 0, 0, ""},
        RealFile{"off/cgal_kitten.off", 5210, 0, 0, 0, 0, ""},
        RealFile{"off/cgal_cube-shuffled.off", -1, 0, 0, 0, 0, ""},
        RealFile{"off/cgal_cactus.off", -1, 0, 0, 0, 0, "Unknown file type.\n"},
        RealFile{"off/geomview_mushroom.off", 226, 448, 0, 0, 0, ""},
        RealFile{"off/geomview_hypercube.off", -1, 0, 0, 0, 0, "Couldn't read vertex 0\n"},
        RealFile{"obj/cura_Hellbot_Magna_2_230.obj", 588, 260, 0, 0, 0, ""},
        RealFile{"obj/uranium_vertex_texture_normal_indexed.obj", 8, 12, 6, 0, 0, ""},
        RealFile{"obj/uranium_negative_indexed.obj", 8, 12, 0, 0, 0, ""},
        RealFile{"obj/simbody_Wrist1.obj", 1051, 4196, 1051, 0, 0, ""},
        RealFile{"obj/assimp_box_longline.obj", 8, 519, 0, 0, 0, ""},
        RealFile{"obj/assimp_point_cloud.obj", 3, 0, 3, 0, 0, ""},
        RealFile{"obj/assimp_testline.obj", -1, 0, 0, 0, 0, ""},
        RealFile{"obj/assimp_cube_usemtl.obj", -1, 0, 0, 0, 0, "Unknown file type.\n"},
        RealFile{"stl/prusa_bunny.stl", 876, 292, 0, 0, 0, ""},
        RealFile{"stl/assimp_3DSMaxExport.STL", 6000, 2000, 0, 0, 0, ""},
        RealFile{"stl/nodestl_002.STL", 120, 40, 0, 0, 0, ""},
        RealFile{"stl/nodestl_box.stl", 4968, 1656, 0, 0, 0, ""},
        RealFile{"stl/cura_inat_proton_x_buildplate.stl", 1212, 404, 0, 0, 0, ""},
        RealFile{"stl/assimp_triangle.stl", -1, 0, 0, 0, 0,
                 "Facet count 540028465 is larger than the file.\n"},
        RealFile{"stl/openscad_empty.stl", -1, 0, 0, 0, 0, "Couldn't read the STL header.\n"},
        RealFile{"stl/assimp_STL_formatDetection", -1, 0, 0, 0, 0, ""},
        RealFile{"3ds/glmark2_horse.3ds", 3582, 7172, 0, 0, 0, ""},
        RealFile{"3ds/assimp_test1.3ds", 288, 108, 0, 0, 0, ""},
        RealFile{"sm/cgal_bunny_1000", 1000, 0, 0, 0, 0, ""}),
    [](const ::testing::TestParamInfo<RealFile> &i) {
        std::string n = i.param.path;
        // GoogleTest allows only letters, digits and underscores in these names, and they must be
        // unique, so two paths may not differ in other characters alone. ply/assimp_points.ply
        // becomes ply_assimp_points_ply. The cast is needed because isalnum is undefined for
        // negative values.
        for (char &ch : n)
            if (!isalnum((unsigned char)ch))
                ch = '_';
        return n;
    });

} // namespace
