// The gesture manager, its factories, the listener base's dispatch and the three recognisers of our own, on a
// window driven by the touch simulator on a virtual clock.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Orvix/GestureManagement/TOVGenericGestureRecognizer.h"
#include "Orvix/GestureManagement/TOVGestureListener.h"
#include "Orvix/GestureManagement/TOVGestureListenerFactory.h"
#include "Orvix/GestureManagement/TOVGestureManager.h"
#include "Orvix/GestureManagement/TOVGestureRecognizerFactory.h"
#include "Orvix/GestureManagement/TOVPointerGestureRecognizer.h"
#include "Orvix/GestureManagement/TOVTapAndPanGestureRecognizer.h"
#include "platform/base/Exception.h"
#include "support/ScopedUiState.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"

using namespace orvix;

namespace {

using State = ui::GestureRecognizerState;
using Entries = std::vector<std::string>;

// Writes every call it gets into a shared journal, as "name:call".
class RecordingListener : public TOVGestureListener {
public:
    static std::shared_ptr<RecordingListener> create(std::string name, std::shared_ptr<Entries> journal) {
        auto l = std::shared_ptr<RecordingListener>(new RecordingListener());
        l->name = std::move(name);
        l->journal = std::move(journal);
        return l;
    }
    void start(const std::shared_ptr<ui::GestureRecognizer>&) override { note("start"); }
    void processChange(const std::shared_ptr<ui::GestureRecognizer>&) override {
        if (journal->empty() || journal->back() != name + ":change") note("change");
    }
    void end(const std::shared_ptr<ui::GestureRecognizer>&) override { note("end"); }
    void cancel(const std::shared_ptr<ui::GestureRecognizer>&) override { note("cancel"); }
    std::string name;
    std::shared_ptr<Entries> journal;

private:
    RecordingListener() = default;
    void note(const char* call) { journal->push_back(name + ":" + call); }
};

// Knows every name but "Unknown".
class RecordingFactory : public TOVGestureListenerFactory {
public:
    static std::shared_ptr<RecordingFactory> create(std::shared_ptr<Entries> journal) {
        auto f = std::shared_ptr<RecordingFactory>(new RecordingFactory());
        f->journal = std::move(journal);
        return f;
    }
    std::shared_ptr<TOVGestureListener> newGestureListener(const std::string& name) override {
        if (name == "Unknown") return nullptr;
        return RecordingListener::create(name, journal);
    }
    std::shared_ptr<Entries> journal;

private:
    RecordingFactory() = default;
};

class GestureManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock = ui.installVirtualClock();
        window = orvixtest::ScopedUiState::keyWindow({0, 0, 400, 400});
        area = ui::View::create({0, 0, 400, 400});
        area->setMultipleTouchEnabled(true);
        window->addSubview(area);
        touches = std::make_unique<ui::TouchSimulator>(window);
        manager = TOVGestureManager::createWithView(area);
        manager->setGestureListenerFactory(RecordingFactory::create(journal));
    }
    void TearDown() override {
        touches.reset();
        manager.reset();
    }
    void advance(double seconds) { orvixtest::ScopedUiState::advance(clock, seconds); }
    void dragFinger(const std::shared_ptr<ui::Touch>& t, ui::Point to) {
        advance(0.02);
        touches->touchMove(t, to);
    }

    orvixtest::ScopedUiState ui;
    std::shared_ptr<base::VirtualClock> clock;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::View> area;
    std::unique_ptr<ui::TouchSimulator> touches;
    std::shared_ptr<Entries> journal = std::make_shared<Entries>();
    TOVGestureManager::Ref manager;
};

