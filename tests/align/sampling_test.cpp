#include <gtest/gtest.h>

#include <cmath>

#include "align/experiment.h"
#include "align_fixtures.h"

using align_test::bumpy_patch;

namespace {

// Both views hold the same patch at the identity, with trees, uniform
// distributions and a generous match distance: every sample's nearest
// vertex is itself.
struct TwinPatches {
    Experiment exp;
    explicit TwinPatches(int n = 12)
    {
        exp.view1->mesh = bumpy_patch(n, 3.0f, true);
        exp.view2->mesh = bumpy_patch(n, 3.0f, true);
        for (MeshView *v : {exp.view1, exp.view2}) {
            v->kd = new KDtree(v->mesh->vertices);
            const size_t nv = v->mesh->vertices.size();
            v->sample_cdf.resize(nv);
            for (size_t i = 0; i < nv; i++)
                v->sample_cdf[i] = float(i + 1) / float(nv);
            v->sample_cdf[nv - 1] = 1.0f;
        }
        exp.mode = 1;
        exp.match_distance = 1.0f;
    }
};

// The walk as the sampling is meant to take it, over its own copy of the
// generator: the candidate indices, and the generator state afterwards.
std::vector<int> expected_walk(uint32_t &seed, const std::vector<float> &cdf, float incr,
                               const std::vector<bool> &usable)
{
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return float(double(seed) / 4294967296.0);
    };
    std::vector<int> taken;
    float s = next() * incr;
    size_t i = 0;
    while (s < 1.0f) {
        while (i < cdf.size() && cdf[i] <= s)
            i++;
        if (i == cdf.size())
            break;
        if (usable[i]) {
            s = cdf[i];
            taken.push_back(int(i));
        }
        s += next() * incr;
    }
    return taken;
}

} // namespace

TEST(UniformRandom, FollowsTheLinearCongruentialSequence)
{
    g_icp_seed = 0;
    EXPECT_EQ(uniform_random(), float(1013904223.0 / 4294967296.0));
    EXPECT_EQ(g_icp_seed, 1013904223u);
    EXPECT_EQ(uniform_random(), float(1196435762.0 / 4294967296.0));
    // The state just below 2^32 rounds to exactly 1.
    g_icp_seed = 653637408u;
    EXPECT_EQ(uniform_random(), 1.0f);
    EXPECT_EQ(g_icp_seed, 4294967295u);
}

TEST(SampleAndMatch, WalksTheDistributionInTheGeneratorsOrder)
{
    align_test::QuietMesh quiet;
    TwinPatches twins;
    Experiment &exp = twins.exp;
    TriMesh *mesh = exp.view1->mesh;
    const size_t nv = mesh->vertices.size();
    std::vector<bool> all(nv, true);

    g_icp_seed = 4242u;
    uint32_t seed = g_icp_seed;
    std::vector<int> walk = expected_walk(seed, exp.view1->sample_cdf, 0.08f, all);
    // About 2 / incr samples over a uniform distribution.
    EXPECT_GT(walk.size(), 15u);
    EXPECT_LT(walk.size(), 30u);

    std::vector<PtPair> pairs;
    exp.sample_and_match(0.08f, pairs, false);
    EXPECT_EQ(g_icp_seed, seed);
    // Each sample matches itself; matches on the border are dropped.
    size_t k = 0;
    for (int i : walk) {
        if (mesh->is_boundary_vertex(i))
            continue;
        ASSERT_LT(k, pairs.size());
        EXPECT_EQ(pairs[k].p1[0], mesh->vertices[i][0]);
        EXPECT_EQ(pairs[k].p2[1], mesh->vertices[i][1]);
        EXPECT_EQ(pairs[k].norm1[2], mesh->normals[i][2]);
        k++;
    }
    EXPECT_EQ(k, pairs.size());

    // A second call continues the sequence and samples differently.
    std::vector<PtPair> again;
    exp.sample_and_match(0.08f, again, false);
    std::vector<int> walk2 = expected_walk(seed, exp.view1->sample_cdf, 0.08f, all);
    EXPECT_EQ(g_icp_seed, seed);
    EXPECT_NE(walk, walk2);
}

