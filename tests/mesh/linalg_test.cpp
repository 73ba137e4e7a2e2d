// Dense solvers: LDL^T, the symmetric eigen-decomposition, the 4x4 LU and
// the transform inverse.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "mesh/linalg.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Both array dimensions decay to a pointer to rows of N, so the compiler checks the column count
// but not the number of rows.
template <class T, int N>
void fill(T a[N][N], T value)
{
    for (int i = 0; i < N; i++)
        for (int j = 0; j < N; j++)
            a[i][j] = value;
}

// A random symmetric positive definite matrix M M^T + N I.
template <class T, int N>
void random_spd(std::mt19937 &rng, T a[N][N])
{
    // Everything is summed in double and rounded to T only on storing, and a[i][j] and a[j][i] add
    // the same products in the same order, so the result is exactly symmetric.
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    double m[N][N];
    for (int i = 0; i < N; i++)
        for (int j = 0; j < N; j++)
            m[i][j] = u(rng);
    for (int i = 0; i < N; i++)
        for (int j = 0; j < N; j++) {
            // M M^T has no negative eigenvalue, and adding N to the diagonal lifts each one by N.
            // The pivots therefore stay well above zero and the solves stay well conditioned, even
            // when M itself is nearly singular.
            double s = i == j ? N : 0.0;
            for (int k = 0; k < N; k++)
                s += m[i][k] * m[j][k];
            a[i][j] = T(s);
        }
}

// ---------------------------------------------------------------- LDL^T

template <class T>
class Ldl : public ::testing::Test {
};
using Scalars = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Ldl, Scalars);

TYPED_TEST(Ldl, IdentityFactorsToItself)
{
    using T = TypeParam;
    T a[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    T rdiag[3];
    ASSERT_TRUE(ldl_decompose(a, rdiag));
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(rdiag[i], T(1));
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(a[i][j], T(i == j ? 1 : 0));
    }
}

// The factors go below the diagonal as L times D, not as L alone. The upper triangle and the
// diagonal keep the input, and rdiag holds the reciprocals of D. All numbers here are exact in
// binary, so the checks use equality.
TYPED_TEST(Ldl, ReadsOnlyUpperTriangleAndRepeatsItsFactors)
{
    using T = TypeParam;
    const T q = std::numeric_limits<T>::quiet_NaN();
    // The lower triangle starts as NaN: it must never be read.
    T a[3][3] = {{4, 2, 0}, {q, 5, 0}, {q, q, 1}};
    T rdiag[3];
    ASSERT_TRUE(ldl_decompose(a, rdiag));
    // The entry equals the input 2, since the first column is stored before any division by its
    // pivot 4.
    EXPECT_EQ(a[1][0], T(2));
    EXPECT_EQ(a[2][0], T(0));
    EXPECT_EQ(a[2][1], T(0));
    EXPECT_EQ(rdiag[0], T(0.25));
    // The second pivot is 5 - 2 * 0.25 * 2 = 4, so its reciprocal is 0.25 as well, while a[1][1]
    // still reads 5.
    EXPECT_EQ(rdiag[1], T(0.25));
    EXPECT_EQ(rdiag[2], T(1));
    EXPECT_EQ(a[0][1], T(2));
    EXPECT_EQ(a[1][1], T(5));

    // A second factorisation of the output must give the same numbers. That works only because the
    // diagonal is left alone and the factors now in the lower triangle are overwritten, not read.
    T again[3][3], rdiag2[3];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            again[i][j] = a[i][j];
    ASSERT_TRUE(ldl_decompose(again, rdiag2));
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(rdiag2[i], rdiag[i]);
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(again[i][j], a[i][j]);
    }

    T x[3];
    // b is the matrix times (1, 1, 1): 4 + 2 = 6, 2 + 5 = 7 and 1, so each unknown must come out
    // as exactly one.
    const T b[3] = {6, 7, 1};
    ldl_solve(a, rdiag, b, x);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(x[i], T(1)) << i;
}

