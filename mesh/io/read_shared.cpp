// Readers shared by several mesh formats: vertex and face records in binary
// and ASCII, polygon triangulation (shorter quad diagonal, fans beyond),
// comment skipping and the byte-order guess on the first vertex.
//
// Counts come from files and may be absurd: nothing is sized from a count
// beyond what the rest of the input can hold, and records are appended as
// they are read.
#include "mesh/io/mesh_io.h"

#include <algorithm>
#include <cmath>

namespace {

// A property at pos taking width units lies inside a record of size units.
bool fits_record(int pos, int width, int size) { return pos < 0 || (long long)pos + width <= size; }

// The first vertex property that sticks out of its record, or -1.
int property_outside(int size, int x_pos, int normal_pos, int color_pos, int color_width,
                     int confidence_pos, int float_width)
{
    // An absent property has a negative position, which fits_record accepts, so the position
    // returned here is non-negative and can't be mistaken for -1. For a 16-unit record with a
    // colour at 12, width 3 ends at 15 and fits, while width 12 ends at 24 and yields 12.
    if (!fits_record(x_pos, 3 * float_width, size))
        return x_pos;
    if (!fits_record(normal_pos, 3 * float_width, size))
        return normal_pos;
    if (!fits_record(color_pos, color_width, size))
        return color_pos;
    if (!fits_record(confidence_pos, float_width, size))
        return confidence_pos;
    return -1;
}

// Comparisons with NaN are false, so NaN fails here just as both infinities do.
inline bool within_1e10(float x) { return x > -1e10f && x < 1e10f; }

// Goes through memcpy because src points at an arbitrary byte of the input and need not be aligned
// for float. The reversal is done on the copy, leaving the input bytes as they were.
inline void copy_floats(float *dst, const unsigned char *src, int n, bool swap)
{
    std::memcpy(dst, src, 4 * size_t(n));
    if (swap)
        reverse_4_bytes_each(dst, size_t(n));
}

// Elements a reservation may assume: never more than the input can hold
// at min_bytes per element.
size_t plausible_count(long long count, size_t remaining, size_t min_bytes)
{
    // The extra one covers a last element cut short by the end of input: 10 bytes at 4 per element
    // give 3. A zero min_bytes counts as 1 to avoid dividing by zero.
    size_t most = remaining / (min_bytes ? min_bytes : 1) + 1;
    // The sign is tested before the conversion, which would turn a negative count into a huge one.
    return count < 0 ? 0 : std::min(size_t(count), most);
}

} // namespace

void report_count_too_large(const char *what, long long count)
{
    TriMesh::error_printf("%s count %lld is larger than the file.\n", what, count);
}

// A NaN in vertex 0 (a missing sample) is no evidence of the wrong byte
// order, nor an infinity: only finite coordinates are judged as they stand.
void fix_byte_order(const float *p, bool &swap)
{
    float q[3];
    // Works on a copy, so the caller's floats stay as they are and swap is the sole result.
    std::memcpy(q, p, sizeof q);
    if (swap)
        reverse_4_bytes_each(q, 3);
    auto plausible = [](float x) { return !std::isfinite(x) || within_1e10(x); };
    if (plausible(q[0]) && plausible(q[1]) && plausible(q[2]))
        return;
    // q already has the order that swap asked for, so one more reversal gives the opposite order,
    // whichever way the flag stood.
    reverse_4_bytes_each(q, 3);
    // Stricter than the first test: NaN and infinity fail here. If neither order looks right, the
    // caller's flag stands.
    if (within_1e10(q[0]) && within_1e10(q[1]) && within_1e10(q[2])) {
        TriMesh::dprintf("Compensating for bogus endianness...\n");
        swap = !swap;
    }
}

