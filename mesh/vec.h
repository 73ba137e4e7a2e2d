// Small fixed-size vectors: Vec3 (points, vectors, normals), Vec4 (one
// curvature-derivative tensor) and IVec3 (an integer axis).
//
// All Vec3 arithmetic is single precision, and the dot-product family sums
// x, then y, then z, rounding to float after each step.  The layout is the
// bare components, so a std::vector<Vec3> is a flat float array that goes to
// OpenGL and to the KD-tree as it is.
#pragma once

#include <cmath>
#include <cstddef>

template <int D, class T>
class Vec {
public:
    T v[D];

    Vec() : v{} {}

    T &operator[](int i) { return v[i]; }
    const T &operator[](int i) const { return v[i]; }

    Vec &operator+=(const Vec &w)
    {
        for (int i = 0; i < D; i++)
            v[i] += w.v[i];
        return *this;
    }
    Vec &operator-=(const Vec &w)
    {
        for (int i = 0; i < D; i++)
            v[i] -= w.v[i];
        return *this;
    }
};

class Vec3 : public Vec<3, float> {
public:
    Vec3() = default;
    // Any arithmetic components; doubles are rounded to float.
    template <class A, class B, class C>
    Vec3(A x, B y, C z)
    {
        v[0] = float(x);
        v[1] = float(y);
        v[2] = float(z);
    }
    explicit Vec3(const float *p)
    {
        v[0] = p[0];
        v[1] = p[1];
        v[2] = p[2];
    }
    explicit Vec3(const double *p)
    {
        v[0] = float(p[0]);
        v[1] = float(p[1]);
        v[2] = float(p[2]);
    }

    operator const float *() const { return v; }
    operator float *() { return v; }

    Vec3 &operator+=(const Vec3 &w)
    {
        v[0] += w[0];
        v[1] += w[1];
        v[2] += w[2];
        return *this;
    }
    Vec3 &operator-=(const Vec3 &w)
    {
        v[0] -= w[0];
        v[1] -= w[1];
        v[2] -= w[2];
        return *this;
    }
    Vec3 &operator*=(float s)
    {
        v[0] *= s;
        v[1] *= s;
        v[2] *= s;
        return *this;
    }
    Vec3 &operator/=(float s)
    {
        v[0] /= s;
        v[1] /= s;
        v[2] /= s;
        return *this;
    }

    float sum() const { return (v[0] + v[1]) + v[2]; }

    // Component-wise min/max; a NaN in b is never taken.
    Vec3 &min_in_place(const Vec3 &b)
    {
        for (int i = 0; i < 3; i++)
            if (b[i] < v[i])
                v[i] = b[i];
        return *this;
    }
    Vec3 &max_in_place(const Vec3 &b)
    {
        for (int i = 0; i < 3; i++)
            if (b[i] > v[i])
                v[i] = b[i];
        return *this;
    }
};

class Vec4 : public Vec<4, float> {
public:
    Vec4() = default;
    template <class A, class B, class C, class D>
    Vec4(A a, B b, C c, D d)
    {
        v[0] = float(a);
        v[1] = float(b);
        v[2] = float(c);
        v[3] = float(d);
    }
    explicit Vec4(const float *p)
    {
        v[0] = p[0];
        v[1] = p[1];
        v[2] = p[2];
        v[3] = p[3];
    }
};

class IVec3 : public Vec<3, int> {
public:
    IVec3() = default;
    IVec3(int x, int y, int z)
    {
        v[0] = x;
        v[1] = y;
        v[2] = z;
    }
};

static_assert(sizeof(Vec3) == 12, "Vec3 must be three packed floats");
static_assert(sizeof(Vec4) == 16, "Vec4 must be four packed floats");
static_assert(sizeof(IVec3) == 12, "IVec3 must be three packed ints");

inline Vec3 operator+(const Vec3 &a, const Vec3 &b)
{
    return Vec3(a[0] + b[0], a[1] + b[1], a[2] + b[2]);
}
inline Vec3 operator-(const Vec3 &a, const Vec3 &b)
{
    return Vec3(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}
inline Vec3 operator-(const Vec3 &a) { return Vec3(-a[0], -a[1], -a[2]); }
inline Vec3 operator*(float s, const Vec3 &a) { return Vec3(s * a[0], s * a[1], s * a[2]); }
inline Vec3 operator*(const Vec3 &a, float s) { return Vec3(a[0] * s, a[1] * s, a[2] * s); }
inline Vec3 operator/(const Vec3 &a, float s) { return Vec3(a[0] / s, a[1] / s, a[2] / s); }

inline Vec4 operator*(float s, const Vec4 &a)
{
    return Vec4(s * a[0], s * a[1], s * a[2], s * a[3]);
}

inline float dot(const Vec3 &a, const Vec3 &b)
{
    float s = a[0] * b[0];
    s += a[1] * b[1];
    s += a[2] * b[2];
    return s;
}

inline Vec3 cross(const Vec3 &a, const Vec3 &b)
{
    return Vec3(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
}

inline float squared_length(const Vec3 &a) { return dot(a, a); }
inline float length(const Vec3 &a) { return std::sqrt(squared_length(a)); }

inline float squared_distance(const Vec3 &a, const Vec3 &b)
{
    float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    float s = dx * dx;
    s += dy * dy;
    s += dz * dz;
    return s;
}
inline float distance(const Vec3 &a, const Vec3 &b) { return std::sqrt(squared_distance(a, b)); }

// Scales v to unit length in place; a zero vector becomes (1, 0, 0) so that
// callers always get a usable direction.  NaN stays NaN.
inline Vec3 normalize(Vec3 &v)
{
    float l = length(v);
    if (l <= 0.0f) {
        v = Vec3(1.0f, 0.0f, 0.0f);
        return v;
    }
    float r = 1.0f / l;
    v *= r;
    return v;
}

// Right-handed normal whose length is the triangle's area.
inline Vec3 triangle_normal(const Vec3 &p0, const Vec3 &p1, const Vec3 &p2)
{
    return 0.5f * cross(p1 - p0, p2 - p0);
}

inline bool is_zero(const Vec3 &v) { return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f; }

inline float square(float x) { return x * x; }
inline unsigned square(unsigned x) { return x * x; }
inline float sign(float x) { return x < 0.0f ? -1.0f : 1.0f; }