TEST(SampleAndMatch, SkippedCandidatesStillEndTheWalk)
{
    align_test::QuietMesh quiet;
    struct Case {
        const char *name;
        int mode;
        bool marks_all_false;
        int significant_every; // 0: none significant
        bool expect_pairs;
    } cases[] = {
        {"all unmarked, geometric", 1, true, 1, false},
        {"all unmarked, colour pass samples significant", 2, true, 3, true},
        {"no significant vertex", 2, true, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TwinPatches twins(32); // 1024 vertices
        Experiment &exp = twins.exp;
        exp.mode = c.mode;
        const size_t nv = exp.view1->mesh->vertices.size();
        exp.view1->ridges.marks.assign(nv, !c.marks_all_false);
        for (MeshView *v : {exp.view1, exp.view2}) {
            v->color.significant.assign(nv, 0);
            for (size_t i = 0; c.significant_every && i < nv; i += c.significant_every)
                v->color.significant[i] = 1;
            v->color.color_diffs.assign(nv, Vec3(1, 0, 0));
        }
        std::vector<bool> usable(nv);
        for (size_t i = 0; i < nv; i++)
            usable[i] = c.significant_every && i % c.significant_every == 0;

        g_icp_seed = 99u;
        uint32_t seed = g_icp_seed;
        std::vector<int> geometric = expected_walk(seed, exp.view1->sample_cdf, 0.01f,
                                                   std::vector<bool>(nv, false));
        std::vector<int> colour;
        if (c.mode == 2)
            colour = expected_walk(seed, exp.view1->sample_cdf, 0.01f, usable);
        std::vector<PtPair> pairs;
        exp.sample_and_match(0.01f, pairs, false);
        EXPECT_TRUE(geometric.empty());
        EXPECT_EQ(g_icp_seed, seed);
        EXPECT_EQ(!pairs.empty(), c.expect_pairs);
        EXPECT_LE(pairs.size(), colour.size());
    }
}

TEST(SampleAndMatch, LargeFirstStepTakesNoSample)
{
    TwinPatches twins;
    g_icp_seed = 7u;
    std::vector<PtPair> pairs(3);
    twins.exp.sample_and_match(1e9f, pairs, true);
    EXPECT_EQ(pairs.size(), 3u); // appended to, never cleared
    uint32_t seed = 7u;
    seed = seed * 1664525u + 1013904223u;
    EXPECT_EQ(g_icp_seed, seed); // one draw only
}

TEST(SampleAndMatch, NearestBoundaryVertexEndsTheSearch)
{
    align_test::QuietMesh quiet;
    struct Case {
        const char *name;
        int near_vertex; // of the target patch (5 x 5, so 12 is the centre)
        bool expect_pair;
    } cases[] = {{"near a border vertex", 10, false}, {"near an interior vertex", 12, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Experiment exp;
        exp.mode = 1;
        exp.view2->mesh = bumpy_patch(5, 2.0f);
        exp.view2->kd = new KDtree(exp.view2->mesh->vertices);
        // The sample sits just beside the chosen vertex; an interior vertex
        // also lies within the bound.
        TriMesh *cloud = new TriMesh;
        Vec3 p = exp.view2->mesh->vertices[c.near_vertex];
        cloud->vertices.push_back(p + Vec3(0.0f, 0.0f, 0.01f));
        cloud->normals.push_back(exp.view2->mesh->normals[c.near_vertex]);
        exp.view1->mesh = cloud;
        exp.view1->sample_cdf = {1.0f};
        exp.match_distance = 2.0f;
        std::vector<PtPair> pairs;
        exp.sample_and_match(0.5f, pairs, false);
        ASSERT_EQ(pairs.size(), c.expect_pair ? 1u : 0u);
    }
}

TEST(Median, IsTheUpperMedianOfSquaredDistances)
{
    auto pair_at = [](float d) { return PtPair(Vec3(0, 0, 0), Vec3(d, 0, 0), Vec3(0, 0, 1)); };
    struct Case {
        std::vector<float> distances;
        float median;
    } cases[] = {
        {{}, 0.0f},
        {{3.0f}, 9.0f},
        {{4.0f, 1.0f, 3.0f, 2.0f}, 9.0f},
        {{1.0f, NAN, 2.0f}, 4.0f}, // NaN sorts after every number
        {{NAN, NAN, 1.0f}, NAN},
    };
    Experiment exp;
    for (const Case &c : cases) {
        std::vector<PtPair> pairs;
        for (float d : c.distances)
            pairs.push_back(pair_at(d));
        float m = exp.median(pairs);
        if (std::isnan(c.median))
            EXPECT_TRUE(std::isnan(m));
        else
            EXPECT_EQ(m, c.median);
        EXPECT_EQ(pairs.size(), c.distances.size());
    }
}

TEST(RejectPairs, KeepsPairsAtTheThresholdInOrder)
{
    std::vector<PtPair> pairs;
    const float d[] = {1.0f, 3.0f, 2.0f, NAN, 2.5f, 0.0f};
    for (float x : d)
        pairs.push_back(PtPair(Vec3(0, 0, 0), Vec3(0, x, 0), Vec3(0, 0, 1)));
    EXPECT_EQ(reject_pairs(pairs, 4.0f), 3u);
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].p2[1], 1.0f);
    EXPECT_EQ(pairs[1].p2[1], 2.0f); // 2^2 == threshold stays
    EXPECT_EQ(pairs[2].p2[1], 0.0f);
}

