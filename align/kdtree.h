// KDtree: nearest-point searches over one array of 3-float points (in
// practice a TriMesh's vertices).
//
// The tree holds the points by address and never copies them: the array
// must stay where it is, unchanged, while the tree is used; rebuild the tree
// whenever the mesh changes.  Bounds are squared distances, and a bound
// <= 0 stands for "no bound".  Every search may be restricted by a
// compatibility test, asked only about points nearer than the best so far.
#pragma once

#include <cstddef>
#include <vector>

#include "mesh/vec.h"

class KDtree {
public:
    // Asked, for a candidate point (an element of the searched array),
    // whether it may be chosen.
    struct CompatFunc {
        virtual bool operator()(const float *p) const = 0;
        virtual ~CompatFunc() {}
    };

    struct Node;
    Node *root = nullptr;
    // Half the diagonal of the bounding box of all points: the bound that a
    // search with maxdist2 <= 0 uses, also when the root is a leaf.
    float root_radius = 0.0f;

    // Builds over every element of pts, which must not be empty.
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
    void k_closest(std::vector<const float *> &out, int k, const float *p,
                   float maxdist2 = 0.0f, const CompatFunc *compat = nullptr) const;

    // The accepted point nearest to the infinite line through p along dir
    // (any length), strictly below maxdist2, or null.
    const float *closest_to_ray(const float *p, const float *dir, float maxdist2 = 0.0f,
                                const CompatFunc *compat = nullptr) const;

private:
    void build(const float *first, size_t n);
};
