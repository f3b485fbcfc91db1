#pragma once

#include "geometry/matrix3.h"
#include "geometry/point2d.h"

class Image;

// Scale, angle, pan and mirror of one resampling, composed by Load into the
// matrix that maps a destination position to the source position it samples.
class Affine {
public:
    Affine();
    ~Affine();

    void SetScale(double scale) { scale_ = scale; }
    void SetAngle(double degrees) { angle_ = degrees; }
    void SetPan(double x, double y) {
        xpan_ = x;
        ypan_ = y;
    }
    void SetMirror(bool h, bool v) {
        hmirror_ = h;
        vmirror_ = v;
    }

    double Scale() const { return scale_; }
    double Angle() const { return angle_; }
    double XPan() const { return xpan_; }
    double YPan() const { return ypan_; }
    bool HMirror() const { return hmirror_; }
    bool VMirror() const { return vmirror_; }
    const Matrix3& Matrix() const { return matrix_; }

    // Composes the matrix from the parameters and the two images' sizes.
    void Load(const Image& destination, const Image& source);
    // Maps a destination position to its source position, NaN included.
    void Transform(Point2D point, Point2D& out) const;

private:
    double scale_ = 1.0;    // destination pixels per source pixel
    double angle_ = 0.0;    // rotation in degrees, clockwise on screen
    double xpan_ = 0.0;     // horizontal shift in source pixels
    double ypan_ = 0.0;     // vertical shift in source pixels
    bool hmirror_ = false;  // mirror left-right about the destination centre
    bool vmirror_ = false;  // mirror top-bottom about the destination centre
    Matrix3 matrix_{};      // destination-to-source mapping of the last Load
};
