// TriMesh::write: picks the form from the name's extension, then from its
// option prefixes, opens the file (or standard output) and runs the
// format's writer.  Also the text steps every ASCII writer shares.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "mesh/index_range.h"
#include "mesh/io/mesh_write.h"
#include "mesh/trimesh.h"

namespace {

enum class Form { ply_ascii, ply_be, ply_le, ray, obj, off, sm, stl, cc };

// The PLY order that needs no byte reversal on this machine; run_writer passes swap as false for
// it.
Form ply_host_order() { return host_is_big_endian() ? Form::ply_be : Form::ply_le; }

// What one call of write has decided. The defaults hold unless the extension or a prefix changes
// them, except write_grid, which write sets from the mesh before the prefixes are read; "nogrid:"
// can therefore only turn it off.
struct Choices {
    Form form = ply_host_order();
    bool write_norm = false;
    bool write_grid = false;
    bool float_color = false;
};

Form form_from_extension(const char *name, Form fallback)
{
    // Each entry starts with its only dot, so none is the ending of another and the order of the
    // rows does not matter. A name that matches no row, such as "-", keeps the fallback.
    static const struct {
        const char *ext;
        Form form;
    } table[] = {
        {".ply", ply_host_order()}, {".ray", Form::ray}, {".obj", Form::obj}, {".off", Form::off},
        {".sm", Form::sm},          {".stl", Form::stl}, {".cc", Form::cc},   {".c++", Form::cc},
        {".cpp", Form::cc},         {".c", Form::cc},
    };
    for (const auto &e : table)
        if (ends_with(name, e.ext))
            return e.form;
    return fallback;
}

// Strips the option prefixes, any number in any order, applying each.
const char *apply_prefixes(const char *name, Choices &c)
{
    enum Effect { norm, nogrid, cflt, to_form };
    static const struct {
        const char *prefix;
        Effect effect;
        // Read only for to_form rows; in the others it just fills the column.
        Form form;
    } table[] = {
        {"norm:", norm, Form::ply_ascii},
        {"nogrid:", nogrid, Form::ply_ascii},
        {"cflt:", cflt, Form::ply_ascii},
        {"ply:", to_form, ply_host_order()},
        {"ply_binary:", to_form, ply_host_order()},
        {"ply_binary_be:", to_form, Form::ply_be},
        {"be:", to_form, Form::ply_be},
        {"ply_binary_le:", to_form, Form::ply_le},
        {"le:", to_form, Form::ply_le},
        {"ply_ascii:", to_form, Form::ply_ascii},
        {"ply_asc:", to_form, Form::ply_ascii},
        {"ascii:", to_form, Form::ply_ascii},
        {"asc:", to_form, Form::ply_ascii},
        {"ray:", to_form, Form::ray},
        {"obj:", to_form, Form::obj},
        {"off:", to_form, Form::off},
        {"sm:", to_form, Form::sm},
        {"stl:", to_form, Form::stl},
    };
    // Each pass strips at most one prefix, and the loop ends when a pass finds none.
    // "norm:cflt:asc:out.ply" sets write_norm, then float_color, then the ASCII form, and returns
    // "out.ply". When several prefixes name a form, the last one wins.
    for (bool found = true; found;) {
        found = false;
        for (const auto &e : table) {
            if (!begins_with(name, e.prefix))
                continue;
            // Only the pointer moves, so the returned name lies inside the caller's string and is
            // valid as long as that string is.
            name += strlen(e.prefix);
            switch (e.effect) {
            case norm:
                c.write_norm = true;
                break;
            case nogrid:
                c.write_grid = false;
                break;
            case cflt:
                c.float_color = true;
                break;
            case to_form:
                c.form = e.form;
                break;
            }
            found = true;
            // This leaves the table loop, not the switch, so the shortened name is matched from
            // the first row again.
            break;
        }
    }
    return name;
}

bool is_ply(Form form)
{
    return form == Form::ply_ascii || form == Form::ply_be || form == Form::ply_le;
}

// Catches data of the chosen form that disagree with the vertex count
// (they would be read past their end, or make a file that does not read
// back) before anything is opened.
bool check_consistent(const TriMesh &m, const Choices &c)
{
    const bool ply = is_ply(c.form);
    const unsigned long nv = (unsigned long)m.vertices.size();
    // Normals are not among them: every form that writes normals computes
    // them anew when their count is not the vertex count.
    const struct {
        const char *what;
        size_t n;
        // Whether the chosen form stores this array. Three colours for four vertices stop a PLY
        // file but not an STL file, whose writer never looks at colours.
        bool written;
    } arrays[] = {
        {"colors", m.colors.size(), ply || c.form == Form::cc},
        {"confidences", m.confidences.size(), ply},
    };
    for (const auto &a : arrays) {
        // An empty array passes: it means the mesh has no such data, and the writers leave it out.
        if (a.written && a.n != 0 && a.n != nv) {
            TriMesh::error_printf("Can't write a mesh with %lu %s for %lu vertices.\n",
                                  (unsigned long)a.n, a.what, nv);
            return false;
        }
    }
    // The sign tests must come before the product. Converted to unsigned, -1 x -1 wraps round to 1
    // and would match a grid of one cell. The wide type keeps 65536 x 65536 at 4294967296, where a
    // 32-bit product would give 0.
    if (ply && c.write_grid &&
        (m.grid_width < 0 || m.grid_height < 0 ||
         (unsigned long long)m.grid_width * (unsigned long long)m.grid_height != m.grid.size())) {
        TriMesh::error_printf("Can't write a range grid of %lu cells as %d x %d.\n",
                              (unsigned long)m.grid.size(), m.grid_width, m.grid_height);
        return false;
    }
    // Stored strips that a PLY file carries must tile the array exactly and
    // name real vertices, or the terminated form written would not read back.
    if (ply && !c.write_grid && first_strip_fault(m.strips, nv).kind != StripFault::none) {
        TriMesh::error_printf("Can't write malformed triangle strips.\n");
        return false;
    }
    return true;
}

bool run_writer(TriMesh *m, FILE *f, const Choices &c, const char *name)
{
    // The PLY writer is told whether to reverse, not which order to produce. On a little-endian
    // host ply_be gives swap = true and ply_le gives false; on a big-endian host it is the other
    // way round.
    const bool host_be = host_is_big_endian();
    switch (c.form) {
    case Form::ply_ascii:
        return write_ply_ascii(m, f, c.write_norm, c.write_grid, c.float_color);
    case Form::ply_be:
        return write_ply_binary(m, f, !host_be, c.write_norm, c.write_grid, c.float_color);
    case Form::ply_le:
        return write_ply_binary(m, f, host_be, c.write_norm, c.write_grid, c.float_color);
    case Form::ray:
        return write_ray(m, f);
    case Form::obj:
        return write_obj(m, f, c.write_norm);
    case Form::off:
        return write_off(m, f);
    case Form::sm:
        return write_sm(m, f);
    case Form::stl:
        return write_stl(m, f);
    case Form::cc:
        // The C++ writer also needs the name, to derive the function's name from it. For standard
        // output that name is "standard output", which becomes make_standard_output.
        return write_cc(m, f, name, c.write_norm, c.float_color);
    }
    return false;
}

} // namespace

