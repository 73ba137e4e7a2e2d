// 4x4 LU decomposition (Crout's method with implicit partial pivoting: rows
// are compared by their entries scaled by the row's largest magnitude), and
// the transform inverse and normal matrix built on it.
#include "mesh/linalg.h"

#include <cmath>
#include <utility>

// Factoring is kept apart from solving so that one factorisation serves several right-hand sides:
// inverse factors a copy of its matrix once, then substitutes each unit vector to get one column
// of the result, and normal_matrix rearranges that inverse. Substitution needs the factors and
// pivot of a successful factorisation, since it divides by the diagonal.
bool lu_decompose(double a[4][4], int pivot[4], double *parity)
{
    if (parity)
        *parity = 1.0;

    double scale[4];
    for (int i = 0; i < 4; i++) {
        double big = 0.0;
        for (int j = 0; j < 4; j++) {
            double t = std::fabs(a[i][j]);
            if (t > big)
                big = t;
        }
        if (big == 0.0)
            return false;
        scale[i] = 1.0 / big;
    }

    for (int j = 0; j < 4; j++) {
        for (int i = 0; i < j; i++) {
            double sum = a[i][j];
            for (int k = 0; k < i; k++)
                sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }
        double big = 0.0;
        // When the rest of the column is all zero this stays j, no rows are exchanged, and the
        // pivot test below returns false.
        int imax = j;
        for (int i = j; i < 4; i++) {
            double sum = a[i][j];
            for (int k = 0; k < j; k++)
                sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            double candidate = scale[i] * std::fabs(sum);
            if (candidate > big) {
                big = candidate;
                imax = i;
            }
        }
        if (imax != j) {
            for (int k = 0; k < 4; k++)
                std::swap(a[imax][k], a[j][k]);
            if (parity)
                *parity = -*parity;
            // Row j is finished and its scale is not needed again, so only the displaced row's
            // scale has to move.
            scale[imax] = scale[j];
        }
        pivot[j] = imax;
        if (a[j][j] == 0.0)
            return false;
        if (j != 3) {
            double r = 1.0 / a[j][j];
            for (int i = j + 1; i < 4; i++)
                a[i][j] *= r;
        }
    }
    return true;
}

void lu_back_substitute(const double a[4][4], const int pivot[4], double b[4])
{
    // Forward sums start at the first non-zero entry of the permuted b.
    int first = -1;
    for (int i = 0; i < 4; i++) {
        int p = pivot[i];
        double sum = b[p];
        // Replays the exchanges in their original order: with pivot[0] = 2, b[2] takes the old
        // b[0], and b[0] receives the old b[2].
        b[p] = b[i];
        if (first != -1) {
            for (int k = first; k < i; k++)
                sum -= a[i][k] * b[k];
        } else if (sum != 0.0) {
            first = i;
        }
        b[i] = sum;
    }
    for (int i = 3; i >= 0; i--) {
        double sum = b[i];
        for (int k = i + 1; k < 4; k++)
            sum -= a[i][k] * b[k];
        b[i] = sum / a[i][i];
    }
}

Xform inverse(const Xform &m)
{
    double a[4][4];
    // Converts from column-major to the row-by-row layout of the solver; m stays intact while the
    // copy is factored.
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            a[i][j] = m[i + 4 * j];
    int pivot[4];
    if (!lu_decompose(a, pivot, nullptr))
        return Xform();

    Xform result;
    for (int c = 0; c < 4; c++) {
        double b[4] = {0.0, 0.0, 0.0, 0.0};
        b[c] = 1.0;
        lu_back_substitute(a, pivot, b);
        for (int r = 0; r < 4; r++)
            result[r + 4 * c] = b[r];
    }
    return result;
}

Xform normal_matrix(const Xform &m)
{
    Xform r = inverse(m);
    r[12] = r[13] = r[14] = 0.0;
    // Each swap exchanges mirrored elements: index 1 is row 1, column 0, and index 4 is row 0,
    // column 1.
    std::swap(r[1], r[4]);
    std::swap(r[2], r[8]);
    std::swap(r[6], r[9]);
    return r;
}
