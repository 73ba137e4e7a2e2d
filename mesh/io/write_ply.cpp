// PLY writers, ASCII and binary in either byte order: header, vertices with
// their optional normals, colours and confidence, then the range grid, the
// triangle strips (terminated form, one list) or the faces.
//
// Binary data that must go out in the other byte order are reversed in
// place for a block write and reversed back by a guard, so the mesh is as
// it was on every path.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "mesh/io/mesh_write.h"
#include "mesh/trimesh.h"

// Reverses the bytes of every 4-byte value the binary vertex records carry.
void swap_vertex_data(TriMesh *mesh, bool float_color)
{
    // Whole arrays are reversed, including any the record will not use. That does no harm as long
    // as a second call with the same float_color follows and restores them.
    reverse_4_bytes_each(mesh->vertices.data(), 3 * mesh->vertices.size());
    reverse_4_bytes_each(mesh->normals.data(), 3 * mesh->normals.size());
    // Colours bound for byte output stay in host order, because color_to_byte has to read them as
    // real numbers.
    if (float_color)
        reverse_4_bytes_each(mesh->colors.data(), 3 * mesh->colors.size());
    reverse_4_bytes_each(mesh->confidences.data(), mesh->confidences.size());
}

namespace {

// Applies a byte reversal now and again when it goes out of scope, which
// undoes it.
template <class Flip>
class ReversedWhileAlive {
public:
    // The flip must be its own inverse and must reach the same data both times, so the arrays it
    // covers may not be resized while the guard lives. When active is false neither end does
    // anything.
    ReversedWhileAlive(bool active, Flip flip) : active_(active), flip_(flip)
    {
        if (active_)
            flip_();
    }
    ~ReversedWhileAlive()
    {
        if (active_)
            flip_();
    }
    // A copy would run the flip once more on destruction, three times in all, and leave the data
    // reversed.
    ReversedWhileAlive(const ReversedWhileAlive &) = delete;
    ReversedWhileAlive &operator=(const ReversedWhileAlive &) = delete;

private:
    bool active_;
    Flip flip_;
};

// Holds the strips in the terminated form while alive, unless they were
// in it already.
class TerminatedStrips {
public:
    // The last element tells the forms apart: a terminated array ends in -1. The answer is stored
    // before the conversion, as the destructor could not tell afterwards whether the strips had
    // arrived that way.
    explicit TerminatedStrips(TriMesh *mesh)
        : mesh_(mesh), converted_(!mesh->strips.empty() && mesh->strips.back() != -1)
    {
        if (converted_)
            mesh_->convert_strips(1);
    }
    ~TerminatedStrips()
    {
        if (converted_)
            mesh_->convert_strips(0);
    }
    TerminatedStrips(const TerminatedStrips &) = delete;
    TerminatedStrips &operator=(const TerminatedStrips &) = delete;

private:
    // Borrowed: the mesh must outlive the guard.
    TriMesh *mesh_;
    bool converted_;
};

// The zero test keeps the data pointer of an empty vector, which may be null, away from fwrite.
bool put(FILE *f, const void *data, size_t bytes)
{
    return bytes == 0 || fwrite(data, 1, bytes, f) == bytes;
}

// The value is a copy, so reversing it needs no undoing.
bool put_int(FILE *f, int32_t v, bool swap)
{
    if (swap)
        reverse_4_bytes(&v);
    return put(f, &v, 4);
}

// On a little-endian host, swap = false compares false with false and gives little endian; swap =
// true gives big endian.
const char *binary_format_word(bool swap)
{
    // The file's order is the host's unless swapped.
    return host_is_big_endian() == swap ? "binary_little_endian" : "binary_big_endian";
}

} // namespace

// [header]

