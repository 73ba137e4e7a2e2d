// Xform: a 4x4 double transform, column-major (element [i + 4j] is row i,
// column j; the translation sits in [12], [13], [14]), identity by default.
//
// The transform file (".xf") is four text lines, one matrix row each, numbers
// in the stream's default format (6 significant digits).
#pragma once

#include <cmath>
#include <fstream>
#include <istream>
#include <ostream>
#include <string>

#include "mesh/vec.h"

class Xform {
public:
    double m[16];

    Xform() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
    Xform(double m0, double m1, double m2, double m3, double m4, double m5, double m6, double m7,
          double m8, double m9, double m10, double m11, double m12, double m13, double m14,
          double m15)
        : m{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15}
    {
    }

    operator const double *() const { return m; }
    operator double *() { return m; }
    double &operator[](int i) { return m[i]; }
    double operator[](int i) const { return m[i]; }

    static Xform identity() { return Xform(); }

    static Xform translation(double x, double y, double z)
    {
        Xform t;
        t.m[12] = x;
        t.m[13] = y;
        t.m[14] = z;
        return t;
    }
    static Xform translation(const Vec3 &t) { return translation(t[0], t[1], t[2]); }

    static Xform scaling(double sx, double sy, double sz)
    {
        Xform s;
        s.m[0] = sx;
        s.m[5] = sy;
        s.m[10] = sz;
        return s;
    }

    // Rotation by angle (radians) about the axis through the origin,
    // counter-clockwise seen from the axis tip.  A zero axis gives identity.
    static Xform rotation(double angle, double x, double y, double z)
    {
        double l = std::sqrt(x * x + y * y + z * z);
        if (l == 0.0)
            return Xform();
        x /= l;
        y /= l;
        z /= l;
        double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
        return Xform(t * x * x + c, t * x * y + z * s, t * x * z - y * s, 0, t * x * y - z * s,
                     t * y * y + c, t * y * z + x * s, 0, t * x * z + y * s, t * y * z - x * s,
                     t * z * z + c, 0, 0, 0, 0, 1);
    }
    static Xform rotation(double angle, const IVec3 &a)
    {
        return rotation(angle, double(a[0]), double(a[1]), double(a[2]));
    }
    static Xform rotation(double angle, const Vec3 &a)
    {
        return rotation(angle, double(a[0]), double(a[1]), double(a[2]));
    }

    // Reads a transform file.  On any failure (no file, fewer than 16
    // numbers, a non-number among them) returns false and leaves *this as
    // it was.  The file may end right after the 16th number.
    bool read(const std::string &filename);

    // Writes the transform file, truncating it; false when it cannot be
    // created or written.
    bool write(const std::string &filename) const;
};

static_assert(sizeof(Xform) == 128, "Xform must be 16 packed doubles");

inline Xform operator*(const Xform &a, const Xform &b)
{
    Xform c;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            double s = a[i] * b[4 * j];
            for (int k = 1; k < 4; k++)
                s += a[i + 4 * k] * b[k + 4 * j];
            c[i + 4 * j] = s;
        }
    return c;
}

// Point transform with the projective divide (w is not tested).
inline Vec3 operator*(const Xform &m, const Vec3 &p)
{
    double x = p[0], y = p[1], z = p[2];
    double w = m[3] * x + m[7] * y + m[11] * z + m[15];
    double q = 1.0 / w;
    return Vec3((m[0] * x + m[4] * y + m[8] * z + m[12]) * q,
                (m[1] * x + m[5] * y + m[9] * z + m[13]) * q,
                (m[2] * x + m[6] * y + m[10] * z + m[14]) * q);
}

// Xform * Vec3 for many points with one transform: the same bits as
// operator*, cheaper.  When the bottom row is exactly (0, 0, 0, 1), w is
// exactly 1 for every finite point, so the divide (by 1) is left out; a
// point with a coordinate that is not finite takes the full form.
class PointTransform {
public:
    explicit PointTransform(const Xform &m)
        : m_(m), affine_(m[3] == 0.0 && m[7] == 0.0 && m[11] == 0.0 && m[15] == 1.0)
    {
    }

    Vec3 operator()(const Vec3 &p) const
    {
        const double x = p[0], y = p[1], z = p[2];
        if (!affine_ || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            return m_ * p;
        const double *m = m_.m;
        return Vec3(m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                    m[2] * x + m[6] * y + m[10] * z + m[14]);
    }

private:
    Xform m_;
    bool affine_;
};

// Text form: row by row, four numbers a line.
inline std::ostream &operator<<(std::ostream &os, const Xform &m)
{
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            if (j)
                os << ' ';
            os << m[i + 4 * j];
        }
        os << '\n' << std::flush;
    }
    return os;
}

// Reads 16 numbers row by row.  A stream that fails or runs dry before the
// 16th number leaves the identity; end of file right after it is fine.
inline std::istream &operator>>(std::istream &is, Xform &m)
{
    Xform t;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            is >> t[i + 4 * j];
    m = is.fail() ? Xform() : t;
    return is;
}

inline bool Xform::read(const std::string &filename)
{
    std::ifstream f(filename.c_str());
    if (!f)
        return false;
    Xform t;
    f >> t;
    if (f.fail())
        return false;
    *this = t;
    return true;
}

inline bool Xform::write(const std::string &filename) const
{
    std::ofstream f(filename.c_str(), std::ios::out | std::ios::trunc);
    if (!f)
        return false;
    f << *this;
    f.close();
    return !f.fail();
}
