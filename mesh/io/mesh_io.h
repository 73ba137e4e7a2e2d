// Internal to the mesh file readers and writers: name tests, byte order,
// the in-memory input that every reader parses, and the readers that
// several formats share.
//
// A reader takes a MeshInput holding the whole file (or all of standard
// input) in memory and a mesh to append to; it returns false when the file
// cannot be read as its format says.  Readers print only the messages their
// format defines, through TriMesh::dprintf (progress) and
// TriMesh::error_printf (errors), and never read outside the input.
//
// [sections] names, byte order, input, text scanning, shared readers,
// format readers, dispatch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "mesh/trimesh.h"

// [names]
// Case-insensitive prefix and suffix tests in the C locale ("STL:-x" begins
// with "stl:-", "a.STL" ends with ".stl").  Null arguments give false.
bool begins_with(const char *s, const char *prefix);
bool ends_with(const char *s, const char *suffix);

// [byte order]
inline bool host_is_big_endian()
{
#if defined(__BYTE_ORDER__) && defined(__ORDER_BIG_ENDIAN__)
    return __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
#else
    const uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 0;
#endif
}

// Reverses the 4 bytes at p (any alignment).
inline void reverse_4_bytes(void *p)
{
    uint32_t u;
    std::memcpy(&u, p, 4);
    u = __builtin_bswap32(u);
    std::memcpy(p, &u, 4);
}

// Reverses each of n consecutive 4-byte values starting at p.
inline void reverse_4_bytes_each(void *p, size_t n)
{
    unsigned char *b = static_cast<unsigned char *>(p);
    for (size_t i = 0; i < n; i++)
        reverse_4_bytes(b + 4 * i);
}

// Reverses the 8 bytes at p (any alignment).
inline void reverse_8_bytes(void *p)
{
    uint64_t u;
    std::memcpy(&u, p, 8);
    u = __builtin_bswap64(u);
    std::memcpy(p, &u, 8);
}

// [input]
// A whole file (or all of a stream) in memory with a read position.  Binary reads behave like
// fread (a short read consumes what is left and fails), character reads
// like getc/ungetc, and the text scanners like the matching scanf
// conversions in the C locale.
class MeshInput {
public:
    MeshInput() = default;
    ~MeshInput() { release(); }
    MeshInput(const MeshInput &) = delete;
    MeshInput &operator=(const MeshInput &) = delete;

    // A copy of n bytes.
    void assign(const void *bytes, size_t n);
    // Starts reading f (not closed here): a regular file is read whole,
    // anything else only up to its first byte, so that the first byte of
    // an endless stream can be looked at before the rest is read.
    void open_file(FILE *f, bool regular_file);
    // Reads the rest of the file given to open_file (nothing to do for a
    // regular file or a copy).  False on a read error.
    bool load_rest();
    // The errno of a failed read, else 0.
    int error() const { return error_; }

    size_t size() const { return size_; }
    size_t tell() const { return pos_; }
    size_t remaining() const { return size_ - pos_; }
    bool at_end() const { return pos_ >= size_; }
    void seek(size_t pos) { pos_ = pos < size_ ? pos : size_; }
    // The bytes at the read position (remaining() of them).
    const unsigned char *cur() const { return data_ + pos_; }
    const unsigned char *end() const { return data_ + size_; }
    void advance(size_t n) { pos_ += n < remaining() ? n : remaining(); }
    // The same as characters, for the text scanners below; set_text_cur
    // takes a position inside [text_cur(), text_end()].
    const char *text_cur() const { return reinterpret_cast<const char *>(data_ + pos_); }
    const char *text_end() const { return reinterpret_cast<const char *>(data_ + size_); }
    void set_text_cur(const char *p)
    {
        pos_ = size_t(reinterpret_cast<const unsigned char *>(p) - data_);
    }

    // Next byte, or -1 at the end.
    int get() { return pos_ < size_ ? data_[pos_++] : -1; }
    // Steps back over the byte get() returned last.
    void unget()
    {
        if (pos_ > 0)
            pos_--;
    }
    // Copies n bytes; on a short read consumes the rest and fails.
    bool read(void *dst, size_t n);
    // Passes n bytes; fails (at the end) when fewer are left.
    bool skip(size_t n);

    // fgets with a buffer of cap bytes (cap >= 2): at most cap - 1 bytes,
    // up to and including a line end, then a terminating zero.  False when
    // nothing is left.
    bool get_line(char *buf, size_t cap);
    // The same without copying: [b, e) is the line as fgets would give it,
    // cut at its first zero byte (where a C string would end).
    bool next_line(const char *&b, const char *&e, size_t cap);

    // Passes white space.
    void skip_space();
    // "%f": one number after optional white space.
    bool scan_float(float &x);
    // "%d" with a range check: false when no integer can be read or when it
    // does not fit an int (then nothing is consumed past the digits).
    bool scan_int(int &x);
    // "%*s": passes white space and one word.
    void skip_word();
    // "%Ns" with N = cap - 1: white space, then at most cap - 1 bytes of a
    // word.  False when no word is left.
    bool scan_word(char *buf, size_t cap);

private:
    void release();
    bool grow_to(size_t capacity);
    // Appends what one fread gives; false at the end or on an error.
    bool read_some();

    unsigned char *owned_ = nullptr; // from allocate(capacity_)
    size_t capacity_ = 0;
    static const unsigned char no_bytes_[1];
    const unsigned char *data_ = no_bytes_;
    size_t size_ = 0;
    size_t pos_ = 0;
    FILE *file_ = nullptr;
    int error_ = 0;
};

