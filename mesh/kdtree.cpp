// KD-tree over point addresses: each internal node splits at the midpoint of
// the longest axis of its bounding box (Hoare-style partition), and searches
// prune by the node's bounding sphere and, for point queries, by the
// splitting plane.  Nodes come from a free-list pool.
#include "mesh/kdtree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "mesh/nan_order.h"
#include "mesh/point_box.h"

PoolAllocator g_node_pool(sizeof(KDtree::Node));

// A node is one int and seven addresses; the internal layout fits inside.
static_assert(sizeof(void *) != 8 || sizeof(KDtree::Node) == 64,
              "a node is 64 bytes on LP64, so a pool block holds 63");

// [pool]

void PoolAllocator::refill()
{
    const size_t count = block_bytes / size;
    // Cache-line aligned, so that a 64-byte node never straddles two lines.
    char *block = static_cast<char *>(::operator new(count *size, std::align_val_t(64)));
    for (size_t i = 0; i < count; i++)
        new (block + i * size) void *(i + 1 < count ? block + (i + 1) * size : nullptr);
    free_list = block;
}

void *PoolAllocator::alloc(size_t n)
{
    if (n != size || size < sizeof(void *) || size > block_bytes)
        return ::operator new(n);
    if (!free_list)
        refill();
    void *p = free_list;
    free_list = *static_cast<void **>(p);
    // Released nodes come back in no useful order: fetch the next link
    // while this object is being filled.
    __builtin_prefetch(free_list);
    return p;
}

void PoolAllocator::release(void *p, size_t n)
{
    if (!p)
        return;
    if (n != size || size < sizeof(void *) || size > block_bytes) {
        ::operator delete(p);
        return;
    }
    new (p) void *(free_list);
    free_list = p;
}

void *KDtree::Node::operator new(size_t n) { return g_node_pool.alloc(n); }

void KDtree::Node::operator delete(void *p, size_t n) { g_node_pool.release(p, n); }

// [building]

