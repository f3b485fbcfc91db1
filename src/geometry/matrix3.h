#pragma once

#include <array>

// Three rows of three doubles, row-major ([row][col]), for homogeneous 2-D
// transforms. A fresh matrix is all zeros.
using Matrix3 = std::array<std::array<double, 3>, 3>;

void MatrixZero(Matrix3& m);
void MatrixIdentity(Matrix3& m);
void MatrixCopy(Matrix3& dst, const Matrix3& src);
double MatrixAt(const Matrix3& m, int row, int col);
// a x b, a on the left; each element summed from 0 in column order.
Matrix3 MatrixMultiply(const Matrix3& a, const Matrix3& b);
// Uses 3.1415926 for pi, so a quarter turn leaves a cosine of about 2.68e-8
// (kept on purpose, doc/design.md).
Matrix3 MatrixRotation(double degrees);
Matrix3 MatrixScale(double f);
Matrix3 MatrixTranslation(double tx, double ty);
Matrix3 MatrixMirror(bool h, bool v);
