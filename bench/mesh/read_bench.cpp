// Reading speed of the large-mesh forms.  One generated mesh (a 1000 x 1000
// height field: 1 M vertices with byte colours, about 2 M triangles) is
// written with TriMesh::write as binary little-endian PLY, ASCII PLY, OBJ,
// OFF and binary STL; each file is then read with TriMesh::read, with a
// plain fread of the whole file (the physical limit) and, when built with
// it, with assimp's importer without post-processing.  A table of the
// ratios closes the run; the fread baseline reads into fresh memory, as
// every reader must deliver its arrays.
//
// Files go to $VEXLOR_BENCH_DIR when set, else to a fresh directory under
// /tmp that is removed at exit.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/stat.h>

#ifdef VEXLOR_HAVE_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#endif

#include "mesh/trimesh.h"

namespace {

const int kSide = 1000;

struct Form {
    const char *name;
    const char *prefix; // for TriMesh::write
    const char *leaf;
    size_t vertices; // what a read must give
    std::string path;
};

std::vector<Form> &forms()
{
    static std::vector<Form> f = {
        {"ply_binary_le", "le:", "mesh.ply", 0, ""},
        {"ply_ascii", "asc:", "mesh_ascii.ply", 0, ""},
        {"obj", "", "mesh.obj", 0, ""},
        {"off", "", "mesh.off", 0, ""},
        {"stl", "", "mesh.stl", 0, ""},
    };
    return f;
}

// A wavy height field with jittered positions, so text forms print
// numbers of realistic length.  Fixed seed.
TriMesh make_mesh()
{
    TriMesh m;
    uint32_t state = 12345;
    auto jitter = [&state]() {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) * (1.0f / 16777216.0f) - 0.5f;
    };
    m.vertices.reserve(size_t(kSide) * kSide);
    m.colors.reserve(size_t(kSide) * kSide);
    for (int y = 0; y < kSide; y++) {
        for (int x = 0; x < kSide; x++) {
            float fx = (x + 0.3f * jitter()) * 0.01f, fy = (y + 0.3f * jitter()) * 0.01f;
            float fz = 0.2f * std::sin(fx * 3.1f) * std::cos(fy * 2.3f) + 0.001f * jitter();
            m.vertices.push_back(Vec3(fx - 5.0f, fy - 5.0f, fz));
            m.colors.push_back(Color(x % 256, y % 256, (x * y) % 256));
        }
    }
    m.faces.reserve(2 * size_t(kSide - 1) * (kSide - 1));
    for (int y = 0; y + 1 < kSide; y++) {
        for (int x = 0; x + 1 < kSide; x++) {
            int i = y * kSide + x;
            m.faces.push_back(TriMesh::Face(i, i + 1, i + kSide));
            m.faces.push_back(TriMesh::Face(i + 1, i + kSide + 1, i + kSide));
        }
    }
    return m;
}

std::string g_dir;
bool g_remove_dir = false;

void remove_dir()
{
    if (g_remove_dir) {
        std::error_code ec;
        std::filesystem::remove_all(g_dir, ec);
    }
}

bool write_files()
{
    if (const char *env = getenv("VEXLOR_BENCH_DIR")) {
        g_dir = env;
    } else {
        char tmpl[] = "/tmp/vexlor_read_bench_XXXXXX";
        if (!mkdtemp(tmpl))
            return false;
        g_dir = tmpl;
        g_remove_dir = true;
        atexit(remove_dir);
    }
    TriMesh m = make_mesh();
    for (Form &f : forms()) {
        f.path = g_dir + "/" + f.leaf;
        f.vertices = std::string(f.name) == "stl" ? 3 * m.faces.size() : m.vertices.size();
        if (!m.write((f.prefix + f.path).c_str()))
            return false;
    }
    return true;
}

size_t file_size(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? size_t(st.st_size) : 0;
}

void BM_ours(benchmark::State &state, const Form *f)
{
    for (auto _ : state) {
        std::unique_ptr<TriMesh> m(TriMesh::read(f->path.c_str()));
        if (!m || m->vertices.size() != f->vertices) {
            state.SkipWithError("read failed or gave the wrong vertex count");
            break;
        }
        benchmark::DoNotOptimize(m->vertices.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file_size(f->path)));
}

// The whole file with one fread: into fresh memory, as a reader that holds
// the file must start (the baseline), or into one buffer reused across
// iterations (the page cache's own speed, shown beside it).
void BM_fread(benchmark::State &state, const Form *f, bool reuse)
{
    const size_t size = file_size(f->path);
    std::vector<char> reused(reuse ? size : 0);
    for (auto _ : state) {
        std::unique_ptr<char, decltype(&free)> fresh(nullptr, free);
        char *buf = reused.data();
        if (!reuse) {
            fresh.reset(static_cast<char *>(malloc(size)));
            buf = fresh.get();
        }
        FILE *fp = buf ? fopen(f->path.c_str(), "rb") : nullptr;
        size_t got = fp ? fread(buf, 1, size, fp) : 0;
        if (fp)
            fclose(fp);
        if (got != size) {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(buf);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

#ifdef VEXLOR_HAVE_ASSIMP
void BM_assimp(benchmark::State &state, const Form *f)
{
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene *scene = importer.ReadFile(f->path, 0);
        if (!scene || scene->mNumMeshes == 0) {
            state.SkipWithError(importer.GetErrorString());
            break;
        }
        benchmark::DoNotOptimize(scene->mMeshes[0]->mVertices);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file_size(f->path)));
}
#endif

// The console output, plus each run's time for the closing table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // The median of the repetitions (the machine may be shared).
        for (const Run &r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Aggregate &&
                r.aggregate_name == "median")
                ms[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void print_ratios() const
    {
        printf("\n%-14s %9s %9s %9s %9s %11s %11s %12s\n", "form", "fread ms", "reused ms",
               "ours ms", "assimp ms", "ours/fread", "ours/reused", "assimp/ours");
        for (const Form &f : forms()) {
            const double fr = get("fread/", f), re = get("fread_reused/", f), us = get("ours/", f),
                         as = get("assimp/", f);
            printf("%-14s %9.1f %9.1f %9.1f %9.1f %11.2f %11.2f %12.2f\n", f.name, fr, re, us, as,
                   fr > 0 ? us / fr : 0.0, re > 0 ? us / re : 0.0, us > 0 ? as / us : 0.0);
        }
    }

private:
    double get(const char *reader, const Form &f) const
    {
        auto it = ms.find(std::string(reader) + f.name);
        return it == ms.end() ? 0.0 : it->second;
    }
    std::map<std::string, double> ms;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Fixed allocator thresholds: large blocks are fresh memory from the
    // system and go back on free, so each reader pays for its memory as a
    // program that loads one mesh does.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 20);
    TriMesh::set_verbosity(0);
    if (!write_files()) {
        fprintf(stderr, "could not write the benchmark meshes\n");
        return 1;
    }
    // Ours and fread first, assimp last: the heap assimp leaves behind would
    // hand later readers warm memory.
    auto add = [](const std::string &name, auto fn, auto... args) {
        benchmark::RegisterBenchmark(name.c_str(), fn, args...)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
    };
    for (const Form &f : forms()) {
        add("fread/" + std::string(f.name), BM_fread, &f, false);
        add("fread_reused/" + std::string(f.name), BM_fread, &f, true);
        add("ours/" + std::string(f.name), BM_ours, &f);
    }
#ifdef VEXLOR_HAVE_ASSIMP
    for (const Form &f : forms())
        add("assimp/" + std::string(f.name), BM_assimp, &f);
#endif
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
