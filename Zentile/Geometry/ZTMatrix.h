#pragma once
// A 2-D affine transform of six numbers (a, b, c, d, tx, ty): the point (x, y) maps to
// (a·x + c·y + tx, b·x + d·y + ty). A new matrix is the identity.
//
// A value type (copying is cloning). scale, translate and rotate append a step: the new step applies to the
// result of the matrix so far, so a fresh matrix scaled by (s, s) and then translated by (tx, ty) maps (x, y) to
// (s·x + tx, s·y + ty). "Absent" is std::nullopt.
#include <cstddef>
#include <string>

#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Geometry.h"

namespace zentile {

class ZTMatrix {
public:
    ZTMatrix() = default;
    explicit ZTMatrix(const ui::AffineTransform& matrix) : _matrix(matrix) {}

    static ZTMatrix matrixWithAffineTransform(const ui::AffineTransform& matrix) { return ZTMatrix(matrix); }

    bool isEqual(const ZTMatrix* other) const { return other && isEqualToMatrix(other); }
    // All six numbers equal.
    bool isEqualToMatrix(const ZTMatrix* other) const { return other && (other == this || _matrix == other->_matrix); }
    bool operator==(const ZTMatrix& other) const { return _matrix == other._matrix; }
    std::size_t hash() const;

    ZTMatrix clone() const { return *this; }

    void scale(double sx, double sy);
    void translate(double tx, double ty);
    // Radians: appends (cos θ, sin θ, −sin θ, cos θ, 0, 0).
    void rotate(double angle);
    // A matrix that cannot be inverted (determinant 0, or not finite) stays as it is.
    void invert();
    void identity() { _matrix = ui::AffineTransform::identity(); }

    ui::Point transformPoint(ui::Point point) const { return _matrix.apply(point); }

    const ui::AffineTransform& matrix() const { return _matrix; }
    void setMatrix(const ui::AffineTransform& matrix) { _matrix = matrix; }

    std::string description() const;

private:
    ui::AffineTransform _matrix;
};

}  // namespace zentile
