// Connectivity and strip building on regular grid meshes of 0.25 M, 1 M and
// 4 M faces.  The "per_face" counter is the time per face; it should stay
// flat as the mesh grows, since every step is linear in the faces.
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include "mesh/trimesh.h"

namespace {

// An n x n vertex grid split into 2 (n - 1)^2 consistently oriented faces,
// n chosen so that the face count is close to the one asked for.
TriMesh grid_mesh(long faces)
{
    const int n = int(std::lround(std::sqrt(double(faces) / 2.0))) + 1;
    TriMesh m;
    m.vertices.reserve(size_t(n) * n);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++)
            m.vertices.push_back(Vec3(x, y, 0.01f * ((x * 7 + y * 13) % 5)));
    m.faces.reserve(2 * size_t(n - 1) * (n - 1));
    for (int y = 0; y + 1 < n; y++)
        for (int x = 0; x + 1 < n; x++) {
            const int a = y * n + x;
            m.faces.push_back(TriMesh::Face(a, a + 1, a + n + 1));
            m.faces.push_back(TriMesh::Face(a, a + n + 1, a + n));
        }
    return m;
}

template <class T>
void release(std::vector<T> &v)
{
    std::vector<T>().swap(v);
}

// Times build() on m, calling reset() untimed before each run; the
// per_face counter is the time per face of m.
template <class Reset, class Build>
void time_builds(benchmark::State &state, const TriMesh &m, Reset reset, Build build)
{
    for (auto _ : state) {
        state.PauseTiming();
        reset();
        state.ResumeTiming();
        build();
    }
    state.counters["faces"] = double(m.faces.size());
    state.counters["per_face"] = benchmark::Counter(double(m.faces.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void BM_need_neighbors(benchmark::State &state)
{
    TriMesh m = grid_mesh(state.range(0));
    time_builds(
        state, m, [&] { release(m.neighbors); }, [&] { m.need_neighbors(); });
    // Interior vertices of the grid have six neighbours.
    const size_t n = size_t(std::lround(std::sqrt(double(m.vertices.size()))));
    const size_t centre = (n / 2) * n + n / 2;
    if (m.neighbors.size() != m.vertices.size() || m.neighbors[centre].size() != 6)
        state.SkipWithError("wrong neighbour table");
}

void BM_need_adjacentfaces(benchmark::State &state)
{
    TriMesh m = grid_mesh(state.range(0));
    time_builds(
        state, m, [&] { release(m.adjacentfaces); }, [&] { m.need_adjacentfaces(); });
    size_t corners = 0;
    for (const std::vector<int> &list : m.adjacentfaces)
        corners += list.size();
    if (corners != 3 * m.faces.size())
        state.SkipWithError("wrong vertex-to-face maps");
}

// The across-edge search alone: the vertex-to-face maps are already there.
void BM_need_across_edge(benchmark::State &state)
{
    TriMesh m = grid_mesh(state.range(0));
    m.need_adjacentfaces();
    time_builds(
        state, m, [&] { release(m.across_edge); }, [&] { m.need_across_edge(); });
    size_t links = 0;
    for (const TriMesh::Face &f : m.across_edge)
        links += (f[0] >= 0) + (f[1] >= 0) + (f[2] >= 0);
    // Every interior edge links two faces; 4 (n - 1) border edges link none.
    const size_t n1 = size_t(std::lround(std::sqrt(double(m.faces.size()) / 2.0)));
    if (links != 3 * m.faces.size() - 4 * n1)
        state.SkipWithError("wrong across-edge table");
}

// Strip building alone: the across-edge map is already there.
void BM_need_strips(benchmark::State &state)
{
    TriMesh m = grid_mesh(state.range(0));
    m.need_across_edge();
    time_builds(
        state, m, [&] { release(m.strips); }, [&] { m.need_strips(); });
    size_t triangles = 0;
    for (size_t i = 0; i < m.strips.size(); i += size_t(m.strips[i]) + 1)
        triangles += size_t(m.strips[i]) - 2;
    if (triangles != m.faces.size())
        state.SkipWithError("strips do not cover the faces");
}

} // namespace

BENCHMARK(BM_need_neighbors)
    ->Arg(250000)
    ->Arg(1000000)
    ->Arg(4000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_need_adjacentfaces)
    ->Arg(250000)
    ->Arg(1000000)
    ->Arg(4000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_need_across_edge)
    ->Arg(250000)
    ->Arg(1000000)
    ->Arg(4000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_need_strips)->Arg(250000)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Keep freed memory in the process, so that each iteration measures the
    // tables being built rather than the kernel handing out zeroed pages.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    TriMesh::set_verbosity(0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
}
