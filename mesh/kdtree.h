// KDtree: nearest-point searches over one array of 3-float points (in
// practice a TriMesh's vertices).
//
// The tree holds the points by address and never copies them: the array
// must stay where it is, unchanged, while the tree is used; rebuild the tree
// whenever the mesh changes.  Bounds are squared distances; a bound <= 0
// stands for root_radius squared.  Every search may be restricted by a
// compatibility test, asked only about points nearer than the best so far.
// Searches never change the tree.  An empty point set gives a tree without
// nodes, whose searches find nothing.  A NaN distance never passes a bound
// (k_closest ranks it after every number), and a query with a NaN
// coordinate finds nothing.
//
// Nodes come from g_node_pool, a free-list pool of one object size whose
// blocks are never returned to the heap.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "mesh/vec.h"

// A pool of objects of one size.  A refill takes one heap block of
// floor(4088 / size) objects, chained into the free list; blocks are never
// returned.  Requests of any other size go straight to the heap.
class PoolAllocator {
public:
    size_t size;     // the object size served
    void *free_list; // first word of each free object links the next

    constexpr explicit PoolAllocator(size_t object_size) : size(object_size), free_list(nullptr) {}

    void *alloc(size_t n);
    // Null is ignored.  n must be the size the object was allocated with.
    void release(void *p, size_t n);

    static constexpr size_t block_bytes = 4088;

private:
    void refill();
};

class KDtree {
public:
    // Asked, for a candidate point (an element of the searched array),
    // whether it may be chosen.
    struct CompatFunc {
        virtual bool operator()(const float *p) const = 0;
        virtual ~CompatFunc() {}
    };

    struct SearchState;

    // One node of either layout, told apart by point_count.  Leaves and
    // internal nodes have one size, so the pool serves them all.
    struct Node {
        static constexpr int leaf_capacity = 7;

        int point_count; // 1..7 for a leaf, 0 for an internal node
        union {
            // Leaf: the first point_count addresses, in the order given.
            const float *points[leaf_capacity];
            // Internal: the bounding-box midpoint and half its diagonal, so
            // every point below lies within radius of center.
            struct {
                float center[3];
                float radius;
                int split_axis;
                Node *child1, *child2;
            };
        };

        // Builds over pts[0 .. n-1] (n >= 1), reordering that list in place.
        Node(const float **pts, size_t n);
        ~Node();
        Node(const Node &) = delete;
        Node &operator=(const Node &) = delete;

        static void *operator new(size_t n);
        static void operator delete(void *p, size_t n);

        bool is_leaf() const { return point_count > 0; }

        void find_closest_to_point(SearchState &s) const;
        void find_k_closest(SearchState &s) const;
        void find_closest_to_ray(SearchState &s) const;
    };

    Node *root = nullptr;
    // Half the diagonal of the bounding box of all points: the bound that a
    // search with maxdist2 <= 0 uses, also when the root is a leaf.
    float root_radius = 0.0f;

    // Builds over every element of pts.  No points at all (an empty pts, or
    // below n = 0 or a null first) give a tree whose root is null and whose
    // searches find nothing.
    explicit KDtree(const std::vector<Vec3> &pts);
    // Builds over n points at first, first + 3, ...
    KDtree(const float *first, size_t n);
    ~KDtree();
    KDtree(const KDtree &) = delete;
    KDtree &operator=(const KDtree &) = delete;

    // The nearest accepted point with squared distance strictly below
    // maxdist2, or null.  Among equal distances the first met wins.
    const float *closest_to_point(const float *p, float maxdist2 = 0.0f,
                                  const CompatFunc *compat = nullptr) const;

    // Up to k (>= 1) accepted points, nearest first (ties by address); the
    // bound never limits the result.  out is emptied when none is found.
    void k_closest(std::vector<const float *> &out, int k, const float *p, float maxdist2 = 0.0f,
                   const CompatFunc *compat = nullptr) const;

    // The accepted point nearest to the infinite line through p along dir
    // (any finite, non-zero length), strictly below maxdist2, or null.
    const float *closest_to_ray(const float *p, const float *dir, float maxdist2 = 0.0f,
                                const CompatFunc *compat = nullptr) const;

private:
    void build(const float *first, size_t n);
};

// The record of one search, kept on the searching call's stack.
struct KDtree::SearchState {
    const float *query = nullptr;   // query point, or the point on the line
    const float *dir = nullptr;     // unit direction of the line
    const float *closest = nullptr; // best point so far
    float closest_d = 0.0f;         // current bound distance
    float closest_d2 = 0.0f;        // its square
    const CompatFunc *compat = nullptr;
    int k = 0;
    // k-nearest only: (distance, point) as a max-heap.
    std::vector<std::pair<float, const float *>> knn;
};

static_assert(sizeof(KDtree::Node) >= sizeof(void *), "a free node holds the pool's link");

// The one pool all KD-tree nodes come from.
extern PoolAllocator g_node_pool;
