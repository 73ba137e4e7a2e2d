// Mesh file dispatcher: picks the reader by the name (binary STL) or by the
// first bytes, reads the whole input into memory first, then repairs
// indices shifted as a whole and rejects any index outside the vertices.
#include "mesh/io/mesh_io.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mesh/index_range.h"

TriMesh *TriMesh::read(const char *filename)
{
    TriMesh *mesh = new (std::nothrow) TriMesh;
    if (!mesh) {
        TriMesh::error_printf("Out of memory.\n");
        return nullptr;
    }
    if (!read_mesh_file(filename, mesh)) {
        delete mesh;
        return nullptr;
    }
    return mesh;
}

bool read_mesh_file(const char *filename, TriMesh *mesh)
{
    if (!filename || !*filename)
        return false;
    const bool stl_stdin = begins_with(filename, "stl:-");
    const bool use_stdin = stl_stdin || strcmp(filename, "-") == 0;
    const char *name = use_stdin ? "standard input" : filename;

    // Standard input is closed after it has been read once; it cannot be
    // read again.
    static bool stdin_closed = false;
    if (use_stdin && stdin_closed) {
        TriMesh::error_printf("Error opening [%s] for reading: %s.\n", name, strerror(EBADF));
        return false;
    }
    FILE *f = stdin;
    if (!use_stdin) {
        // Opened without waiting: a named pipe no one writes to would
        // block the open itself.
        const int fd = open(filename, O_RDONLY | O_NONBLOCK | O_NOCTTY);
        const char *reason = fd < 0 ? strerror(errno) : nullptr;
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0) {
            // A directory opens for reading here but holds no data.  A
            // device (/dev/zero, /dev/urandom, a terminal) or a named pipe
            // may never end, and a mesh is read whole before it is parsed.
            if (S_ISDIR(st.st_mode))
                reason = strerror(EISDIR);
            else if (S_ISFIFO(st.st_mode))
                reason = "Is a FIFO, not a file";
            else if (!S_ISREG(st.st_mode))
                reason = "Is a device, not a file";
        }
        if (!reason &&
            (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || !(f = fdopen(fd, "rb"))))
            reason = strerror(errno);
        if (reason) {
            if (fd >= 0)
                close(fd);
            TriMesh::error_printf("Error opening [%s] for reading: %s.\n", filename, reason);
            return false;
        }
    }
    struct stat st;
    const bool regular = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);

    TriMesh::dprintf("Reading %s... ", name);
    MeshInput in;
    in.open_file(f, regular);
    bool ok = read_mesh_input(in, name, stl_stdin || ends_with(filename, ".stl"), mesh);
    fclose(f);
    stdin_closed = stdin_closed || use_stdin;
    return ok;
}

namespace {

// A read fails for the file's sake, or for want of memory to hold it (the
// input's own buffer is the one thing that sets ENOMEM).
void report_read_error(const MeshInput &in, const char *name)
{
    if (in.error() == ENOMEM)
        TriMesh::error_printf("Out of memory.\n");
    else
        TriMesh::error_printf("Error reading [%s]: %s.\n", name, strerror(in.error()));
}

bool load_all(MeshInput &in, const char *name)
{
    if (in.load_rest())
        return true;
    report_read_error(in, name);
    return false;
}

bool cant_read_header()
{
    TriMesh::error_printf("Can't read header.\n");
    return false;
}

// The reader chosen by the first bytes; the input is loaded whole only once
// they name a format.
bool dispatch(MeshInput &in, const char *name, bool stl, TriMesh *mesh)
{
    if (stl)
        return load_all(in, name) && read_stl(in, mesh);
    int c = in.get();
    if (c < 0) {
        if (in.error()) {
            report_read_error(in, name);
            return false;
        }
        return cant_read_header();
    }
    const bool known = strchr("pMV#vufgsoO", c) || (c >= '0' && c <= '9');
    if (!c || !known) {
        TriMesh::error_printf("Unknown file type.\n");
        return false;
    }
    if (!load_all(in, name))
        return false;

    char buf[1024];
    switch (c) {
    case 'p':
        if (!in.get_line(buf, 4))
            return cant_read_header();
        return buf[0] == 'l' && buf[1] == 'y' && read_ply(in, mesh);
    case 'M': {
        int d = in.get();
        in.seek(0);
        return d == 'M' && read_3ds(in, mesh);
    }
    case 'V':
        if (!in.get_line(buf, 5))
            return cant_read_header();
        return strncmp(buf, "IVID", 4) == 0 && read_vivid(in, mesh);
    case '#': {
        // "%1023s": a word of at most 1023 characters after white space.
        in.scan_word(buf, sizeof buf);
        if (begins_with(buf, "material") || begins_with(buf, "vertex") ||
            begins_with(buf, "shape_")) {
            in.seek(0);
            return read_ray(in, mesh);
        }
        return read_obj(in, mesh);
    }
    case 'O':
        if (!in.get_line(buf, 3))
            return cant_read_header();
        return buf[0] == 'F' && buf[1] == 'F' && read_off(in, mesh);
    case 'v':
    case 'u':
    case 'f':
    case 'g':
    case 's':
    case 'o':
        in.unget();
        return read_obj(in, mesh);
    default:
        in.unget();
        return read_sm(in, mesh);
    }
}

} // namespace

