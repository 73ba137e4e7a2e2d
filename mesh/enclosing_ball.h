// EnclosingBall: the smallest sphere enclosing a set of 3-D points, in
// single precision.
//
// Method: Welzl's move-to-front algorithm with Gaertner's pivoting.  The
// points are copied into a linked list so that moving one to the front costs
// no copying; the support set (the points the ball rests on) is kept as an
// incremental basis of at most four points.  Expected running time is
// linear in the number of points, and the recursion is at most four deep.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <vector>

#include "mesh/vec.h"

class EnclosingBall {
public:
    // Carves the point list's nodes from large blocks that are all released
    // with the ball, so that copying millions of points in makes no heap call
    // per point and the nodes sit close together in memory.
    class NodeArena {
    public:
        NodeArena() = default;
        NodeArena(const NodeArena &) = delete;
        NodeArena &operator=(const NodeArena &) = delete;
        void *allocate(size_t bytes, size_t align);

    private:
        std::vector<std::unique_ptr<char[]>> blocks;
        char *next = nullptr;
        size_t left = 0;
        size_t block_size = 64 * 1024;
    };

    // The allocator the point list uses; freeing a node is left to the arena.
    template <class T>
    struct NodeAllocator {
        using value_type = T;
        NodeArena *arena;

        explicit NodeAllocator(NodeArena *a) : arena(a) {}
        template <class U>
        NodeAllocator(const NodeAllocator<U> &o) : arena(o.arena) {}
        T *allocate(size_t n) { return static_cast<T *>(arena->allocate(n * sizeof(T), alignof(T))); }
        void deallocate(T *, size_t) {}
        template <class U>
        bool operator==(const NodeAllocator<U> &o) const { return arena == o.arena; }
        template <class U>
        bool operator!=(const NodeAllocator<U> &o) const { return arena != o.arena; }
    };

    // The support set: up to four pushed points with the smallest sphere
    // through each prefix of them, built by Gram-Schmidt on the differences
    // to the first point.  Fixed size; pushes and pops allocate nothing.
    class Basis {
    public:
        static const int max_points = 4;

        int m = 0;          // points pushed
        int s = 0;          // m after the last successful push
        Vec3 q0;            // the first pushed point
        float z[max_points] = {};      // 2 |v[i]|^2
        float f[max_points] = {};      // e / z[i] of push i
        Vec3 v[max_points];            // pushed point - q0, made orthogonal to v[1..i-1]
        float a[max_points][max_points] = {};  // (2 / z[j]) dot(v[j], v[i]), j < i
        Vec3 c[max_points];            // centre of the sphere through the first i + 1 points
        float sqr_r[max_points] = {};  // its squared radius

        Basis() { reset(); }

        // The empty ball: centre (0, 0, 0), squared radius -1.
        void reset();
        // Adds p to the support set.  False, with nothing changed, when p is
        // (nearly) affinely dependent on the points already pushed (for
        // example a repeated point) or the basis is full.
        bool push(const Vec3 &p);
        // Drops the last pushed point; the current ball stays as it is.
        void pop();
        // Squared distance of p from the current centre minus the current
        // squared radius: > 0 when p lies outside the ball.
        float excess(const Vec3 &p) const;
        int size() const { return m; }
        const Vec3 &center() const { return c[current]; }
        float squared_radius() const { return current_sqr_r; }

    private:
        int current = 0;            // index of the current centre in c
        float current_sqr_r = -1.0f;
    };

    using List = std::list<Vec3, NodeAllocator<Vec3>>;
    using It = List::iterator;

    EnclosingBall() = default;
    EnclosingBall(const EnclosingBall &) = delete;
    EnclosingBall &operator=(const EnclosingBall &) = delete;

    // Appends a copy of p to the point list.
    void add(const Vec3 &p) { points.push_back(p); }
    // Computes the ball of the points added so far (an empty list gives the
    // empty ball, squared radius -1).  Points with a NaN coordinate are
    // never outside any ball, so they do not count.
    void build(bool pivoting = true);

    Vec3 center() const { return basis.center(); }
    float squared_radius() const { return basis.squared_radius(); }

private:
    void move_to_front_ball(It end);
    void pivot_ball(It end);
    void move_to_front(It j);
    float max_excess(It t, It end, It &pivot) const;

    NodeArena arena;  // outlives the list
    List points{NodeAllocator<Vec3>(&arena)};
    It support_end = points.end();
    Basis basis;
};
