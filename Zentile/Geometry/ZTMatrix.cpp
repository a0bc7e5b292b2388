/*
 * Changes a 2-D affine transform in place by appending steps, and gives its hash and a printable
 * form. The order of calls matters: translating by (3, 0) and then scaling by 2 takes the origin
 * to (6, 0), the reverse order to (3, 0).
 */
#include "Zentile/Geometry/ZTMatrix.h"

#include <cstdio>
#include <functional>

namespace zentile {

void ZTMatrix::scale(double sx, double sy) { _matrix = _matrix.concatenating(ui::AffineTransform::makeScale(sx, sy)); }

void ZTMatrix::translate(double tx, double ty) {
    _matrix = _matrix.concatenating(ui::AffineTransform::makeTranslation(tx, ty));
}

void ZTMatrix::rotate(double angle) { _matrix = _matrix.concatenating(ui::AffineTransform::makeRotation(angle)); }

void ZTMatrix::invert() {
    if (auto inverse = _matrix.inverted()) _matrix = *inverse;
}

std::size_t ZTMatrix::hash() const {
    std::size_t h = 0;
    // Multiplying by 31 at each step makes position count, so swapping tx and ty normally changes
    // the hash.
    for (double v : {_matrix.a, _matrix.b, _matrix.c, _matrix.d, _matrix.tx, _matrix.ty})
        h = h * 31 + std::hash<double>{}(v);
    return h;
}

std::string ZTMatrix::description() const {
    char buffer[224];
    std::snprintf(buffer, sizeof buffer, "<ZTMatrix; %p> {a: %f b: %f c: %f d: %f tx: %f ty: %f}",
                  static_cast<const void*>(this), _matrix.a, _matrix.b, _matrix.c, _matrix.d, _matrix.tx, _matrix.ty);
    return buffer;
}

}  // namespace zentile
