/*
 * Checks that both resize event classes return the rectangle they were made with, whether given as
 * four numbers or as one value, and an empty one by default.
 */
#include <gtest/gtest.h>

#include "Zentile/Renderers/ZTResizeEvengArgs.h"
#include "Zentile/Renderers/ZTResizeEventArgs.h"

using namespace zentile;

namespace {

TEST(ZTResizeEventArgs, BothSpellingsCarryAFrame) {
    EXPECT_EQ(ZTResizeEventArgs::create()->frame(), ZTRectangle());
    EXPECT_EQ(ZTResizeEventArgs::eventWithX(1, 2, 3, 4)->frame(), ZTRectangle(1, 2, 3, 4));
    EXPECT_EQ(ZTResizeEvengArgs::eventWithRect({5, 6, 7, 8})->frame(), ZTRectangle(5, 6, 7, 8));
    EXPECT_EQ(ZTResizeEvengArgs::create()->frame(), ZTRectangle());
}

}  // namespace