TYPED_TEST(Ldl, RejectsMatricesThatAreNotPositiveDefinite)
{
    using T = TypeParam;
    // A stored reciprocal belongs to a positive pivot, so it can't equal -7. An entry that still
    // holds -7 was not written.
    const T sentinel = T(-7);
    struct Case {
        const char *name;
        T diag[3];
        int written; // rdiag entries written before the failing pivot
    };
    // With a diagonal matrix each pivot is just the diagonal entry, which puts the failure at a
    // chosen step. The NaN case matters because a test of the form pivot <= 0 is false for NaN and
    // would let it through.
    const Case cases[] = {
        {"zero first pivot", {0, 1, 1}, 0},
        {"negative second pivot", {1, -1, 1}, 1},
        {"zero last pivot", {2, 3, 0}, 2},
        {"NaN pivot", {1, std::numeric_limits<T>::quiet_NaN(), 1}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        T a[3][3];
        fill<T, 3>(a, T(0));
        for (int i = 0; i < 3; i++)
            a[i][i] = c.diag[i];
        T rdiag[3] = {sentinel, sentinel, sentinel};
        EXPECT_FALSE(ldl_decompose(a, rdiag));
        // Entries before the failing pivot are written and the rest are untouched: {2, 3, 0}
        // leaves 1/2, 1/3 and the sentinel.
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(rdiag[i] == sentinel, i >= c.written) << i;
    }
}

// A failed ASSERT returns from this helper only, so the caller still goes on to its next size and
// type.
template <class T, int N>
void check_random_solves(double tolerance)
{
    std::mt19937 rng(1234 + N);
    std::uniform_real_distribution<double> u(-5.0, 5.0);
    for (int trial = 0; trial < 200; trial++) {
        // The factorisation overwrites part of f, so a keeps the original matrix for the residual
        // below.
        T a[N][N], f[N][N], rdiag[N], b[N], x[N];
        random_spd<T, N>(rng, a);
        for (int i = 0; i < N; i++) {
            for (int j = 0; j < N; j++)
                f[i][j] = a[i][j];
            b[i] = T(u(rng));
            // x starts as a copy of b because the solver is given x as both the right side and the
            // result. b itself is still needed for the check.
            x[i] = b[i];
        }
        ASSERT_TRUE(ldl_decompose(f, rdiag));
        ldl_solve(f, rdiag, x, x); // in place, as the callers use it
        for (int i = 0; i < N; i++) {
            // The residual A x - b is summed in double even for float solves, so that the check
            // adds almost no rounding error of its own.
            double r = -double(b[i]);
            for (int j = 0; j < N; j++)
                r += double(a[i][j]) * double(x[j]);
            ASSERT_NEAR(r, 0.0, tolerance) << "trial " << trial << " row " << i;
        }
    }
}

TEST(Ldl, SolvesRandomSystemsInPlace)
{
    // The bounds follow the precision of T: 2e-5 is about 170 times the float epsilon, a limit
    // that double results must beat by far.
    check_random_solves<double, 3>(1e-12);
    check_random_solves<float, 3>(2e-5);
    check_random_solves<float, 4>(2e-5);
}

// ---------------------------------------------------------------- eigen

TEST(Eigen, ZeroMatrixGivesZerosAndIdentity)
{
    float a[3][3];
    fill<float, 3>(a, 0.0f);
    // The nines make sure that the zeros below were written by the call and not left over from the
    // setup.
    float d[3] = {9, 9, 9};
    eigen_decompose(a, d);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(d[i], 0.0f);
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(a[i][j], i == j ? 1.0f : 0.0f) << i << "," << j;
    }
}

