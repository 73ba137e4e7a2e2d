// Writing meshes: the choice of form by extension and prefixes, the exact
// text and bytes of every form, standard output, and failed writes that
// leave the mesh as it was.
#include <cerrno>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "mesh/io/mesh_write.h"
#include "mesh/trimesh.h"
#include "support/message_log.h"
#include "support/test_support.h"

namespace {

using vexlor_test::MessageLog;
using vexlor_test::read_file;

// The face runs counter-clockwise in the plane z = 0, so its normal is (0, 0, 1); the tests of
// computed normals rely on that.
TriMesh triangle()
{
    TriMesh m;
    m.vertices = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)};
    m.faces = {TriMesh::Face(0, 1, 2)};
    return m;
}

// The triangle with every per-vertex attribute, colours on the edges of the
// byte range.
TriMesh attributed_triangle()
{
    TriMesh m = triangle();
    m.normals = {Vec3(0, 0, 1), Vec3(0, 0, 1), Vec3(0, 0, 1)};
    m.colors = {Color(1.2f, -0.1f, 0.5f), Color(0.0f, 1.0f, 0.25f), Color(0.5f, 0.5f, 0.5f)};
    // These values, like the normals, are exact in binary and short in decimal, which keeps the
    // expected texts simple.
    m.confidences = {1.0f, 0.5f, 0.25f};
    return m;
}

std::string tmp(const std::string &leaf)
{
    // The directory is chosen once per process, so the same leaf names the same file in every
    // call. Tests that must find no file therefore need a leaf of their own.
    static const std::string dir = vexlor_test::temp_dir();
    return dir + "/" + leaf;
}

bool exists(const std::string &path)
{
    struct stat st;
    // stat follows symbolic links, so a link to a missing target counts as absent.
    return stat(path.c_str(), &st) == 0;
}

std::string bytes_of(const void *p, size_t n)
{
    // The explicit length keeps zero bytes, at which a plain C string would end.
    return std::string(static_cast<const char *>(p), n);
}

std::string le32(uint32_t v)
{
    // Shifting gives the low byte first on any host: 0x01020304 becomes 04 03 02 01.
    unsigned char b[4] = {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16),
                          (unsigned char)(v >> 24)};
    return bytes_of(b, 4);
}

std::string float_le(float x)
{
    uint32_t u;
    // Copying the bits keeps the exact pattern, where a conversion would turn 1.0 into the integer
    // 1.
    std::memcpy(&u, &x, 4);
    return le32(u);
}

// Everything a writer may touch, bit for bit; compares as the names of the
// members that differ.
struct Snapshot {
    // Each entry pairs a member's name with its raw bytes. The order is the same in every
    // snapshot, so two of them can be compared index by index.
    std::vector<std::pair<const char *, std::string>> parts;
};

Snapshot snapshot(const TriMesh &m)
{
    // Comparing bytes and not values lets a NaN equal itself and tells -0 from 0. The sizeof
    // operand is not evaluated, so v[0] is fine for an empty vector.
    auto raw = [](const auto &v) { return bytes_of(v.data(), v.size() * sizeof(v[0])); };
    return {
        {{"vertices", raw(m.vertices)},
         {"faces", raw(m.faces)},
         {"strips", raw(m.strips)},
         {"grid", raw(m.grid) + std::to_string(m.grid_width) + "x" + std::to_string(m.grid_height)},
         {"colors", raw(m.colors)},
         {"normals", raw(m.normals)},
         {"confidences", raw(m.confidences)}}};
}

// "" when equal, else the names of the members that changed.
std::string changed(const Snapshot &a, const Snapshot &b)
{
    std::string out;
    // Both arguments must come from snapshot(), since the loop takes the length of the first and
    // pairs entries by position.
    for (size_t i = 0; i < a.parts.size(); i++)
        if (a.parts[i].second != b.parts[i].second)
            out += std::string(out.empty() ? "" : " ") + a.parts[i].first;
    return out;
}

// The vertex count is part of the text, so this serves only meshes of three vertices; the
// four-vertex strip mesh spells out its own header.
const std::string kPlyHeadFloatXYZ =
    "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n";

// [choice of form]

struct NameCase {
    const char *name;   // as passed to write, before the directory
    const char *file;   // the file that must appear (the name's end)
    const char *begins; // its first bytes
};