// Appends count records after the vertices already present, or none at all: each failure return
// comes before the arrays are resized. A count of zero is a failure here, unlike in the face
// readers. swap may come back flipped, which lets the caller use the corrected order for what
// follows.
bool read_vertices_binary(MeshInput &in, TriMesh *mesh, bool &swap, const VertexLayout &layout)
{
    const int count = layout.count, record_size = layout.size, x_pos = layout.x_pos;
    const int normal_pos = layout.normal_pos, color_pos = layout.color_pos;
    const int confidence_pos = layout.confidence_pos;
    const bool float_colors = layout.float_colors;
    if (count < 1 || record_size < 12 || x_pos < 0)
        return false;
    int bad = property_outside(record_size, x_pos, normal_pos, color_pos, float_colors ? 12 : 3,
                               confidence_pos, 4);
    if (bad >= 0) {
        TriMesh::error_printf(
            "Vertex property at byte %d does not fit the %d-byte vertex record.\n", bad,
            record_size);
        return false;
    }
    const size_t rec = size_t(record_size);
    // One whole record must be present before vertex 0 is looked at below. A shorter rest is
    // consumed, leaving the input at its end.
    if (in.remaining() < rec) {
        in.advance(in.remaining());
        return false;
    }
    float first[3];
    std::memcpy(first, in.cur() + x_pos, sizeof first);
    // Must come before any copying, as every record below is converted with the flag settled here.
    fix_byte_order(first, swap);
    TriMesh::dprintf("\n  Reading %d vertices... ", count);
    // The product is formed in 64 bits, where two positive ints can't overflow, and is checked
    // before the resize so that an absurd count allocates nothing.
    if ((unsigned long long)count * rec > in.remaining()) {
        report_count_too_large("Vertex", count);
        in.advance(in.remaining());
        return false;
    }

    // Optional arrays are resized to the full n, not to count, so that entry i belongs to vertex i
    // even when earlier vertices came without that property.
    const size_t n0 = mesh->vertices.size(), n = n0 + size_t(count);
    mesh->vertices.resize(n);
    if (normal_pos >= 0)
        mesh->normals.resize(n);
    if (color_pos >= 0)
        mesh->colors.resize(n);
    if (confidence_pos >= 0)
        mesh->confidences.resize(n);

    const unsigned char *r = in.cur();
    // x_pos needs no test: 12 bytes of position inside a 12-byte record can start only at 0. The
    // block copy relies on Vec3 being three packed floats.
    if (rec == 12 && count > 1 && normal_pos < 0 && color_pos < 0 && confidence_pos < 0) {
        // Bare positions: one block, reversed in place when needed.
        copy_floats(mesh->vertices[n0].v, r, 3 * count, swap);
        in.advance(rec * size_t(count));
        return true;
    }
    for (size_t i = n0; i < n; i++, r += rec) {
        copy_floats(mesh->vertices[i].v, r + x_pos, 3, swap);
        if (normal_pos >= 0)
            copy_floats(mesh->normals[i].v, r + normal_pos, 3, swap);
        if (color_pos >= 0) {
            // Byte colours need no swap, since byte order doesn't affect single bytes.
            if (float_colors)
                copy_floats(mesh->colors[i].v, r + color_pos, 3, swap);
            else
                mesh->colors[i] = Color(r + color_pos);
        }
        if (confidence_pos >= 0)
            copy_floats(&mesh->confidences[i], r + confidence_pos, 1, swap);
    }
    in.advance(rec * size_t(count));
    return true;
}

