// PLY reader: ASCII and binary in either byte order; vertices with optional
// normals, colours (bytes or floats) and confidences; faces, one triangle
// strip list or a range grid.
//
// The header is parsed line by line into a layout (record sizes and the
// places of the known properties) before any body byte is read; elements
// the reader does not know are skipped by their size.
#include "mesh/io/mesh_io.h"

#include <algorithm>
#include <climits>

namespace {

// What the header says about the body.
struct PlyLayout {
    bool binary = false;
    bool swap = false;
    VertexLayout vertex;
    FaceLayout face;
    bool strips = false;
    int grid_cells = 0;
    long long skip_before = 0; // bytes or words of elements before the vertices
    long long skip_after = 0;  // ... and between the vertices and the faces
};

// Sizes add up far below this for any file that can be read; keeping sums
// under it avoids overflow on absurd headers.
const long long size_cap = 1LL << 60;

long long capped_product(long long a, long long b)
{
    if (a <= 0 || b <= 0)
        return 0;
    return a > size_cap / b ? size_cap : a * b;
}

// Header lines, "comment" lines passed over wherever they stand.
class HeaderReader {
public:
    explicit HeaderReader(MeshInput &in) : in_(in) {}
    bool next()
    {
        do {
            if (!in_.get_line(line, sizeof line))
                return false;
        } while (begins_with(line, "comment"));
        return true;
    }
    bool is(const char *prefix) const { return begins_with(line, prefix); }
    char line[1024];

private:
    MeshInput &in_;
};

// Matches a scanf literal: white space in lit matches any run of white
// space (also none), any other character itself.
bool scan_literal(const char *&p, const char *e, const char *lit)
{
    for (; *lit; lit++) {
        if (is_space_char((unsigned char)*lit)) {
            p = skip_space(p, e);
        } else {
            if (p == e || *p != *lit)
                return false;
            p++;
        }
    }
    return true;
}

enum class CountParse { ok, no_match, out_of_range };

// The count of a line of the form "<literal> %d".
CountParse parse_count(const char *line, const char *literal, int &count)
{
    const char *p = line, *e = line + strlen(line);
    if (!scan_literal(p, e, literal))
        return CountParse::no_match;
    bool overflow = false;
    if (parse_int(p, e, count, &overflow))
        return CountParse::ok;
    return overflow ? CountParse::out_of_range : CountParse::no_match;
}

// The count of a line "<literal> %d" for an element the reader reads;
// false when there is none, after a message for one out of range.
bool element_count(const char *line, const char *literal, int &count)
{
    CountParse c = parse_count(line, literal, count);
    if (c == CountParse::out_of_range)
        TriMesh::error_printf("Element count out of range.\n");
    return c == CountParse::ok;
}

// "element %s %d": the count of an element the reader does not read (0
// when the line does not give one).  False after a message for a count
// that is out of range or negative.
bool other_element_count(const char *line, int &count)
{
    count = 0;
    const char *p = line, *e = line + strlen(line);
    if (!scan_literal(p, e, "element"))
        return true;
    p = skip_space(p, e);
    // "%s" with the 1024-byte name buffer: at most 1023 characters.
    const char *w = p;
    while (p < e && p - w < 1023 && !is_space_char((unsigned char)*p))
        p++;
    if (p == w)
        return true;
    bool overflow = false;
    int n = 0;
    if (parse_int(p, e, n, &overflow)) {
        if (n < 0) {
            TriMesh::error_printf("Element count %d is negative.\n", n);
            return false;
        }
        count = n;
    } else if (overflow) {
        TriMesh::error_printf("Element count out of range.\n");
        return false;
    }
    return true;
}

// Adds a property's size to a record size, which stays far from overflow
// whatever the header holds.
void add_size(int &record, int size) { record = record < INT_MAX / 2 ? record + size : record; }

// One table of PLY type names (both spellings), tested in this order.
struct PropertyType {
    const char *prefix;
    int bytes;
};
const PropertyType property_types[] = {
    {"property char", 1},    {"property uchar", 1},  {"property int8", 1},
    {"property uint8", 1},   {"property short", 2},  {"property ushort", 2},
    {"property int16", 2},   {"property uint16", 2}, {"property double", 8},
    {"property float64", 8}, {"property int", 4},    {"property uint", 4},
    {"property float", 4},   {"property int32", 4},  {"property uint32", 4},
    {"property float32", 4},
};

bool begins_with_any(const char *line, const char *const *prefixes, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (begins_with(line, prefixes[i]))
            return true;
    return false;
}

const char *const byte_count_lists[] = {
    "property list uchar int vertex_indices", "property list uint8 int32 vertex_indices",
    "property list char int vertex_indices",  "property list int8 int32 vertex_indices",
    "property list uchar int vertex_index",   "property list uint8 int32 vertex_index",
    "property list char int vertex_index",    "property list int8 int32 vertex_index",
};
const char *const int_count_lists[] = {
    "property list uint int vertex_indices", "property list uint32 int32 vertex_indices",
    "property list int int vertex_indices",  "property list int32 int32 vertex_indices",
    "property list uint int vertex_index",   "property list uint32 int32 vertex_index",
    "property list int int vertex_index",    "property list int32 int32 vertex_index",
};
const char *const strip_lists[] = {
    "property list int int vertex_indices",
    "property list int32 int32 vertex_indices",
};
const char *const grid_lists[] = {
    "property list uchar int vertex_indices",
    "property list uint8 int32 vertex_indices",
    "property list char int vertex_indices",
    "property list int8 int32 vertex_indices",
};

template <size_t N>
bool begins_with_any(const char *line, const char *const (&prefixes)[N])
{
    return begins_with_any(line, prefixes, N);
}

// The properties of an element the reader skips, summed into size.
bool skip_element_properties(HeaderReader &h, bool binary, long long &size)
{
    size = 0;
    if (!h.next())
        return false;
    int record = 0;
    while (h.is("property")) {
        if (!ply_property_size(h.line, record, binary))
            return false;
        if (!h.next())
            return false;
    }
    size = record;
    return true;
}

// Elements up to one that begins with any of stops, their sizes added to
// skip.
template <size_t N>
bool skip_elements(HeaderReader &h, bool binary, const char *const (&stops)[N], long long &skip)
{
    while (!begins_with_any(h.line, stops)) {
        int count;
        long long size;
        if (!other_element_count(h.line, count) || !skip_element_properties(h, binary, size))
            return false;
        skip += capped_product(count, size);
        if (skip > size_cap)
            skip = size_cap;
    }
    return true;
}

bool read_header(MeshInput &in, TriMesh *mesh, PlyLayout &ply)
{
    HeaderReader h(in);
    do {
        if (!h.next())
            return false;
    } while (is_space_char((unsigned char)h.line[0]));

    if (h.is("format binary_big_endian 1.0")) {
        ply.binary = true;
        ply.swap = !host_is_big_endian();
    } else if (h.is("format binary_little_endian 1.0")) {
        ply.binary = true;
        ply.swap = host_is_big_endian();
    } else if (h.is("format ascii 1.0")) {
        ply.binary = false;
    } else {
        TriMesh::error_printf("Unknown ply format or version.\n");
        return false;
    }

    // Range-grid sizes are taken only here, before the first element.
    if (!h.next())
        return false;
    while (h.is("obj_info")) {
        int n;
        if (h.is("obj_info num_cols")) {
            if (parse_count(h.line, "obj_info num_cols", n) == CountParse::ok)
                mesh->grid_width = n;
        } else if (h.is("obj_info num_rows")) {
            if (parse_count(h.line, "obj_info num_rows", n) == CountParse::ok)
                mesh->grid_height = n;
        }
        if (!h.next())
            return false;
    }

    static const char *const vertex_stops[] = {"end_header", "element vertex"};
    if (!skip_elements(h, ply.binary, vertex_stops, ply.skip_before))
        return false;

    switch (parse_count(h.line, "element vertex", ply.vertex.count)) {
    case CountParse::ok:
        break;
    case CountParse::out_of_range:
        TriMesh::error_printf("Element count out of range.\n");
        return false;
    case CountParse::no_match:
        TriMesh::error_printf("Expected \"element vertex\".\n");
        return false;
    }
    if (!h.next())
        return false;
    while (h.is("property")) {
        if (h.is("property float x") || h.is("property float32 x")) {
            ply.vertex.x_pos = ply.vertex.size;
        } else if (h.is("property float nx") || h.is("property float32 nx")) {
            ply.vertex.normal_pos = ply.vertex.size;
        } else if (h.is("property uchar diffuse_red") || h.is("property uint8 diffuse_red") ||
                   h.is("property uchar red") || h.is("property uint8 red")) {
            ply.vertex.color_pos = ply.vertex.size;
        } else if (h.is("property float diffuse_red") || h.is("property float32 diffuse_red") ||
                   h.is("property float red") || h.is("property float32 red")) {
            ply.vertex.color_pos = ply.vertex.size;
            ply.vertex.float_colors = true;
        } else if (h.is("property float confidence") || h.is("property float32 confidence")) {
            ply.vertex.confidence_pos = ply.vertex.size;
        }
        if (!ply_property_size(h.line, ply.vertex.size, ply.binary))
            return false;
        if (!h.next())
            return false;
    }

    static const char *const face_stops[] = {"end_header", "element face", "element tristrips",
                                             "element range_grid"};
    if (!skip_elements(h, ply.binary, face_stops, ply.skip_after))
        return false;

    if (h.is("element face")) {
        if (!element_count(h.line, "element face", ply.face.count))
            return false;
        if (!h.next())
            return false;
        while (h.is("property")) {
            if (begins_with_any(h.line, byte_count_lists)) {
                ply.face.count_pos = ply.face.size;
                ply.face.index_pos = ply.face.size + 1;
                ply.face.size += 1;
            } else if (begins_with_any(h.line, int_count_lists)) {
                const int width = ply.binary ? 4 : 1;
                ply.face.count_pos = ply.face.size;
                ply.face.index_pos = ply.face.size + width;
                ply.face.size += width;
            } else if (!ply_property_size(h.line, ply.face.size, ply.binary)) {
                return false;
            }
            if (!h.next())
                return false;
        }
    } else if (h.is("element tristrips")) {
        if (!h.next() || !begins_with_any(h.line, strip_lists))
            return false;
        ply.strips = true;
        if (!h.next())
            return false;
    } else if (h.is("element range_grid")) {
        if (!element_count(h.line, "element range_grid", ply.grid_cells))
            return false;
        if (mesh->grid_width <= 0 || mesh->grid_height <= 0 ||
            (long long)mesh->grid_width * mesh->grid_height != ply.grid_cells) {
            TriMesh::error_printf("Range grid size does not equal num_rows*num_cols.\n");
            return false;
        }
        if (!h.next() || !begins_with_any(h.line, grid_lists))
            return false;
        if (!h.next())
            return false;
    }

    while (h.is("property")) {
        if (!ply_property_size(h.line, ply.face.size, ply.binary))
            return false;
        if (!h.next())
            return false;
    }
    while (!h.is("end_header"))
        if (!h.next())
            return false;
    if (ply.binary && strlen(h.line) > 10 && h.line[10] == '\r')
        TriMesh::error_printf(
            "Warning: possibly corrupt file. (Transferred as ASCII instead of BINARY?)\n");
    return true;
}

// Passes n bytes (binary) or words (ASCII) of elements the reader skips.
bool skip_elements_body(MeshInput &in, bool binary, long long n, const char *where)
{
    bool ok = true;
    if (binary) {
        ok = (unsigned long long)n <= in.remaining() && in.skip(size_t(n));
    } else {
        for (long long i = 0; i < n && ok; i++) {
            in.skip_space();
            ok = !in.at_end();
            in.skip_word();
        }
    }
    if (!ok)
        TriMesh::error_printf("The elements %s are larger than the file.\n", where);
    return ok;
}

} // namespace

