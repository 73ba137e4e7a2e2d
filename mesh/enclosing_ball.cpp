// Smallest enclosing ball: Welzl's move-to-front recursion with Gaertner's
// pivoting, over a linked list of point copies.
#include "mesh/enclosing_ball.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace {

// Squared distance minus a squared radius, summed in this order in T.
template <class T, class P>
inline T excess_over(const Vec3 &p, const P &c, T sqr_r)
{
    T e = -sqr_r;
    for (int k = 0; k < 3; k++) {
        T d = T(p[k]) - c[k];
        e += d * d;
    }
    return e;
}

// Dot product summed x, then y, then z, in T.
template <class T, class P>
inline T dot3(const P &a, const P &b)
{
    T s = a[0] * b[0];
    s += a[1] * b[1];
    s += a[2] * b[2];
    return s;
}

} // namespace

// [arena]

void *EnclosingBall::NodeArena::allocate(size_t bytes, size_t align)
{
    size_t pad = (align - reinterpret_cast<uintptr_t>(next) % align) % align;
    if (!next || pad + bytes > left) {
        while (block_size < bytes + align)
            block_size *= 2;
        blocks.emplace_back(new char[block_size]);
        next = blocks.back().get();
        left = block_size;
        pad = (align - reinterpret_cast<uintptr_t>(next) % align) % align;
        // Blocks grow so that a big list needs few of them.
        if (block_size < (size_t(16) << 20))
            block_size *= 2;
    }
    char *p = next + pad;
    next = p + bytes;
    left -= pad + bytes;
    return p;
}

// [basis]

template <class T>
void EnclosingBall::BasisOf<T>::reset()
{
    m = s = 0;
    c[0] = Point();
    current = 0;
    current_sqr_r = T(-1);
}

template <class T>
bool EnclosingBall::BasisOf<T>::push(const Vec3 &p)
{
    if (m >= max_points)
        return false;
    if (m == 0) {
        for (int k = 0; k < 3; k++)
            q0[k] = p[k];
        c[0] = q0;
        sqr_r[0] = T(0);
    } else {
        Point vm;
        for (int k = 0; k < 3; k++)
            vm[k] = T(p[k]) - q0[k];
        for (int i = 1; i < m; i++)
            a[m][i] = (T(2) / z[i]) * dot3<T>(v[i], vm);
        for (int i = 1; i < m; i++)
            for (int k = 0; k < 3; k++)
                vm[k] -= a[m][i] * v[i][k];
        T zm = T(2) * dot3<T>(vm, vm);
        if (zm < T(1e-13f) * current_sqr_r)
            return false;
        v[m] = vm;
        z[m] = zm;
        T e = excess_over(p, c[m - 1], sqr_r[m - 1]);
        f[m] = e / z[m];
        for (int k = 0; k < 3; k++)
            c[m][k] = c[m - 1][k] + f[m] * v[m][k];
        sqr_r[m] = sqr_r[m - 1] + e * f[m] / T(2);
    }
    current = m;
    current_sqr_r = sqr_r[m];
    s = ++m;
    return true;
}

template <class T>
void EnclosingBall::BasisOf<T>::pop()
{
    if (m > 0)
        --m;
}

template <class T>
T EnclosingBall::BasisOf<T>::excess(const Vec3 &p) const
{
    return excess_over(p, c[current], current_sqr_r);
}

template class EnclosingBall::BasisOf<float>;
template class EnclosingBall::BasisOf<double>;

// [ball]

void EnclosingBall::move_to_front(It j)
{
    if (support_end == j)
        ++support_end;
    points.splice(points.begin(), points, j);
}

template <class B>
void EnclosingBall::move_to_front_ball(B &b, It end)
{
    support_end = points.begin();
    if (b.size() == B::max_points)
        return;
    for (It k = points.begin(); k != end;) {
        It j = k++;
        if (b.excess(*j) > 0 && b.push(*j)) {
            move_to_front_ball(b, j);
            b.pop();
            move_to_front(j);
        }
    }
}

template <class B>
auto EnclosingBall::max_excess(const B &b, It t, It end, It &pivot) const
{
    decltype(b.excess(*t)) max_e = 0;
    for (It k = t; k != end; ++k) {
        auto e = b.excess(*k);
        if (e > max_e) {
            max_e = e;
            pivot = k;
        }
    }
    return max_e;
}

template <class B>
void EnclosingBall::pivot_ball(B &b, It end)
{
    It t = std::next(points.begin());
    move_to_front_ball(b, t);
    for (;;) {
        It pivot = end;
        auto max_e = max_excess(b, t, end, pivot);
        if (!(max_e > 0))
            break;
        t = support_end;
        if (t == pivot)
            ++t;
        auto old_sqr_r = b.squared_radius();
        b.push(*pivot);
        move_to_front_ball(b, support_end);
        b.pop();
        move_to_front(pivot);
        if (!(b.squared_radius() > old_sqr_r))
            break;
    }
}

template <class B>
void EnclosingBall::run(B &b, bool pivoting)
{
    b.reset();
    support_end = points.begin();
    if (pivoting)
        pivot_ball(b, points.end());
    else
        move_to_front_ball(b, points.end());
}

namespace {

// How far the farthest point lies outside the ball, in double; 0 when none
// does.  Points with a NaN coordinate do not count.
template <class List>
double farthest_outside(const List &points, const Vec3 &c, float sqr_r)
{
    const double c0 = c[0], c1 = c[1], c2 = c[2];
    double max_d2 = 0.0;
    for (const Vec3 &p : points) {
        double d0 = p[0] - c0, d1 = p[1] - c1, d2 = p[2] - c2;
        double dd = d0 * d0 + d1 * d1 + d2 * d2;
        if (dd > max_d2)
            max_d2 = dd;
    }
    const double r = sqr_r > 0.0f ? std::sqrt(double(sqr_r)) : 0.0;
    return std::max(std::sqrt(max_d2) - r, 0.0);
}

} // namespace

void EnclosingBall::build(bool pivoting)
{
    basis.reset();
    support_end = points.begin();
    ball_center = basis.center();
    ball_sqr_r = basis.squared_radius();
    if (points.empty())
        return;
    run(basis, pivoting);
    ball_center = basis.center();
    ball_sqr_r = basis.squared_radius();

    // In float the dependency test of a push can pass a point that lies on
    // the circle or sphere of the points already pushed; the ball then
    // shrinks away from the others.  Anything beyond rounding is recomputed
    // in double, and kept when it leaves the points less outside.
    double worst = farthest_outside(points, ball_center, ball_sqr_r);
    double r = ball_sqr_r > 0.0f ? std::sqrt(double(ball_sqr_r)) : 0.0;
    if (!(worst > 1e-5 * (r + double(length(ball_center)))))
        return;
    BasisOf<double> precise;
    run(precise, pivoting);
    const auto &pc = precise.center();
    const Vec3 c(pc[0], pc[1], pc[2]);
    const float sqr_r = float(precise.squared_radius());
    const bool finite = std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]) &&
                        std::isfinite(sqr_r);
    if (finite && farthest_outside(points, c, sqr_r) < worst) {
        ball_center = c;
        ball_sqr_r = sqr_r;
    }
}
