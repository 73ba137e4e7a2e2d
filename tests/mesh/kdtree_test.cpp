// KD-tree: node layout and splitting, the search rules (strict bounds, ties,
// the compatibility test), brute-force agreement, degenerate coordinates and
// the node pool.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "mesh/kdtree.h"
#include "mesh/trimesh.h"
#include "support/test_support.h"

namespace {

using Node = KDtree::Node;

// A tree built and destroyed before main: the node pool must be usable
// whatever the order in which static objects are initialised.
const bool g_built_before_main = [] {
    // Point 42 is (42, 0, 0), and x differs by at least 1 between any two points, so within
    // squared distance 0.5 only the point itself qualifies. The result is compared by address: the
    // tree returns pointers into the caller's array.
    std::vector<Vec3> pts;
    for (int i = 0; i < 100; i++)
        pts.push_back(Vec3(float(i), float(i % 7), float(i % 3)));
    KDtree tree(pts);
    return tree.closest_to_point(pts[42], 0.5f) == &pts[42][0];
}();

TEST(KDtreeLayout, PoolWorksBeforeMain) { EXPECT_TRUE(g_built_before_main); }

// A fixed seed repeats the same points on every run. Points and queries need different seeds,
// since equal ones would draw the same sequence and put the queries on top of the points.
std::vector<Vec3> random_points(size_t n, uint32_t seed, float extent = 1.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-extent, extent);
    std::vector<Vec3> pts(n);
    for (Vec3 &p : pts)
        p = Vec3(u(rng), u(rng), u(rng));
    return pts;
}

// Many tests compare these distances with exact equality, so the order of the additions matters:
// float addition is not associative, and another order could differ in the last bit.
float d2_of(const float *a, const float *b)
{
    float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    float s = dx * dx;
    s += dy * dy;
    s += dz * dz;
    return s;
}

// Accepts the vertices whose flag is set, and records every question.
struct FlagCompat : KDtree::CompatFunc {
    // The points are referenced, not copied, so the vector must outlive this object and must not
    // reallocate while it is in use.
    const std::vector<Vec3> *pts;
    std::vector<bool> ok;
    // Mutable because the call operator is const, yet has to record its argument.
    mutable std::vector<const float *> asked;
    FlagCompat(const std::vector<Vec3> &p, std::vector<bool> flags) : pts(&p), ok(std::move(flags))
    {
    }
    // Turns a coordinate pointer back into a point number, which relies on the points lying as
    // packed triples of floats: a pointer 6 floats past the start is point 2.
    size_t index(const float *p) const { return size_t(p - &(*pts)[0][0]) / 3; }
    bool operator()(const float *p) const override
    {
        // The question is recorded before it is answered, so rejected points appear in the list
        // too, in the order in which the search met them.
        asked.push_back(p);
        return ok[index(p)];
    }
};

// Rejects points 0, 3, 6 and so on. With a single point nothing is accepted, which gives the size
// 1 run below a case where the filtered search must find nothing.
std::vector<bool> every_third_rejected(size_t n)
{
    std::vector<bool> ok(n);
    for (size_t i = 0; i < n; i++)
        ok[i] = i % 3 != 0;
    return ok;
}

// The nearest accepted points by brute force: every index at the smallest
// squared distance below the bound (several when there are exact ties).
std::vector<const float *> brute_nearest(const std::vector<Vec3> &pts, const float *q, float bound,
                                         const FlagCompat *compat,
                                         float (*measure)(const float *, const float *) = d2_of)
{
    std::vector<const float *> best;
    float best_d2 = bound;
    for (size_t i = 0; i < pts.size(); i++) {
        if (compat && !compat->ok[i])
            continue;
        float d2 = measure(q, pts[i]);
        // The bound is exclusive, and a NaN distance fails both comparisons and is skipped. The
        // emptiness test below keeps out a point exactly at the bound: with bound 4 and a point at
        // 4, the distances are equal although nothing has been found yet.
        if (d2 < best_d2) {
            best_d2 = d2;
            best.assign(1, pts[i]);
        } else if (d2 == best_d2 && !best.empty()) {
            best.push_back(pts[i]);
        }
    }
    return best;
}

std::vector<const float *> brute_k(const std::vector<Vec3> &pts, const float *q, int k,
                                   const FlagCompat *compat)
{
    std::vector<std::pair<float, const float *>> all;
    // Pairs sort by distance first and by pointer second. All pointers go into one array, so equal
    // distances are ordered by point index, the order expected of k_closest.
    for (size_t i = 0; i < pts.size(); i++)
        if (!compat || compat->ok[i])
            all.emplace_back(std::sqrt(d2_of(q, pts[i])), &pts[i][0]);
    // With k larger than the number of accepted points, all of them are returned. Without this
    // limit the middle iterator of partial_sort would pass the end.
    const size_t keep = std::min(all.size(), size_t(k));
    std::partial_sort(all.begin(), all.begin() + ptrdiff_t(keep), all.end());
    std::vector<const float *> out;
    for (size_t i = 0; i < keep; i++)
        out.push_back(all[i].second);
    return out;
}