bool read_strips_binary(MeshInput &in, TriMesh *mesh, bool swap)
{
    int32_t len;
    if (!read_4_bytes(in, swap, len))
        return false;
    if (len < 0) {
        TriMesh::error_printf("Triangle strip list length %d is negative.\n", len);
        return false;
    }
    TriMesh::dprintf("\n  Reading triangle strips... ");
    if (4ULL * (unsigned)len > in.remaining()) {
        report_count_too_large("Triangle strip entry", len);
        return false;
    }
    size_t n0 = mesh->strips.size();
    mesh->strips.resize(n0 + size_t(len));
    if (len) {
        in.read(&mesh->strips[n0], 4 * size_t(len));
        if (swap)
            reverse_4_bytes_each(&mesh->strips[n0], size_t(len));
    }
    return true;
}

bool read_strips_ascii(MeshInput &in, TriMesh *mesh)
{
    skip_comments(in);
    int len;
    if (!in.scan_int(len))
        return false;
    if (len < 0) {
        TriMesh::error_printf("Triangle strip list length %d is negative.\n", len);
        return false;
    }
    TriMesh::dprintf("\n  Reading triangle strips... ");
    skip_comments(in);
    mesh->strips.reserve(mesh->strips.size() +
                         std::min<size_t>(size_t(len), in.remaining() / 2 + 1));
    for (int i = 0; i < len; i++) {
        int v;
        if (!in.scan_int(v))
            return false;
        mesh->strips.push_back(v);
    }
    return true;
}

