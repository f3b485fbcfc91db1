#pragma once

// A position in pixel-index coordinates: x is the column, y the row.
class Point2D {
public:
    Point2D() = default;
    Point2D(double x, double y) : x_(x), y_(y) {}

    double X() const { return x_; }
    double Y() const { return y_; }
    void SetX(double x) { x_ = x; }
    void SetY(double y) { y_ = y; }

private:
    double x_ = 0.0;  // column coordinate
    double y_ = 0.0;  // row coordinate
};