// got must be null when want is empty, else one of want.
void expect_among(const float *got, const std::vector<const float *> &want)
{
    if (want.empty())
        EXPECT_EQ(got, nullptr);
    else
        EXPECT_NE(std::find(want.begin(), want.end(), got), want.end());
}

// Every leaf's points, in tree order.
void collect(const Node *n, std::vector<const float *> &out)
{
    if (n->is_leaf()) {
        out.insert(out.end(), n->points, n->points + n->point_count);
        return;
    }
    // Visiting child1 first keeps the left-to-right order that the partition produced.
    collect(n->child1, out);
    collect(n->child2, out);
}

// Checks that every point below an internal node lies within its sphere and
// on its side of the splitting plane.
void check_invariants(const Node *n)
{
    if (n->is_leaf()) {
        // A leaf is never empty and holds at most seven points; eight or more points need an
        // internal node.
        ASSERT_GE(n->point_count, 1);
        ASSERT_LE(n->point_count, 7);
        return;
    }
    std::vector<const float *> below1, below2;
    collect(n->child1, below1);
    collect(n->child2, below2);
    ASSERT_FALSE(below1.empty());
    ASSERT_FALSE(below2.empty());
    // Points lying on the plane may be on either side. The checks are written as "not greater" and
    // "not less" so that a NaN coordinate, which compares false with everything, passes on both
    // sides.
    const int a = n->split_axis;
    for (const float *p : below1)
        ASSERT_FALSE(p[a] > n->center[a]);
    for (const float *p : below2)
        ASSERT_FALSE(p[a] < n->center[a]);
    check_invariants(n->child1);
    check_invariants(n->child2);
}

TEST(KDtreeLayout, NodeIsOneCacheLineAndPoolServesBlocksOf63)
{
    EXPECT_EQ(sizeof(Node), 64u);
    EXPECT_EQ(g_node_pool.size, sizeof(Node));
    // Integer division gives 63 objects for a block size from 4032 to 4095 bytes, so a full 4096
    // would fail here.
    EXPECT_EQ(PoolAllocator::block_bytes / g_node_pool.size, 63u);
}

TEST(KDtreeLayout, UpToSevenPointsMakeOneLeafInGivenOrder)
{
    std::vector<Vec3> pts = random_points(8, 1);
    // The prefixes of one array run through each leaf size and then one step beyond, where 8 is
    // the first count that must split.
    for (size_t n = 1; n <= 8; n++) {
        SCOPED_TRACE(n);
        KDtree tree(&pts[0][0], n);
        ASSERT_NE(tree.root, nullptr);
        if (n <= 7) {
            ASSERT_EQ(tree.root->point_count, int(n));
            for (size_t i = 0; i < n; i++)
                EXPECT_EQ(tree.root->points[i], &pts[i][0]);
        } else {
            // A point count of 0 marks an internal node. Since neither child may be empty, each
            // gets at most 7 of the 8 points, so both must be leaves.
            EXPECT_EQ(tree.root->point_count, 0);
            EXPECT_TRUE(tree.root->child1->is_leaf());
            EXPECT_TRUE(tree.root->child2->is_leaf());
            EXPECT_EQ(tree.root->child1->point_count + tree.root->child2->point_count, 8);
        }
    }
}

TEST(KDtreeLayout, EightIdenticalPointsSplitThreeAndFiveOnZ)
{
    std::vector<Vec3> pts(8, Vec3(1.5f, -2.0f, 0.25f));
    KDtree tree(pts);
    const Node *r = tree.root;
    ASSERT_EQ(r->point_count, 0);
    // All extents are 0, and ties go to the later axis, hence z. Both cursors stop at once on
    // equal coordinates, at 0 and 7, so the cut is 0 + 7 / 2 = 3, leaving 3 points on the left and
    // 5 on the right.
    EXPECT_EQ(r->split_axis, 2);
    EXPECT_EQ(r->radius, 0.0f);
    EXPECT_EQ(r->child1->point_count, 3);
    EXPECT_EQ(r->child2->point_count, 5);
}

TEST(KDtreeLayout, SplitAxisIsLongestExtentTiesToLaterAxis)
{
    struct Case {
        float dx, dy, dz;
        int axis;
    } cases[] = {
        {2, 1, 1, 0}, {1, 2, 1, 1}, {1, 1, 2, 2}, {2, 2, 1, 1},
        {2, 1, 2, 2}, {1, 2, 2, 2}, {1, 1, 1, 2}, {0, 0, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << " " << c.dy << " " << c.dz);
        std::vector<Vec3> pts;
        // The three bits of i choose the corner of a box: i = 6 gives (0, dy, dz). The extents of
        // the eight points are therefore exactly dx, dy and dz.
        for (int i = 0; i < 8; i++)
            pts.push_back(Vec3(c.dx * (i & 1), c.dy * ((i >> 1) & 1), c.dz * (i >> 2)));
        KDtree tree(pts);
        ASSERT_EQ(tree.root->point_count, 0);
        EXPECT_EQ(tree.root->split_axis, c.axis);
        float half_diag = 0.5f * std::sqrt(c.dx * c.dx + c.dy * c.dy + c.dz * c.dz);
        EXPECT_EQ(tree.root->radius, half_diag);
        EXPECT_EQ(tree.root_radius, half_diag);
        check_invariants(tree.root);
    }
}