namespace {

// Fills the grid cells (the last value of a cell counts), then makes faces.
bool read_grid(MeshInput &in, TriMesh *mesh, bool binary, bool swap)
{
    TriMesh::dprintf("\n  Reading range grid... ");
    const long long cells = (long long)mesh->grid_width * mesh->grid_height;
    // Each cell takes at least its count: one byte, or a digit and a blank.
    const unsigned long long room = binary ? in.remaining() : (in.remaining() + 1) / 2;
    if ((unsigned long long)cells > room) {
        report_count_too_large("Range grid cell", cells);
        return false;
    }
    mesh->grid.assign(size_t(cells), -1);
    for (long long c = 0; c < cells; c++) {
        int &cell = mesh->grid[size_t(c)];
        if (binary) {
            int n = in.get();
            if (n < 0)
                return false;
            if (4ULL * (unsigned)n > in.remaining())
                return false;
            for (int i = 0; i < n; i++) {
                int32_t v;
                read_4_bytes(in, swap, v);
                cell = v;
            }
        } else {
            int n;
            if (!in.scan_int(n))
                return false;
            if (n < 0) {
                TriMesh::error_printf("Range grid cell %lld has %d values.\n", c, n);
                return false;
            }
            for (int i = 0; i < n; i++)
                if (!in.scan_int(cell))
                    return false;
        }
    }
    mesh->triangulate_grid();
    return true;
}

} // namespace

