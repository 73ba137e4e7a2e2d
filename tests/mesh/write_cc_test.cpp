// The C++ source form: its function name, and the generated source compiled
// with the system compiler and run, rebuilding the mesh it was written from.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "mesh/io/mesh_write.h"
#include "mesh/trimesh.h"
#include "support/test_support.h"

namespace {

using vexlor_test::read_file;
using vexlor_test::write_file;

// The project root, from this file's place in tests/mesh/.
std::string source_root()
{
    std::string f = __FILE__;
    // Each pass cuts the last slash and what follows: first the file name, then mesh, then tests,
    // so /src/tests/mesh/x.cpp becomes /src. The path needs at least three slashes, because erase
    // throws when rfind finds none.
    for (int i = 0; i < 3; i++)
        f.erase(f.rfind('/'));
    return f;
}

// A float as the source carries it: printed with 7 significant digits.
float seven(float x)
{
    char buf[32];
    // Nine digits would be needed to bring back every float, so seven may change the value;
    // expected colours go through the same rounding.
    snprintf(buf, sizeof buf, "%.7g", x);
    return strtof(buf, nullptr);
}

TriMesh coloured_quad()
{
    TriMesh m;
    m.vertices = {Vec3(0, 0, 0), Vec3(1.5f, 0, 0), Vec3(1.5f, 2, 0), Vec3(0, 2, -0.25f)};
    m.faces = {TriMesh::Face(0, 1, 2), TriMesh::Face(0, 2, 3)};
    m.normals.assign(4, Vec3(0, 0, 1));
    // Integer arguments select the byte constructor and float arguments the float one, so the
    // colours include values on and off the byte scale.
    m.colors = {Color(0, 0, 0), Color(255, 128, 1), Color(1.0f, 0.5f, 0.25f), Color(7, 8, 9)};
    return m;
}

TEST(WriteCc, FunctionIsNamedAfterTheLastPathComponent)
{
    // The name loses its extension at the last dot, and each byte that cannot stand in an
    // identifier becomes an underscore. The accented letter is two bytes in UTF-8 and so gives two
    // underscores. The make_ in front lets a name start with a digit or be empty.
    const struct {
        const char *leaf;
        const char *function;
    } cases[] = {
        {"mesh.cc", "make_mesh()"},
        {"3d-scan v2.final.cpp", "make_3d_scan_v2_final()"},
        {".c", "make_()"},
        {"caf\xC3\xA9.C", "make_caf__()"},
    };
    const std::string dir = vexlor_test::temp_dir();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.leaf);
        TriMesh m = coloured_quad();
        const std::string path = dir + "/" + c.leaf;
        ASSERT_TRUE(m.write(path.c_str()));
        const std::string text = read_file(path);
        const std::string head = "#include <cstring>\n#include \"TriMesh.h\"\n\nTriMesh *";
        // The text before the first brace holds the includes and the signature, so the tables and
        // the body stay out of this comparison.
        EXPECT_EQ(text.substr(0, text.find('{')), head + c.function + "\n");
    }
}

TEST(WriteCc, PointCloudHasNoFaceTable)
{
    TriMesh m;
    m.vertices = {Vec3(1, 2, 3)};
    const std::string path = vexlor_test::temp_dir() + "/cloud.cc";
    ASSERT_TRUE(m.write(path.c_str()));
    EXPECT_EQ(read_file(path), "#include <cstring>\n#include \"TriMesh.h\"\n\n"
                               "TriMesh *make_cloud()\n{"
                               "\tstatic const float vertdata[][3] = {\n"
                               "\t\t{ 1, 2, 3 },\n"
                               "\t};\n"
                               "\n\tTriMesh *m = new TriMesh;\n"
                               "\tm->vertices.resize(1);\n"
                               "\tstd::memcpy(&m->vertices[0][0], vertdata, sizeof(vertdata));\n"
                               "\n\treturn m;\n}\n");
}

