#include "geometry/matrix3.h"

#include <cmath>

void MatrixZero(Matrix3& m) {
    for (auto& row : m) row.fill(0.0);
}

void MatrixIdentity(Matrix3& m) {
    MatrixZero(m);
    for (int i = 0; i < 3; ++i) m[i][i] = 1.0;
}

void MatrixCopy(Matrix3& dst, const Matrix3& src) { dst = src; }

double MatrixAt(const Matrix3& m, int row, int col) { return m[row][col]; }

Matrix3 MatrixMultiply(const Matrix3& a, const Matrix3& b) {
    Matrix3 r{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Summed from 0 in column order; the mapping's last bits depend on it.
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) sum += a[i][k] * b[k][j];
            r[i][j] = sum;
        }
    }
    return r;
}

Matrix3 MatrixRotation(double degrees) {
    // The rounded pi is kept on purpose (doc/design.md). The product by it
    // comes first, the division second.
    const double t = degrees * 3.1415926 / 180;
    Matrix3 m{};
    MatrixIdentity(m);
    m[0][0] = std::cos(t);
    m[0][1] = -std::sin(t);
    m[1][0] = std::sin(t);
    m[1][1] = std::cos(t);
    return m;
}

Matrix3 MatrixScale(double f) {
    Matrix3 m{};
    MatrixIdentity(m);
    m[0][0] = f;
    m[1][1] = f;
    return m;
}

Matrix3 MatrixTranslation(double tx, double ty) {
    Matrix3 m{};
    MatrixIdentity(m);
    m[0][2] = tx;
    m[1][2] = ty;
    return m;
}

Matrix3 MatrixMirror(bool h, bool v) {
    Matrix3 m{};
    MatrixIdentity(m);
    m[0][0] = h ? -1.0 : 1.0;
    m[1][1] = v ? -1.0 : 1.0;
    return m;
}