// Sizes and positions in the layout count words here, not bytes. On failure the vertices completed
// so far stay in the mesh and the input stands where parsing stopped.
bool read_vertices_ascii(MeshInput &in, TriMesh *mesh, const VertexLayout &layout)
{
    const int count = layout.count, words_per_vertex = layout.size, x_pos = layout.x_pos;
    const int normal_pos = layout.normal_pos, color_pos = layout.color_pos;
    const int confidence_pos = layout.confidence_pos;
    const bool float_colors = layout.float_colors;
    if (count < 1 || words_per_vertex < 3 || x_pos < 0)
        return false;
    // A colour takes three words whether its values are floats or integers, hence the fixed width
    // of 3.
    int bad = property_outside(words_per_vertex, x_pos, normal_pos, color_pos, 3, confidence_pos,
                               1);
    if (bad >= 0) {
        TriMesh::error_printf(
            "Vertex property at word %d does not fit the %d-word vertex record.\n", bad,
            words_per_vertex);
        return false;
    }
    // Comments are skipped just once, ahead of the first vertex; the loop below doesn't look for
    // them.
    skip_comments(in);
    TriMesh::dprintf("\n  Reading %d vertices... ", count);

    // Each word takes at least one character and one separator.
    size_t expect = plausible_count(count, in.remaining(), 2 * size_t(words_per_vertex) - 1);
    // Merely a reservation: a low estimate costs a reallocation, as the records are added with
    // push_back.
    mesh->vertices.reserve(mesh->vertices.size() + expect);
    if (normal_pos >= 0)
        mesh->normals.reserve(mesh->vertices.capacity());
    if (color_pos >= 0)
        mesh->colors.reserve(mesh->vertices.capacity());
    if (confidence_pos >= 0)
        mesh->confidences.reserve(mesh->vertices.capacity());

    // p runs ahead of the input's own position, so it has to be handed back with set_text_cur
    // before returning.
    const char *p = in.text_cur(), *e = in.text_end();
    auto three = [&](float *v) {
        return parse_float(p, e, v[0]) && parse_float(p, e, v[1]) && parse_float(p, e, v[2]);
    };
    bool ok = true;
    for (int i = 0; i < count && ok; i++) {
        Vec3 v, nrm;
        Color c;
        float conf = 0.0f;
        // j is a word index, and each branch advances it by the words it took. With 7 words,
        // position at 0, colour at 3 and confidence at 6, it goes 0, 3, 6, 7.
        for (int j = 0; j < words_per_vertex;) {
            if (j == x_pos) {
                if (!three(v.v)) {
                    TriMesh::error_printf("Couldn't read vertex %d\n", i);
                    ok = false;
                    break;
                }
                j += 3;
            } else if (j == normal_pos) {
                if (!three(nrm.v)) {
                    ok = false;
                    break;
                }
                j += 3;
            } else if (j == color_pos && float_colors) {
                if (!three(c.v)) {
                    ok = false;
                    break;
                }
                j += 3;
            } else if (j == color_pos) {
                // A separator before the colour; a line end (no colour on
                // this line) gives white.
                int ch = p < e ? (unsigned char)*p++ : -1;
                // The one character taken may be the line end itself; it stays consumed, so the
                // next vertex starts on the following line. End of input gives -1 and also ends in
                // white.
                if (ch == ' ' || ch == '\t') {
                    int rgb[3];
                    if (!parse_int(p, e, rgb[0]) || !parse_int(p, e, rgb[1]) ||
                        !parse_int(p, e, rgb[2])) {
                        TriMesh::error_printf("Couldn't read colour of vertex %d\n", i);
                        ok = false;
                        break;
                    }
                    c = Color(rgb[0], rgb[1], rgb[2]);
                } else {
                    c = Color(255, 255, 255);
                }
                j += 3;
            } else if (j == confidence_pos) {
                if (!parse_float(p, e, conf)) {
                    ok = false;
                    break;
                }
                j += 1;
            } else {
                // A word that belongs to no known property is passed over unparsed, so it may be
                // text.
                p = skip_space(p, e);
                while (p < e && !is_space_char((unsigned char)*p))
                    p++;
                j++;
            }
        }
        // The breaks above leave just the inner loop. Stopping here, before the push_backs, keeps
        // a half-read vertex out of all the arrays.
        if (!ok)
            break;
        mesh->vertices.push_back(v);
        if (normal_pos >= 0)
            mesh->normals.push_back(nrm);
        if (color_pos >= 0)
            mesh->colors.push_back(c);
        if (confidence_pos >= 0)
            mesh->confidences.push_back(conf);
    }
    in.set_text_cur(p);
    return ok;
}