namespace {

// Squared distance, summed x, then y, then z.
inline float dist2(const float *a, const float *b)
{
    float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    float d2 = dx * dx;
    d2 += dy * dy;
    d2 += dz * dz;
    return d2;
}

// The box of the points that the address list names.  On an axis where
// every point is NaN it is empty (+inf .. -inf): the node's center is then
// NaN there and its radius infinite, so it is never pruned.
PointBox bounds_of(const float *const *pts, size_t n)
{
    return point_box(n, [pts](size_t i) { return pts[i]; });
}

float half_diagonal(const PointBox &b)
{
    float dx = b.max[0] - b.min[0], dy = b.max[1] - b.min[1], dz = b.max[2] - b.min[2];
    return 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Exchanges the addresses of pts[a .. b] so that coordinates below s come
// first, then those neither below nor above it (equal, or NaN), then those
// above; returns the bounds of the middle run.
std::pair<size_t, size_t> partition3(const float **pts, size_t a, size_t b, int axis, float s)
{
    size_t lo = a, mid = a, hi = b + 1;
    while (mid < hi) {
        float c = pts[mid][axis];
        if (c < s)
            std::swap(pts[lo++], pts[mid++]);
        else if (c > s)
            std::swap(pts[mid], pts[--hi]);
        else
            mid++;
    }
    return {lo, hi};
}

// Splits the address list about s on axis and returns the size of the first
// part (1 .. n-1).  The cursors meet as a Hoare partition; when they stop on
// equal coordinates the list is cut halfway between them, leaving the
// addresses between unexamined.  That cut is kept whenever it separates the
// list by coordinate (the searches prune by the plane, so the first part
// must hold nothing above s and the second nothing below); otherwise, and
// when a cursor was stopped at the list's end (coordinates overflowing to
// infinity, NaN), the unsettled range is sorted into below / equal / above
// and the cut moved to the nearest place that separates.
size_t split(const float **pts, size_t n, int axis, float s)
{
    auto c = [&](ptrdiff_t i) { return pts[i][axis]; };
    const ptrdiff_t last = ptrdiff_t(n) - 1;
    ptrdiff_t l = 0, r = last;
    ptrdiff_t unsettled_lo = 0, unsettled_hi = -1; // empty
    for (;;) {
        while (l < last && c(l) < s)
            l++;
        while (r > 0 && c(r) > s)
            r--;
        if ((l == last && c(l) < s) || (r == 0 && c(r) > s)) {
            // A cursor hit the end without finding its stop.
            unsettled_lo = 0;
            unsettled_hi = last;
        }
        if (r < l)
            break;
        if (c(l) == c(r)) {
            if (unsettled_hi < unsettled_lo) {
                unsettled_lo = l;
                unsettled_hi = r;
            }
            l += (r - l) / 2;
            break;
        }
        if (l != r)
            std::swap(pts[l], pts[r]);
        l++;
        r--;
    }

    ptrdiff_t m = l;
    bool separated = m > 0 && m < ptrdiff_t(n);
    for (ptrdiff_t i = unsettled_lo; separated && i <= unsettled_hi; i++)
        separated = i < m ? !(c(i) > s) : !(c(i) < s);
    if (separated)
        return size_t(m);

    if (m <= 0 || m >= ptrdiff_t(n)) {
        unsettled_lo = 0;
        unsettled_hi = last;
    }
    std::pair<size_t, size_t> eq = partition3(pts, size_t(unsettled_lo), size_t(unsettled_hi), axis,
                                              s);
    // Any cut within or at the ends of the middle run separates; neither
    // part may be empty.
    ptrdiff_t lo = std::max<ptrdiff_t>(ptrdiff_t(eq.first), 1);
    ptrdiff_t hi = std::min<ptrdiff_t>(ptrdiff_t(eq.second), last);
    return lo <= hi ? size_t(std::clamp(m, lo, hi)) : n / 2;
}

} // namespace

KDtree::Node::Node(const float **pts, size_t n)
{
    if (n <= size_t(leaf_capacity)) {
        point_count = int(n);
        std::copy(pts, pts + n, points);
        return;
    }
    point_count = 0;
    const PointBox b = bounds_of(pts, n);
    for (int a = 0; a < 3; a++) {
        center[a] = (b.min[a] + b.max[a]) * 0.5f;
        // Coordinates near the float limit overflow the sum; halving first
        // gives the same midpoint wherever the sum is finite.
        if (!std::isfinite(center[a]) && std::isfinite(b.min[a]) && std::isfinite(b.max[a]))
            center[a] = b.min[a] * 0.5f + b.max[a] * 0.5f;
    }
    float dx = b.max[0] - b.min[0], dy = b.max[1] - b.min[1], dz = b.max[2] - b.min[2];
    radius = half_diagonal(b);
    // Largest extent, ties to the later axis.
    if (dx > dy)
        split_axis = dz >= dx ? 2 : 0;
    else
        split_axis = dz >= dy ? 2 : 1;

    size_t m = split(pts, n, split_axis, center[split_axis]);
    // Both children are taken from the pool before either is built, so the
    // two lie side by side wherever the pool hands out consecutive objects:
    // a search that enters one often enters the other.
    void *first = operator new(sizeof(Node));
    void *second = operator new(sizeof(Node));
    child1 = ::new (first) Node(pts, m);
    child2 = ::new (second) Node(pts + m, n - m);
}

KDtree::Node::~Node()
{
    if (point_count == 0) {
        delete child1;
        delete child2;
    }
}

KDtree::KDtree(const std::vector<Vec3> &pts)
{
    build(pts.empty() ? nullptr : &pts[0][0], pts.size());
}

KDtree::KDtree(const float *first, size_t n) { build(first, n); }

KDtree::~KDtree() { delete root; }

void KDtree::build(const float *first, size_t n)
{
    if (!first || n == 0)
        return;
    std::vector<const float *> list(n);
    for (size_t i = 0; i < n; i++)
        list[i] = first + 3 * i;
    root = new Node(list.data(), n);
    root_radius = root->is_leaf() ? half_diagonal(bounds_of(list.data(), n)) : root->radius;
}

// [searching]

namespace {

using Entry = std::pair<float, const float *>;

// Max-heap order of the k-nearest entries: distance, then address.  A NaN
// distance counts as larger than every number, so the order stays strict
// and weak whatever the coordinates.
bool entry_less(const Entry &a, const Entry &b)
{
    if (nan_last_less(a.first, b.first))
        return true;
    if (nan_last_less(b.first, a.first))
        return false;
    return std::less<const float *>()(a.second, b.second);
}

// Every distance from such a point is NaN: it is near nothing.
inline bool has_nan(const float *p)
{
    return std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2]);
}