TEST(WriteMesh, ExtensionAndPrefixesChooseTheForm)
{
    const char *le = "ply\nformat binary_little_endian 1.0\n";
    const char *be = "ply\nformat binary_big_endian 1.0\n";
    // A PLY name without an order prefix is written in the byte order of the machine, so the
    // expected start depends on the host.
    const char *host = host_is_big_endian() ? be : le;
    const char *asc = "ply\nformat ascii 1.0\n";
    // A binary STL file opens with a header of 80 blanks, of which this compares the first 40.
    const char *stl = "                                        ";
    const char *cc = "#include <cstring>\n";
    // Extensions and form prefixes ignore case, an unknown or absent extension means PLY, and a
    // form prefix overrules the extension. Prefixes such as norm, cflt and nogrid set options and
    // do not choose a form, so they may stand on either side of one that does.
    const NameCase cases[] = {
        {"a.ply", "a.ply", host},
        {"b.PLY", "b.PLY", host},
        {"c.txt", "c.txt", host},
        {"noext", "noext", host},
        {"d.ray", "d.ray", "#camera 0 0 1 0 0 -1 0 1 0 0.2\n"},
        {"e.OBJ", "e.OBJ", "# OBJ\nv 0 0 0\n"},
        {"f.off", "f.off", "OFF\n3 1 0\n"},
        {"g.sm", "g.sm", "3\n0 0 0\n"},
        {"h.Stl", "h.Stl", stl},
        {"i.c", "i.c", cc},
        {"j.C", "j.C", cc},
        {"k.cc", "k.cc", cc},
        {"l.c++", "l.c++", cc},
        {"m.cpp", "m.cpp", cc},
        {"asc:norm:n.obj", "n.obj", asc},
        {"norm:asc:o.obj", "o.obj", asc},
        {"stl:p.ply", "p.ply", stl},
        {"BE:q.ply", "q.ply", be},
        {"ply_binary_be:r", "r", be},
        {"le:s.obj", "s.obj", le},
        {"ply_binary_le:t.off", "t.off", le},
        {"ply:u.obj", "u.obj", host},
        {"ply_binary:v.obj", "v.obj", host},
        {"ply_ascii:w", "w", asc},
        {"ply_asc:x", "x", asc},
        {"ascii:y", "y", asc},
        {"ray:z.ply", "z.ply", "#camera"},
        {"Obj:aa.ply", "aa.ply", "# OBJ\n"},
        {"off:ab.ply", "ab.ply", "OFF\n"},
        {"sm:ac.ply", "ac.ply", "3\n"},
        {"obj:off:ad.ply", "ad.ply", "OFF\n"}, // the last form prefix wins
        {"cflt:nogrid:asc:ae", "ae", asc},
        {"norm:ply:af.cc", "af.cc", host},
    };
    const std::string dir = vexlor_test::temp_dir();
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        // Cutting the file name off the end leaves the prefixes: "asc:norm:n.obj" without its last
        // 5 characters is "asc:norm:". The directory has to go between the two, because prefixes
        // are recognised only at the front of the name.
        const std::string prefixes = name.substr(0, name.size() - strlen(c.file));
        // Each case starts from a new mesh, because a form that needs normals leaves the computed
        // ones in it.
        TriMesh m = triangle();
        EXPECT_TRUE(m.write((prefixes + dir + "/" + c.file).c_str()));
        std::string got = read_file(dir + "/" + c.file);
        EXPECT_EQ(got.substr(0, strlen(c.begins)), c.begins);
    }
}

TEST(WriteMesh, PrefixesSwitchNormalsGridAndFloatColours)
{
    TriMesh m = attributed_triangle();
    ASSERT_TRUE(m.write(("norm:cflt:asc:" + tmp("opts")).c_str()));
    std::string text = read_file(tmp("opts"));
    EXPECT_NE(text.find("property float nx\n"), std::string::npos);
    EXPECT_NE(text.find("property float diffuse_red\n"), std::string::npos);
    // The same mesh still holds normals and colours, so this second write shows that normals are
    // left out unless asked for and that options do not carry over from the write before.
    ASSERT_TRUE(m.write(("asc:" + tmp("plain")).c_str()));
    text = read_file(tmp("plain"));
    EXPECT_EQ(text.find("nx"), std::string::npos);
    EXPECT_NE(text.find("property uchar diffuse_red\n"), std::string::npos);
}