// A record is index_pos bytes, then k four-byte indices, then a tail; layout.size counts the bytes
// other than indices. swap must already be settled, as it isn't judged again here. Faces read
// before a failure stay in the mesh.
bool read_faces_binary(MeshInput &in, TriMesh *mesh, bool swap, const FaceLayout &layout)
{
    const int count = layout.count, record_size = layout.size;
    const int count_pos = layout.count_pos, index_pos = layout.index_pos;
    if (count < 0 || index_pos < 0)
        return false;
    if (count == 0)
        return true;
    // The width of the polygon size is inferred from the gap before the indices: count at 0 and
    // indices at 4 mean a four-byte integer, count at 0 and indices at 1 a single byte. Without a
    // count, each face is a triangle.
    const bool int_count = count_pos >= 0 && index_pos == count_pos + 4;
    // The polygon size must lie among the bytes before the indices.
    if (count_pos >= 0 && count_pos + (int_count ? 4 : 1) > index_pos)
        return false;
    TriMesh::dprintf("\n  Reading %d faces... ", count);

    const size_t head = size_t(index_pos);
    const size_t tail = record_size > index_pos ? size_t(record_size - index_pos) : 0;
    const size_t min_k = count_pos >= 0 ? 1 : 3;
    mesh->faces.reserve(mesh->faces.size() +
                        plausible_count(count, in.remaining(), head + tail + 4 * min_k));
    std::vector<int> idx;
    for (int i = 0; i < count; i++) {
        const unsigned char *r = in.cur();
        const size_t left = in.remaining();
        // The head holds the polygon size, so it must be present in full before the size is read.
        if (left < head) {
            in.advance(left);
            return false;
        }
        long long k = 3;
        if (int_count) {
            int32_t n;
            std::memcpy(&n, r + count_pos, 4);
            if (swap)
                reverse_4_bytes(&n);
            k = n;
        } else if (count_pos >= 0) {
            k = r[count_pos];
        }
        // Also keeps a negative size from becoming an enormous unsigned number in the sum below.
        if (k < 1) {
            in.advance(head);
            return false;
        }
        // With index_pos 4, size 4 and k = 4 this is 4 + 16 + 0 = 20 bytes. Comparing it with what
        // is left comes before idx.resize, so a false k can't cause a large allocation.
        const unsigned long long need = head + 4ULL * (unsigned long long)k + tail;
        if (need > left) {
            in.advance(left);
            return false;
        }
        const unsigned char *list = r + head;
        // Triangles skip the scratch vector; copying 12 bytes relies on Face holding three packed
        // 32-bit integers.
        if (k == 3) {
            TriMesh::Face f;
            std::memcpy(f.v, list, 12);
            if (swap)
                reverse_4_bytes_each(f.v, 3);
            mesh->faces.push_back(f);
        } else {
            idx.resize(size_t(k));
            std::memcpy(idx.data(), list, 4 * size_t(k));
            if (swap)
                reverse_4_bytes_each(idx.data(), size_t(k));
            triangulate_polygon(mesh, idx.data(), int(k), mesh->faces);
        }
        in.advance(size_t(need));
    }
    return true;
}

// layout.size counts the words of a face other than its indices, so a plain "3 a b c" has size 1.
// Faces completed before a failure are kept.
bool read_faces_ascii(MeshInput &in, TriMesh *mesh, const FaceLayout &layout,
                      bool skip_rest_of_line)
{
    const int count = layout.count, words_per_face = layout.size;
    const int count_pos = layout.count_pos, index_pos = layout.index_pos;
    if (count < 0 || index_pos < 0)
        return false;
    if (count == 0)
        return true;
    skip_comments(in);
    TriMesh::dprintf("\n  Reading %d faces... ", count);

    // A face takes at least one word of one character and a separator.
    mesh->faces.reserve(mesh->faces.size() + plausible_count(count, in.remaining(), 2));
    const char *p = in.text_cur(), *e = in.text_end();
    // Declared outside the loop because the lambdas capture it by reference for their messages.
    int face = 0;
    auto read_index = [&](long long j, int &v) {
        if (parse_int(p, e, v))
            return true;
        TriMesh::dprintf("Couldn't read vertex index %d for face %d\n", int(j), face);
        return false;
    };
    // Zero is accepted and yields no triangles, whereas read_faces_binary treats a size of zero as
    // a failure.
    auto read_count = [&](long long &k) {
        int n;
        if (parse_int(p, e, n) && n >= 0) {
            k = n;
            return true;
        }
        TriMesh::dprintf("Couldn't read vertex count for face %d\n", face);
        return false;
    };
    // Hands the local position back and supplies the false result, so that each error exit can be
    // "return stop()".
    auto stop = [&] {
        in.set_text_cur(p);
        return false;
    };
    auto skip_word = [&] {
        p = skip_space(p, e);
        while (p < e && !is_space_char((unsigned char)*p))
            p++;
    };
    // Most files hold nothing but the polygon: its size (or not even that)
    // followed by its indices.
    const bool bare = (count_pos == 0 && index_pos == 1 && words_per_face == 1) ||
                      (count_pos < 0 && index_pos == 0 && words_per_face == 0);
    std::vector<int> idx;
    for (; face < count; face++) {
        long long k = 3;
        idx.clear();
        if (bare) {
            if (count_pos == 0 && !read_count(k))
                return stop();
            if (k == 3) {
                int f[3];
                if (!read_index(0, f[0]) || !read_index(1, f[1]) || !read_index(2, f[2]))
                    return stop();
                mesh->faces.emplace_back(f[0], f[1], f[2]);
                // The triangle is already stored; zero makes the loop below do nothing, and the
                // empty idx makes triangulate_polygon add nothing.
                k = 0;
            }
            for (long long j = 0; j < k; j++) {
                int v;
                if (!read_index(j, v))
                    return stop();
                // Grows one parsed index at a time, so a huge k by itself reserves no memory.
                idx.push_back(v);
            }
        } else {
            // The bound moves when the count is read, since k stands at 3 until then; the count
            // therefore has to precede the indices. With size 2, count at 0 and indices at 1, a
            // quad sets k to 4: words 1 to 4 are indices and word 5 is skipped.
            for (long long j = 0; j < words_per_face + k; j++) {
                int v;
                if (j >= index_pos && j < index_pos + k) {
                    if (!read_index(j - index_pos, v))
                        return stop();
                    idx.push_back(v);
                } else if (j == count_pos) {
                    if (!read_count(k))
                        return stop();
                } else {
                    skip_word();
                }
            }
        }
        triangulate_polygon(mesh, idx.data(), int(idx.size()), mesh->faces);
        if (skip_rest_of_line) {
            // Drops extra words after the polygon. A last line without a newline moves p to the
            // end of input.
            const void *nl = std::memchr(p, '\n', size_t(e - p));
            p = nl ? static_cast<const char *>(nl) + 1 : e;
        }
    }
    in.set_text_cur(p);
    return true;
}

