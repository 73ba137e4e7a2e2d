// 3D Studio reader: walks the chunk tree (2-byte id, 4-byte length),
// entering the main, editor, object and triangle-mesh chunks, reading
// vertex and face lists and skipping every other chunk by its length.
#include "mesh/io/mesh_io.h"

namespace {

enum : uint16_t {
    chunk_main = 0x4D4D,
    chunk_editor = 0x3D3D,
    chunk_object = 0x4000,
    chunk_trimesh = 0x4100,
    chunk_vertices = 0x4110,
    chunk_faces = 0x4120,
};

// A short read fails before v is used. The cast drops the bits that integer promotion keeps above
// 16: 0x1234 becomes 0x123412, then 0x3412.
bool read_u16(MeshInput &in, bool swap, uint16_t &v)
{
    if (!in.read(&v, 2))
        return false;
    if (swap)
        v = uint16_t((v >> 8) | (v << 8));
    return true;
}

} // namespace

// The tree is walked flat: entering a chunk means only reading on after its header, so its
// children come up as the next chunks and no nesting is tracked. Lengths matter only for skipped
// chunks.
bool read_3ds(MeshInput &in, TriMesh *mesh)
{
    // Passed by reference to the vertex reader, so a change made there holds for every later
    // chunk.
    bool swap = host_is_big_endian();
    int vertex_base = 0;
    while (!in.at_end()) {
        uint16_t id;
        uint32_t length;
        if (!read_u16(in, swap, id) || !read_4_bytes(in, swap, length)) {
            TriMesh::error_printf("3DS chunk header cut short.\n");
            return false;
        }
        switch (id) {
        case chunk_main:
        case chunk_editor:
            break;
        case chunk_object: {
            // A zero-terminated name stands before the object's children. Without a terminator the
            // rest of the input is consumed and the loop ends.
            const void *zero = std::memchr(in.cur(), 0, in.remaining());
            in.advance(zero ? size_t(static_cast<const unsigned char *>(zero) - in.cur()) + 1
                            : in.remaining());
            break;
        }
        case chunk_trimesh:
            // Face indices count from the mesh's own first vertex, so the base is taken before its
            // vertices are appended.
            vertex_base = int(mesh->vertices.size());
            break;
        case chunk_vertices: {
            uint16_t n;
            if (!read_u16(in, swap, n)) {
                TriMesh::error_printf("3DS vertex list cut short.\n");
                return false;
            }
            // An empty list is passed over; a short one fails the read.
            if (n > 0 && !read_vertices_binary(in, mesh, swap, VertexLayout::positions(n, 12)))
                return false;
            break;
        }
        case chunk_faces: {
            uint16_t n;
            if (!read_u16(in, swap, n)) {
                TriMesh::error_printf("3DS face list cut short.\n");
                return false;
            }
            TriMesh::dprintf("\n  Reading %d faces... ", int(n));
            // The loop below reads through a raw pointer, so all records must be present first.
            if (8 * size_t(n) > in.remaining()) {
                TriMesh::error_printf("3DS face list cut short.\n");
                return false;
            }
            const unsigned char *r = in.cur();
            for (size_t i = 0; i < n; i++, r += 8) {
                uint16_t v[3];
                // Each record is 8 bytes: three indices, then 2 bytes that are ignored.
                std::memcpy(v, r, 6);
                if (swap)
                    for (uint16_t &x : v)
                        x = uint16_t((x >> 8) | (x << 8));
                // With 8 vertices already read, stored indices 0, 1, 2 become 8, 9, 10. Their
                // range is checked later, by read_mesh_input.
                mesh->faces.emplace_back(v[0] + vertex_base, v[1] + vertex_base,
                                         v[2] + vertex_base);
            }
            in.advance(8 * size_t(n));
            break;
        }
        default:
            // The length includes the 6 header bytes; a smaller value would wrap around in the
            // unsigned subtraction below.
            if (length < 6) {
                TriMesh::error_printf("3DS chunk 0x%04X has bad length %u.\n", unsigned(id),
                                      unsigned(length));
                return false;
            }
            if (!in.skip(length - 6)) {
                TriMesh::error_printf("3DS chunk 0x%04X runs past the end of the file.\n",
                                      unsigned(id));
                return false;
            }
        }
    }
    return true;
}
