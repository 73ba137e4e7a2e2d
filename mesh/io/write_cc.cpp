// C++ source writer: a function make_<name>() holding the mesh as constant
// tables and building a new TriMesh from them.
#include <cstdio>
#include <string>

#include "mesh/io/mesh_write.h"
#include "mesh/trimesh.h"

namespace {

// The file's last path component cut before its last '.', with every
// character that cannot stand in an identifier made '_'.
std::string function_name(const char *filename)
{
    // Traced on "out/my-mesh.v2.cc": the slash step leaves "my-mesh.v2.cc", the dot step
    // "my-mesh.v2", and the loop turns '-' and '.' into '_', giving "my_mesh_v2".
    std::string name = filename;
    size_t slash = name.rfind('/');
    // The directory goes first, so that a dot in it is not taken for the start of an extension:
    // "a.b/mesh" must give "mesh", not "a".
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    for (char &ch : name) {
        const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                        (ch >= '0' && ch <= '9') || ch == '_';
        if (!ok)
            ch = '_';
    }
    // The result may be empty or begin with a digit. Both still make an identifier, because
    // write_cc puts "make_" in front of it.
    return name;
}

// The caller's decl opens the table's brace and this function closes it. V needs only three
// indexable values that print as floating point, which lets vertices, normals and colours share
// the code.
template <class V>
bool write_float_rows(FILE *f, const char *decl, const std::vector<V> &rows)
{
    if (fputs(decl, f) < 0)
        return false;
    for (const V &r : rows)
        if (fprintf(f, "\t\t{ %.7g, %.7g, %.7g },\n", r[0], r[1], r[2]) < 0)
            return false;
    return fputs("\t};\n", f) >= 0;
}

bool write_byte_colors(FILE *f, const std::vector<Color> &colors)
{
    if (fputs("\tstatic const unsigned char colordata[][3] = {\n", f) < 0)
        return false;
    for (const Color &c : colors)
        if (fprintf(f, "\t\t{ %d, %d, %d },\n", color_to_byte(c[0]), color_to_byte(c[1]),
                    color_to_byte(c[2])) < 0)
            return false;
    return fputs("\t};\n", f) >= 0;
}

bool write_face_rows(FILE *f, const std::vector<TriMesh::Face> &faces)
{
    if (fputs("\tstatic const int facedata[][3] = {\n", f) < 0)
        return false;
    for (const TriMesh::Face &t : faces)
        if (fprintf(f, "\t\t{ %d, %d, %d },\n", t[0], t[1], t[2]) < 0)
            return false;
    return fputs("\t};\n", f) >= 0;
}

} // namespace

bool write_cc(TriMesh *mesh, FILE *f, const char *filename, bool write_norm, bool float_color)
{
    // Runs before the face flag and count are taken below, so that faces it supplies are counted
    // and written.
    mesh->need_faces();
    if (write_norm)
        mesh->need_normals();
    // Each of these flags governs both a table and the generated statements that copy from it. The
    // two uses must stay under the same condition, or the generated function would name a table it
    // does not contain.
    const bool norm = write_norm && one_per_vertex(*mesh, mesh->normals);
    const bool color = has_vertex_colors(mesh);
    const bool faces = !mesh->faces.empty();
    const int nv = int(mesh->vertices.size());
    const int nf = int(mesh->faces.size());

    if (fprintf(f, "#include <cstring>\n#include \"TriMesh.h\"\n\nTriMesh *make_%s()\n{",
                function_name(filename).c_str()) < 0)
        return false;
    if (!write_float_rows(f, "\tstatic const float vertdata[][3] = {\n", mesh->vertices))
        return false;
    if (norm && !write_float_rows(f, "\tstatic const float normdata[][3] = {\n", mesh->normals))
        return false;
    // Both kinds of colour table are named colordata. They cannot clash, since float_color selects
    // one or the other.
    if (color && float_color &&
        !write_float_rows(f, "\tstatic const float colordata[][3] = {\n", mesh->colors))
        return false;
    if (color && !float_color && !write_byte_colors(f, mesh->colors))
        return false;
    // A mesh without faces gets no table at all: it would have no rows, and the generated copy
    // would index faces[0] in an empty array.
    if (faces && !write_face_rows(f, mesh->faces))
        return false;

    // In the generated code sizeof(vertdata) is the whole table, 24 bytes for two vertices, so the
    // copy relies on vertices being packed float triples. It also needs a vertices[0];
    // TriMesh::write turns an empty mesh away before calling here.
    if (fprintf(f,
                "\n\tTriMesh *m = new TriMesh;\n"
                "\tm->vertices.resize(%d);\n"
                "\tstd::memcpy(&m->vertices[0][0], vertdata, sizeof(vertdata));\n",
                nv) < 0)
        return false;
    if (color && float_color &&
        fprintf(f,
                "\tm->colors.resize(%d);\n"
                "\tstd::memcpy(&m->colors[0][0], colordata, sizeof(colordata));\n",
                nv) < 0)
        return false;
    // Byte colours become the mesh's float colours through the byte constructor.
    if (color && !float_color &&
        fprintf(f,
                "\tm->colors.resize(%d);\n"
                "\tfor (int i = 0; i < %d; i++)\n"
                "\t\tm->colors[i] = Color(colordata[i]);\n",
                nv, nv) < 0)
        return false;
    if (norm && fprintf(f,
                        "\tm->normals.resize(%d);\n"
                        "\tstd::memcpy(&m->normals[0][0], normdata, sizeof(normdata));\n",
                        nv) < 0)
        return false;
    if (faces && fprintf(f,
                         "\tm->faces.resize(%d);\n"
                         "\tstd::memcpy(&m->faces[0][0], facedata, sizeof(facedata));\n",
                         nf) < 0)
        return false;
    // The generated function returns a mesh made with new, which its caller then owns.
    return fputs("\n\treturn m;\n}\n", f) >= 0;
}