bool write_ply_header(TriMesh *mesh, FILE *f, const char *format, bool write_grid,
                      bool write_tstrips, bool write_norm, bool float_color)
{
    if (fprintf(f, "ply\nformat %s 1.0\n", format) < 0)
        return false;
    if (write_grid && fprintf(f, "obj_info num_cols %d\nobj_info num_rows %d\n", mesh->grid_width,
                              mesh->grid_height) < 0)
        return false;
    if (fprintf(f, "element vertex %lu\n", (unsigned long)mesh->vertices.size()) < 0 ||
        fputs("property float x\nproperty float y\nproperty float z\n", f) < 0)
        return false;
    // The tests for normals, colours and confidence are the same ones the vertex writers make.
    // Change them together, or the header would announce properties the records lack.
    if (write_norm && one_per_vertex(*mesh, mesh->normals) &&
        fputs("property float nx\nproperty float ny\nproperty float nz\n", f) < 0)
        return false;
    if (has_vertex_colors(mesh)) {
        const char *props = float_color ? "property float diffuse_red\n"
                                          "property float diffuse_green\n"
                                          "property float diffuse_blue\n"
                                        : "property uchar diffuse_red\n"
                                          "property uchar diffuse_green\n"
                                          "property uchar diffuse_blue\n";
        if (fputs(props, f) < 0)
            return false;
    }
    if (one_per_vertex(*mesh, mesh->confidences) && fputs("property float confidence\n", f) < 0)
        return false;
    // One of three bodies is announced, in the order grid, strips, faces. The format writers
    // choose in the same order.
    if (write_grid) {
        // Every cell is an element with its own list of no or one index, so a 640 x 480 grid
        // announces 307200 elements. check_consistent has matched this product with the number of
        // cells that will follow.
        if (fprintf(f, "element range_grid %d\nproperty list uchar int vertex_indices\n",
                    mesh->grid_width * mesh->grid_height) < 0)
            return false;
    } else if (write_tstrips) {
        // All strips go into the list of a single element. Its count is an int because a uchar
        // could not pass 255 entries.
        if (fputs("element tristrips 1\nproperty list int int vertex_indices\n", f) < 0)
            return false;
    } else {
        // Needed before the count is printed. With no faces the element is left out, and the body
        // loop then writes nothing, which agrees.
        mesh->need_faces();
        if (!mesh->faces.empty() &&
            fprintf(f, "element face %lu\nproperty list uchar int vertex_indices\n",
                    (unsigned long)mesh->faces.size()) < 0)
            return false;
    }
    return fputs("end_header\n", f) >= 0;
}

// [ASCII body]

bool write_grid_ascii(TriMesh *mesh, FILE *f)
{
    // A negative cell has no vertex and becomes an empty list: cells 5 and -1 print as "1 5" and
    // "0".
    for (int cell : mesh->grid) {
        int r = cell >= 0 ? fprintf(f, "1 %d\n", cell) : fputs("0\n", f);
        if (r < 0)
            return false;
    }
    return true;
}

bool write_strips_ascii(TriMesh *mesh, FILE *f)
{
    // Stands before the count, so that the size printed is that of the form written. The
    // terminators count as entries: one strip 0 1 2 3 prints as "5 0 1 2 3 -1".
    TerminatedStrips terminated(mesh);
    if (fprintf(f, "%lu ", (unsigned long)mesh->strips.size()) < 0)
        return false;
    for (int s : mesh->strips)
        if (fprintf(f, "%d ", s) < 0)
            return false;
    return fputs("\n", f) >= 0;
}

// [binary body]

bool write_vertices_binary(TriMesh *mesh, FILE *f, bool swap, bool write_norm, bool write_color,
                           bool float_color, bool write_conf)
{
    const bool norm = write_norm && one_per_vertex(*mesh, mesh->normals);
    const bool color = write_color && has_vertex_colors(mesh);
    const bool conf = write_conf && one_per_vertex(*mesh, mesh->confidences);
    const size_t nv = mesh->vertices.size();
    // Placed ahead of the early return so that both paths write reversed data. The return value is
    // worked out before the guard's destructor runs, so the block is handed over before the bytes
    // are turned back.
    ReversedWhileAlive swapped(swap, [=] { swap_vertex_data(mesh, float_color); });
    // With positions alone, the vertex array already has the file's layout, 12 bytes per vertex,
    // and goes out in one write.
    if (!norm && !color && !conf)
        return put(f, mesh->vertices.data(), 12 * nv);

    // The largest record: position 12, normal 12, float colour 12 and confidence 4 make 40. With
    // byte colours it is 12 + 12 + 3 + 4 = 31.
    unsigned char record[40];
    for (size_t i = 0; i < nv; i++) {
        size_t n = 0;
        std::memcpy(record, &mesh->vertices[i], 12);
        n = 12;
        if (norm) {
            std::memcpy(record + n, &mesh->normals[i], 12);
            n += 12;
        }
        if (color && float_color) {
            std::memcpy(record + n, &mesh->colors[i], 12);
            n += 12;
        } else if (color) {
            for (int k = 0; k < 3; k++)
                record[n++] = color_to_byte(mesh->colors[i][k]);
        }
        if (conf) {
            std::memcpy(record + n, &mesh->confidences[i], 4);
            n += 4;
        }
        if (!put(f, record, n))
            return false;
    }
    return true;
}