// [failures]

TEST(WriteMesh, BadNamesAndEmptyMeshesFailBeforeAnyFileExists)
{
    MessageLog p(MessageLog::progress_and_errors);
    TriMesh empty;
    TriMesh m = triangle();
    EXPECT_FALSE(m.write(nullptr));
    EXPECT_FALSE(m.write(""));
    EXPECT_FALSE(empty.write(tmp("empty.ply").c_str()));
    EXPECT_FALSE(exists(tmp("empty.ply")));
    // A null name and an empty one give the same message, and each failure reports exactly once.
    std::vector<std::string> want = {"Can't write to empty filename.\n",
                                     "Can't write to empty filename.\n",
                                     "Empty mesh - nothing to write.\n"};
    EXPECT_EQ(p.take(), want);
}

TEST(WriteMesh, UnopenablePathReportsAndKeepsTheMesh)
{
    MessageLog p(MessageLog::progress_and_errors);
    TriMesh m = attributed_triangle();
    const Snapshot before = snapshot(m);
    EXPECT_FALSE(m.write("obj:/nonexistent-dir/x.obj"));
    // The message names the path without its form prefix.
    std::vector<std::string> want = {
        "Error opening [/nonexistent-dir/x.obj] for writing: No such file or directory.\n"};
    EXPECT_EQ(p.take(), want);
    EXPECT_EQ(changed(snapshot(m), before), "");
}

// A grid of n x n vertices: enough data that every form runs past the
// stream's buffer, so a full device fails in the middle of the body.
TriMesh big_mesh(int n)
{
    TriMesh m;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++)
            m.vertices.push_back(Vec3(x + 0.125f, y - 0.375f, 0.001f * x * y));
    for (int y = 0; y + 1 < n; y++)
        for (int x = 0; x + 1 < n; x++) {
            // Vertex i is the cell's corner with the lowest x and y. For n = 40, x = 2 and y = 1
            // it is 42, and the cell gives faces (42, 43, 82) and (43, 83, 82).
            int i = y * n + x;
            m.faces.push_back(TriMesh::Face(i, i + 1, i + n));
            m.faces.push_back(TriMesh::Face(i + 1, i + n + 1, i + n));
        }
    // There is one normal per vertex, so a form that writes normals keeps these. With another
    // count it would compute new ones, and the comparison of snapshots would report the change.
    m.normals.assign(m.vertices.size(), Vec3(0, 0, 1));
    m.colors.assign(m.vertices.size(), Color(0.25f, 0.5f, 0.75f));
    m.confidences.assign(m.vertices.size(), 0.5f);
    return m;
}

