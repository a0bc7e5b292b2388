/*
 * Drives the base renderer through a bare subclass and checks its coordinate conversions and
 * events. View size and source size together give one aspect fit, which converts between points of
 * the view, pixels of the picture and normalised positions from 0 to 1. A change of either size
 * recomputes the fit and announces the transforms first, then the size that changed. Sizes that
 * cannot be fitted leave no transform, and the conversions then fall back to finite answers.
 * Handlers must run with the renderer unlocked, which the last test proves with a second thread.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <thread>
#include <limits>

#include "RendererTestSupport.h"
#include "Zentile/Renderers/ZTViewRenderer.h"
#include "platform/base/Exception.h"
#include "platform/base/Selector.h"

using namespace zentile;

namespace {

using renderertest::Events;

// The base renderer with nothing of its own, to see the transforms and events alone.
class PlainRenderer : public ZTViewRenderer {
public:
    // The constructor is private, so make_shared could not call it. Construction alone does not
    // hand over the target; initWithView does, so it has to run before the renderer is given out.
    static std::shared_ptr<PlainRenderer> create(std::shared_ptr<ui::Layer> target) {
        auto r = std::shared_ptr<PlainRenderer>(new PlainRenderer);
        r->initWithView(std::move(target));
        return r;
    }

private:
    PlainRenderer() = default;
};

// Scales such as 0.32 have no exact binary form, so points are compared within 1e-9 instead of for
// equality.
void expectPoint(ui::Point got, ui::Point want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-9) << what;
    EXPECT_NEAR(got.y, want.y, 1e-9) << what;
}

TEST(ZTViewRenderer, TransformsAreTheAspectFit) {
    struct Case {
        const char* name;
        double vw, vh, sw, sh;
        // One and the same place in three systems: points of the view, pixels of the picture, and
        // fractions of the picture's width and height.
        ui::Point local, source, normalized;
    } cases[] = {
        {"portrait view, square picture", 320, 480, 1000, 1000, {160, 240}, {500, 500}, {0.5, 0.5}},
        {"picture's top left corner", 320, 480, 1000, 1000, {0, 80}, {0, 0}, {0, 0}},
        {"picture's bottom right corner", 320, 480, 1000, 1000, {320, 400}, {1000, 1000}, {1, 1}},
        {"wide picture in a square view", 300, 300, 1000, 500, {150, 150}, {500, 250}, {0.5, 0.5}},
        {"wide picture, top edge", 300, 300, 1000, 500, {0, 75}, {0, 0}, {0, 0}},
        {"tall picture in a wide view", 800, 400, 100, 400, {400, 200}, {50, 200}, {0.5, 0.5}},
        {"picture of the view's size", 320, 480, 320, 480, {10, 20}, {10, 20}, {10.0 / 320, 20.0 / 480}},
    };
    // The first row has the scale min(320/1000, 480/1000) = 0.32, a picture of 320 x 320 and a
    // margin of 80 above, so local y = 240 becomes (240 - 80) / 0.32 = 500. In the tall row the
    // scale is min(8, 1) = 1 and the margin is at the side: (800 - 100) / 2 = 350, so local x =
    // 400 becomes 50.
    for (const auto& c : cases) {
        auto renderer = PlainRenderer::create(renderertest::targetOfSize(c.vw, c.vh));
        renderer->setSourceSize(ZTRectangle(0, 0, c.sw, c.sh));
        expectPoint(renderer->localToSource(c.local), c.source, c.name);
        expectPoint(renderer->sourceToLocal(c.source), c.local, c.name);
        expectPoint(renderer->localToNormalized(c.local), c.normalized, c.name);
        expectPoint(renderer->normalizedToLocal(c.normalized), c.local, c.name);
    }
}

TEST(ZTViewRenderer, BeforeAPictureTheSourceIsTheView) {
    auto renderer = PlainRenderer::create(renderertest::targetOfSize(320, 480));
    EXPECT_EQ(renderer->sourceSize(), ZTRectangle(0, 0, 320, 480));
    EXPECT_EQ(renderer->viewSize(), ZTRectangle(0, 0, 320, 480));
    // Without a source size there is no transform at all, and local and source points are the
    // same. Normalised points still scale with the view, so (1, 1) is its far corner.
    EXPECT_FALSE(renderer->localToSourceTransform());
    expectPoint(renderer->localToSource({7, 9}), {7, 9}, "identity");
    expectPoint(renderer->normalizedToLocal({1, 1}), {320, 480}, "normalised corner");
    // Drawing and clearing are left to subclasses. PlainRenderer overrides neither, so these calls
    // reach the base, which raises instead of silently doing nothing.
    EXPECT_THROW(renderer->renderBytes("image/png", {}, {}), base::Exception);
    EXPECT_THROW(renderer->clear(), base::Exception);
    EXPECT_THROW(ZTViewRenderer::create(), base::Exception);
    EXPECT_EQ(renderer->profilerInfo()->name(), "ViewRenderer");
}

// Sizes that cannot be fitted leave no transform: every conversion stays finite.
TEST(ZTViewRenderer, UnfittableSizesNeverGiveNonFiniteConversions) {
    // Some rows would slip past a plain check of the scale. A picture of 100 x 0 gives
    // min(320/100, 480/0) = 3.2, finite although there is no height to divide by. In the extreme
    // row 1e-300 / 1e300 underflows to 0.
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    struct Case {
        const char* name;
        double vw, vh, sw, sh;
    } cases[] = {
        {"empty picture (a corrupt JPEG)", 320, 480, 0, 0},
        {"picture without height", 320, 480, 100, 0},
        {"view of zero size", 0, 0, 1000, 1000},
        {"negative picture", 320, 480, -100, 100},
        {"picture not a number", 320, 480, nan, 100},
        {"infinite picture", 320, 480, inf, 100},
        {"extreme ratio", 1e-300, 1e-300, 1e300, 1e300},
    };
    for (const auto& c : cases) {
        auto renderer = PlainRenderer::create(renderertest::targetOfSize(c.vw, c.vh));
        renderer->setSourceSize(ZTRectangle(0, 0, c.sw, c.sh));
        EXPECT_FALSE(renderer->localToSourceTransform()) << c.name;
        EXPECT_FALSE(renderer->normalizedToLocalTransform()) << c.name;
        for (ui::Point p : {ui::Point{0, 0}, ui::Point{160, 240}, ui::Point{1, 1}}) {
            for (ui::Point q : {renderer->localToSource(p), renderer->sourceToLocal(p), renderer->localToNormalized(p),
                                renderer->normalizedToLocal(p)}) {
                EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y)) << c.name;
            }
            // The fallbacks differ: local to source returns the point unchanged, while local to
            // normalised gives (0, 0) for whatever point is asked.
            EXPECT_EQ(renderer->localToSource(p), p) << c.name;
            EXPECT_EQ(renderer->localToNormalized(p), (ui::Point{0, 0})) << c.name;
        }
    }
}

TEST(ZTViewRenderer, SourceSizeChangesFireTransformsThenSource) {
    auto renderer = PlainRenderer::create(renderertest::targetOfSize(300, 300));
    Events events;
    events.listen(renderer->transformsChanged(), "transforms");
    events.listen(renderer->sourceSizeChanged(), "source");
    // The view size is listened to as well, although the target is not resized here: its absence
    // from the lists below shows that a new source size does not announce it.
    events.listen(renderer->viewSizeChanged(), "view");
    renderer->setSourceSize(ZTRectangle(0, 0, 1000, 500));
    EXPECT_EQ(*events.names, (std::vector<std::string>{"transforms", "source"}));
    events.clear();
    // An equal size counts as no change, so code that sets the size repeatedly does not wake its
    // listeners.
    renderer->setSourceSize(ZTRectangle(0, 0, 1000, 500));
    EXPECT_TRUE(events.names->empty());
    // Taking the size away is a change too, since the source goes from 1000 x 500 to the 300 x 300
    // of the view.
    renderer->setSourceSize(std::nullopt);  // back to the view size
    EXPECT_EQ(*events.names, (std::vector<std::string>{"transforms", "source"}));
    EXPECT_EQ(renderer->sourceSize(), ZTRectangle(0, 0, 300, 300));
}

TEST(ZTViewRenderer, ATargetResizeRecomputesTheFit) {
    auto target = renderertest::targetOfSize(300, 300);
    auto renderer = PlainRenderer::create(target);
    renderer->setSourceSize(ZTRectangle(0, 0, 1000, 500));
    Events events;
    events.listen(renderer->transformsChanged(), "transforms");
    events.listen(renderer->viewSizeChanged(), "view");
    target->setFrame({0, 0, 600, 300});  // now the height limits: s = 0.6, picture 600 x 300 at (0, 0)
    EXPECT_EQ(*events.names, (std::vector<std::string>{"transforms", "view"}));
    // (300, 150) / 0.6 gives (500, 250). A stale fit, with scale 0.3 and a margin of 75, would
    // give x = 1000 instead.
    expectPoint(renderer->localToSource({300, 150}), {500, 250}, "centre");
    expectPoint(renderer->sourceToLocal({0, 0}), {0, 0}, "corner");
    target->setPosition({1000, 1000});  // moving does not resize
    // The count of 1 is still the one from setFrame above.
    EXPECT_EQ(events.count("view"), 1u);
}

// The view shows a renderer by activating it; the base only announces it, any number of times, with nothing.
TEST(ZTViewRenderer, ActivationAndDeactivationAreAnnouncedEachTime) {
    auto renderer = PlainRenderer::create(renderertest::targetOfSize(300, 300));
    Events events;
    events.listen(renderer->activated(), "activated");
    events.listen(renderer->deactivated(), "deactivated");
    events.listen(renderer->transformsChanged(), "transforms");
    renderer->activate();
    renderer->deactivate();
    renderer->activate();
    // Repeated activation is not filtered out, unlike an equal source size. The transforms are
    // listened to as well and stay out of the list, since showing a renderer changes no size.
    EXPECT_EQ(*events.names, (std::vector<std::string>{"activated", "deactivated", "activated"}));
    for (const auto& argument : *events.arguments) EXPECT_TRUE(argument.isNull());
}

// Runs a hook when an event fires.
class Hook : public base::Object {
public:
    static std::shared_ptr<Hook> create(std::function<void()> run) {
        auto hook = std::shared_ptr<Hook>(new Hook);
        hook->_run = std::move(run);
        return hook;
    }
    // The event's argument is dropped; what a hook needs to know about its event it carries in its
    // own capture.
    void onEvent(const base::Value&) { _run(); }

private:
    Hook() = default;
    std::function<void()> _run;
};

TEST(ZTViewRenderer, EventsFireOnceTheRendererIsUnlocked) {
    // Each handler asks another thread to convert a point through the renderer and waits for the answer: were the
    // renderer's lock held while its events run, that thread would wait for the handler, and the handler for it.
    auto target = renderertest::targetOfSize(300, 300);
    auto renderer = PlainRenderer::create(target);
    std::vector<std::string> answered;
    auto askAnotherThread = [&](const std::string& event) {
        // The promise is shared with the thread by value, because a timed-out wait lets this
        // function return while the detached thread is still running and may yet set the value.
        auto done = std::make_shared<std::promise<void>>();
        auto future = done->get_future();
        std::thread([renderer, done] {
            renderer->localToSource({1, 1});
            done->set_value();
        }).detach();
        // A timeout just leaves the event out of the answers, so a lock held too long shows up as
        // a failed comparison after ten seconds and not as a test that hangs.
        if (future.wait_for(std::chrono::seconds(10)) == std::future_status::ready) answered.push_back(event);
    };
    // Holds the hooks until the end of the test, so they are alive when the two size changes below
    // fire their events.
    std::vector<std::shared_ptr<Hook>> hooks;
    for (const auto& [name, publisher] : std::vector<std::pair<std::string, std::shared_ptr<ZTEventPublisher>>>{
             {"transforms", renderer->transformsChanged()},
             {"source", renderer->sourceSizeChanged()},
             {"view", renderer->viewSizeChanged()}}) {
        // The name is copied into the hook because the binding refers into the temporary vector,
        // which is gone after the loop, while the hook runs later.
        hooks.push_back(Hook::create([&askAnotherThread, name = name] { askAnotherThread(name); }));
        publisher->addSubscriber(hooks.back(), base::Selector(&Hook::onEvent, "onEvent:"));
    }
    renderer->setSourceSize(ZTRectangle(0, 0, 1000, 500));
    target->setFrame({0, 0, 600, 300});
    // The first pair comes from setSourceSize and the second from setFrame. The check follows
    // directly, so the handlers must have finished by the time those calls return.
    EXPECT_EQ(answered, (std::vector<std::string>{"transforms", "source", "transforms", "view"}));
}

}  // namespace