bool TriMesh::write(const char *filename)
{
    if (!filename || !*filename) {
        error_printf("Can't write to empty filename.\n");
        return false;
    }
    if (vertices.empty()) {
        error_printf("Empty mesh - nothing to write.\n");
        return false;
    }

    Choices c;
    c.write_grid = !grid.empty();
    // The extension is judged first and the prefixes second, so a prefix overrides it:
    // "stl:scan.ply" writes STL data to a file called scan.ply.
    c.form = form_from_extension(filename, c.form);
    const char *name = apply_prefixes(filename, c);
    // Must stay ahead of fopen, whose "wb" mode empties an existing file: a refused mesh leaves
    // the old file as it was.
    if (!check_consistent(*this, c))
        return false;

    FILE *f;
    // Compared after the prefixes are gone, so "obj:-" sends OBJ to standard output.
    if (strcmp(name, "-") == 0) {
        // Standard output is closed after the first write to it; using the
        // closed stream again would be undefined.
        static bool stdout_closed = false;
        name = "standard output";
        if (stdout_closed) {
            error_printf("Error opening [%s] for writing: %s.\n", name, strerror(EBADF));
            return false;
        }
        // Set before any output, because the stream is closed below whether or not the writer
        // succeeds. The flag is static and so holds for all meshes in the process.
        stdout_closed = true;
        f = stdout;
    } else {
        // Binary mode matters for the PLY and STL data: text mode on some platforms would expand
        // each byte that equals a newline.
        f = fopen(name, "wb");
        if (!f) {
            error_printf("Error opening [%s] for writing: %s.\n", name, strerror(errno));
            return false;
        }
    }

    dprintf("Writing %s... ", name);
    // The result is kept rather than returned at once, so that the stream is closed after a
    // failure too.
    bool ok = run_writer(this, f, c, name);
    // Buffered data reach the file only here: a failed close is a failed write.
    if (fclose(f) != 0)
        ok = false;

    if (!ok) {
        error_printf("Error writing file [%s].\n", name);
        return false;
    }
    dprintf("Done.\n");
    return true;
}