// Writes the quad three ways, compiles the sources into one program and
// checks that each function rebuilds what was written.
TEST(WriteCc, GeneratedSourceCompilesAndRebuildsTheMesh)
{
    if (system("command -v c++ >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no system C++ compiler";
    const std::string dir = vexlor_test::temp_dir();
    TriMesh m = coloured_quad();
    // The three files differ in what they carry: normals with byte colours, float colours without
    // normals, and bare vertices. Their leaf names fix the functions that main.cpp declares.
    ASSERT_TRUE(m.write(("norm:" + dir + "/bytes.cc").c_str()));
    ASSERT_TRUE(m.write(("cflt:" + dir + "/floats.cpp").c_str()));
    TriMesh cloud;
    cloud.vertices = {Vec3(-1, 0.5f, 1e-3f)};
    ASSERT_TRUE(cloud.write((dir + "/cloud.c++").c_str()));

    // The generated source names the mesh header the way it is known to users.
    ASSERT_TRUE(write_file(dir + "/TriMesh.h", "#include \"mesh/trimesh.h\"\n"));
    // This program's dump and the dump lambda further down must keep the same formats and order,
    // since their outputs are compared as whole strings. Nine digits tell any two different floats
    // apart.
    ASSERT_TRUE(write_file(dir + "/main.cpp", R"(#include <cstdio>
#include "TriMesh.h"
TriMesh *make_bytes();
TriMesh *make_floats();
TriMesh *make_cloud();
static void dump(const char *name, TriMesh *m)
{
    std::printf("%s %zu %zu %zu %zu\n", name, m->vertices.size(), m->faces.size(),
                m->normals.size(), m->colors.size());
    for (auto &v : m->vertices) std::printf("v %.9g %.9g %.9g\n", v[0], v[1], v[2]);
    for (auto &n : m->normals) std::printf("n %.9g %.9g %.9g\n", n[0], n[1], n[2]);
    for (auto &c : m->colors) std::printf("c %.9g %.9g %.9g\n", c[0], c[1], c[2]);
    for (auto &f : m->faces) std::printf("f %d %d %d\n", f[0], f[1], f[2]);
    delete m;
}
int main()
{
    dump("bytes", make_bytes());
    dump("floats", make_floats());
    dump("cloud", make_cloud());
}
)"));
    // The first include path finds the small TriMesh.h written above, the second the real header
    // it includes. No project library is linked, so the program can use only what the headers
    // define. The -x option names the language for cloud.c++ explicitly. The chain stops at the
    // first failing command, and the compiler's messages end up in build.log.
    const std::string cmd = "cd " + dir + " && c++ -std=c++17 -w -I. -I" + source_root() +
                            " main.cpp bytes.cc floats.cpp -x c++ cloud.c++ -o rebuilt" +
                            " > build.log 2>&1 && ./rebuilt > out.txt";
    ASSERT_EQ(system(cmd.c_str()), 0) << read_file(dir + "/build.log");

    std::string want;
    char line[128];
    auto add = [&](const char *fmt, double a, double b, double c) {
        snprintf(line, sizeof line, fmt, a, b, c);
        want += line;
    };
    // The colours argument is 0 for none, 1 for colours stored as bytes and 2 for colours stored
    // as seven-digit floats. The counts must be 0 for whatever the chosen form leaves out, even
    // though the mesh has it.
    auto dump = [&](const char *name, const TriMesh &t, bool norm, int colours) {
        snprintf(line, sizeof line, "%s %zu %zu %zu %zu\n", name, t.vertices.size(), t.faces.size(),
                 norm ? t.normals.size() : 0, colours ? t.colors.size() : 0);
        want += line;
        // Vertices are expected unrounded, which holds because the coordinates used here survive
        // seven digits.
        for (auto &v : t.vertices)
            add("v %.9g %.9g %.9g\n", v[0], v[1], v[2]);
        if (norm)
            for (auto &n : t.normals)
                add("n %.9g %.9g %.9g\n", n[0], n[1], n[2]);
        for (size_t i = 0; colours && i < t.colors.size(); i++) {
            // For example, a channel of 0.5 goes out as byte 128 and comes back as about 0.50196,
            // while as a float it stays 0.5.
            Color c = t.colors[i];
            if (colours == 1) // through bytes, as the byte constructor makes them
                c = Color(int(color_to_byte(c[0])), int(color_to_byte(c[1])),
                          int(color_to_byte(c[2])));
            else
                c = Color(seven(c[0]), seven(c[1]), seven(c[2]));
            add("c %.9g %.9g %.9g\n", c[0], c[1], c[2]);
        }
        for (auto &f : t.faces) {
            snprintf(line, sizeof line, "f %d %d %d\n", f[0], f[1], f[2]);
            want += line;
        }
    };
    dump("bytes", m, true, 1);
    dump("floats", m, false, 2);
    dump("cloud", cloud, false, 0);
    EXPECT_EQ(read_file(dir + "/out.txt"), want);
}

} // namespace