void start_bound(KDtree::SearchState &s, float maxdist2, float root_radius)
{
    if (maxdist2 <= 0.0f)
        maxdist2 = root_radius * root_radius;
    s.closest_d2 = maxdist2;
    s.closest_d = std::sqrt(maxdist2);
}

// Whether a node's sphere lies beyond the bound: (radius + bound distance)
// squared against the squared distance of its center.  An overflowed reach
// proves nothing, so such a node is searched.
inline bool outside(float reach, float center_d2)
{
    float reach2 = reach * reach;
    return reach2 <= center_d2 && reach2 < std::numeric_limits<float>::infinity();
}

// Squared distance from q to the line through p along the unit vector u.
inline float dist2_to_ray(const float *q, const float *p, const float *u)
{
    float v[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    float d2 = v[0] * v[0];
    d2 += v[1] * v[1];
    d2 += v[2] * v[2];
    float t = u[0] * v[0];
    t += u[1] * v[1];
    t += u[2] * v[2];
    return d2 - t * t;
}

} // namespace

// Depth first, near child first, as a loop: the far children wait on a
// small stack with their plane distance, and one is entered only when,
// everything before it done, that distance is below the bound.  The same
// nodes in the same order as the plain recursion, so the same ties win;
// the bound stays in registers.  A tree deeper than the stack recurses for
// the near side of the nodes beyond it.
void KDtree::Node::find_closest_to_point(SearchState &s) const
{
    struct Far {
        const Node *node;
        float gap;
    };
    constexpr int kStack = 48;
    Far stack[kStack];
    int top = 0;
    const float *q = s.query;
    const CompatFunc *compat = s.compat;
    const float *best = s.closest;
    float best_d = s.closest_d, best_d2 = s.closest_d2;
    const Node *n = this;
    for (;;) {
        if (n->point_count == 0) {
            if (!outside(n->radius + best_d, dist2(q, n->center))) {
                const float d = n->center[n->split_axis] - q[n->split_axis];
                const bool first = d >= 0.0f;
                const Node *near_child = first ? n->child1 : n->child2;
                const Node *far_child = first ? n->child2 : n->child1;
                const float gap = first ? d : -d;
                // The far child lies elsewhere in the pool: fetch it while
                // the near one is searched.
                __builtin_prefetch(far_child);
                if (top < kStack) {
                    stack[top++] = Far{far_child, gap};
                    n = near_child;
                    continue;
                }
                s.closest = best;
                s.closest_d = best_d;
                s.closest_d2 = best_d2;
                near_child->find_closest_to_point(s);
                best = s.closest;
                best_d = s.closest_d;
                best_d2 = s.closest_d2;
                if (gap < best_d) {
                    n = far_child;
                    continue;
                }
            }
        } else {
            for (int i = 0; i < n->point_count; i++) {
                const float *p = n->points[i];
                const float d2 = dist2(q, p);
                if (d2 < best_d2 && (!compat || (*compat)(p))) {
                    best_d2 = d2;
                    best_d = std::sqrt(d2);
                    best = p;
                }
            }
        }
        // Next: the latest far child that the bound still reaches.
        while (top > 0 && !(stack[top - 1].gap < best_d))
            top--;
        if (top == 0)
            break;
        n = stack[--top].node;
    }
    s.closest = best;
    s.closest_d = best_d;
    s.closest_d2 = best_d2;
}

