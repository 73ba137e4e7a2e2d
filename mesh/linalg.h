// Small dense solvers of fixed size, on arrays the caller owns.
//
// Methods: LDL^T factorisation for symmetric positive definite systems; the
// symmetric eigen-decomposition by Householder tridiagonalisation followed
// by the implicit QL iteration (the EISPACK tred2/tql2 pair); Crout's LU
// with implicit (row-scaled) partial pivoting for 4x4 transforms.
//
// Matrices here are plain arrays stored row by row: a[i][j] is row i,
// column j (unlike Xform, which is column-major).  The scalar type and the
// size are template parameters deduced from the arguments; every work array
// lives on the stack.  Nothing allocates, prints or throws: the only failure
// reports are the bool results of ldl_decompose and lu_decompose.
#pragma once

#include <algorithm>
#include <cmath>

#include "mesh/xform.h"

// [LDL^T]

// Factors the symmetric N by N matrix a in place as L D L^T.  Only the
// diagonal and the upper triangle (a[i][j], j >= i) are read; afterwards
// a[j][i] (j > i) holds L[j][i] * D[i] and rdiag[i] holds 1 / D[i], while
// the diagonal and upper triangle keep their values, so a second call gives
// the same factors.  Returns false at the first pivot that is not positive
// (zero, negative or not a number); the factors are then incomplete and
// must not be passed to ldl_solve.
template <class T, int N>
bool ldl_decompose(T a[N][N], T rdiag[N])
{
    T v[N];
    for (int i = 0; i < N; i++) {
        for (int k = 0; k < i; k++)
            v[k] = a[i][k] * rdiag[k];
        for (int j = i; j < N; j++) {
            T sum = a[i][j];
            for (int k = 0; k < i; k++)
                sum -= v[k] * a[j][k];
            if (j == i) {
                // Written so that a NaN pivot fails too.
                if (!(sum > T(0)))
                    return false;
                rdiag[i] = T(1) / sum;
            } else {
                a[j][i] = sum;
            }
        }
    }
    return true;
}

// Solves A x = b with the factors of a successful ldl_decompose.  x may be
// the same array as b.
template <class T, int N>
void ldl_solve(const T a[N][N], const T rdiag[N], const T b[N], T x[N])
{
    for (int i = 0; i < N; i++) {
        T sum = b[i];
        for (int k = 0; k < i; k++)
            sum -= a[i][k] * x[k];
        x[i] = sum * rdiag[i];
    }
    for (int i = N - 1; i >= 0; i--) {
        T sum = 0;
        for (int k = i + 1; k < N; k++)
            sum += a[k][i] * x[k];
        x[i] -= rdiag[i] * sum;
    }
}

// [symmetric eigen-decomposition]

namespace linalg_detail {

// hypot is always evaluated in double, also for float matrices.
template <class T>
inline T dhypot(T x, T y)
{
    return T(std::hypot(double(x), double(y)));
}

// QL sweeps allowed per eigenvalue; convergent input needs a handful.
constexpr int max_ql_sweeps = 1000;

} // namespace linalg_detail