// The midpoint split as written: box, centre, radius and axis of a node, and
// the cursor partition that stops on equal coordinates and cuts halfway
// between the cursors.  compare_split checks a tree node by node against it,
// down to the nodes where that cut leaves a point on the wrong side of the
// plane (there the tree sorts the middle instead, and its subtree differs).
struct SplitCounts {
    int equal_stops = 0, unseparated = 0;
};

// The list is taken by value because the partition below reorders it. It must arrive in the order
// the tree saw at this node, as leaves are compared element by element, including their order.
void compare_split(const Node *node, std::vector<const float *> pts, SplitCounts &counts)
{
    const size_t n = pts.size();
    if (n <= 7) {
        ASSERT_TRUE(node->is_leaf());
        ASSERT_EQ(std::vector<const float *>(node->points, node->points + node->point_count), pts);
        return;
    }
    ASSERT_FALSE(node->is_leaf());
    float lo[3], hi[3];
    for (int a = 0; a < 3; a++)
        lo[a] = hi[a] = pts[0][a];
    for (const float *p : pts)
        for (int a = 0; a < 3; a++) {
            if (p[a] < lo[a])
                lo[a] = p[a];
            if (p[a] > hi[a])
                hi[a] = p[a];
        }
    const float dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
    // Ties go to the later axis: extents 3, 3, 3 fail dx > dy, then dz >= dy holds, giving axis 2.
    // Extents 2, 2, 1 give axis 1.
    const int axis = dx > dy ? (dz >= dx ? 2 : 0) : (dz >= dy ? 2 : 1);
    for (int a = 0; a < 3; a++)
        ASSERT_EQ(node->center[a], (lo[a] + hi[a]) * 0.5f);
    ASSERT_EQ(node->radius, 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz));
    ASSERT_EQ(node->split_axis, axis);

    const float s = node->center[axis];
    // The cursors need no range checks: the midpoint lies between the smallest and largest
    // coordinate, so each first scan meets a point that stops it, and after a swap the exchanged
    // points stop the later scans.
    ptrdiff_t l = 0, r = ptrdiff_t(n) - 1;
    for (;;) {
        while (pts[size_t(l)][axis] < s)
            l++;
        while (pts[size_t(r)][axis] > s)
            r--;
        if (r < l)
            break;
        // The left cursor stops at a value >= s and the right one at a value <= s, so equal values
        // both lie exactly on the plane. This also catches the cursors meeting on one point.
        if (pts[size_t(l)][axis] == pts[size_t(r)][axis]) {
            counts.equal_stops++;
            // Halving the open range shares out coordinates that repeat: with l = 2 and r = 7 the
            // cut is 4, so positions 2 and 3 go left and 4 to 7 go right.
            const ptrdiff_t cut = l + (r - l) / 2;
            for (ptrdiff_t i = l; i <= r; i++) {
                // Points strictly between the cursors have not been looked at yet. One above the
                // plane left of the cut, or below it right of the cut, means that this cut does
                // not separate the list, so the comparison of this subtree ends here.
                if (i < cut ? pts[size_t(i)][axis] > s : pts[size_t(i)][axis] < s) {
                    counts.unseparated++;
                    return;
                }
            }
            l = cut;
            break;
        }
        // Both cursors must move past the exchanged pair, which is now on the right sides; both
        // values may not be examined again as a new stop.
        std::swap(pts[size_t(l)], pts[size_t(r)]);
        l++;
        r--;
    }
    // At this point l is the size of the left part: positions 0 to l - 1 belong to child1 and the
    // rest to child2.
    compare_split(node->child1, std::vector<const float *>(pts.begin(), pts.begin() + l), counts);
    compare_split(node->child2, std::vector<const float *>(pts.begin() + l, pts.end()), counts);
}

TEST(KDtreeLayout, TreeIsTheMidpointSplitWhereverItsCutSeparates)
{
    std::vector<Vec3> random = random_points(3000, 41);
    // Every point nine times over, as unshared triangle corners repeat.
    std::vector<Vec3> copies, once = random_points(300, 42);
    for (int c = 0; c < 9; c++)
        copies.insert(copies.end(), once.begin(), once.end());
    // The lattice has 9 * 13 * 5 = 585 points and extents 4, 3 and 8, so the root splits on z at
    // 4. The whole layer k = 2, 117 points, lies exactly on that plane.
    std::vector<Vec3> lattice;
    for (int i = 0; i < 9; i++)
        for (int j = 0; j < 13; j++)
            for (int k = 0; k < 5; k++)
                lattice.push_back(Vec3(0.5f * i, 0.25f * j, 2.0f * k));
    SplitCounts total;
    for (const std::vector<Vec3> *pts : {&random, &copies, &lattice}) {
        KDtree tree(*pts);
        std::vector<const float *> list;
        for (const Vec3 &p : *pts)
            list.push_back(&p[0]);
        compare_split(tree.root, list, total);
    }
    // Both kinds of equal stop were met.
    EXPECT_GT(total.equal_stops, total.unseparated);
    // Each unseparated cut was counted as an equal stop first. The strict comparison above
    // therefore shows that some equal stops did separate the list, and this one that some did not.
    EXPECT_GT(total.unseparated, 0);
}