TEST(WriteMesh, FullDeviceFailsEveryFormAndRestoresTheMesh)
{
    // This device opens normally but fails each write with "no space left", which brings the error
    // up after the file has been opened.
    if (!exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // The C++ form is chosen by extension only.
    const std::string full = tmp("full.cc");
    unlink(full.c_str()); // left by an earlier repetition of this test
    // The link gives the device a name ending in .cc, which is the only way to reach the C++ form.
    ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
    // "" is the C++ source, by the link's extension.
    const char *prefixes[] = {
        "",          "asc:", "be:", "le:",  "cflt:be:", "norm:be:",      "obj:",
        "norm:obj:", "off:", "sm:", "ray:", "stl:",     "norm:cflt:asc:"};
    TriMesh faces = big_mesh(40);
    TriMesh strips = faces;
    strips.faces.clear();
    strips.need_strips();
    strips.faces.clear();
    strips.across_edge.clear();
    strips.adjacentfaces.clear();
    TriMesh grid = big_mesh(40);
    grid.faces.clear();
    grid.grid_width = grid.grid_height = 40;
    // Every seventh cell, starting with cell 3, has no sample, so the grid mixes lists of one
    // index with empty ones.
    for (int i = 0; i < 1600; i++)
        grid.grid.push_back(i % 7 == 3 ? -1 : i);
    struct {
        const char *what;
        TriMesh *mesh;
        // Meshes with this flag run only with the prefixes that contain "be:" or "asc:", which are
        // five of the thirteen.
        bool ply_only;
    } meshes[] = {{"faces", &faces, false}, {"strips", &strips, true}, {"grid", &grid, true}};
    for (auto &mc : meshes) {
        for (const char *prefix : prefixes) {
            const std::string pre = prefix;
            if (mc.ply_only && pre.find("be:") == pre.npos && pre.find("asc:") == pre.npos)
                continue;
            SCOPED_TRACE(std::string(mc.what) + " " + prefix);
            MessageLog p(MessageLog::progress_and_errors);
            // The snapshot is taken anew for each prefix because the same mesh is written again
            // and again; a change left by one form is then reported under that form and not under
            // the next.
            const Snapshot before = snapshot(*mc.mesh);
            EXPECT_FALSE(mc.mesh->write((std::string(prefix) + full).c_str()));
            std::vector<std::string> got = p.take();
            // back() on an empty vector is undefined, so the test has to stop here if nothing was
            // reported.
            ASSERT_FALSE(got.empty());
            // Only the last message is compared, since the progress messages before it depend on
            // the form.
            EXPECT_EQ(got.back(), "Error writing file [" + full + "].\n");
            EXPECT_EQ(changed(snapshot(*mc.mesh), before), "");
        }
    }
}

TEST(WriteMesh, InconsistentArraysOfTheFormFailWithoutCreatingAFile)
{
    struct {
        const char *what;
        const char *prefix;
        // The lambdas capture nothing, so they convert to a plain function pointer.
        void (*spoil)(TriMesh &);
        const char *message; // null: the form does not carry it and writes
    } cases[] = {
        {"colors", "", [](TriMesh &m) { m.colors.pop_back(); },
         "Can't write a mesh with 2 colors for 3 vertices.\n"},
        {"extra colors", "asc:", [](TriMesh &m) { m.colors.push_back(Color()); },
         "Can't write a mesh with 4 colors for 3 vertices.\n"},
        {"confidences", "asc:", [](TriMesh &m) { m.confidences.resize(1); },
         "Can't write a mesh with 1 confidences for 3 vertices.\n"},
        {"grid", "",
         [](TriMesh &m) {
             // A 2 x 2 grid needs four cells and gets three. The mesh still has its face, yet the
             // grid decides whether the write is refused.
             m.grid = {0, 1, 2};
             m.grid_width = 2;
             m.grid_height = 2;
         },
         "Can't write a range grid of 3 cells as 2 x 2.\n"},
        {"strips", "",
         [](TriMesh &m) {
             // The leading 5 promises five indices but only three follow. With the faces cleared,
             // the strips are the only connectivity left to write.
             m.faces.clear();
             m.strips = {5, 0, 1, 2};
         },
         "Can't write malformed triangle strips.\n"},
        {"strip index", "",
         [](TriMesh &m) {
             // Here the length is right, but index 3 lies outside the vertices 0 to 2.
             m.faces.clear();
             m.strips = {3, 0, 1, 3};
         },
         "Can't write malformed triangle strips.\n"},
        {"off colors", "off:", [](TriMesh &m) { m.colors.pop_back(); }, nullptr},
        {"ply unwritten normals", "", [](TriMesh &m) { m.normals.pop_back(); }, nullptr},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        MessageLog p(MessageLog::progress_and_errors);
        TriMesh m = attributed_triangle();
        c.spoil(m);
        const std::string path = tmp(std::string("bad_") + c.what + ".ply");
        // One condition covers both kinds of case: with no message the write must succeed and
        // create the file, and with a message it must fail before the file is opened. The two last
        // cases spoil arrays that their form does not write.
        EXPECT_EQ(m.write((c.prefix + path).c_str()), c.message == nullptr);
        EXPECT_EQ(exists(path), c.message == nullptr);
        if (c.message) {
            EXPECT_EQ(p.take(), std::vector<std::string>{c.message});
        }
    }
}

// An OBJ file may carry fewer or more vn lines than vertices: a form that
// writes normals computes them anew instead of refusing the mesh.
TEST(WriteMesh, NormalsOfAnotherCountAreComputedAnew)
{
    const char *prefixes[] = {"ray:", "norm:", "norm:asc:", "norm:obj:", "norm:cflt:be:"};
    // An extra of 0 stands for the case with too few normals, a single one; 4 gives seven normals
    // for three vertices.
    for (size_t extra : {size_t(0), size_t(4)}) {
        for (const char *prefix : prefixes) {
            SCOPED_TRACE(std::string(prefix) + (extra ? " more" : " fewer"));
            MessageLog p(MessageLog::progress_and_errors);
            TriMesh m = attributed_triangle();
            if (extra)
                m.normals.resize(m.normals.size() + extra, Vec3(1, 0, 0));
            else
                m.normals = {Vec3(1, 0, 0)};
            const std::string path = tmp("renormal.ply");
            ASSERT_TRUE(m.write((prefix + path).c_str()));
            // The new normals stay in the mesh after the write, so the result can be read here and
            // not from each file form.
            ASSERT_EQ(m.normals.size(), 3u);
            for (const Vec3 &n : m.normals)
                EXPECT_TRUE(n[0] == 0 && n[1] == 0 && n[2] == 1)
                    << n[0] << " " << n[1] << " " << n[2];
        }
    }
}

TEST(WriteMesh, StlRejectsFacesOutsideTheVertices)
{
    MessageLog p(MessageLog::progress_and_errors);
    TriMesh m = triangle();
    // Valid indices are 0 to 2, so 3 is the first one out of range. This face is the second, which
    // the zero-based message calls face 1.
    m.faces.push_back(TriMesh::Face(0, 2, 3));
    EXPECT_FALSE(m.write(tmp("bad.stl").c_str()));
    std::vector<std::string> got = p.take();
    // The first message is not compared here, but it must be counted, and the size check guards
    // the indexing below.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1], "Face 1 names vertex 3 of 3.\n");
    EXPECT_EQ(got[2], "Error writing file [" + tmp("bad.stl") + "].\n");
}

// [standard output]

TEST(WriteMesh, DashWritesStandardOutputAndClosesIt)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Text still waiting in the buffer would be copied by fork and come out a second time, through
    // the child's pipe.
    fflush(stdout);
    // The write closes standard output, so it runs in a child process and the test program keeps
    // its own.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        // Descriptor 1 is now the only write end in the child, so closing it ends the parent's
        // input.
        close(fds[1]);
        MessageLog p(MessageLog::progress_and_errors);
        TriMesh m = triangle();
        bool ok = m.write("off:-");
        bool said = p.take() == std::vector<std::string>{"Writing standard output... ", "Done.\n"};
        // A closed descriptor makes fcntl fail with EBADF, which shows that write closed
        // descriptor 1 itself and did not merely flush it.
        bool closed = fcntl(1, F_GETFD) == -1 && errno == EBADF;
        // A second write finds standard output closed and says so.
        bool again = m.write("-");
        bool said_again =
            p.take() == std::vector<std::string>{
                            "Error opening [standard output] for writing: Bad file descriptor.\n"};
        // The exit code is the number of the first check that failed, or 0. _exit ends the child
        // without running the exit handlers or flushing the buffers it inherited from the test
        // program.
        _exit(!ok ? 1 : !said ? 2 : !closed ? 3 : again || !said_again ? 4 : 0);
    }
    // While the parent holds a write end, reading until the end would never finish.
    close(fds[1]);
    // Reading comes before waitpid, since a child with more output than the pipe can hold would
    // otherwise block while the parent waits for it.
    std::string out = vexlor_test::read_until_end(fds[0]);
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: write failed, 2: messages, 3: stdout left open, 4: the second write";
    // This is the output of the first write alone, with no progress messages mixed in.
    EXPECT_EQ(out, "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
}

