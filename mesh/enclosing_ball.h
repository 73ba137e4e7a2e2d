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
#include <type_traits>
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
        NodeAllocator(const NodeAllocator<U> &o) : arena(o.arena)
        {
        }
        T *allocate(size_t n)
        {
            return static_cast<T *>(arena->allocate(n * sizeof(T), alignof(T)));
        }
        void deallocate(T *, size_t) {}
        template <class U>
        bool operator==(const NodeAllocator<U> &o) const
        {
            return arena == o.arena;
        }
        template <class U>
        bool operator!=(const NodeAllocator<U> &o) const
        {
            return arena != o.arena;
        }
    };

    // The support set: up to four pushed points with the smallest sphere
    // through each prefix of them, built by Gram-Schmidt on the differences
    // to the first point.  Fixed size; pushes and pops allocate nothing.
    // The ball works in float (Basis); BasisOf<double> is its fallback for
    // point sets on which float rounding defeats the dependency test.
    template <class T>
    class BasisOf {
    public:
        using Point = std::conditional_t<std::is_same<T, float>::value, Vec3, Vec<3, T>>;
        static const int max_points = 4;

        int m = 0;                        // points pushed
        int s = 0;                        // m after the last successful push
        Point q0;                         // the first pushed point
        T z[max_points] = {};             // 2 |v[i]|^2
        T f[max_points] = {};             // e / z[i] of push i
        Point v[max_points];              // pushed point - q0, made orthogonal to v[1..i-1]
        T a[max_points][max_points] = {}; // (2 / z[j]) dot(v[j], v[i]), j < i
        Point c[max_points];              // centre of the sphere through the first i + 1 points
        T sqr_r[max_points] = {};         // its squared radius

        BasisOf() { reset(); }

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
        T excess(const Vec3 &p) const;
        int size() const { return m; }
        const Point &center() const { return c[current]; }
        T squared_radius() const { return current_sqr_r; }

    private:
        int current = 0; // index of the current centre in c
        T current_sqr_r = T(-1);
    };
    using Basis = BasisOf<float>;

    using List = std::list<Vec3, NodeAllocator<Vec3>>;
    using It = List::iterator;

    EnclosingBall() = default;
    EnclosingBall(const EnclosingBall &) = delete;
    EnclosingBall &operator=(const EnclosingBall &) = delete;

    // Appends a copy of p to the point list.
    void add(const Vec3 &p) { points.push_back(p); }
    // Computes the ball of the points added so far (an empty list gives the
    // empty ball, squared radius -1).  Points with a NaN coordinate are
    // never outside any ball, so they do not count.  When float rounding
    // leaves a point clearly outside the ball (nearly cocircular or
    // cospherical points, as on tessellated cylinders and spheres), the
    // ball is computed again in double and rounded to float.
    void build(bool pivoting = true);

    Vec3 center() const { return ball_center; }
    float squared_radius() const { return ball_sqr_r; }

private:
    template <class B>
    void move_to_front_ball(B &b, It end);
    template <class B>
    void pivot_ball(B &b, It end);
    void move_to_front(It j);
    template <class B>
    auto max_excess(const B &b, It t, It end, It &pivot) const;
    template <class B>
    void run(B &b, bool pivoting);

    NodeArena arena; // outlives the list
    List points{NodeAllocator<Vec3>(&arena)};
    It support_end = points.end();
    Basis basis;
    Vec3 ball_center{0.0f, 0.0f, 0.0f};
    float ball_sqr_r = -1.0f;
};