TEST(KDtreeLayout, RootBoundIsHalfDiagonalAlsoForALeafRoot)
{
    // The box is 3 x 4 x 0, with a diagonal of 5.
    std::vector<Vec3> pts = {Vec3(0, 0, 0), Vec3(3, 0, 0), Vec3(0, 4, 0)};
    KDtree tree(pts);
    ASSERT_TRUE(tree.root->is_leaf());
    EXPECT_EQ(tree.root_radius, 2.5f);
    // Bound 0 stands for 2.5 squared.
    const Vec3 near_q(0.5f, 0.5f, 0), far_q(0, 0, 2.6f), edge_q(0, 0, 2.5f);
    EXPECT_EQ(tree.closest_to_point(near_q), &pts[0][0]);
    // The nearest point to far_q is the origin at squared distance 6.76, beyond 2.5 squared =
    // 6.25. For edge_q it is exactly 6.25, which the strict bound excludes too.
    EXPECT_EQ(tree.closest_to_point(far_q), nullptr);
    EXPECT_EQ(tree.closest_to_point(edge_q), nullptr);
    EXPECT_EQ(tree.closest_to_point(far_q, -1.0f), nullptr);
    // An explicit bound may reach beyond the default: 6.77 is just above 6.76, so the origin is
    // found.
    EXPECT_EQ(tree.closest_to_point(far_q, 6.77f), &pts[0][0]);
}

TEST(KDtreeSearch, BoundIsStrict)
{
    // The cube's corners around one point at squared distance 4 from the
    // query: both the one-leaf and the internal-root trees.
    std::vector<Vec3> pts = {Vec3(2, 0, 0)};
    for (int i = 0; i < 8; i++)
        pts.push_back(Vec3(i & 1 ? 5 : -5, i & 2 ? 5 : -5, i & 4 ? 5 : -5));
    // The direction has length 3, so a search that did not normalise it would measure wrongly. The
    // cube's corners are at squared distance 75 from q and 50 from the line, so they never compete
    // with pts[0].
    const Vec3 q(0, 0, 0), dir(0, 3, 0); // the line along y is 2 from pts[0]
    // Seven points fit in one leaf, while all nine force an internal root, so both search paths
    // meet the same bounds.
    for (size_t n : {size_t(7), pts.size()}) {
        KDtree tree(&pts[0][0], n);
        struct Case {
            float bound;
            const float *expect;
        } cases[] = {
            {3.99f, nullptr},
            {4.0f, nullptr},
            {std::nextafter(4.0f, 5.0f), &pts[0][0]},
            {1e9f, &pts[0][0]},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(::testing::Message() << n << " points, bound " << c.bound);
            EXPECT_EQ(tree.closest_to_point(q, c.bound), c.expect);
            EXPECT_EQ(tree.closest_to_ray(q, dir, c.bound), c.expect);
            std::vector<const float *> out;
            tree.k_closest(out, 1, q, c.bound);
            // Unlike the other two searches, k_closest returns the point even under bounds 3.99
            // and 4, because the bound does not limit its result.
            EXPECT_EQ(out, std::vector<const float *>{&pts[0][0]});
        }
    }
}

TEST(KDtreeSearch, EqualDistancesFirstMetWinsAndKNearestOrdersByIndex)
{
    // Four points at distance 1 from the origin, one leaf, plus a far one.
    std::vector<Vec3> pts = {Vec3(0, 0, 5), Vec3(0, 1, 0), Vec3(-1, 0, 0), Vec3(1, 0, 0),
                             Vec3(0, -1, 0)};
    KDtree tree(pts);
    const Vec3 q(0, 0, 0);
    // Points 1 to 4 tie at distance 1. A later equal distance does not replace the first, so the
    // lowest position in the leaf wins.
    EXPECT_EQ(tree.closest_to_point(q, 100.0f), &pts[1][0]);

    std::vector<bool> ok = {true, false, true, true, true};
    FlagCompat compat(pts, ok);
    EXPECT_EQ(tree.closest_to_point(q, 100.0f, &compat), &pts[2][0]);

    std::vector<const float *> out;
    tree.k_closest(out, 3, q, 100.0f);
    EXPECT_EQ(out, (std::vector<const float *>{&pts[1][0], &pts[2][0], &pts[3][0]}));
    tree.k_closest(out, 4, q, 0.0f, &compat);
    // Point 1 is rejected, so the remaining ties come in index order and the far point 0, at
    // distance 5, comes last: index decides only between equal distances.
    EXPECT_EQ(out, (std::vector<const float *>{&pts[2][0], &pts[3][0], &pts[4][0], &pts[0][0]}));
}