// [text forms]

struct TextCase {
    const char *what;
    // A function and not a mesh, so that each case starts from its own unmodified one.
    TriMesh (*make)();
    const char *prefix;
    std::string text;
};

TriMesh point_cloud()
{
    TriMesh m = triangle();
    m.faces.clear();
    return m;
}

TriMesh strips_only()
{
    TriMesh m;
    m.vertices = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(1, 1, 0)};
    // Each strip is its length followed by its indices: four indices 0 1 2 3, then three indices 2
    // 1 0.
    m.strips = {4, 0, 1, 2, 3, 3, 2, 1, 0};
    return m;
}

TriMesh grid_only()
{
    TriMesh m;
    m.vertices = {Vec3(1, 1, 1), Vec3(2, 1, 1), Vec3(1, 2, 1)};
    m.grid_width = 2;
    m.grid_height = 2;
    // Cells run row by row and -1 marks a missing sample. Three corners remain, which triangulate
    // to the single face (0, 1, 2).
    m.grid = {0, 1, 2, -1};
    return m;
}

TriMesh grid_and_strips()
{
    TriMesh m = grid_only();
    // Holding both shows which one is written: the grid by default, and the strips once nogrid is
    // given.
    m.strips = {3, 0, 1, 2};
    return m;
}

TEST(WriteMesh, TextFormsAreExact)
{
    const std::string ply_asc = "ply\nformat ascii 1.0\n";
    // Colour bytes are rounded, so 0.25 * 255 = 63.75 gives 64. PLY strips form one list in which
    // -1 ends each strip, so the two strips give 4 + 1 + 3 + 1 = 9 entries. A grid cell is a count
    // of 0 or 1 followed by its index, if it has one.
    const TextCase cases[] = {
        {"off", triangle, "off:", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"},
        {"off cloud", point_cloud, "off:", "OFF\n3 0 0\n0 0 0\n1 0 0\n0 1 0\n"},
        {"sm", triangle, "sm:", "3\n0 0 0\n1 0 0\n0 1 0\n1\n0 1 2\n0 0\n"},
        {"sm cloud", point_cloud, "sm:", "3\n0 0 0\n1 0 0\n0 1 0\n0\n0 0\n"},
        {"obj", triangle, "obj:", "# OBJ\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"},
        {"obj cloud", point_cloud, "obj:", "# OBJ\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"},
        {"obj normals", attributed_triangle, "norm:obj:",
         "# OBJ\nv 0 0 0\nvn 0 0 1\nv 1 0 0\nvn 0 0 1\nv 0 1 0\nvn 0 0 1\n"
         "f 1//1 2//2 3//3\n"},
        {"ray", attributed_triangle, "ray:",
         "#camera 0 0 1 0 0 -1 0 1 0 0.2\n#background 0 0 0\n#ambient 0 0 0\n"
         "#material_num 1\n#material 0 0 0  1 1 1  0 0 0  0 0 0  0 0 1  -1  !!\n"
         "#vertex_num 3\n#vertex 0 0 0  0 0 1  0 0\n#vertex 1 0 0  0 0 1  0 0\n"
         "#vertex 0 1 0  0 0 1  0 0\n#shape_triangle 0  0 1 2\n"},
        {"ply bytes", attributed_triangle, "asc:",
         ply_asc + kPlyHeadFloatXYZ +
             "property uchar diffuse_red\nproperty uchar diffuse_green\n"
             "property uchar diffuse_blue\nproperty float confidence\n"
             "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
             "0 0 0 255 0 128 1\n1 0 0 0 255 64 0.5\n0 1 0 128 128 128 0.25\n3 0 1 2\n"},
        {"ply floats normals", attributed_triangle, "norm:cflt:asc:",
         ply_asc + kPlyHeadFloatXYZ +
             "property float nx\nproperty float ny\nproperty float nz\n"
             "property float diffuse_red\nproperty float diffuse_green\n"
             "property float diffuse_blue\nproperty float confidence\n"
             "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
             "0 0 0 0 0 1 1.2 -0.1 0.5 1\n1 0 0 0 0 1 0 1 0.25 0.5\n"
             "0 1 0 0 0 1 0.5 0.5 0.5 0.25\n3 0 1 2\n"},
        {"ply cloud", point_cloud,
         "asc:", ply_asc + kPlyHeadFloatXYZ + "end_header\n0 0 0\n1 0 0\n0 1 0\n"},
        {"ply strips", strips_only, "asc:",
         ply_asc + "element vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
                   "element tristrips 1\nproperty list int int vertex_indices\nend_header\n"
                   "0 0 0\n1 0 0\n0 1 0\n1 1 0\n9 0 1 2 3 -1 2 1 0 -1 \n"},
        {"ply grid", grid_and_strips, "asc:",
         ply_asc + "obj_info num_cols 2\nobj_info num_rows 2\n" + kPlyHeadFloatXYZ +
             "element range_grid 4\nproperty list uchar int vertex_indices\nend_header\n"
             "1 1 1\n2 1 1\n1 2 1\n1 0\n1 1\n1 2\n0\n"},
        {"ply nogrid strips", grid_and_strips, "nogrid:asc:",
         ply_asc + kPlyHeadFloatXYZ +
             "element tristrips 1\nproperty list int int vertex_indices\nend_header\n"
             "1 1 1\n2 1 1\n1 2 1\n4 0 1 2 -1 \n"},
        {"ply nogrid faces", grid_only, "nogrid:asc:",
         ply_asc + kPlyHeadFloatXYZ +
             "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
             "1 1 1\n2 1 1\n1 2 1\n3 0 1 2\n"},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.what);
        TriMesh m = c.make();
        // These names have no extension, so the prefix alone decides the form.
        const std::string path = tmp(std::string("text_") + c.what);
        ASSERT_TRUE(m.write((c.prefix + path).c_str()));
        EXPECT_EQ(read_file(path), c.text);
    }
}