// Appends k - 2 triangles that keep the polygon's winding, or none below three corners, in which
// case idx isn't read. Quads consult mesh->vertices, so their split depends on the vertices having
// been read first.
void triangulate_polygon(const TriMesh *mesh, const int *idx, int k,
                         std::vector<TriMesh::Face> &faces)
{
    if (k < 3)
        return;
    if (k == 3) {
        faces.emplace_back(idx[0], idx[1], idx[2]);
        return;
    }
    if (k == 4) {
        // Split along the shorter diagonal; a quad naming a vertex not read
        // (yet) takes the tie's split without looking at positions.
        const size_t nv = mesh->vertices.size();
        bool known = true;
        for (int i = 0; i < 4; i++)
            known = known && idx[i] >= 0 && size_t(idx[i]) < nv;
        bool split13 = true;
        if (known) {
            const std::vector<Vec3> &v = mesh->vertices;
            float d02 = squared_distance(v[idx[0]], v[idx[2]]);
            float d13 = squared_distance(v[idx[1]], v[idx[3]]);
            // Squared lengths order the same way as lengths, so no root is needed. Corners (0,0),
            // (1,0), (3,3), (0,1) give d02 = 18 and d13 = 2, so the cut runs from 1 to 3. A NaN
            // distance compares false and gives the 0-2 cut.
            split13 = d13 <= d02;
        }
        if (split13) {
            faces.emplace_back(idx[1], idx[2], idx[3]);
            faces.emplace_back(idx[1], idx[3], idx[0]);
        } else {
            faces.emplace_back(idx[0], idx[1], idx[2]);
            faces.emplace_back(idx[0], idx[2], idx[3]);
        }
        return;
    }
    // A fan around corner 0, chosen without regard to positions: k = 5 gives corners (0,1,2),
    // (0,2,3) and (0,3,4).
    for (int i = 2; i < k; i++)
        faces.emplace_back(idx[0], idx[i - 1], idx[i]);
}

// Passes over whitespace and any run of '#' lines, stopping at the first other character or at the
// end of input.
void skip_comments(MeshInput &in)
{
    for (;;) {
        int c = in.get();
        if (c < 0)
            return;
        if (is_space_char(c))
            continue;
        if (c != '#') {
            // The character belongs to the next record, so it is put back for the reader that
            // follows.
            in.unget();
            return;
        }
        const unsigned char *nl = static_cast<const unsigned char *>(
            std::memchr(in.cur(), '\n', in.remaining()));
        // The newline is consumed with the comment; a comment that lacks one takes the rest of the
        // input.
        in.advance(nl ? size_t(nl - in.cur()) + 1 : in.remaining());
    }
}