TEST(KDtreeSearch, KNearestIgnoresBoundAndReturnsAllWhenFewer)
{
    std::vector<Vec3> pts = random_points(40, 7, 10.0f);
    KDtree tree(pts);
    // The points lie within 10 of the origin on each axis, so q is at least 20 away on each, a
    // squared distance of 1200 or more. The bounds passed are at most 1, and the default is at
    // most about 300.
    const Vec3 q(30.0f, 30.0f, 30.0f); // far outside, beyond every bound used

    std::vector<const float *> out;
    for (float bound : {0.0f, 1e-6f, 1.0f}) {
        SCOPED_TRACE(bound);
        tree.k_closest(out, 5, q, bound);
        EXPECT_EQ(out, brute_k(pts, q, 5, nullptr));
        tree.k_closest(out, 100, q, bound);
        EXPECT_EQ(out.size(), pts.size());
        EXPECT_EQ(out, brute_k(pts, q, 100, nullptr));
    }

    FlagCompat none(pts, std::vector<bool>(pts.size(), false));
    // The list starts with stale entries to show that k_closest clears it even when it finds
    // nothing.
    out.assign(3, nullptr);
    tree.k_closest(out, 6, q, 0.0f, &none);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(tree.closest_to_point(q, 1e9f, &none), nullptr);
    EXPECT_EQ(tree.closest_to_ray(q, q, 1e9f, &none), nullptr);
    out.assign(3, nullptr);
    tree.k_closest(out, 0, q);
    EXPECT_TRUE(out.empty());
}

TEST(KDtreeSearch, CompatIsAskedOnlyAboutStrictlyNearerPoints)
{
    std::vector<Vec3> pts = random_points(2000, 11);
    KDtree tree(pts);
    FlagCompat compat(pts, every_third_rejected(pts.size()));
    std::vector<Vec3> queries = random_points(50, 12);
    for (const Vec3 &q : queries) {
        // The record must start empty for each query, since the replay below assumes that the
        // questions belong to one search.
        compat.asked.clear();
        const float *got = tree.closest_to_point(q, 0.25f, &compat);
        // Replays the search from its questions. Only an accepted point tightens the limit: after
        // 0.1 is rejected, 0.2 may still be asked about, but once 0.2 is accepted another 0.2 may
        // not.
        float best = 0.25f;
        for (const float *p : compat.asked) {
            float d2 = d2_of(q, p);
            EXPECT_LT(d2, best);
            if (compat.ok[compat.index(p)])
                best = d2;
        }
        // The last accepted point must be as near as the one returned.
        EXPECT_EQ(got ? d2_of(q, got) : best, best);
    }
}

// The tree against brute force over random sets: nearest point with and
// without a test and with several bounds, k nearest for k = 1 .. beyond n,
// and nearest to a line.
class KDtreeBruteForce : public ::testing::TestWithParam<size_t> {};