TEST(SampleAndMatch, StepsTooSmallToMoveStillEndTheWalk)
{
    align_test::QuietMesh quiet;
    for (float incr : {0.0f, 1e-12f, -1.0f}) {
        SCOPED_TRACE(incr);
        TwinPatches twins(8);
        Experiment &exp = twins.exp;
        exp.view1->ridges.marks.assign(64, false);
        exp.view1->ridges.marks[40] = true;
        // The corner is taken first, so s starts where no step can move it
        // (from s near 0 a tiny step would first crawl for 2^25 draws).
        exp.view1->ridges.marks[0] = true;
        std::vector<PtPair> pairs;
        exp.sample_and_match(incr, pairs, false);
        // Only the marked interior vertex can give a pair (the corner's
        // match is on the border).
        ASSERT_LE(pairs.size(), 1u);
        for (const PtPair &p : pairs)
            EXPECT_EQ(p.p1[0], exp.view1->mesh->vertices[40][0]);
    }
}

TEST(SampleAndMatch, StepThatCannotMoveThisTimeIsDrawnAgain)
{
    // From s = 0.9 a step of at most 1e-6 leaves s unchanged whenever the
    // draw is below about 0.03; as long as some draw can move s, a skipped
    // candidate waits for one instead of being passed by.
    align_test::QuietMesh quiet;
    TwinPatches twins(8);
    Experiment &exp = twins.exp;
    std::vector<float> &cdf = exp.view1->sample_cdf;
    const size_t nv = cdf.size();
    cdf[0] = 0.9f;
    for (size_t i = 1; i + 1 < nv; i++)
        cdf[i] = 0.9f + 0.1f * float(i) / float(nv - 1);
    cdf[nv - 1] = 1.0f;
    std::vector<bool> marks(nv, false);
    for (size_t i : {0u, 20u, 27u, 45u, 54u})
        marks[i] = true;
    exp.view1->ridges.marks = marks;

    g_icp_seed = 12345u;
    uint32_t seed = g_icp_seed;
    const std::vector<int> walk = expected_walk(seed, cdf, 1e-6f, marks);
    std::vector<PtPair> pairs;
    exp.sample_and_match(1e-6f, pairs, false);
    EXPECT_EQ(g_icp_seed, seed);
    std::vector<float> expected_x;
    for (int i : walk)
        if (!exp.view1->mesh->is_boundary_vertex(i))
            expected_x.push_back(exp.view1->mesh->vertices[i][0]);
    ASSERT_EQ(pairs.size(), expected_x.size());
    for (size_t k = 0; k < pairs.size(); k++)
        EXPECT_EQ(pairs[k].p1[0], expected_x[k]);
    EXPECT_EQ(walk, std::vector<int>({0, 20, 27, 45, 54}));
}

TEST(SampleAndMatch, StepThatIsNotPositiveTakesEachVertexOnce)
{
    // A step of 0 or below never carries s past a taken vertex's entry; the
    // walk still moves on, one draw per step, and ends after the last vertex.
    align_test::QuietMesh quiet;
    for (float incr : {0.0f, -1.0f}) {
        SCOPED_TRACE(incr);
        TwinPatches twins(8);
        Experiment &exp = twins.exp;
        g_icp_seed = 5u;
        std::vector<PtPair> pairs;
        exp.sample_and_match(incr, pairs, false);
        EXPECT_EQ(pairs.size(), 36u); // the 6 x 6 interior of the patch
        uint32_t seed = 5u;
        for (int k = 0; k < 65; k++) // the start, then one per vertex
            seed = seed * 1664525u + 1013904223u;
        EXPECT_EQ(g_icp_seed, seed);
    }
}

// Every pair carries view 1's normal, so a view 1 without normals must stop
// the sampling also when it is the target (in the colour pass no normal
// test stands in the way).  Nothing is drawn and nothing appended.
TEST(SampleAndMatch, EitherMeshWithoutOneNormalPerVertexGivesNoPair)
{
    align_test::QuietMesh quiet;
    const struct {
        int view;    // whose normals are cut; 0: neither
        size_t kept; // of 144
    } cases[] = {{0, 144}, {1, 0}, {1, 143}, {2, 0}, {2, 143}};
    for (const auto &c : cases) {
        for (bool from_mesh2 : {false, true}) {
            SCOPED_TRACE(testing::Message() << "view " << c.view << " with " << c.kept
                                            << " normals, from mesh " << 1 + from_mesh2);
            TwinPatches twins;
            Experiment &exp = twins.exp;
            exp.mode = 2;
            for (MeshView *v : {exp.view1, exp.view2}) {
                v->color.significant.assign(144, 1);
                v->color.color_diffs.assign(144, Vec3(1, 0, 0));
            }
            if (c.view) {
                std::vector<Vec3> &normals = (c.view == 1 ? exp.view1 : exp.view2)->mesh->normals;
                normals.resize(c.kept);
                normals.shrink_to_fit(); // so that a read past the end is caught
            }
            g_icp_seed = 77u;
            std::vector<PtPair> pairs;
            exp.sample_and_match(0.05f, pairs, from_mesh2);
            EXPECT_EQ(pairs.empty(), c.view != 0);
            if (c.view) {
                EXPECT_EQ(g_icp_seed, 77u);
            }
        }
    }
}
