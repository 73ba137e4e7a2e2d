// KD-tree against nanoflann (leaf size 10) on the same points and queries:
// building over 1 M mesh vertices, and 1 M single nearest-point queries at
// jittered vertex positions, once in random order (as sampled ICP pairs ask)
// and once in vertex order.  Before timing, every query's answer is compared
// between the two trees (equal squared distance counts as agreement, which
// covers exact ties), and every thousandth against brute force; the
// disagreement counts are reported as counters.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <nanoflann.hpp>

#include "mesh/kdtree.h"

namespace {

constexpr int kSide = 1000; // kSide x kSide vertices

struct Data {
    std::vector<Vec3> verts;        // a wavy height field, row by row
    std::vector<Vec3> vertex_order; // one jittered query per vertex, in vertex order
    std::vector<Vec3> random_order; // the same queries shuffled
};

const Data &data()
{
    static const Data d = [] {
        Data r;
        std::mt19937 rng(12345);
        std::uniform_real_distribution<float> jitter(-0.35f, 0.35f);
        const float h = 1.0f / kSide;
        r.verts.reserve(size_t(kSide) * kSide);
        for (int j = 0; j < kSide; j++)
            for (int i = 0; i < kSide; i++) {
                float x = (i + jitter(rng)) * h, y = (j + jitter(rng)) * h;
                float z = 0.05f * std::sin(9.0f * x) * std::cos(7.0f * y) + 0.02f * x * y;
                r.verts.push_back(Vec3(x, y, z));
            }
        for (const Vec3 &v : r.verts)
            r.vertex_order.push_back(
                Vec3(v[0] + jitter(rng) * h, v[1] + jitter(rng) * h, v[2] + jitter(rng) * h));
        r.random_order = r.vertex_order;
        std::shuffle(r.random_order.begin(), r.random_order.end(), rng);
        return r;
    }();
    return d;
}

struct Cloud {
    const std::vector<Vec3> *pts;
    size_t kdtree_get_point_count() const { return pts->size(); }
    float kdtree_get_pt(size_t i, size_t dim) const { return (*pts)[i][int(dim)]; }
    template <class Box>
    bool kdtree_get_bbox(Box &) const
    {
        return false;
    }
};

using Flann = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, Cloud>, Cloud,
                                                  3, uint32_t>;

std::unique_ptr<Flann> make_flann(const Cloud &cloud)
{
    return std::make_unique<Flann>(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
}

uint32_t flann_nearest(const Flann &f, const Vec3 &q)
{
    uint32_t idx = 0;
    float d2 = 0.0f;
    nanoflann::KNNResultSet<float, uint32_t> result(1);
    result.init(&idx, &d2);
    f.findNeighbors(result, &q[0], nanoflann::SearchParams());
    return idx;
}

float d2_of(const Vec3 &a, const Vec3 &b) { return squared_distance(a, b); }

// Queries on which the two trees pick points at different distances.
size_t disagreements()
{
    static const size_t count = [] {
        const Data &d = data();
        KDtree tree(d.verts);
        Cloud cloud{&d.verts};
        std::unique_ptr<Flann> flann = make_flann(cloud);
        size_t bad = 0;
        for (const Vec3 &q : d.random_order) {
            const float *mine = tree.closest_to_point(q);
            uint32_t theirs = flann_nearest(*flann, q);
            if (!mine) {
                bad++;
                continue;
            }
            size_t i = size_t(mine - &d.verts[0][0]) / 3;
            if (i != theirs && d2_of(q, d.verts[i]) != d2_of(q, d.verts[theirs]))
                bad++;
        }
        std::fprintf(stderr, "nearest points compared on %zu queries: %zu disagree\n",
                     d.random_order.size(), bad);
        return bad;
    }();
    return count;
}

// Queries (every kBruteStride-th of the random order) on which the tree's
// point is not at the smallest squared distance over all points.
constexpr size_t kBruteStride = 1000;
size_t brute_disagreements()
{
    static const size_t count = [] {
        const Data &d = data();
        KDtree tree(d.verts);
        size_t bad = 0, asked = 0;
        for (size_t k = 0; k < d.random_order.size(); k += kBruteStride, asked++) {
            const Vec3 &q = d.random_order[k];
            float best = d2_of(q, d.verts[0]);
            for (const Vec3 &v : d.verts)
                best = std::min(best, d2_of(q, v));
            const float *mine = tree.closest_to_point(q);
            bad += !mine || d2_of(q, Vec3(mine)) != best;
        }
        std::fprintf(stderr, "nearest points against brute force on %zu queries: %zu disagree\n",
                     asked, bad);
        return bad;
    }();
    return count;
}

void BM_Build_Vexlor(benchmark::State &state)
{
    const Data &d = data();
    for (auto _ : state) {
        auto tree = std::make_unique<KDtree>(d.verts);
        benchmark::DoNotOptimize(tree->root);
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
    state.counters["points"] = double(d.verts.size());
}

void BM_Build_Nanoflann(benchmark::State &state)
{
    const Data &d = data();
    Cloud cloud{&d.verts};
    for (auto _ : state) {
        std::unique_ptr<Flann> flann = make_flann(cloud);
        benchmark::DoNotOptimize(flann.get());
        state.PauseTiming();
        flann.reset();
        state.ResumeTiming();
    }
    state.counters["points"] = double(d.verts.size());
}

void query_vexlor(benchmark::State &state, const std::vector<Vec3> &queries)
{
    const Data &d = data();
    KDtree tree(d.verts);
    state.counters["disagree"] = double(disagreements());
    state.counters["brute_disagree"] = double(brute_disagreements());
    for (auto _ : state) {
        size_t sum = 0;
        for (const Vec3 &q : queries)
            sum += size_t(tree.closest_to_point(q) - &d.verts[0][0]);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["queries"] = double(queries.size());
}

void query_flann(benchmark::State &state, const std::vector<Vec3> &queries)
{
    const Data &d = data();
    Cloud cloud{&d.verts};
    std::unique_ptr<Flann> flann = make_flann(cloud);
    state.counters["disagree"] = double(disagreements());
    for (auto _ : state) {
        size_t sum = 0;
        for (const Vec3 &q : queries)
            sum += flann_nearest(*flann, q);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["queries"] = double(queries.size());
}

void BM_QueryRandomOrder_Vexlor(benchmark::State &s) { query_vexlor(s, data().random_order); }
void BM_QueryRandomOrder_Nanoflann(benchmark::State &s) { query_flann(s, data().random_order); }
void BM_QueryVertexOrder_Vexlor(benchmark::State &s) { query_vexlor(s, data().vertex_order); }
void BM_QueryVertexOrder_Nanoflann(benchmark::State &s) { query_flann(s, data().vertex_order); }

} // namespace

BENCHMARK(BM_Build_Vexlor)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Build_Nanoflann)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_QueryRandomOrder_Vexlor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QueryRandomOrder_Nanoflann)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QueryVertexOrder_Vexlor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QueryVertexOrder_Nanoflann)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