TEST(Eigen, DiagonalMatricesSortExactlyAndKeepEqualValuesInPlace)
{
    struct Case {
        const char *name;
        float diag[3];
        float d[3];
        // Eigenvectors are the columns of the result, so a[i][j] is component i of vector j. For
        // diag (3, 1, 2) the sorted values 1, 2, 3 come from axes 1, 2, 0, which puts ones at
        // a[1][0], a[2][1] and a[0][2]. An entry of -1 would fail, so the sign is fixed too.
        int column_axis[3]; // the unit axis each result column must be
    };
    const Case cases[] = {
        {"distinct", {3, 1, 2}, {1, 2, 3}, {1, 2, 0}},
        // The two 2s must not trade places: a stable sort keeps axis 0 first.
        {"repeated", {2, 1, 2}, {1, 2, 2}, {1, 0, 2}},
        {"already sorted", {-1, 0, 5}, {-1, 0, 5}, {0, 1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        float a[3][3];
        fill<float, 3>(a, 0.0f);
        for (int i = 0; i < 3; i++)
            a[i][i] = c.diag[i];
        float d[3];
        eigen_decompose(a, d);
        for (int j = 0; j < 3; j++) {
            EXPECT_EQ(d[j], c.d[j]);
            for (int i = 0; i < 3; i++)
                EXPECT_EQ(a[i][j], i == c.column_axis[j] ? 1.0f : 0.0f) << i << "," << j;
        }
    }
}

// A v_j = d_j v_j, V orthonormal, d ascending; the input fills only the
// lower triangle (the upper holds garbage that must not be read).
template <int N>
void check_random_eigen(unsigned seed, int rank)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int trial = 0; trial < 300; trial++) {
        // A sum of `rank` outer products, so rank-deficient cases occur.
        double m[N][N] = {};
        // Each outer product adds at most one to the rank. For N = 3 and rank 1 two eigenvalues
        // are zero, a repeated value whose vectors are not unique, so the checks below test
        // properties and not particular vectors.
        for (int r = 0; r < rank; r++) {
            float w[N];
            for (int i = 0; i < N; i++)
                w[i] = u(rng);
            for (int i = 0; i < N; i++)
                for (int j = 0; j < N; j++)
                    m[i][j] += double(w[i]) * w[j];
        }
        float a[N][N], d[N];
        for (int i = 0; i < N; i++)
            for (int j = 0; j < N; j++)
                a[i][j] = j <= i ? float(m[i][j]) : 1e9f;
        eigen_decompose(a, d);
        for (int j = 0; j < N; j++) {
            if (j > 0) {
                ASSERT_LE(d[j - 1], d[j]);
            }
            for (int k = 0; k < N; k++) {
                // The dot product of columns j and k must be 1 for the same column and 0 for
                // different ones.
                double dotp = 0.0;
                for (int i = 0; i < N; i++)
                    dotp += double(a[i][j]) * a[i][k];
                ASSERT_NEAR(dotp, j == k ? 1.0 : 0.0, 1e-5);
            }
            for (int i = 0; i < N; i++) {
                double av = 0.0;
                // m is rounded to float here because that is the matrix the solver saw. Both
                // halves of m are valid, unlike those of the array passed in.
                for (int k = 0; k < N; k++)
                    av += float(m[i][k]) * double(a[k][j]);
                // Entries of m are at most `rank` in size, since each outer product adds no more
                // than 1, so the allowed error grows with it.
                ASSERT_NEAR(av, double(d[j]) * a[i][j], 1e-5 * rank)
                    << "trial " << trial << " column " << j;
            }
        }
    }
}

TEST(Eigen, RandomSymmetricMatricesIncludingRankDeficientOnes)
{
    for (int rank = 1; rank <= 3; rank++)
        check_random_eigen<3>(10 + rank, rank);
    // Ranks 1, 2 and 5 leave a 6x6 matrix singular, while 6 and 8 products normally give full
    // rank.
    for (int rank : {1, 2, 5, 6, 8})
        check_random_eigen<6>(20 + rank, rank);
}

// Puts each non-finite value in each cell of m in turn.  The call returns;
// a cell of the upper triangle is never read, so the results are those of
// m bit for bit; a cell that is read leaves its mark on the eigenvalues and
// the vectors, which never pass for an answer.
template <int N>
void check_non_finite(const float (&m)[N][N])
{
    // The reference run uses the unchanged matrix. It is needed in full, vectors and values, for
    // the cells that must have no effect.
    float ref[N][N], ref_d[N];
    std::memcpy(ref, m, sizeof ref);
    eigen_decompose(ref, ref_d);
    auto finite_count = [](const float *x, int n) {
        int k = 0;
        for (int i = 0; i < n; i++)
            k += std::isfinite(x[i]);
        return k;
    };
    for (float v : {kNaN, kInf, -kInf}) {
        for (int r = 0; r < N; r++)
            for (int c = 0; c < N; c++) {
                SCOPED_TRACE(::testing::Message()
                             << N << "x" << N << ", " << v << " at " << r << ", " << c);
                float a[N][N], d[N];
                std::memcpy(a, m, sizeof a);
                a[r][c] = v;
                eigen_decompose(a, d);
                if (c > r) {
                    // memcmp compares bits, so even a zero that changed its sign would be noticed,
                    // which == would miss.
                    EXPECT_EQ(std::memcmp(d, ref_d, sizeof d), 0);
                    EXPECT_EQ(std::memcmp(a, ref, sizeof a), 0);
                } else {
                    // At least one eigenvalue and one vector entry must be non-finite. The check
                    // doesn't ask for all of them, so a caller that wants to detect bad input has
                    // to look at the whole result.
                    EXPECT_LT(finite_count(d, N), N);
                    EXPECT_LT(finite_count(&a[0][0], N * N), N * N);
                }
            }
    }
}