// A 4-byte value in the file's byte order (swap: not the host's) read into
// v; fails like MeshInput::read.
template <class T>
bool read_4_bytes(MeshInput &in, bool swap, T &v)
{
    static_assert(sizeof(T) == 4, "a 4-byte value");
    if (!in.read(&v, 4))
        return false;
    if (swap)
        reverse_4_bytes(&v);
    return true;
}

// [text scanning] on a range of characters, for lines held elsewhere.
// Each advances p past what it read and fails without reading past e.
inline bool is_space_char(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
inline const char *skip_space(const char *p, const char *e)
{
    while (p < e && is_space_char((unsigned char)*p))
        p++;
    return p;
}
bool parse_float(const char *&p, const char *e, float &x);
// Distinguishes "no integer here" (false, overflow false) from "an integer
// that does not fit an int" (false, overflow true).
bool parse_int_slow(const char *&p, const char *e, int &x, bool *overflow);
inline bool parse_int(const char *&p, const char *e, int &x, bool *overflow = nullptr)
{
    // Fast path: optional blanks, an optional '-', 1 to 9 digits.
    const char *s = skip_space(p, e);
    const char *d = s < e && *s == '-' ? s + 1 : s;
    int v = 0, n = 0;
    while (d + n < e && n < 9 && unsigned(d[n] - '0') < 10) {
        v = v * 10 + (d[n] - '0');
        n++;
    }
    if (n == 0 || (d + n < e && unsigned(d[n] - '0') < 10))
        return parse_int_slow(p, e, x, overflow);
    if (overflow)
        *overflow = false;
    x = d == s ? v : -v;
    p = d + n;
    return true;
}

// [shared readers] (fail = return false; they print only where noted)

// Where the fields of one vertex record sit: sizes and positions in bytes
// (binary) or words (ASCII); -1 for a field the file does not have.
struct VertexLayout {
    int count = 0;
    int size = 0;
    int x_pos = -1, normal_pos = -1, color_pos = -1, confidence_pos = -1;
    bool float_colors = false;

    // Records holding only the position, at their start.
    static VertexLayout positions(int count, int size)
    {
        VertexLayout v;
        v.count = count;
        v.size = size;
        v.x_pos = 0;
        return v;
    }
};

// Where the index list of one face record sits: size up to the list's
// count plus what follows the list; the count's position (-1: none, three
// indices) and the first index's.
struct FaceLayout {
    int count = 0;
    int size = 0;
    int count_pos = -1, index_pos = -1;
};

bool read_vertices_binary(MeshInput &in, TriMesh *mesh, bool &swap, const VertexLayout &layout);
bool read_vertices_ascii(MeshInput &in, TriMesh *mesh, const VertexLayout &layout);
bool read_faces_binary(MeshInput &in, TriMesh *mesh, bool swap, const FaceLayout &layout);
bool read_faces_ascii(MeshInput &in, TriMesh *mesh, const FaceLayout &layout,
                      bool skip_rest_of_line);
// Appends the triangles of the polygon idx[0 .. k-1] to faces, reading the
// vertex positions of mesh for a quad's diagonals.
void triangulate_polygon(const TriMesh *mesh, const int *idx, int k,
                         std::vector<TriMesh::Face> &faces);
// Passes white space and '#' comments up to and including their line end.
void skip_comments(MeshInput &in);
// Guesses the byte order from the first vertex p (three floats as stored in
// the file): when a finite coordinate of p read with swap lies outside
// +-1e10, and all three read the other way lie within it, swap is inverted.
// NaN and infinity read with swap say nothing (all three NaN: no change).
void fix_byte_order(const float *p, bool &swap);
// Prints "Element count %d is larger than the file.\n" style failures.
void report_count_too_large(const char *what, long long count);

// [format readers] (the dispatcher has consumed or put back the first bytes)
bool read_ply(MeshInput &in, TriMesh *mesh);
// PLY's own steps.  ply_property_size adds the size of the property on a
// header line (bytes, or 1 word in ASCII) to size; an unknown type fails
// with a message.
bool ply_property_size(const char *line, int &size, bool binary);
// One strip list in the file's form (each strip ended by -1), appended.
bool read_strips_binary(MeshInput &in, TriMesh *mesh, bool swap);
bool read_strips_ascii(MeshInput &in, TriMesh *mesh);
// grid_width x grid_height cells (checked by the header), then faces.
bool read_grid_binary(MeshInput &in, TriMesh *mesh, bool swap);
bool read_grid_ascii(MeshInput &in, TriMesh *mesh);
bool read_3ds(MeshInput &in, TriMesh *mesh);
bool read_vivid(MeshInput &in, TriMesh *mesh);
bool read_ray(MeshInput &in, TriMesh *mesh);
bool read_obj(MeshInput &in, TriMesh *mesh);
bool read_off(MeshInput &in, TriMesh *mesh);
bool read_sm(MeshInput &in, TriMesh *mesh);
bool read_stl(MeshInput &in, TriMesh *mesh);

// [dispatch]
// Reads filename into mesh ("-" standard input, "stl:-..." binary STL from
// standard input), printing progress and the reason for a failure.
bool read_mesh_file(const char *filename, TriMesh *mesh);
// The dispatcher after the file is in memory: chooses the format by the
// first bytes (binary STL when stl is set), reads, repairs shifted indices
// and checks them.  name is the name used in messages.
bool read_mesh_input(MeshInput &in, const char *name, bool stl, TriMesh *mesh);
// Subtracts the smallest face index from every face index when the indices
// span exactly nv values but do not start at 0.  True when every face index
// now lies in 0 .. nv-1.
bool fix_index_range(TriMesh *mesh);
// True when every face index (unless check_faces is false) and every strip
// entry names a vertex and every strip fits its list; otherwise prints the
// first bad value.
bool check_indices(const TriMesh *mesh, bool check_faces = true);
