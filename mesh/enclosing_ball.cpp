// Smallest enclosing ball: Welzl's move-to-front recursion with Gaertner's
// pivoting, over a linked list of point copies.
#include "mesh/enclosing_ball.h"

#include <cstdint>
#include <iterator>

namespace {

// Squared distance minus a squared radius, summed in this order in float.
inline float excess_over(const Vec3 &p, const Vec3 &c, float sqr_r)
{
    float e = -sqr_r;
    e += square(p[0] - c[0]);
    e += square(p[1] - c[1]);
    e += square(p[2] - c[2]);
    return e;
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

void EnclosingBall::Basis::reset()
{
    m = s = 0;
    c[0] = Vec3(0.0f, 0.0f, 0.0f);
    current = 0;
    current_sqr_r = -1.0f;
}

bool EnclosingBall::Basis::push(const Vec3 &p)
{
    if (m >= max_points)
        return false;
    if (m == 0) {
        q0 = p;
        c[0] = q0;
        sqr_r[0] = 0.0f;
    } else {
        Vec3 vm = p - q0;
        for (int i = 1; i < m; i++)
            a[m][i] = (2.0f / z[i]) * dot(v[i], vm);
        for (int i = 1; i < m; i++)
            vm -= a[m][i] * v[i];
        float zm = 2.0f * squared_length(vm);
        if (zm < 1e-13f * current_sqr_r)
            return false;
        v[m] = vm;
        z[m] = zm;
        float e = excess_over(p, c[m - 1], sqr_r[m - 1]);
        f[m] = e / z[m];
        c[m] = c[m - 1] + f[m] * v[m];
        sqr_r[m] = sqr_r[m - 1] + e * f[m] / 2.0f;
    }
    current = m;
    current_sqr_r = sqr_r[m];
    s = ++m;
    return true;
}

void EnclosingBall::Basis::pop()
{
    if (m > 0)
        --m;
}

float EnclosingBall::Basis::excess(const Vec3 &p) const
{
    return excess_over(p, c[current], current_sqr_r);
}

// [ball]

void EnclosingBall::move_to_front(It j)
{
    if (support_end == j)
        ++support_end;
    points.splice(points.begin(), points, j);
}

void EnclosingBall::move_to_front_ball(It end)
{
    support_end = points.begin();
    if (basis.size() == Basis::max_points)
        return;
    for (It k = points.begin(); k != end;) {
        It j = k++;
        if (basis.excess(*j) > 0.0f && basis.push(*j)) {
            move_to_front_ball(j);
            basis.pop();
            move_to_front(j);
        }
    }
}

float EnclosingBall::max_excess(It t, It end, It &pivot) const
{
    float max_e = 0.0f;
    for (It k = t; k != end; ++k) {
        float e = basis.excess(*k);
        if (e > max_e) {
            max_e = e;
            pivot = k;
        }
    }
    return max_e;
}

void EnclosingBall::pivot_ball(It end)
{
    It t = std::next(points.begin());
    move_to_front_ball(t);
    for (;;) {
        It pivot = end;
        float max_e = max_excess(t, end, pivot);
        if (!(max_e > 0.0f))
            break;
        t = support_end;
        if (t == pivot)
            ++t;
        float old_sqr_r = basis.squared_radius();
        basis.push(*pivot);
        move_to_front_ball(support_end);
        basis.pop();
        move_to_front(pivot);
        if (!(basis.squared_radius() > old_sqr_r))
            break;
    }
}

void EnclosingBall::build(bool pivoting)
{
    basis.reset();
    support_end = points.begin();
    if (points.empty())
        return;
    if (pivoting)
        pivot_ball(points.end());
    else
        move_to_front_ball(points.end());
}