// A reader's success is not enough: a mesh without vertices fails too, as does one whose indices
// are still out of range after the shift. Running out of memory inside a reader ends here as a
// plain false.
bool read_mesh_input(MeshInput &in, const char *name, bool stl, TriMesh *mesh)
{
    bool ok;
    try {
        ok = dispatch(in, name, stl, mesh);
    } catch (const std::bad_alloc &) {
        TriMesh::error_printf("Out of memory.\n");
        ok = false;
    }
    if (ok && !mesh->vertices.empty()) {
        TriMesh::dprintf("Done.\n");
        // When the face indices are known to be in range, check_indices looks just at the strips;
        // otherwise it scans the faces as well, to name the bad one.
        const bool faces_ok = fix_index_range(mesh);
        if (check_indices(mesh, !faces_ok))
            return true;
    }
    TriMesh::error_printf("Error reading file [%s].\n", name);
    return false;
}

namespace {

// The smallest and largest face index (one branch-free pass).
void index_span(const std::vector<TriMesh::Face> &faces, int &lo, int &hi)
{
    lo = INT_MAX;
    hi = INT_MIN;
    const int *v = faces.empty() ? nullptr : faces[0].v;
    for (size_t i = 0, n = 3 * faces.size(); i < n; i++) {
        lo = v[i] < lo ? v[i] : lo;
        hi = v[i] > hi ? v[i] : hi;
    }
}

} // namespace

// Returns whether the face indices end up in range. They are shifted only when they span exactly
// as many values as there are vertices: with 4 vertices, 1 to 4 becomes 0 to 3, while 1 to 3 stays
// as it is. Strips are not shifted.
bool fix_index_range(TriMesh *mesh)
{
    if (mesh->faces.empty())
        return true;
    int lo, hi;
    index_span(mesh->faces, lo, hi);
    const long long nv = (long long)mesh->vertices.size();
    if (lo == 0 && hi == nv - 1)
        return true;
    // Widened first because the difference of two ints can overflow, as 2147483647 minus -1 does.
    if ((long long)hi - lo != nv - 1)
        return lo >= 0 && hi < nv;
    TriMesh::dprintf("Found indices ranging from %d through %d\n", lo, hi);
    TriMesh::dprintf("Remapping to %d through %d\n", 0, int(nv - 1));
    for (TriMesh::Face &f : mesh->faces)
        for (int j = 0; j < 3; j++)
            f[j] -= lo;
    return true;
}

bool check_indices(const TriMesh *mesh, bool check_faces)
{
    const size_t nv = mesh->vertices.size();
    const int last = int(nv) - 1;
    for (size_t i = 0; check_faces && i < mesh->faces.size(); i++) {
        const TriMesh::Face &f = mesh->faces[i];
        for (int j = 0; j < 3; j++) {
            if (f[j] < 0 || size_t(f[j]) >= nv) {
                TriMesh::error_printf("Face %zu has vertex index %d, outside 0 .. %d.\n", i, f[j],
                                      last);
                return false;
            }
        }
    }
    const StripFault fault = first_strip_fault(mesh->strips, nv);
    if (fault.kind == StripFault::length)
        TriMesh::error_printf("Triangle strip %zu has length %d, past the end of the strips.\n",
                              fault.strip, fault.value);
    else if (fault.kind == StripFault::index)
        TriMesh::error_printf("Triangle strip %zu has vertex index %d, outside 0 .. %d.\n",
                              fault.strip, fault.value, last);
    return fault.kind == StripFault::none;
}