// Eigenvalues of the symmetric matrix a into d, in ascending order (equal
// values keep the order the iteration left them in); column j of a becomes
// the unit eigenvector of d[j].  Only the diagonal and the lower triangle
// are read.  Input that is not finite ends the iteration early: the results
// are then meaningless but the call returns.
template <class T, int N>
void eigen_decompose(T a[N][N], T d[N])
{
    using linalg_detail::dhypot;
    T e[N];
    for (int j = 0; j < N; j++) {
        d[j] = a[N - 1][j];
        e[j] = 0;
    }

    // Householder reduction to tridiagonal form.
    for (int i = N - 1; i > 0; i--) {
        T scale = 0, h = 0;
        for (int k = 0; k < i; k++)
            scale += std::fabs(d[k]);
        if (scale == T(0)) {
            e[i] = d[i - 1];
            for (int j = 0; j < i; j++) {
                d[j] = a[i - 1][j];
                a[i][j] = 0;
                a[j][i] = 0;
            }
        } else {
            T r = T(1) / scale;
            for (int k = 0; k < i; k++) {
                d[k] *= r;
                h += d[k] * d[k];
            }
            T f = d[i - 1];
            T g = std::sqrt(h);
            if (f > T(0))
                g = -g;
            e[i] = scale * g;
            h -= f * g;
            d[i - 1] = f - g;
            for (int j = 0; j < i; j++)
                e[j] = 0;
            for (int j = 0; j < i; j++) {
                f = d[j];
                a[j][i] = f;
                g = e[j] + a[j][j] * f;
                for (int k = j + 1; k < i; k++) {
                    g += a[k][j] * d[k];
                    e[k] += a[k][j] * f;
                }
                e[j] = g;
            }
            f = 0;
            r = T(1) / h;
            for (int j = 0; j < i; j++) {
                e[j] *= r;
                f += e[j] * d[j];
            }
            T hh = f / (h + h);
            for (int j = 0; j < i; j++)
                e[j] -= hh * d[j];
            for (int j = 0; j < i; j++) {
                f = d[j];
                g = e[j];
                for (int k = j; k < i; k++)
                    a[k][j] -= f * e[k] + g * d[k];
                d[j] = a[i - 1][j];
                a[i][j] = 0;
            }
        }
        d[i] = h;
    }

    // Accumulate the transformations.
    for (int i = 0; i < N - 1; i++) {
        a[N - 1][i] = a[i][i];
        a[i][i] = 1;
        T h = d[i + 1];
        if (h != T(0)) {
            T r = T(1) / h;
            for (int k = 0; k <= i; k++)
                d[k] = a[k][i + 1] * r;
            for (int j = 0; j <= i; j++) {
                T g = 0;
                for (int k = 0; k <= i; k++)
                    g += a[k][i + 1] * a[k][j];
                for (int k = 0; k <= i; k++)
                    a[k][j] -= g * d[k];
            }
        }
        for (int k = 0; k <= i; k++)
            a[k][i + 1] = 0;
    }
    for (int j = 0; j < N; j++) {
        d[j] = a[N - 1][j];
        a[N - 1][j] = 0;
    }
    a[N - 1][N - 1] = 1;

    // Implicit QL iteration on the tridiagonal matrix.
    for (int i = 1; i < N; i++)
        e[i - 1] = e[i];
    e[N - 1] = 0;
    T f = 0, tst = 0;
    // The double epsilon on purpose, also for float matrices.
    const T eps = T(std::pow(2.0, -52.0));
    for (int l = 0; l < N; l++) {
        tst = std::max(tst, T(std::fabs(d[l]) + std::fabs(e[l])));
        int m = l;
        while (m < N - 1 && !(std::fabs(e[m]) <= eps * tst))
            m++;
        if (m > l) {
            for (int sweep = 0; sweep < linalg_detail::max_ql_sweeps; sweep++) {
                if (!std::isfinite(tst) || !std::isfinite(e[l]))
                    break;
                T g = d[l];
                T p = (d[l + 1] - g) / (e[l] + e[l]);
                T r = dhypot(p, T(1));
                if (p < T(0))
                    r = -r;
                d[l] = e[l] / (p + r);
                d[l + 1] = e[l] * (p + r);
                T dl1 = d[l + 1];
                T h = g - d[l];
                for (int i = l + 2; i < N; i++)
                    d[i] -= h;
                f += h;

                p = d[m];
                T c = 1, c2 = 1, c3 = 1;
                T el1 = e[l + 1];
                T s = 0, s2 = 0;
                for (int i = m - 1; i >= l; i--) {
                    c3 = c2;
                    c2 = c;
                    s2 = s;
                    g = c * e[i];
                    h = c * p;
                    r = dhypot(p, e[i]);
                    e[i + 1] = s * r;
                    s = e[i] / r;
                    c = p / r;
                    p = c * d[i] - s * g;
                    d[i + 1] = h + s * (c * g + s * d[i]);
                    for (int k = 0; k < N; k++) {
                        h = a[k][i + 1];
                        a[k][i + 1] = s * a[k][i] + c * h;
                        a[k][i] = c * a[k][i] - s * h;
                    }
                }
                p = -s * s2 * c3 * el1 * e[l] / dl1;
                e[l] = s * p;
                d[l] = c * p;
                if (std::fabs(e[l]) <= eps * tst)
                    break;
            }
        }
        d[l] = d[l] + f;
        e[l] = 0;
    }

    // Ascending order; only a strictly smaller value displaces a candidate.
    for (int i = 0; i < N - 1; i++) {
        int k = i;
        T p = d[i];
        for (int j = i + 1; j < N; j++) {
            if (d[j] < p) {
                k = j;
                p = d[j];
            }
        }
        if (k != i) {
            d[k] = d[i];
            d[i] = p;
            for (int j = 0; j < N; j++)
                std::swap(a[j][i], a[j][k]);
        }
    }
}

// x = V diag(d) V^T b, with V the eigenvectors (columns of v) and d the
// values of eigen_decompose, used as they stand: a caller that wants an
// inverse or a square root replaces the entries of d first.  x may be the
// same array as b.
template <class T, int N>
void eigen_multiply(const T v[N][N], const T d[N], const T b[N], T x[N])
{
    T t[N];
    for (int i = 0; i < N; i++) {
        T sum = 0;
        for (int j = 0; j < N; j++)
            sum += v[j][i] * b[j];
        t[i] = d[i] * sum;
    }
    for (int i = 0; i < N; i++) {
        T sum = 0;
        for (int j = 0; j < N; j++)
            sum += v[i][j] * t[j];
        x[i] = sum;
    }
}

// [4x4 LU and transforms]

// LU factors of a in place (U on and above the diagonal, the multipliers of
// the unit lower triangle below); pivot[j] is the row exchanged with row j
// at step j, and *parity (when parity is not null) is +1 or -1 for an even
// or odd number of exchanges.  Returns false for a matrix with an all-zero
// row (a untouched) or an exactly zero pivot (a partly overwritten).
bool lu_decompose(double a[4][4], int pivot[4], double *parity);

// Overwrites b with the solution of A x = b, from lu_decompose's factors.
void lu_back_substitute(const double a[4][4], const int pivot[4], double b[4]);

// The inverse of m; the identity when m is singular (an all-zero row or an
// exactly zero pivot).  A nearly singular m is inverted like any other.
Xform inverse(const Xform &m);

// The matrix that maps normals under m: the inverse transposed in its
// upper-left 3x3, with no translation ([3], [7], [11], [15] as in the
// inverse).
Xform normal_matrix(const Xform &m);
