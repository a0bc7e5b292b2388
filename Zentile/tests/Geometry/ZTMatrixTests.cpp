/*
 * Checks that a ZTMatrix composes scale, translate and rotate in call order, that inverting it
 * undoes a mapping, and that matrices and rectangles compare by value. Mapped points go through
 * expectPoint, which allows a small tolerance, while matrices that must come back untouched are
 * compared exactly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Zentile/Geometry/ZTMatrix.h"
#include "Zentile/Geometry/ZTRectangle.h"

using namespace zentile;

namespace {

void expectPoint(ui::Point got, ui::Point want) {
    EXPECT_NEAR(got.x, want.x, 1e-9);
    EXPECT_NEAR(got.y, want.y, 1e-9);
}

TEST(ZTMatrix, StepsApplyAfterTheMatrixSoFar) {
    ZTMatrix m;
    EXPECT_EQ(m.matrix(), ui::AffineTransform::identity());
    // Each step acts on the result of the steps before it: x is 1 * 2 + 10 = 12 and y is 1 * 3 +
    // 20 = 23.
    m.scale(2, 3);
    m.translate(10, 20);
    expectPoint(m.transformPoint({1, 1}), {12, 23});  // scaled, then moved

    ZTMatrix n;
    // The same steps swapped give (1 + 10) * 2 = 22 and (1 + 20) * 3 = 63, so call order matters.
    n.translate(10, 20);
    n.scale(2, 3);
    expectPoint(n.transformPoint({1, 1}), {22, 63});  // moved, then scaled

    ZTMatrix r;
    // M_PI / 2 is not exactly a quarter turn in floating point, so its cosine comes out near zero
    // and needs a tolerance.
    r.rotate(M_PI / 2);
    EXPECT_NEAR(r.matrix().a, 0, 1e-12);
    EXPECT_NEAR(r.matrix().b, 1, 1e-12);
    EXPECT_NEAR(r.matrix().c, -1, 1e-12);
    expectPoint(r.transformPoint({1, 0}), {0, 1});
}

TEST(ZTMatrix, InvertUndoesAndLeavesSingularMatricesAlone) {
    ZTMatrix m;
    m.scale(0.32, 0.32);
    m.translate(0, 80);
    ZTMatrix inverse = m.clone();
    inverse.invert();
    expectPoint(inverse.transformPoint(m.transformPoint({500, 500})), {500, 500});
    // A fixed pair catches an error that a round trip could cancel out: 500 * 0.32 = 160, and 160
    // + 80 = 240.
    expectPoint(inverse.transformPoint({160, 240}), {500, 500});

    ZTMatrix zero(ui::AffineTransform{0, 0, 0, 0, 0, 0});
    zero.invert();
    EXPECT_EQ(zero.matrix(), (ui::AffineTransform{0, 0, 0, 0, 0, 0}));
    // No entry is zero here, yet the determinant is 1 * 4 - 2 * 2 = 0, so a check for an all-zero
    // matrix would not be enough.
    ZTMatrix line(ui::AffineTransform{1, 2, 2, 4, 5, 6});
    line.invert();
    EXPECT_EQ(line.matrix(), (ui::AffineTransform{1, 2, 2, 4, 5, 6}));
    m.identity();
    EXPECT_EQ(m, ZTMatrix());
}

TEST(ZTMatrix, EqualityCopiesAndDescriptions) {
    ZTMatrix a, b;
    a.scale(2, 2);
    EXPECT_FALSE(a.isEqual(&b));
    EXPECT_FALSE(a.isEqual(nullptr));
    b.scale(2, 2);
    EXPECT_TRUE(a.isEqualToMatrix(&b));
    EXPECT_EQ(a.hash(), b.hash());
    ZTMatrix c = a.clone();
    c.translate(1, 0);
    EXPECT_FALSE(a == c);  // a clone is independent

    ZTRectangle r(1, 2, 3, 4);
    EXPECT_TRUE(r.isEqual(&r));
    EXPECT_FALSE(r.isEqual(nullptr));
    ZTRectangle s = ZTRectangle::rectWithX(1, 2, 3, 4);
    EXPECT_EQ(ZTRectangle::rectWithCGRect({1, 2, 3, 4}), s);
    EXPECT_TRUE(r.isEqualToRectangle(&s));
    s.setHeight(5);
    EXPECT_FALSE(r == s);
    EXPECT_EQ(ZTRectangle(), ZTRectangle(0, 0, 0, 0));
    std::string text = r.description();
    // rfind with position 0 matches only at the start of the text. The digits of the address vary
    // from run to run, so just the text around them is checked.
    EXPECT_EQ(text.rfind("<ZTRectangle; 0x", 0), 0u) << text;
    EXPECT_NE(text.find("> {x: 1.000000 y: 2.000000 width: 3.000000 height: 4.000000}"), std::string::npos) << text;
}

}  // namespace