TEST_F(GestureManagerTest, TheFactoryMakesEachKindWithItsSettings) {
    auto factory = TOVGestureRecognizerFactory::create();
    auto target = RecordingListener::create("x", journal);
    const base::Selector action(&TOVGestureListener::processGesture);
    auto make = [&](std::uint64_t kind) { return factory->newGestureRecognizer(kind, 2, 3, 8, target, action); };

    auto tap = std::dynamic_pointer_cast<ui::TapGestureRecognizer>(make(TovGestureTypeTap));
    ASSERT_TRUE(tap);
    EXPECT_EQ(tap->numberOfTapsRequired(), 3u);
    EXPECT_EQ(tap->numberOfTouchesRequired(), 2u);
    auto pan = std::dynamic_pointer_cast<ui::PanGestureRecognizer>(make(TovGestureTypePan));
    ASSERT_TRUE(pan);
    EXPECT_EQ(pan->minimumNumberOfTouches(), 2u);
    EXPECT_EQ(pan->maximumNumberOfTouches(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<ui::PinchGestureRecognizer>(make(TovGestureTypePinch)));
    auto swipe = std::dynamic_pointer_cast<ui::SwipeGestureRecognizer>(make(TovGestureTypeSwipe));
    ASSERT_TRUE(swipe);
    EXPECT_EQ(swipe->direction(), 8u);
    EXPECT_EQ(swipe->numberOfTouchesRequired(), 2u);
    auto tapAndPan = std::dynamic_pointer_cast<TOVTapAndPanGestureRecognizer>(make(TovGestureTypeTapAndPan));
    ASSERT_TRUE(tapAndPan);
    EXPECT_EQ(tapAndPan->numRequiredTaps(), 3u);
    EXPECT_EQ(tapAndPan->minimumNumberOfTouches(), 2u);
    EXPECT_EQ(tapAndPan->maximumNumberOfTouches(), 2u);
    auto generic = std::dynamic_pointer_cast<TOVGenericGestureRecognizer>(make(TovGestureTypeGeneric));
    ASSERT_TRUE(generic);
    EXPECT_EQ(generic->minimumNumberOfTouches(), 2u);
    EXPECT_EQ(generic->maximumNumberOfTouches(), 2u);
    EXPECT_DOUBLE_EQ(generic->maximumTimeIntervalForTouches(), 0.1);
    EXPECT_FALSE(make(6));
    EXPECT_FALSE(TOVGestureListenerFactory::create()->newGestureListener("Zoom"));
}

TEST_F(GestureManagerTest, AddingNeedsAKnownNameAndKindAndAttachesToTheView) {
    EXPECT_FALSE(manager->addGesture(TovGestureTypePan, 1, 0, 0, "Unknown"));
    EXPECT_FALSE(manager->addGesture(42, 1, 0, 0, "Pan"));
    EXPECT_TRUE(manager->gestureRecognizers().empty());
    EXPECT_TRUE(area->gestureRecognizers().empty());
    EXPECT_FALSE(manager->gestureListenerForName("Pan")) << "an unmade gesture leaves no listener";

    auto first = manager->addGesture(TovGestureTypePan, 1, 0, 0, "Pan");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->view(), area);
    EXPECT_EQ(first->delegate(), manager);
    auto firstListener = manager->gestureListenerForName("Pan");
    auto second = manager->addGesture(TovGestureTypeTap, 1, 1, 0, "Pan");
    EXPECT_EQ(manager->gestureRecognizers().size(), 2u);
    EXPECT_NE(manager->gestureListenerForName("Pan"), firstListener) << "the second replaces the entry";
    EXPECT_EQ(manager->gestureListeners().size(), 1u);
}

TEST_F(GestureManagerTest, SimultaneityIsOneWayUnlessBidirectionalAndEachPartnerIsListedOnce) {
    auto a = manager->addGesture(TovGestureTypePan, 1, 0, 0, "A");
    auto b = manager->addGesture(TovGestureTypeSwipe, 1, 0, 1, "B");
    auto c = manager->addGesture(TovGestureTypeTap, 1, 1, 0, "C");
    manager->allowSimultaneousGesture(a, b, false);
    manager->allowSimultaneousGesture(a, b, false);
    manager->allowSimultaneousGesture(a, c, true);
    EXPECT_EQ(manager->simultaneousGesturesFor(a.get()).size(), 2u);
    struct Case {
        std::shared_ptr<ui::GestureRecognizer> first, second;
        bool answer;
    };
    for (const auto& q : {Case{a, b, true}, Case{b, a, false}, Case{a, c, true}, Case{c, a, true},
                          Case{b, c, false}}) {
        EXPECT_EQ(manager->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(q.first, q.second),
                  q.answer)
            << manager->gestureListeners().size();
    }
    struct Missing {
        std::shared_ptr<ui::GestureRecognizer> first, second;
        const char* reason;
    };
    for (const auto& m : {Missing{nullptr, a, "Invalid parameter not satisfying: gesture != nil"},
                          Missing{a, nullptr, "Invalid parameter not satisfying: otherGesture != nil"}}) {
        try {
            manager->allowSimultaneousGesture(m.first, m.second, true);
            ADD_FAILURE() << "no assertion for " << m.reason;
        } catch (const base::Exception& e) {
            EXPECT_EQ(e.name(), base::NSInternalInconsistencyException);
            EXPECT_EQ(e.reason(), m.reason);
        }
    }
}