bool read_grid_binary(MeshInput &in, TriMesh *mesh, bool swap)
{
    return read_grid(in, mesh, true, swap);
}

bool read_grid_ascii(MeshInput &in, TriMesh *mesh) { return read_grid(in, mesh, false, false); }

bool ply_property_size(const char *line, int &size, bool binary)
{
    for (const PropertyType &t : property_types) {
        if (begins_with(line, t.prefix)) {
            add_size(size, binary ? t.bytes : 1);
            return true;
        }
    }
    TriMesh::error_printf("Unsupported vertex property: [%s].\n", line);
    return false;
}

bool read_ply(MeshInput &in, TriMesh *mesh)
{
    PlyLayout ply;
    if (!read_header(in, mesh, ply))
        return false;

    if (!skip_elements_body(in, ply.binary, ply.skip_before, "before the vertices"))
        return false;
    bool ok = ply.binary ? read_vertices_binary(in, mesh, ply.swap, ply.vertex)
                         : read_vertices_ascii(in, mesh, ply.vertex);
    if (!ok)
        return false;
    if (!skip_elements_body(in, ply.binary, ply.skip_after, "between the vertices and the faces"))
        return false;

    if (ply.grid_cells != 0)
        return ply.binary ? read_grid_binary(in, mesh, ply.swap) : read_grid_ascii(in, mesh);
    if (ply.strips) {
        if (!(ply.binary ? read_strips_binary(in, mesh, ply.swap) : read_strips_ascii(in, mesh)))
            return false;
        // A list whose last strip is not ended by -1 ends with the list.
        if (!mesh->strips.empty() && mesh->strips.back() != -1)
            mesh->strips.push_back(-1);
        mesh->convert_strips(0);
        return true;
    }
    if (ply.face.count == 0)
        return true;
    return ply.binary ? read_faces_binary(in, mesh, ply.swap, ply.face)
                      : read_faces_ascii(in, mesh, ply.face, false);
}
