/*
 * Checks layers from their geometry up to the pixels they produce. Changing a layer only marks it
 * for display or layout; the work runs later, in a transaction flush, a pass of the main loop, a
 * direct layout request or a rendering. The tests therefore read the drawing delegate's counters
 * before and after such a step. Pending work and disabled actions are reached through static calls
 * on the transaction, not through a layer, so they are shared between layers. The rendering tests
 * draw a small tree into a bitmap and compare single pixels.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/PixelTestSupport.h"
#include "platform/base/Exception.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayerDelegate.h"
#include "platform/ui/Transaction.h"

using uitest::ARGB;
using uitest::near;

namespace {

// Alpha comes first. kNone is what a pixel keeps when nothing was drawn on it.
const ARGB kRed{255, 255, 0, 0};
const ARGB kGreen{255, 0, 255, 0};
const ARGB kBlue{255, 0, 0, 255};
const ARGB kNone{0, 0, 0, 0};

class Observer : public base::Object {
public:
    // The constructor is private, which std::make_shared cannot reach, hence the plain new.
    static std::shared_ptr<Observer> create() { return std::shared_ptr<Observer>(new Observer); }
    std::vector<std::string> keys;

private:
    Observer() = default;
};

// Counts its calls, so that a test can tell one pass from several, and fills the whole layer so
// that any pixel of the contents shows whether drawing took place.
class DrawingDelegate : public ui::LayerDelegate {
public:
    int draws = 0;
    int layouts = 0;
    ui::Color colour = ui::Color::redColor();
    bool respondsToDrawLayer() const override { return true; }
    void drawLayer(ui::Layer& layer, ui::GraphicsContext& context) override {
        ++draws;
        context.setFillColor(colour);
        // The bounds are in points whatever the contents scale: for a 4 x 3 layer at scale 2 this
        // fill has to reach pixel (7, 5).
        context.fillRect(layer.bounds());
    }
    void layoutSublayersOfLayer(ui::Layer&) override { ++layouts; }
};

TEST(Layer, FrameFollowsBoundsPositionAnchorAndTransform) {
    auto layer = ui::Layer::create();
    layer->setFrame({10, 20, 100, 50});
    EXPECT_EQ(layer->bounds(), (ui::Rect{0, 0, 100, 50}));
    // The position is where the anchor lies in the superlayer: 10 + 0.5 * 100 = 60 and 20 + 0.5 *
    // 50 = 45.
    EXPECT_EQ(layer->position(), (ui::Point{60, 45}));
    // Moving the anchor keeps the position, so the frame shifts instead: its origin is now the
    // position itself.
    layer->setAnchorPoint({0, 0});
    EXPECT_EQ(layer->frame(), (ui::Rect{60, 45, 100, 50}));
    layer->setAnchorPoint({0.5, 0.5});
    layer->setAffineTransform(ui::AffineTransform::makeScale(2, 2));
    // 60 - 0.5 * 200 = -40 and 45 - 0.5 * 100 = -5; the bounds stay 100 x 50.
    EXPECT_EQ(layer->frame(), (ui::Rect{-40, -5, 200, 100}));  // scaled about its centre
    // Replaces the scale rather than adding to it, so the sides are 50 and 100, not doubled. The
    // cosine of M_PI / 2 is not exactly zero, hence the tolerance.
    layer->setAffineTransform(ui::AffineTransform::makeRotation(M_PI / 2));
    ui::Rect f = layer->frame();
    EXPECT_NEAR(f.width(), 50, 1e-9);
    EXPECT_NEAR(f.height(), 100, 1e-9);
}

TEST(Layer, ConvertsPointsThroughTheTree) {
    auto root = ui::Layer::create();
    root->setFrame({0, 0, 200, 200});
    auto child = ui::Layer::create();
    child->setFrame({50, 50, 100, 100});
    child->setBounds({10, 10, 100, 100});  // scrolled content: bounds origin moves the inside
    auto grandchild = ui::Layer::create();
    grandchild->setFrame({20, 20, 10, 10});
    root->addSublayer(child);
    child->addSublayer(grandchild);
    // The child's bounds origin is subtracted and its frame origin added: 20 - 10 + 50 = 60.
    EXPECT_EQ(grandchild->convertPoint({0, 0}, root.get()), (ui::Point{60, 60}));
    EXPECT_EQ(root->convertPoint({60, 60}, grandchild.get()), (ui::Point{0, 0}));
    // With no layer given, the point is taken in the coordinates of the top of the tree, which
    // match the root's here because its frame starts at 0, 0.
    EXPECT_EQ(grandchild->convertPointFromLayer({60, 60}, nullptr), (ui::Point{0, 0}));
    child->setAffineTransform(ui::AffineTransform::makeScale(2, 2));
    ui::Point p = grandchild->convertPoint({0, 0}, root.get());
    EXPECT_NEAR(p.x, 20, 1e-9);  // the child's position 100 + 2 * (20 - its anchor 60)
    EXPECT_EQ(root->hitTest({-5, -5}), nullptr);
    // p is the grandchild's top left corner, which counts as inside, and the deepest layer wins
    // over the child and the root that also contain it.
    EXPECT_EQ(root->hitTest(p), grandchild);
}

TEST(Layer, SublayersKeepZOrderAndMoveBetweenParents) {
    auto a = ui::Layer::create(), b = ui::Layer::create();
    auto x = ui::Layer::create(), y = ui::Layer::create(), z = ui::Layer::create();
    a->addSublayer(x);
    a->addSublayer(y);
    // Index 0 is the bottom of the order, drawn first.
    a->insertSublayer(z, 0);
    EXPECT_EQ(a->sublayers(), (std::vector<std::shared_ptr<ui::Layer>>{z, x, y}));
    a->addSublayer(z);  // already there: moves to the top
    EXPECT_EQ(a->sublayers(), (std::vector<std::shared_ptr<ui::Layer>>{x, y, z}));
    // A layer has one superlayer at most: adding it to b takes it out of a.
    b->addSublayer(x);
    EXPECT_EQ(a->sublayers().size(), 2u);
    EXPECT_EQ(x->superlayer(), b);
    x->removeFromSuperlayer();
    EXPECT_EQ(x->superlayer(), nullptr);
    EXPECT_TRUE(b->sublayers().empty());
    x->removeFromSuperlayer();  // no superlayer: nothing happens
    // a is y's superlayer, so this would close a loop in the tree; adding a layer to itself is the
    // shortest such loop.
    EXPECT_THROW(y->addSublayer(a), base::Exception);
    EXPECT_THROW(a->addSublayer(a), base::Exception);
}

TEST(Layer, NullActionsAndDisabledTransactionsKeepChangesFromAnimating) {
    auto parent = ui::Layer::create();
    auto plain = ui::Layer::create();
    auto quiet = ui::Layer::create();
    // A null entry under a key stops the animation that a change of that key would otherwise add;
    // keys left out still animate.
    quiet->setActions({{"onOrderIn", nullptr},
                       {"onOrderOut", nullptr},
                       {"sublayers", nullptr},
                       {"contents", nullptr},
                       {"bounds", nullptr}});
    plain->setFrame({0, 0, 10, 10});  // not in a tree yet: nothing animates
    EXPECT_TRUE(plain->animationKeys().empty());
    parent->addSublayer(plain);
    parent->addSublayer(quiet);
    // The animation goes to the layer that was added, not to its new parent.
    EXPECT_EQ(plain->animationKeys(), (std::vector<std::string>{"onOrderIn"}));
    EXPECT_TRUE(quiet->animationKeys().empty());

    plain->setBounds({0, 0, 20, 20});
    quiet->setBounds({0, 0, 20, 20});
    quiet->addSublayer(ui::Layer::create());
    quiet->setContents(ui::BitmapContext::create({1, 1})->makeImage());
    EXPECT_TRUE(quiet->animationKeys().empty());
    // The earlier onOrderIn is still listed, since nothing has run or removed it; new keys follow
    // in the order of the changes.
    EXPECT_EQ(plain->animationKeys(), (std::vector<std::string>{"onOrderIn", "bounds"}));

    quiet->setPosition({3, 3});  // "position" has no null action: only a disabled transaction keeps it still
    EXPECT_EQ(quiet->animationKeys(), (std::vector<std::string>{"position"}));
    // Clears the position animation, so that the empty list expected after the transaction can
    // only mean that nothing was added in it.
    quiet->removeAllAnimations();
    {
        ui::ScopedTransaction transaction(true);
        EXPECT_TRUE(ui::Transaction::disableActions());
        ui::Transaction::begin();  // nested: inherits
        EXPECT_TRUE(ui::Transaction::disableActions());
        // Both frames change the position as well as the bounds, so with actions enabled each
        // layer would gain a "position" key.
        quiet->setFrame({5, 5, 30, 30});
        plain->setFrame({5, 5, 30, 30});
        // Closes only the nested transaction; the outer one ends with the scope, and actions are
        // enabled again after it.
        ui::Transaction::commit();
    }
    EXPECT_FALSE(ui::Transaction::disableActions());
    EXPECT_TRUE(quiet->animationKeys().empty());
    EXPECT_EQ(plain->animationKeys(), (std::vector<std::string>{"onOrderIn", "bounds"}));
}

TEST(Layer, ObserversHearBoundsChanges) {
    auto layer = ui::Layer::create();
    auto observer = Observer::create();
    // The callback holds a plain pointer, so it does not keep the observer alive; the local shared
    // pointer does, past the last change.
    layer->addObserver(observer, "bounds", [o = observer.get()](base::Object&, const std::string& key) {
        o->keys.push_back(key);
    });
    layer->setFrame({0, 0, 10, 10});
    layer->setFrame({0, 0, 10, 10});  // unchanged: no notice
    layer->setPosition({100, 100});   // position only: not the bounds
    layer->setBounds({0, 0, 11, 10});
    // One notice for the first frame, whose size was new, and one for the width going from 10 to
    // 11.
    EXPECT_EQ(observer->keys.size(), 2u);
}

TEST(Layer, SetNeedsDisplayDrawsThroughTheDelegateInTheNextPass) {
    auto delegate = std::make_shared<DrawingDelegate>();
    auto layer = ui::Layer::create();
    layer->setFrame({0, 0, 4, 3});
    layer->setContentsScale(2);
    layer->setDelegate(delegate);
    layer->setNeedsDisplay();
    // A second request before the pass is merged with the first: one draw is expected for both.
    layer->setNeedsDisplay();
    EXPECT_EQ(delegate->draws, 0);
    EXPECT_TRUE(ui::Transaction::hasPendingWork());
    ui::Transaction::flush();
    EXPECT_EQ(delegate->draws, 1);
    ASSERT_TRUE(layer->contents());
    // 4 x 3 points at scale 2 make 8 x 6 pixels, so (7, 5) below is the last one.
    EXPECT_EQ(layer->contents()->width(), 8);
    EXPECT_EQ(layer->contents()->height(), 6);
    EXPECT_TRUE(near(layer->contents()->pixelAt(7, 5), kRed));
    // Nothing was marked since the last flush, so this one must not draw again.
    ui::Transaction::flush();
    EXPECT_EQ(delegate->draws, 1);
    EXPECT_EQ(delegate->layouts, 1);  // the first frame asked for layout too
}

TEST(Layer, DisplayAndLayoutHappenInALaterPassOfTheMainLoop) {
    auto delegate = std::make_shared<DrawingDelegate>();
    auto layer = ui::Layer::create();
    layer->setDelegate(delegate);
    layer->setFrame({0, 0, 2, 2});
    base::RunLoop::main().post([&] {
        layer->setNeedsDisplay();
        EXPECT_EQ(delegate->draws, 0);  // never inside the change
    });
    // Waits for the drawing itself, with ten seconds as the limit. The posted block refers to
    // locals, so the loop has to run it before this test returns.
    EXPECT_TRUE(base::RunLoop::main().runUntil([&] { return delegate->draws == 1; }, 10.0));
    EXPECT_EQ(delegate->layouts, 1);
    EXPECT_FALSE(ui::Transaction::hasPendingWork());
}

TEST(Layer, LayoutRunsForResizedLayersOnly) {
    auto delegate = std::make_shared<DrawingDelegate>();
    auto layer = ui::Layer::create();
    layer->setDelegate(delegate);
    layer->setFrame({0, 0, 10, 10});
    ui::Transaction::flush();
    EXPECT_EQ(delegate->layouts, 1);
    // Moving a layer leaves its size and its inside alone, so no layout is due.
    layer->setPosition({40, 40});
    ui::Transaction::flush();
    EXPECT_EQ(delegate->layouts, 1);
    layer->setBounds({0, 0, 12, 10});
    // Lays out at once, without waiting for a flush.
    layer->layoutIfNeeded();
    EXPECT_EQ(delegate->layouts, 2);
}

// A red root with a blue child holding a green 2 x 2 picture, a half-transparent child and a hidden child.
TEST(Layer, RenderInContextCompositesTheTree) {
    auto root = ui::Layer::create();
    root->setFrame({100, 100, 40, 40});  // the root's own position does not move the rendering
    root->setBackgroundColor(ui::Color::redColor());

    auto picture = ui::BitmapContext::createWithPixels(2, 2);
    picture->setFillColor(ui::Color::greenColor());
    picture->fillRect({0, 0, 2, 2});
    auto withContents = ui::Layer::create();
    withContents->setFrame({0, 0, 20, 20});
    withContents->setBackgroundColor(ui::Color::blueColor());
    withContents->setContents(picture->makeImage());
    // The picture covers 9 to 11 on both axes of the 20 x 20 layer: (10, 10) shows it and (2, 2)
    // the blue background.
    withContents->setContentsGravity(ui::ContentsGravity::Center);  // 2 x 2 points in the middle

    auto faded = ui::Layer::create();
    faded->setFrame({20, 0, 20, 20});
    faded->setBackgroundColor(ui::Color::blueColor());
    faded->setOpacity(0.5);

    auto hidden = ui::Layer::create();
    hidden->setFrame({0, 20, 20, 20});
    hidden->setBackgroundColor(ui::Color::blueColor());
    hidden->setHidden(true);

    auto moved = ui::Layer::create();
    moved->setFrame({0, 0, 4, 4});
    moved->setBackgroundColor(ui::Color::greenColor());
    // Moves the square from 0..4 to 30..34. Being added last it lies on top, so if the transform
    // were ignored it would turn (2, 2) green.
    moved->setAffineTransform(ui::AffineTransform::makeTranslation(30, 30));

    for (auto& l : {withContents, faded, hidden, moved}) root->addSublayer(l);

    auto ctx = ui::BitmapContext::create({40, 40});
    root->renderInContext(*ctx);
    EXPECT_TRUE(near(ctx->pixelAt(2, 2), kBlue));
    EXPECT_TRUE(near(ctx->pixelAt(10, 10), kGreen));
    EXPECT_TRUE(near(ctx->pixelAt(30, 10), {255, 128, 0, 127}, 2));  // blue at half over red
    EXPECT_TRUE(near(ctx->pixelAt(10, 30), kRed));                   // hidden
    EXPECT_TRUE(near(ctx->pixelAt(32, 32), kGreen));                 // translated by its transform
    EXPECT_TRUE(near(ctx->pixelAt(28, 28), kRed));

    auto image = ctx->makeImage();
    auto path = ::testing::TempDir() + "/layer-tree.png";
    ASSERT_TRUE(image->writePNG(path));
    // Decodes the bytes made in memory, not the file; for the file only the success of writing is
    // checked.
    auto again = ui::Image::imageWithData(image->pngData());
    ASSERT_TRUE(again);
    EXPECT_TRUE(near(again->pixelAt(10, 10), kGreen));
}

TEST(Layer, RenderingDrawsLayersThatWaitForDisplayAndClipsWhenAsked) {
    auto delegate = std::make_shared<DrawingDelegate>();
    delegate->colour = ui::Color::blueColor();
    auto root = ui::Layer::create();
    root->setFrame({0, 0, 20, 20});
    root->setMasksToBounds(true);
    auto drawn = ui::Layer::create();
    // Reaches from 10 to 30, while the root ends at 20. The bitmap is 30 wide so that (25, 25)
    // exists and can show the clipping.
    drawn->setFrame({10, 10, 20, 20});  // half outside the root
    drawn->setDelegate(delegate);
    drawn->setNeedsDisplay();
    root->addSublayer(drawn);
    auto ctx = ui::BitmapContext::create({30, 30});
    root->renderInContext(*ctx);
    // Rendering drew the waiting layer itself; no flush came before it.
    EXPECT_EQ(delegate->draws, 1);
    EXPECT_TRUE(near(ctx->pixelAt(15, 15), kBlue));
    EXPECT_TRUE(near(ctx->pixelAt(25, 25), kNone));
    // Runs whatever is still pending while the layers and the delegate exist, so that it is not
    // left for a later test.
    ui::Transaction::flush();
}

}  // namespace