TEST_P(KDtreeBruteForce, AgreesExactly)
{
    const size_t n = GetParam();
    std::vector<Vec3> pts = random_points(n, uint32_t(1000 + n));
    // Queries spread over a range 1.3 times as wide as the points, so some start outside the
    // tree's box.
    std::vector<Vec3> queries = random_points(60, uint32_t(2000 + n), 1.3f);
    KDtree tree(pts);
    check_invariants(tree.root);
    FlagCompat compat(pts, every_third_rejected(n));
    // This is what a bound of 0 means to closest_to_point. The brute-force search has no such
    // default, so it is given the value explicitly.
    const float radius2 = tree.root_radius * tree.root_radius;

    for (const FlagCompat *c :
         {static_cast<const FlagCompat *>(nullptr), static_cast<const FlagCompat *>(&compat)}) {
        SCOPED_TRACE(c ? "with test" : "without test");
        for (const Vec3 &q : queries) {
            for (float bound : {0.0f, 0.001f, 0.05f, 10.0f}) {
                std::vector<const float *> want = brute_nearest(pts, q,
                                                                bound > 0.0f ? bound : radius2, c);
                const float *got = tree.closest_to_point(q, bound, c);
                if (want.empty()) {
                    EXPECT_EQ(got, nullptr);
                } else {
                    EXPECT_EQ(want.size(), 1u); // random data: no ties
                    EXPECT_EQ(got, want[0]);
                }
            }
            std::vector<const float *> out;
            // The counts go from one point to more than the tree holds. For n = 1 the entry n - 1
            // is 0 and is skipped.
            for (int k : {1, 2, 6, int(n) - 1, int(n), int(n) + 5}) {
                if (k < 1)
                    continue;
                tree.k_closest(out, k, q, 0.0f, c);
                EXPECT_EQ(out, brute_k(pts, q, k, c)) << "k = " << k;
            }
            // The direction varies with the query, but its y component stays 0.7, so its length is
            // never zero.
            const Vec3 dir(q[1] - 0.3f, 0.7f, q[0] + 0.1f);
            float scale = 1.0f / std::sqrt((dir[0] * dir[0] + dir[1] * dir[1]) + dir[2] * dir[2]);
            // The measure is passed as a plain function pointer, which only a lambda without
            // captures converts to. A static variable is reachable without capture, and it is
            // assigned separately because a static initialiser would run only for the first query.
            static Vec3 line_u;
            line_u = Vec3(dir[0] * scale, dir[1] * scale, dir[2] * scale);
            auto ray_measure = [](const float *p, const float *x) {
                float v[3] = {x[0] - p[0], x[1] - p[1], x[2] - p[2]};
                // t is the length of v along the unit direction, and by Pythagoras the squared
                // distance to the line is |v|^2 - t^2. For v = (3, 4, 0) and a line along x this
                // is 25 - 9 = 16.
                float t = (line_u[0] * v[0] + line_u[1] * v[1]) + line_u[2] * v[2];
                return d2_of(x, p) - t * t;
            };
            std::vector<const float *> want_ray = brute_nearest(pts, q, 0.01f, c, ray_measure);
            const float *got_ray = tree.closest_to_ray(q, dir, 0.01f, c);
            expect_among(got_ray, want_ray);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, KDtreeBruteForce, ::testing::Values(1, 5, 7, 8, 9, 31, 200, 3000));

// On a lattice most distances tie: the result must be one of the nearest,
// and the k nearest must have the brute-force distances.
TEST(KDtreeSearch, LatticeWithTiesAgreesOnDistances)
{
    std::vector<Vec3> pts;
    for (int i = 0; i < 12; i++)
        for (int j = 0; j < 10; j++)
            for (int k = 0; k < 6; k++)
                pts.push_back(Vec3(0.5f * i, 0.5f * j, 0.5f * k));
    KDtree tree(pts);
    check_invariants(tree.root);
    std::vector<Vec3> queries = random_points(300, 5, 4.0f);
    // Adds queries exactly on lattice points. Inside the lattice, the 7 nearest are the point and
    // its 6 neighbours, followed by 12 points at equal distance, so asking for 10 cuts through a
    // group of ties.
    for (size_t i = 0; i < pts.size(); i += 7)
        queries.push_back(pts[i]);
    for (const Vec3 &q : queries) {
        std::vector<const float *> want = brute_nearest(pts, q, 4.0f, nullptr);
        const float *got = tree.closest_to_point(q, 4.0f);
        expect_among(got, want);
        std::vector<const float *> out, ref = brute_k(pts, q, 10, nullptr);
        tree.k_closest(out, 10, q);
        ASSERT_EQ(out.size(), ref.size());
        for (size_t j = 0; j < out.size(); j++)
            EXPECT_EQ(std::sqrt(d2_of(q, out[j])), std::sqrt(d2_of(q, ref[j])));
    }
}

// Coordinates that the plain midpoint partition mishandles: equal
// coordinates that leave the list unseparated, a midpoint that rounds onto
// the minimum, sums that overflow, NaN.  The tree still holds every point
// once, keeps its invariants, and finds what brute force finds.
TEST(KDtreeDegenerate, BuildsSoundTreesAndSearchesCorrectly)
{
    // The sum of two coordinates near 3e38 exceeds the largest float, about 3.4e38, and becomes
    // infinite. The midpoint of 1 and the next float above it rounds back to 1.
    const float big = 3.0e38f, one_up = std::nextafter(1.0f, 2.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char *name;
        std::vector<Vec3> pts;
    } cases[] = {
        {"equal stop with unseparated middle",
         {Vec3(5, 0, 0), Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(5, 0, 0), Vec3(5, 0, 0), Vec3(5, 0, 0),
          Vec3(5, 0, 0), Vec3(5, 0, 0)}},
        {"midpoint rounds onto the minimum",
         {Vec3(1, 0, 0), Vec3(one_up, 0, 0), Vec3(one_up, 0, 0), Vec3(one_up, 0, 0),
          Vec3(one_up, 0, 0), Vec3(one_up, 0, 0), Vec3(one_up, 0, 0), Vec3(one_up, 0, 0),
          Vec3(one_up, 0, 0)}},
        {"coordinates near the float limit", {}},
        {"NaN coordinates", {}},
        {"infinite coordinates", {}},
    };
    std::vector<Vec3> r = random_points(40, 3);
    for (const Vec3 &p : r)
        cases[2].pts.push_back(Vec3(big + p[0] * 1e37f, big + p[1] * 1e37f, p[2]));
    cases[3].pts = random_points(60, 4);
    // Every fifth point gets one NaN, on varying axes: point 0 on x, point 5 on z, point 10 on y.
    for (size_t i = 0; i < cases[3].pts.size(); i += 5)
        cases[3].pts[i][i % 3] = nan;
    cases[4].pts = random_points(30, 6);
    cases[4].pts[3][0] = std::numeric_limits<float>::infinity();
    cases[4].pts[17][1] = -std::numeric_limits<float>::infinity();

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Vec3> &pts = c.pts;
        KDtree tree(pts);
        check_invariants(tree.root);
        std::vector<const float *> all;
        collect(tree.root, all);
        // After sorting by address, entry i must be point i, so a lost point or a duplicate shows
        // up as a mismatch.
        std::sort(all.begin(), all.end());
        ASSERT_EQ(all.size(), pts.size());
        for (size_t i = 0; i < pts.size(); i++)
            EXPECT_EQ(all[i], &pts[i][0]);
        // The points serve as queries too, including those with NaN or infinite coordinates. For
        // these no distance is below FLT_MAX, so both searches must find nothing.
        std::vector<Vec3> queries = pts;
        queries.push_back(Vec3(9.9f, 0, 0));
        queries.push_back(Vec3(0.1f, 0.2f, 0.3f));
        for (const Vec3 &q : queries) {
            std::vector<const float *> want = brute_nearest(pts, q, FLT_MAX, nullptr);
            const float *got = tree.closest_to_point(q, FLT_MAX);
            expect_among(got, want);
        }
    }
}

// A real range scan: coordinates on the scanner's grid repeat exactly, so
// the partition meets equal coordinates throughout.
TEST(KDtreeRealData, RangeScanAgreesWithBruteForce)
{
    VEXLOR_SHARED_OR_SKIP(path, "meshes/ply/stanford_bun000.ply");
    TriMesh::set_verbosity(0);
    TriMesh *m = TriMesh::read(path.c_str());
    TriMesh::set_verbosity(1);
    ASSERT_NE(m, nullptr);
    const std::vector<Vec3> &pts = m->vertices;
    KDtree tree(pts);
    check_invariants(tree.root);
    std::mt19937 rng(77);
    // Both ends of this distribution are inclusive, hence the size minus one.
    std::uniform_int_distribution<size_t> pick(0, pts.size() - 1);
    std::uniform_real_distribution<float> off(-0.002f, 0.002f);
    for (int t = 0; t < 200; t++) {
        const Vec3 &v = pts[pick(rng)];
        // Odd rounds ask at a scan point itself, where the distance is 0. Even rounds move it by
        // up to 0.002 per axis, at most 1.2e-5 in squared distance, so the bound of 1e-5 can
        // exclude the point it came from.
        const Vec3 q = t % 2 ? v : Vec3(v[0] + off(rng), v[1] + off(rng), v[2] + off(rng));
        const float bound = 1e-5f;
        expect_among(tree.closest_to_point(q, bound), brute_nearest(pts, q, bound, nullptr));
        std::vector<const float *> out, ref = brute_k(pts, q, 6, nullptr);
        tree.k_closest(out, 6, q);
        ASSERT_EQ(out.size(), ref.size());
        for (size_t j = 0; j < out.size(); j++)
            EXPECT_EQ(d2_of(q, out[j]), d2_of(q, ref[j]));
    }
    delete m;
}

// No distance from a query with a NaN coordinate passes any test, and an
// empty tree holds nothing: every search, whatever its bound, k or
// compatibility test, finds nothing and asks the test about nothing.
TEST(KDtreeDegenerate, NaNQueryAndEmptyInputFindNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Vec3> pts = random_points(100, 9);
    const std::vector<Vec3> few(pts.begin(), pts.begin() + 5);
    const std::vector<Vec3> none;
    // The last tree is given a count of 4 but no array, and must end up without a root just like
    // the empty one.
    KDtree tree(pts), leaf(few), empty(none), unplaced(nullptr, 4);
    EXPECT_NE(tree.root, nullptr);
    EXPECT_TRUE(leaf.root && leaf.root->is_leaf());
    EXPECT_EQ(empty.root, nullptr);
    EXPECT_EQ(unplaced.root, nullptr);

    const Vec3 finite(0.1f, -0.2f, 0.3f), up(0, 0, 1);
    // One query is NaN throughout, and three more have it on a single axis, so a search cannot
    // pass by testing only one coordinate.
    std::vector<Vec3> nan_points = {Vec3(nan, nan, nan)};
    for (int a = 0; a < 3; a++) {
        Vec3 q = finite;
        q[a] = nan;
        nan_points.push_back(q);
    }
    struct Search {
        const char *name;
        const KDtree *tree;
        const std::vector<Vec3> *pts;
        std::vector<Vec3> queries; // asked of all three searches
        std::vector<Vec3> dirs;    // lines through each query
        bool near_point;           // closest_to_point and k_closest too
    } searches[] = {
        {"NaN query, 100 points", &tree, &pts, nan_points, {up}, true},
        {"NaN query, a leaf root", &leaf, &few, nan_points, {up}, true},
        {"NaN or zero direction", &tree, &pts, {finite}, nan_points, false},
        {"empty tree", &empty, &none, {finite, pts[0]}, {up}, true},
        {"no array", &unplaced, &none, {finite}, {up}, true},
    };
    // A zero vector has no direction and cannot be normalised. This entry sets near_point to false
    // because its query is finite, so the point searches would rightly find something.
    searches[2].dirs.push_back(Vec3(0, 0, 0));
    for (const Search &c : searches) {
        SCOPED_TRACE(c.name);
        FlagCompat accept_all(*c.pts, std::vector<bool>(c.pts->size(), true));
        const KDtree::CompatFunc *const compats[] = {nullptr, &accept_all};
        for (const KDtree::CompatFunc *compat : compats)
            for (float bound : {0.0f, 10.0f, FLT_MAX})
                for (const Vec3 &q : c.queries) {
                    SCOPED_TRACE(testing::Message() << "query " << q[0] << " " << q[1] << " "
                                                    << q[2] << ", bound " << bound);
                    for (const Vec3 &dir : c.dirs)
                        EXPECT_EQ(c.tree->closest_to_ray(q, dir, bound, compat), nullptr);
                    if (!c.near_point)
                        continue;
                    EXPECT_EQ(c.tree->closest_to_point(q, bound, compat), nullptr);
                    for (int k : {1, 4, 200}) {
                        // Starts with three valid pointers, so the check below fails unless the
                        // search clears the list.
                        std::vector<const float *> out(3, &pts[0][0]);
                        c.tree->k_closest(out, k, q, bound, compat);
                        EXPECT_TRUE(out.empty()) << k << " nearest";
                    }
                }
        // Checked once after every bound and query of this entry, so a single question asked
        // anywhere is enough to fail.
        EXPECT_TRUE(accept_all.asked.empty());
    }

    // The same searches with a finite query do find points.
    std::vector<const float *> out;
    // Guards against the checks above passing merely because these trees find nothing for any
    // query.
    tree.k_closest(out, 4, finite);
    EXPECT_EQ(out.size(), 4u);
    EXPECT_NE(tree.closest_to_point(finite, FLT_MAX), nullptr);
    EXPECT_NE(leaf.closest_to_ray(finite, up, FLT_MAX), nullptr);
}

TEST(KDtreeDegenerate, NaNPointsNeverHideNearerOnes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Vec3> pts = random_points(500, 21);
    // NaN first in many nodes' lists, and on every axis.
    for (size_t i = 0; i < pts.size(); i += 3)
        pts[i][int(i / 3) % 3] = nan;
    // The finite points are copied into another array, so their addresses differ from those in the
    // tree and the results can only be compared by distance.
    std::vector<Vec3> finite;
    for (const Vec3 &p : pts)
        if (!std::isnan(p[0] + p[1] + p[2]))
            finite.push_back(p);
    KDtree tree(pts);
    for (const Vec3 &q : random_points(40, 22)) {
        std::vector<const float *> out;
        tree.k_closest(out, 6, q);
        ASSERT_EQ(out.size(), 6u);
        std::vector<const float *> ref = brute_k(finite, q, 6, nullptr);
        for (size_t j = 0; j < 6; j++)
            EXPECT_EQ(d2_of(q, out[j]), d2_of(q, ref[j]));
    }
}

// A pool of its own, so that block boundaries are predictable.  It must
// outlive the test (its blocks are never freed) and gets everything back.
PoolAllocator &test_pool()
{
    static PoolAllocator pool(64);
    return pool;
}

TEST(PoolAllocatorTest, BlocksOf63ObjectsReusedLastInFirstOut)
{
    PoolAllocator &pool = test_pool();
    // The address checks below need a pool with nothing released into it, since a reused object
    // would break the run of consecutive addresses.
    ASSERT_EQ(pool.free_list, nullptr);
    std::vector<char *> got;
    for (int i = 0; i < 64; i++)
        got.push_back(static_cast<char *>(pool.alloc(64)));
    for (int i = 1; i < 63; i++)
        EXPECT_EQ(got[i] - got[i - 1], 64); // one block, in order
    EXPECT_EQ(reinterpret_cast<uintptr_t>(got[0]) % 64, 0u);
    // The 64th object opens a second block.
    EXPECT_TRUE(got[63] < got[0] || got[63] >= got[62] + 64);

    // Releasing null must leave the list alone: the next two allocations still return 20 and then
    // 10, the reverse of their release order.
    pool.release(nullptr, 64);
    pool.release(got[10], 64);
    pool.release(got[20], 64);
    EXPECT_EQ(pool.alloc(64), got[20]);
    EXPECT_EQ(pool.alloc(64), got[10]);

    // Other sizes go to the heap and back.
    void *other = pool.alloc(24);
    EXPECT_NE(other, nullptr);
    // The size passed here must match the one given to alloc, because it decides whether the
    // memory returns to the pool or to the heap.
    pool.release(other, 24);
    // Objects 10 and 20 were handed out again above, so all 64 are in use and each is released
    // exactly once.
    for (char *p : got)
        pool.release(p, 64);
}

TEST(PoolAllocatorTest, TreesReuseReleasedNodes)
{
    std::vector<Vec3> pts = random_points(500, 31);
    std::set<const void *> first, second;
    // A lambda cannot name itself, so it receives itself as an argument. The explicit return type
    // is needed because the recursive call appears before a return type could be deduced.
    auto nodes = [](const Node *n, std::set<const void *> &out, auto &self) -> void {
        out.insert(n);
        if (!n->is_leaf()) {
            self(n->child1, out, self);
            self(n->child2, out, self);
        }
    };
    {
        // The scope ends the first tree before the second is built, so its nodes are back in the
        // pool by then.
        KDtree tree(pts);
        nodes(tree.root, first, nodes);
    }
    {
        KDtree tree(pts);
        nodes(tree.root, second, nodes);
    }
    // Sets ignore order: the second tree may receive the nodes in a different sequence, but must
    // use the same addresses and no new ones.
    EXPECT_EQ(first, second);
}

} // namespace