TEST(Eigen, NonFiniteInputReturns)
{
    const float a3[3][3] = {{2, 0, 0}, {1, 3, 0}, {0.5f, 1, 4}};
    check_non_finite(a3);
    float a6[6][6];
    // The matrix of ones has rank one: its eigenvalues are 6 and five zeros, so the bad cells also
    // meet heavily repeated values.
    fill<float, 6>(a6, 1.0f);
    check_non_finite(a6);
}

TEST(Eigen, MultiplyRebuildsTheMatrixProduct)
{
    // The matrix is symmetric, which lets the plain product below use all of it although the
    // decomposition reads just one triangle. The decomposition overwrites v, so m has to stay
    // separate.
    const float m[6][6] = {
        {4, 1, 0, 0.5f, 0, 0},    {1, 3, 0.2f, 0, 0, 0}, {0, 0.2f, 5, 1, 0, 0},
        {0.5f, 0, 1, 2, 0.3f, 0}, {0, 0, 0, 0.3f, 6, 1}, {0, 0, 0, 0, 1, 7},
    };
    float v[6][6], d[6];
    for (int i = 0; i < 6; i++)
        for (int j = 0; j < 6; j++)
            v[i][j] = m[i][j];
    eigen_decompose(v, d);

    float b[6] = {1, -2, 0.5f, 3, -1, 2}, x[6];
    // The call computes V diag(d) V^T b, which equals m b when the decomposition is right. Row 0
    // gives 4 * 1 + 1 * -2 + 0.5 * 3 = 3.5.
    eigen_multiply(v, d, b, x);
    for (int i = 0; i < 6; i++) {
        float ab = 0.0f;
        for (int j = 0; j < 6; j++)
            ab += m[i][j] * b[j];
        EXPECT_NEAR(x[i], ab, 1e-4f) << i;
    }

    // With every eigenvalue replaced by one the product becomes V V^T b, which is b again. This
    // shows that the caller may supply other values of d, and that input and output may share an
    // array.
    const float ones[6] = {1, 1, 1, 1, 1, 1};
    float y[6];
    for (int i = 0; i < 6; i++)
        y[i] = b[i];
    eigen_multiply(v, ones, y, y); // in place
    for (int i = 0; i < 6; i++)
        EXPECT_NEAR(y[i], b[i], 1e-5f) << i;
}

// ---------------------------------------------------------------- LU

Xform from_rows(const double rows[4][4])
{
    Xform m;
    // Xform stores its elements by column, so row i, column j lands at i + 4 * j. The last entry
    // of row 0, for instance, goes to index 12.
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            m[i + 4 * j] = rows[i][j];
    return m;
}

void expect_identity(const Xform &m, double tolerance)
{
    // The diagonal of a 4x4 matrix sits at indices 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(m[i], (i % 5 == 0) ? 1.0 : 0.0, tolerance) << i;
}