TEST(WriteMesh, ObjIndicesAreOneBasedInTheFileOnly)
{
    TriMesh m = triangle();
    ASSERT_TRUE(m.write(tmp("o.obj").c_str()));
    // The file counts from 1, as "f 1 2 3" above shows, but after the write the mesh itself must
    // still count from 0.
    EXPECT_EQ(m.faces[0][0], 0);
    EXPECT_EQ(m.faces[0][1], 1);
    EXPECT_EQ(m.faces[0][2], 2);
}

TEST(WriteMesh, ColourBytesRoundAndClamp)
{
    // The value is scaled by 255 and rounded: 0.998 gives 254.49 and so 254, 0.001 gives 0.255 and
    // so 0, 0.002 gives 0.51 and so 1. Values outside the range, infinities included, go to the
    // nearer end, and NaN goes to 0.
    const struct {
        float in;
        int out;
    } cases[] = {{1.2f, 255},     {-0.1f, 0},     {0.5f, 128}, {0.0f, 0},    {1.0f, 255},
                 {0.998f, 254},   {0.001f, 0},    {0.002f, 1}, {1e30f, 255}, {-1e30f, 0},
                 {INFINITY, 255}, {-INFINITY, 0}, {NAN, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(int(color_to_byte(c.in)), c.out);
    }
}

// [binary forms]

// A 4-byte value in the file order.
std::string put32(uint32_t v, bool be)
{
    // Starting from little-endian bytes and reversing them for big-endian keeps the expected text
    // independent of the host's own order.
    std::string s = le32(v);
    return be ? std::string(s.rbegin(), s.rend()) : s;
}

std::string putf(float x, bool be)
{
    uint32_t u;
    std::memcpy(&u, &x, 4);
    return put32(u, be);
}

std::string positions(const TriMesh &m, bool be)
{
    std::string s;
    for (const Vec3 &p : m.vertices)
        for (int k = 0; k < 3; k++)
            s += putf(p[k], be);
    return s;
}

TEST(WriteMesh, BinaryPlyInBothOrders)
{
    const std::string head_attr = "property uchar diffuse_red\nproperty uchar diffuse_green\n"
                                  "property uchar diffuse_blue\nproperty float confidence\n";
    const std::string faces_elem =
        "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
    struct {
        const char *what;
        TriMesh (*make)();
        std::string header; // after the format line
        // Builds the expected bytes after the header from the mesh itself, so that one function
        // serves both byte orders.
        std::string (*body)(const TriMesh &, bool be);
    } cases[] = {
        {"attributes", attributed_triangle, kPlyHeadFloatXYZ + head_attr + faces_elem,
         [](const TriMesh &m, bool be) {
             std::string s;
             for (int i = 0; i < 3; i++) {
                 for (int k = 0; k < 3; k++)
                     s += putf(m.vertices[i][k], be);
                 // Colour channels are single bytes, so they are the same in both orders.
                 for (int k = 0; k < 3; k++)
                     s += char(color_to_byte(m.colors[i][k]));
                 s += putf(m.confidences[i], be);
             }
             // The face's count is a single byte, 3, and its three indices are 4-byte values in
             // file order.
             return s + "\x03" + put32(0, be) + put32(1, be) + put32(2, be);
         }},
        {"positions block", point_cloud, kPlyHeadFloatXYZ + "end_header\n",
         [](const TriMesh &m, bool be) { return positions(m, be); }},
        {"strips", strips_only,
         "element vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
         "element tristrips 1\nproperty list int int vertex_indices\nend_header\n",
         [](const TriMesh &m, bool be) {
             // For strips the count is a 4-byte value too, and it includes the two -1 ends: 4 + 1
             // + 3 + 1 = 9.
             std::string s = positions(m, be) + put32(9, be);
             for (int v : {0, 1, 2, 3, -1, 2, 1, 0, -1})
                 s += put32(uint32_t(v), be);
             return s;
         }},
        {"grid", grid_only,
         "obj_info num_cols 2\nobj_info num_rows 2\n" + kPlyHeadFloatXYZ +
             "element range_grid 4\nproperty list uchar int vertex_indices\nend_header\n",
         [](const TriMesh &m, bool be) {
             // The last cell is empty and is just a count of zero. That byte needs the length
             // constructor, since a literal holding only a zero byte would append nothing.
             return positions(m, be) + "\x01" + put32(0, be) + "\x01" + put32(1, be) + "\x01" +
                    put32(2, be) + std::string(1, '\0');
         }},
    };
    for (auto &c : cases) {
        for (bool be : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (be ? " big-endian" : " little-endian"));
            TriMesh m = c.make();
            // Zero has the same bytes in both orders, so non-zero coordinates are put in to make a
            // wrong order show. This happens before the snapshot and thus counts as the mesh's
            // original state.
            m.vertices[1] = Vec3(1.5f, -2.0f, 3.25f);
            const Snapshot before = snapshot(m);
            const std::string path = tmp(std::string("bin_") + c.what);
            ASSERT_TRUE(m.write(((be ? "be:" : "le:") + path).c_str()));
            // The caller's arrays must hold their host-order bytes again after writing in either
            // order.
            EXPECT_EQ(changed(snapshot(m), before), "");
            EXPECT_EQ(read_file(path), std::string("ply\nformat ") +
                                           (be ? "binary_big_endian" : "binary_little_endian") +
                                           " 1.0\n" + c.header + c.body(m, be));
        }
    }
}

