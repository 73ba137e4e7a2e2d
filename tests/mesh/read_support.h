// Helpers of the mesh reader tests: byte builders for binary fixtures, and
// reads from memory, files and pipes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/message_log.h"
#include "support/test_support.h"

#include "mesh/io/mesh_io.h"
#include "mesh/trimesh.h"

namespace vexlor_test {

// Little builder of binary fixtures.
class Bytes {
public:
    Bytes &str(const std::string &s)
    {
        b += s;
        return *this;
    }
    Bytes &u8(unsigned v)
    {
        b += char(v & 0xFF);
        return *this;
    }
    Bytes &u16le(unsigned v) { return u8(v).u8(v >> 8); }
    Bytes &u32le(uint32_t v) { return u8(v).u8(v >> 8).u8(v >> 16).u8(v >> 24); }
    Bytes &u32be(uint32_t v) { return u8(v >> 24).u8(v >> 16).u8(v >> 8).u8(v); }
    Bytes &i32le(int32_t v) { return u32le(uint32_t(v)); }
    Bytes &i32be(int32_t v) { return u32be(uint32_t(v)); }
    Bytes &f32le(float f)
    {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u32le(u);
    }
    Bytes &f32be(float f)
    {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u32be(u);
    }
    Bytes &f64be(double d)
    {
        uint64_t u;
        std::memcpy(&u, &d, 8);
        return u32be(uint32_t(u >> 32)).u32be(uint32_t(u));
    }
    Bytes &zeros(size_t n)
    {
        b.append(n, '\0');
        return *this;
    }
    std::string b;
};

// Reads bytes from memory (an exactly sized copy, so that a read past the
// end is caught by AddressSanitizer) as the dispatcher would read a file of
// that name.  Null on failure.
inline std::unique_ptr<TriMesh> read_bytes(const std::string &bytes, const char *name = "mem")
{
    MeshInput in;
    in.assign(bytes.data(), bytes.size());
    std::unique_ptr<TriMesh> mesh(new TriMesh);
    if (!read_mesh_input(in, name, ends_with(name, ".stl"), mesh.get()))
        return nullptr;
    return mesh;
}

// Writes bytes to a file in a fresh temporary folder and returns its path.
inline std::string write_temp(const std::string &name, const std::string &bytes)
{
    std::string path = temp_dir() + "/" + name;
    EXPECT_TRUE(write_file(path, bytes));
    return path;
}

// The result of reading a name in a child process whose standard input is
// a pipe fed with input (and, with again set, of reading it once more).
struct PipeRead {
    bool ok = false;
    size_t vertices = 0, faces = 0;
    std::string messages;
    bool again_ok = false;
};
// (A child, because reading standard input closes it.)
inline PipeRead read_through_pipe(const char *name, const std::string &input, bool again = false)
{
    PipeRead r;
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return r;
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(in[1]);
        close(out[0]);
        dup2(in[0], 0);
        close(in[0]);
        std::string log;
        static std::string *sink;
        sink = &log;
        TriMesh::set_verbosity(1);
        TriMesh::set_dprintf_hook([](const char *m) { *sink += m; });
        TriMesh::set_error_hook([](const char *m) { *sink += m; });
        TriMesh *m = TriMesh::read(name);
        TriMesh *m2 = again ? TriMesh::read(name) : nullptr;
        std::string reply = std::to_string(m ? 1 : 0) + " " +
                            std::to_string(m ? m->vertices.size() : 0) + " " +
                            std::to_string(m ? m->faces.size() : 0) + " " +
                            std::to_string(m2 ? 1 : 0) + "\n" + log;
        delete m;
        delete m2;
        ssize_t put = write(out[1], reply.data(), reply.size());
        _exit(put == ssize_t(reply.size()) ? 0 : 1);
    }
    close(in[0]);
    close(out[1]);
    ssize_t put = write(in[1], input.data(), input.size());
    EXPECT_EQ(put, ssize_t(input.size()));
    close(in[1]);
    std::string reply = read_until_end(out[0]);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    size_t nl = reply.find('\n');
    if (nl == std::string::npos)
        return r;
    int ok = 0, ok2 = 0;
    sscanf(reply.c_str(), "%d %zu %zu %d", &ok, &r.vertices, &r.faces, &ok2);
    r.ok = ok != 0;
    r.again_ok = ok2 != 0;
    r.messages = reply.substr(nl + 1);
    return r;
}

inline std::vector<std::vector<int>> faces_of(const TriMesh &m)
{
    std::vector<std::vector<int>> out;
    for (const TriMesh::Face &f : m.faces)
        out.push_back({f[0], f[1], f[2]});
    return out;
}

} // namespace vexlor_test