// [shared text steps]

unsigned char color_to_byte(float c)
{
    // Scales 0..1 to 0..255, rounding to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives
    // 255.5, cut to 255. The range tests come before the cast, since converting an out-of-range
    // double to unsigned char is undefined; 1.2 gives 306 and is held at 255.
    double b = std::trunc(double(c) * 255.0 + 0.5);
    if (!(b > 0.0)) // NaN too
        return 0;
    if (b > 255.0)
        return 255;
    return (unsigned char)b;
}

// A null prefix leaves its field out; otherwise the prefix supplies the separator, or even a line
// break, as in write_obj's "\nvn ". With " " for all three, a red vertex at 0 0 1 with normal 0 0
// 1 and confidence 0.5 prints "0 0 1 0 0 1 255 0 0 0.5". The field order must match the properties
// listed by write_ply_header.
bool write_vertices_ascii(TriMesh *mesh, FILE *f, const char *vert_prefix, const char *norm_prefix,
                          const char *color_prefix, bool float_color, const char *conf_prefix,
                          const char *line_end)
{
    // A prefix alone is not enough: the mesh must also hold the data, one entry per vertex, or the
    // indexing below would run past the array.
    const bool with_norm = norm_prefix && one_per_vertex(*mesh, mesh->normals);
    const bool with_color = color_prefix && has_vertex_colors(mesh);
    const bool with_conf = conf_prefix && one_per_vertex(*mesh, mesh->confidences);
    const size_t nv = mesh->vertices.size();
    for (size_t i = 0; i < nv; i++) {
        const Vec3 &p = mesh->vertices[i];
        if (fprintf(f, "%s%.7g %.7g %.7g", vert_prefix, p[0], p[1], p[2]) < 0)
            return false;
        if (with_norm) {
            const Vec3 &n = mesh->normals[i];
            if (fprintf(f, "%s%.7g %.7g %.7g", norm_prefix, n[0], n[1], n[2]) < 0)
                return false;
        }
        if (with_color) {
            const Color &c = mesh->colors[i];
            int r = float_color ? fprintf(f, "%s%.7g %.7g %.7g", color_prefix, c[0], c[1], c[2])
                                : fprintf(f, "%s%d %d %d", color_prefix, color_to_byte(c[0]),
                                          color_to_byte(c[1]), color_to_byte(c[2]));
            if (r < 0)
                return false;
        }
        if (with_conf && fprintf(f, "%s%.7g", conf_prefix, mesh->confidences[i]) < 0)
            return false;
        if (fprintf(f, "%s\n", line_end) < 0)
            return false;
    }
    return true;
}

// Indices are printed as stored. write_obj depends on that: it has already raised them by one, so
// triangle 0 1 2 comes out as "f 1 2 3". The PLY writer passes its list count "3 " as the prefix.
bool write_faces_ascii(TriMesh *mesh, FILE *f, const char *face_prefix, const char *line_end)
{
    mesh->need_faces();
    for (const TriMesh::Face &t : mesh->faces)
        if (fprintf(f, "%s%d %d %d%s\n", face_prefix, t[0], t[1], t[2], line_end) < 0)
            return false;
    return true;
}