TEST_F(GestureManagerTest, CancellingEndsAGestureInProgressAndLeavesDisabledOnesDisabled) {
    auto pan = manager->addGesture(TovGestureTypePan, 1, 0, 0, "Pan");
    auto off = manager->addGesture(TovGestureTypeTap, 1, 1, 0, "Off");
    off->setEnabled(false);
    auto finger = touches->touchDown({100, 100});
    dragFinger(finger, {130, 100});
    manager->cancelCurrentGestures();
    EXPECT_EQ(*journal, (Entries{"Pan:start", "Pan:cancel"}));
    EXPECT_TRUE(pan->isEnabled());
    EXPECT_FALSE(off->isEnabled());
    EXPECT_FALSE(manager->gestureListenerForName("Pan")->continuousGestureInProgress());
    dragFinger(finger, {160, 100});
    touches->touchUp(finger);
    EXPECT_EQ(journal->size(), 2u) << "the cancelled gesture's touch is no longer followed";
}

TEST_F(GestureManagerTest, ClearingAndDestructionDetachEverythingAndEndWhatIsInProgress) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy);
        journal->clear();
        manager = TOVGestureManager::createWithView(area);
        manager->setGestureListenerFactory(RecordingFactory::create(journal));
        auto pan = manager->addGesture(TovGestureTypePan, 1, 0, 0, "Pan");
        auto b = manager->addGesture(TovGestureTypeTap, 1, 1, 0, "Tap");
        manager->allowSimultaneousGesture(pan, b, true);
        auto finger = touches->touchDown({100, 100});
        dragFinger(finger, {130, 100});
        if (destroy)
            manager.reset();
        else
            manager->clearGestures();
        EXPECT_EQ(*journal, (Entries{"Pan:start", "Pan:cancel"}));
        EXPECT_TRUE(area->gestureRecognizers().empty());
        EXPECT_FALSE(pan->view());
        EXPECT_FALSE(pan->delegate());
        if (!destroy) {
            EXPECT_TRUE(manager->gestureRecognizers().empty());
            EXPECT_TRUE(manager->gestureListeners().empty());
            EXPECT_TRUE(manager->simultaneousGesturesFor(pan.get()).empty());
        }
        touches->touchUp(finger);
    }
}

// The listener base's dispatch: start, change, end; a change with a number of touches outside the recogniser's
// range is dropped.
TEST_F(GestureManagerTest, TheListenerDispatchesStatesAndDropsChangesOutsideTheTouchRange) {
    auto pan = std::dynamic_pointer_cast<ui::PanGestureRecognizer>(manager->addGesture(TovGestureTypePan, 1, 0, 0, "Pan"));
    pan->setMaximumNumberOfTouches(3);
    pan->setMinimumNumberOfTouches(1);
    auto listener = manager->gestureListenerForName("Pan");
    auto finger = touches->touchDown({100, 100});
    dragFinger(finger, {130, 100});
    EXPECT_TRUE(listener->continuousGestureInProgress());
    // Narrowing the range afterwards: the next change (1 touch, minimum now 2) is dropped.
    pan->setMinimumNumberOfTouches(2);
    journal->clear();
    dragFinger(finger, {150, 100});
    EXPECT_TRUE(journal->empty());
    pan->setMinimumNumberOfTouches(1);
    dragFinger(finger, {170, 100});
    touches->touchUp(finger);
    EXPECT_EQ(*journal, (Entries{"Pan:change", "Pan:end"}));
    EXPECT_FALSE(listener->continuousGestureInProgress());
}

