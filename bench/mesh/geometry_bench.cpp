// Normals, curvatures and the bounding sphere on wavy height-field meshes of
// 0.25 M, 1 M and 4 M vertices; the cost per vertex should stay flat.
#include <cmath>
#include <map>
#include <memory>

#include <benchmark/benchmark.h>

#include "mesh/trimesh.h"
#include "tests/mesh/surfaces.h"

namespace {

// An n x n grid over [0, 1]^2 with gentle waves, made once per size.
const TriMesh &wavy_grid(int n)
{
    static std::map<int, std::unique_ptr<TriMesh>> cache;
    std::unique_ptr<TriMesh> &m = cache[n];
    if (!m) {
        const float h = 1.0f / float(n - 1);
        m.reset(new TriMesh(vexlor_test::grid_surface(n, n, false, [=](int i, int j) {
            const float x = j * h, y = i * h;
            return Vec3(x, y, 0.05f * std::sin(12.0f * x) * std::cos(9.0f * y));
        })));
    }
    return *m;
}

void per_vertex(benchmark::State &state, size_t nv)
{
    state.counters["per_vertex"] = benchmark::Counter(
        double(nv), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_need_normals(benchmark::State &state)
{
    TriMesh::set_verbosity(0);
    TriMesh m = wavy_grid(int(state.range(0)));
    for (auto _ : state) {
        m.normals.clear();
        m.need_normals();
        benchmark::DoNotOptimize(m.normals.data());
    }
    if (!(m.normals[m.normals.size() / 2][2] > 0.9f))
        state.SkipWithError("normals do not point up");
    per_vertex(state, m.vertices.size());
}

void BM_need_curvatures(benchmark::State &state)
{
    TriMesh::set_verbosity(0);
    TriMesh m = wavy_grid(int(state.range(0)));
    m.need_normals();
    m.need_point_areas();
    for (auto _ : state) {
        m.principal_curv1.clear();
        m.need_curvatures();
        benchmark::DoNotOptimize(m.principal_curv1.data());
    }
    if (!std::isfinite(m.principal_curv1[m.vertices.size() / 2]))
        state.SkipWithError("curvature is not a number");
    per_vertex(state, m.vertices.size());
}

void BM_need_bounding_sphere(benchmark::State &state)
{
    TriMesh::set_verbosity(0);
    TriMesh m = wavy_grid(int(state.range(0)));
    for (auto _ : state) {
        m.bounding_sphere.valid = false;
        m.need_bounding_sphere();
        benchmark::ClobberMemory();
    }
    // The unit square's corners lie on the sphere of radius sqrt(2)/2, give
    // or take the waves.
    if (std::fabs(m.bounding_sphere.radius - 0.7071f) > 0.01f)
        state.SkipWithError("wrong bounding sphere");
    per_vertex(state, m.vertices.size());
}

} // namespace

BENCHMARK(BM_need_normals)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_need_curvatures)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_need_bounding_sphere)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