TEST(WriteMesh, BigEndianWriteLeavesOddBitPatternsAlone)
{
    TriMesh m = attributed_triangle();
    uint32_t odd[] = {0x7fa00001u, 0x00000001u, 0xff800000u}; // NaN payload, denormal, -inf
    // The patterns are copied as bytes because 0x7fa00001 is a signalling NaN, which some
    // processors alter when it is loaded or converted as a float.
    std::memcpy(&m.vertices[2], odd, 12);
    std::memcpy(&m.confidences[1], &odd[0], 4);
    m.colors[0] = Color(-0.0f, FLT_MAX, FLT_MIN);
    // The prefixes widen the set of float arrays that are written: first positions and
    // confidences, then colours as well, then normals too.
    for (const char *prefix : {"be:", "cflt:be:", "norm:cflt:be:"}) {
        SCOPED_TRACE(prefix);
        const Snapshot before = snapshot(m);
        ASSERT_TRUE(m.write((prefix + tmp("odd.ply")).c_str()));
        EXPECT_EQ(changed(snapshot(m), before), "");
    }
}

TEST(WriteMesh, StlRecordsAreLittleEndianWithUnitNormals)
{
    TriMesh m;
    m.vertices = {Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(0, 2, 0), Vec3(4, 0, 0)};
    // Vertices 0, 1 and 3 lie on the x axis at 0, 2 and 4, so the second face has a zero cross
    // product. Its normal is written as (1, 0, 0), which is what normalize makes of a zero vector.
    m.faces = {TriMesh::Face(0, 1, 2), TriMesh::Face(0, 1, 3)}; // the second is degenerate
    ASSERT_TRUE(m.write(tmp("two.stl").c_str()));
    // The blank header is followed by the face count. Each record then takes 12 bytes of normal,
    // 36 of corners and 2 zero bytes, so the file has 80 + 4 + 2 * 50 = 184 bytes.
    std::string want = std::string(80, ' ') + le32(2);
    const float normals[2][3] = {{0, 0, 1}, {1, 0, 0}};
    for (int f = 0; f < 2; f++) {
        for (float x : normals[f])
            want += float_le(x);
        for (int k = 0; k < 3; k++)
            for (int j = 0; j < 3; j++)
                want += float_le(m.vertices[m.faces[f][k]][j]);
        want += std::string(2, '\0');
    }
    EXPECT_EQ(read_file(tmp("two.stl")), want);

    // A mesh without faces is still a valid STL file of 84 bytes with a count of 0.
    TriMesh cloud = point_cloud();
    ASSERT_TRUE(cloud.write(tmp("cloud.stl").c_str()));
    EXPECT_EQ(read_file(tmp("cloud.stl")), std::string(80, ' ') + le32(0));
}

} // namespace