// Two fingers within 0.1 s: the second finger's timing decides.
TEST_F(GestureManagerTest, TheGenericRecogniserWantsItsFingersWithinTheWindow) {
    manager->addGesture(TovGestureTypeGeneric, 2, 0, 0, "Two");
    struct Case {
        const char* name;
        double secondAfter;  // < 0: no second finger
        bool pumpTimers;     // let the timer fire before the second finger
        int fingers;
        Entries expected;
    };
    const std::vector<Case> cases = {
        {"second after 0.05 s", 0.05, true, 2, {"Two:start", "Two:change", "Two:end"}},
        {"second after 0.15 s, the timer failed it", 0.15, true, 2, {}},
        {"second after 0.15 s, failed at the late touch", 0.15, false, 2, {}},
        {"three at once", 0, false, 3, {}},
        {"one finger alone", -1, true, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        journal->clear();
        ui::TouchSet down;
        if (c.fingers == 3) {
            down = touches->touchesDown({{100, 100}, {200, 100}, {300, 100}});
        } else {
            down.push_back(touches->touchDown({100, 100}));
            if (c.secondAfter >= 0) {
                if (c.pumpTimers)
                    advance(c.secondAfter);
                else
                    clock->advance(c.secondAfter);
                down.push_back(touches->touchDown({200, 100}));
            } else {
                advance(0.2);
            }
        }
        advance(0.02);
        touches->touchesMove({{down[0], {90, 100}}, {down.back(), {210, 100}}});
        touches->touchesUp(down);
        EXPECT_EQ(*journal, c.expected);
    }
}

TEST_F(GestureManagerTest, TheGenericRecogniserEndsWhenOneOfTwoFingersLifts) {
    manager->addGesture(TovGestureTypeGeneric, 2, 0, 0, "Two");
    auto down = touches->touchesDown({{100, 100}, {200, 100}});
    touches->touchUp(down[0]);
    EXPECT_EQ(*journal, (Entries{"Two:start", "Two:end"}));
    touches->touchUp(down[1]);
    EXPECT_EQ(journal->size(), 2u);
}

// A one-finger recogniser held behind the generic one begins when the generic's window closes, at 0.1 s.
TEST_F(GestureManagerTest, AOneFingerRecogniserWaitingForTheGenericBeginsAtATenthOfASecond) {
    auto two = manager->addGesture(TovGestureTypeGeneric, 2, 0, 0, "Two");
    auto one = manager->addGesture(TovGestureTypePan, 1, 0, 0, "One");
    one->requireGestureRecognizerToFail(two);
    auto finger = touches->touchDown({100, 100});
    dragFinger(finger, {130, 100});
    EXPECT_TRUE(journal->empty()) << "held while the generic one may still begin";
    advance(0.05);
    EXPECT_TRUE(journal->empty());
    advance(0.05);
    EXPECT_EQ(*journal, Entries{"One:start"});
    dragFinger(finger, {150, 100});
    touches->touchUp(finger);
    EXPECT_EQ(*journal, (Entries{"One:start", "One:change", "One:end"}));

    // With a second finger in time the generic one wins and the waiting one fails.
    journal->clear();
    auto first = touches->touchDown({100, 100});
    advance(0.03);
    auto second = touches->touchDown({200, 100});
    dragFinger(first, {80, 100});
    touches->touchesUp({first, second});
    EXPECT_EQ(*journal, (Entries{"Two:start", "Two:change", "Two:end"}));
}

TEST_F(GestureManagerTest, TapAndPanBeginsOnTheTouchAfterTheRequiredTaps) {
    manager->addGesture(TovGestureTypeTapAndPan, 1, 1, 0, "TapPan");
    struct Case {
        const char* name;
        int tapCount;  // of the touch that stays down
        bool moves;
        Entries expected;
    };
    const std::vector<Case> cases = {
        {"double tap, no movement", 2, false, {"TapPan:start", "TapPan:end"}},
        {"tap, then hold and drag", 2, true, {"TapPan:start", "TapPan:change", "TapPan:end"}},
        {"third touch of a triple tap", 3, true, {}},
        {"a single touch", 1, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        journal->clear();
        auto finger = touches->touchDown({100, 100}, c.tapCount);
        if (c.moves) {
            dragFinger(finger, {120, 100});
            dragFinger(finger, {140, 100});
        }
        touches->touchUp(finger);
        EXPECT_EQ(*journal, c.expected);
    }
}

TEST_F(GestureManagerTest, ThePointerFollowsOneFingerUntilASecondLands) {
    auto pointer = TOVPointerGestureRecognizer::create();
    auto listener = RecordingListener::create("Pointer", journal);
    pointer->addTarget(listener, base::Selector(&TOVGestureListener::processGesture));
    area->addGestureRecognizer(pointer);
    EXPECT_EQ(pointer->location(), (ui::Point{-1, -1}));
    auto finger = touches->touchDown({100, 100});
    dragFinger(finger, {120, 110});
    EXPECT_EQ(pointer->location(), (ui::Point{120, 110}));
    auto second = touches->touchDown({300, 300});
    EXPECT_EQ(*journal, (Entries{"Pointer:start", "Pointer:change", "Pointer:end"}));
    touches->touchUp(second);
    dragFinger(finger, {150, 110});
    touches->touchUp(finger);
    EXPECT_EQ(journal->size(), 3u);
    EXPECT_EQ(pointer->location(), (ui::Point{-1, -1}));

    // Lifting the finger ends it; two fingers at once never begin it.
    journal->clear();
    finger = touches->touchDown({100, 100});
    touches->touchUp(finger);
    auto both = touches->touchesDown({{100, 100}, {200, 200}});
    touches->touchesUp(both);
    EXPECT_EQ(*journal, (Entries{"Pointer:start", "Pointer:end"}));
}

}  // namespace