// Each face as its bytes-before (the list count) and three 4-byte indices.
bool write_faces_binary(TriMesh *mesh, FILE *f, bool swap, const unsigned char *before,
                        size_t before_len)
{
    mesh->need_faces();
    unsigned char record[16 + 12];
    // The prefix must fit the 16 bytes set aside for it, so this test has to precede the copy.
    if (before_len > 16)
        return false;
    // Copied once; each face then overwrites only the 12 bytes after it.
    std::memcpy(record, before, before_len);
    for (const TriMesh::Face &t : mesh->faces) {
        std::memcpy(record + before_len, t.v, 12);
        // The reversal is done in the record, not in the mesh, so no guard is needed here.
        if (swap)
            reverse_4_bytes_each(record + before_len, 3);
        if (!put(f, record, before_len + 12))
            return false;
    }
    return true;
}

bool write_grid_binary(TriMesh *mesh, FILE *f, bool swap)
{
    for (int cell : mesh->grid) {
        // A cell takes one byte when empty, just the zero count, and five when it names a vertex:
        // the count 1 and the index.
        unsigned char record[5] = {0, 0, 0, 0, 0};
        size_t n = 1;
        if (cell >= 0) {
            record[0] = 1;
            std::memcpy(record + 1, &cell, 4);
            if (swap)
                reverse_4_bytes(record + 1);
            n = 5;
        }
        if (!put(f, record, n))
            return false;
    }
    return true;
}

bool write_strips_binary(TriMesh *mesh, FILE *f, bool swap)
{
    TerminatedStrips terminated(mesh);
    if (!put_int(f, int32_t(mesh->strips.size()), swap))
        return false;
    // Declared after the terminated guard and so destroyed before it: the bytes are back in host
    // order when convert_strips reads them again. The count above lies outside this array, which
    // is why put_int reverses it separately.
    ReversedWhileAlive swapped(
        swap, [mesh] { reverse_4_bytes_each(mesh->strips.data(), mesh->strips.size()); });
    return put(f, mesh->strips.data(), 4 * mesh->strips.size());
}

// [format writers]

bool write_ply_ascii(TriMesh *mesh, FILE *f, bool write_norm, bool write_grid, bool float_color)
{
    // Must precede the header, which lists normals only if there is one for each vertex by then.
    if (write_norm)
        mesh->need_normals();
    // A grid takes precedence over strips, and strips over faces; only one of them is written.
    const bool write_tstrips = !write_grid && !mesh->strips.empty();
    if (!write_ply_header(mesh, f, "ascii", write_grid, write_tstrips, write_norm, float_color))
        return false;
    if (!write_vertices_ascii(mesh, f, "", write_norm ? " " : nullptr, " ", float_color, " ", ""))
        return false;
    if (write_grid)
        return write_grid_ascii(mesh, f);
    if (write_tstrips)
        return write_strips_ascii(mesh, f);
    return write_faces_ascii(mesh, f, "3 ", "");
}

bool write_ply_binary(TriMesh *mesh, FILE *f, bool swap, bool write_norm, bool write_grid,
                      bool float_color)
{
    if (write_norm)
        mesh->need_normals();
    const bool write_tstrips = !write_grid && !mesh->strips.empty();
    if (!write_ply_header(mesh, f, binary_format_word(swap), write_grid, write_tstrips, write_norm,
                          float_color))
        return false;
    if (!write_vertices_binary(mesh, f, swap, write_norm, true, float_color, true))
        return false;
    if (write_grid)
        return write_grid_binary(mesh, f, swap);
    if (write_tstrips)
        return write_strips_binary(mesh, f, swap);
    // The one-byte list count that the header declares as uchar. Each face record is therefore 13
    // bytes, and a single byte has no order to reverse.
    static const unsigned char three = 3;
    return write_faces_binary(mesh, f, swap, &three, 1);
}