void KDtree::Node::find_k_closest(SearchState &s) const
{
    const float *q = s.query;
    const bool full = s.knn.size() >= size_t(s.k);
    if (point_count == 0) {
        if (full && outside(radius + s.closest_d, dist2(q, center)))
            return;
        float d = center[split_axis] - q[split_axis];
        if (d >= 0.0f) {
            __builtin_prefetch(child2);
            child1->find_k_closest(s);
            if (!(d >= s.closest_d && s.knn.size() >= size_t(s.k)))
                child2->find_k_closest(s);
        } else {
            __builtin_prefetch(child1);
            child2->find_k_closest(s);
            if (!(-d >= s.closest_d && s.knn.size() >= size_t(s.k)))
                child1->find_k_closest(s);
        }
        return;
    }
    for (int i = 0; i < point_count; i++) {
        const float *p = points[i];
        float d2 = dist2(q, p);
        if (!(d2 < s.closest_d2 || s.knn.size() < size_t(s.k)))
            continue;
        if (s.compat && !(*s.compat)(p))
            continue;
        s.knn.emplace_back(std::sqrt(d2), p);
        std::push_heap(s.knn.begin(), s.knn.end(), entry_less);
        if (s.knn.size() > size_t(s.k)) {
            std::pop_heap(s.knn.begin(), s.knn.end(), entry_less);
            s.knn.pop_back();
        }
        // A NaN at the top bounds nothing: it is the first to go.
        float top = s.knn.front().first;
        s.closest_d = std::isnan(top) ? std::numeric_limits<float>::infinity() : top;
        s.closest_d2 = s.closest_d * s.closest_d;
    }
}

void KDtree::Node::find_closest_to_ray(SearchState &s) const
{
    const float *q = s.query;
    if (point_count == 0) {
        if (outside(radius + s.closest_d, dist2_to_ray(center, q, s.dir)))
            return;
        if (q[split_axis] < center[split_axis]) {
            __builtin_prefetch(child2);
            child1->find_closest_to_ray(s);
            child2->find_closest_to_ray(s);
        } else {
            __builtin_prefetch(child1);
            child2->find_closest_to_ray(s);
            child1->find_closest_to_ray(s);
        }
        return;
    }
    for (int i = 0; i < point_count; i++) {
        const float *p = points[i];
        float d2 = dist2_to_ray(p, q, s.dir);
        if (d2 < s.closest_d2 && (!s.compat || (*s.compat)(p))) {
            s.closest_d2 = d2;
            s.closest_d = std::sqrt(d2);
            s.closest = p;
        }
    }
}

const float *KDtree::closest_to_point(const float *p, float maxdist2,
                                      const CompatFunc *compat) const
{
    if (!root || !p || has_nan(p))
        return nullptr;
    SearchState s;
    s.query = p;
    s.compat = compat;
    start_bound(s, maxdist2, root_radius);
    root->find_closest_to_point(s);
    return s.closest;
}

void KDtree::k_closest(std::vector<const float *> &out, int k, const float *p, float maxdist2,
                       const CompatFunc *compat) const
{
    out.clear();
    if (!root || !p || k < 1 || has_nan(p))
        return;
    SearchState s;
    s.query = p;
    s.compat = compat;
    s.k = k;
    // Room for k + 1 entries; a huge k grows the heap only as points come.
    s.knn.reserve(size_t(std::min(k, 4096)) + 1);
    start_bound(s, maxdist2, root_radius);
    root->find_k_closest(s);
    std::sort(s.knn.begin(), s.knn.end(), entry_less);
    out.reserve(s.knn.size());
    for (const Entry &e : s.knn)
        out.push_back(e.second);
}

const float *KDtree::closest_to_ray(const float *p, const float *dir, float maxdist2,
                                    const CompatFunc *compat) const
{
    if (!root || !p || !dir)
        return nullptr;
    float scale = 1.0f / std::sqrt((dir[0] * dir[0] + dir[1] * dir[1]) + dir[2] * dir[2]);
    const float u[3] = {dir[0] * scale, dir[1] * scale, dir[2] * scale};
    // A zero or infinite dir has no unit direction (NaN): no line.
    if (has_nan(p) || has_nan(u))
        return nullptr;
    SearchState s;
    s.query = p;
    s.dir = u;
    s.compat = compat;
    start_bound(s, maxdist2, root_radius);
    root->find_closest_to_ray(s);
    return s.closest;
}