TEST(Lu, PivotTiesKeepTheUpperRow)
{
    struct Case {
        const char *name;
        double rows[4][4];
        // pivot[j] is the row exchanged with row j at step j, not a finished permutation. {1, 1,
        // 2, 3} means that rows 0 and 1 are swapped once and the later steps swap nothing.
        int pivot[4];
        // The sign starts at 1 and flips with each real exchange, as a determinant needs.
        double parity;
    };
    const Case cases[] = {
        // Column 0 scaled candidates 2/2 and 1/1 tie: no exchange.
        {"tie", {{2, 1, 0, 0}, {1, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, {0, 1, 2, 3}, 1.0},
        {"exchange", {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, {1, 1, 2, 3}, -1.0},
        // Scaling, not size, decides: row 1 is larger but row 0 wins.
        {"scaled", {{1, 0.5, 0, 0}, {4, 100, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, {0, 1, 2, 3}, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double a[4][4], b[4][4];
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                a[i][j] = b[i][j] = c.rows[i][j];
        int pivot[4], pivot_b[4];
        // Zero is neither of the two possible results, so the check below fails if parity isn't
        // written.
        double parity = 0.0;
        ASSERT_TRUE(lu_decompose(a, pivot, &parity));
        ASSERT_TRUE(lu_decompose(b, pivot_b, nullptr)); // parity is optional
        for (int j = 0; j < 4; j++) {
            EXPECT_EQ(pivot[j], c.pivot[j]) << j;
            EXPECT_EQ(pivot_b[j], c.pivot[j]) << j;
        }
        EXPECT_EQ(parity, c.parity);
    }
}

TEST(Lu, ZeroRowLeavesMatrixUntouched)
{
    double a[4][4] = {{1, 2, 3, 4}, {0, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    double copy[4][4];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            copy[i][j] = a[i][j];
    // The -5 entries and the copy show that the failure is found before the first write: neither
    // the matrix nor the pivots change.
    int pivot[4] = {-5, -5, -5, -5};
    EXPECT_FALSE(lu_decompose(a, pivot, nullptr));
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(pivot[i], -5);
        for (int j = 0; j < 4; j++)
            EXPECT_EQ(a[i][j], copy[i][j]);
    }
}

TEST(Lu, BackSubstitutionFromLeadingZeros)
{
    // Column 0 starts with a zero, so step 0 must exchange rows. Row 1 wins with 3 / 3 against 1 /
    // 4 in row 2.
    const double rows[4][4] = {{0, 2, 1, 0}, {3, 1, 0, 1}, {1, 0, 4, 2}, {0, 1, 1, 5}};
    double a[4][4];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            a[i][j] = rows[i][j];
    int pivot[4];
    ASSERT_TRUE(lu_decompose(a, pivot, nullptr));

    // A right side of zeros has no first nonzero entry to start from and must still give exact
    // zeros.
    double zero[4] = {0, 0, 0, 0};
    lu_back_substitute(a, pivot, zero);
    for (double z : zero)
        EXPECT_EQ(z, 0.0);

    // Forward sums over every entry, for comparison.
    auto full_sums = [&](double b[4]) {
        for (int i = 0; i < 4; i++) {
            // The exchange is done during the forward pass: the entry for row i is fetched from
            // pivot[i], and the old b[i] takes its place for a later step. L has ones on its
            // diagonal, so only the backward pass divides.
            double sum = b[pivot[i]];
            b[pivot[i]] = b[i];
            for (int k = 0; k < i; k++)
                sum -= a[i][k] * b[k];
            b[i] = sum;
        }
        for (int i = 3; i >= 0; i--) {
            double sum = b[i];
            for (int k = i + 1; k < 4; k++)
                sum -= a[i][k] * b[k];
            b[i] = sum / a[i][i];
        }
    };
    for (int c = 0; c < 4; c++) {
        SCOPED_TRACE(c);
        // Unit vectors place the leading zeros differently. For c = 0 the first exchange, with row
        // 1, leaves a zero ahead of the one.
        double b[4] = {0, 0, 0, 0};
        b[c] = 1.0;
        double x[4] = {b[0], b[1], b[2], b[3]}, y[4] = {b[0], b[1], b[2], b[3]};
        lu_back_substitute(a, pivot, x);
        full_sums(y);
        for (int i = 0; i < 4; i++) {
            // Leaving out products with zero must not alter the result, hence equality and not a
            // tolerance.
            EXPECT_EQ(x[i], y[i]) << i;
            // The residual uses the original rows, since a now holds the factors.
            double r = -b[i];
            for (int j = 0; j < 4; j++)
                r += rows[i][j] * x[j];
            EXPECT_NEAR(r, 0.0, 1e-14) << i;
        }
    }
}

TEST(Inverse, RigidMotionInvertsToTransposeAndBackTranslation)
{
    // With m = T R the inverse is R^T T^-1: its upper 3x3 block is R transposed and its
    // translation is -R^T t.
    const Xform r = Xform::rotation(0.7, 1.0, -2.0, 0.5);
    const Xform m = Xform::translation(3.0, -1.0, 2.5) * r;
    const Xform inv = inverse(m);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(inv[i + 4 * j], r[j + 4 * i], 1e-15) << i << "," << j;
    const double t[3] = {3.0, -1.0, 2.5};
    for (int i = 0; i < 3; i++) {
        double expected = 0.0;
        // r[k + 4 * i] walks down column i of R, which is row i of R^T.
        for (int k = 0; k < 3; k++)
            expected -= r[k + 4 * i] * t[k];
        EXPECT_NEAR(inv[12 + i], expected, 1e-14) << i;
    }
    // Both orders are checked, as a computed inverse can be more accurate on one side than on the
    // other.
    expect_identity(inv * m, 1e-14);
    expect_identity(m * inv, 1e-14);
}

TEST(Inverse, SingularTransformsGiveTheIdentity)
{
    // These fail at different stages. A zero row is refused before elimination starts, while the
    // repeated row becomes zero only after row 0 has been subtracted from it. Callers get no error
    // from inverse, just an exact identity.
    const double zero_row[4][4] = {{1, 2, 3, 4}, {0, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const double repeated_row[4][4] = {{1, 2, 3, 4}, {1, 2, 3, 4}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const double all_zero[4][4] = {};
    for (const auto *rows : {zero_row, repeated_row, all_zero}) {
        const Xform inv = inverse(from_rows(rows));
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(inv[i], (i % 5 == 0) ? 1.0 : 0.0) << i;
    }
}

TEST(Inverse, NearlySingularIsStillInverted)
{
    // The determinant is 1e-300, tiny but not zero. Only a true zero counts as singular, so the
    // inverse must hold 1e300, which still fits in a double.
    const double rows[4][4] = {{1, 0, 0, 0}, {0, 1e-300, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const Xform inv = inverse(from_rows(rows));
    EXPECT_DOUBLE_EQ(inv[5], 1e300);
}

TEST(Inverse, RandomTransformsRoundTrip)
{
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> u(-3.0, 3.0);
    for (int trial = 0; trial < 200; trial++) {
        // All 16 entries are random, the bottom row too, so these are general matrices and not
        // just affine ones. Some are poorly conditioned, hence the loose bound of 1e-9.
        Xform m;
        for (int i = 0; i < 16; i++)
            m[i] = u(rng);
        expect_identity(inverse(m) * m, 1e-9);
    }
}

TEST(NormalMatrix, InverseTransposeWithoutTranslation)
{
    const Xform m = Xform::translation(1, 2, 3) * Xform::rotation(0.3, 0, 1, 1) *
                    Xform::scaling(2, 4, 0.5);
    const Xform inv = inverse(m);
    const Xform n = normal_matrix(m);
    // The upper 3x3 block is copied from the inverse with rows and columns swapped, so the values
    // must match exactly.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(n[i + 4 * j], inv[j + 4 * i]) << i << "," << j;
    // Indices 12 to 14 are the translation column, which must not move a normal. The bottom row at
    // 3, 7, 11 and 15 is the inverse's own, not transposed.
    EXPECT_EQ(n[12], 0.0);
    EXPECT_EQ(n[13], 0.0);
    EXPECT_EQ(n[14], 0.0);
    for (int i : {3, 7, 11, 15})
        EXPECT_EQ(n[i], inv[i]) << i;

    // A tangent and a normal of a plane stay perpendicular.
    const double tangent[3] = {1, -1, 0.5}, normal[3] = {1, 1, 0};
    // (M t) . (M^-T n) equals t . n, here 1 - 1 + 0 = 0. The uneven scaling makes this a real
    // test: mapping the normal with m itself would give 2 * 2 - 4 * 4 = -12.
    double mt[3], nn[3];
    for (int i = 0; i < 3; i++) {
        mt[i] = nn[i] = 0.0;
        for (int k = 0; k < 3; k++) {
            mt[i] += m[i + 4 * k] * tangent[k];
            nn[i] += n[i + 4 * k] * normal[k];
        }
    }
    EXPECT_NEAR(mt[0] * nn[0] + mt[1] * nn[1] + mt[2] * nn[2], 0.0, 1e-14);
}

} // namespace
