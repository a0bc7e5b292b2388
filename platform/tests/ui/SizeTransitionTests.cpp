// Size transitions: controllers hear of the main screen's new size before the windows move, the coordinator's
// completions run after the new layout, and a change that keeps the size tells no one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "platform/ui/SizeTransition.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace {

// Records what it hears, with the window's width at that moment.
class RecordingController : public ui::ViewController {
public:
    // The constructor is private, so controllers come from here already owned by a shared_ptr,
    // which shared_from_this() needs further down. The log is held by plain pointer and has to
    // outlive the controller.
    static std::shared_ptr<RecordingController> create(std::string name, std::vector<std::string>& log) {
        auto controller = std::shared_ptr<RecordingController>(new RecordingController());
        controller->_name = std::move(name);
        controller->_log = &log;
        return controller;
    }
    void viewWillTransitionToSize(const ui::Size& size,
                                  const std::shared_ptr<ui::TransitionCoordinator>& coordinator) override {
        // The base call comes before this controller's own note and registration. The child hears
        // of the change within it, which is why its entry lands ahead of the root's and its
        // completion is handed over first.
        ui::ViewController::viewWillTransitionToSize(size, coordinator);
        note("will " + std::to_string(static_cast<int>(size.width)));
        // The coordinator keeps the completion until the transition ends, so it holds the
        // controller weakly. If the controller is gone by then, lock() gives null and nothing is
        // logged.
        auto weak = std::weak_ptr<RecordingController>(
            std::static_pointer_cast<RecordingController>(shared_from_this()));
        coordinator->animateAlongsideTransition(nullptr, [weak] {
            if (auto self = weak.lock()) self->note("completed");
        });
    }
    void viewWillLayoutSubviews() override {
        ui::ViewController::viewWillLayoutSubviews();
        note("layout");
    }

private:
    RecordingController() = default;
    void note(const std::string& what) {
        // Written as "-" when there is no view or the view is in no window, so a note can be taken
        // at any time.
        auto w = viewIfLoaded() ? viewIfLoaded()->window() : nullptr;
        _log->push_back(_name + " " + what + " in " + (w ? std::to_string(static_cast<int>(w->frame().width())) : "-"));
    }
    std::string _name;
    std::vector<std::string>* _log = nullptr;
};

class SizeTransitionTest : public uitest::ToolkitTest {};

TEST_F(SizeTransitionTest, ControllersHearBeforeTheMoveAndCompleteAfterTheNewLayout) {
    ui::Screen::mainScreen()->setBounds(ui::Rect::make(0, 0, 768, 1024));
    auto window = keyWindow({0, 0, 768, 1024});
    std::vector<std::string> log;
    auto root = RecordingController::create("root", log);
    auto child = RecordingController::create("child", log);
    window->setRootViewController(root);
    root->addChildViewController(child);
    child->view()->setFrame({0, 0, 100, 100});
    root->view()->addSubview(child->view());
    child->didMoveToParentViewController(root);
    // The first layout writes entries of its own. Running it here and clearing the log leaves only
    // what the transition causes.
    window->layoutIfNeeded();
    log.clear();

    EXPECT_TRUE(ui::transitionMainScreenToBounds(ui::Rect::make(0, 0, 1024, 768)));
    // Two "will" and two "completed" entries are the least there can be. The check is an ASSERT
    // because the indexing below would run out of range on a shorter log.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0], "child will 1024 in 768");
    EXPECT_EQ(log[1], "root will 1024 in 768");
    // Searched for rather than indexed, since the number of layout passes between the two ends of
    // the log is left open.
    EXPECT_NE(std::find(log.begin(), log.end(), "root layout in 1024"), log.end());
    EXPECT_EQ(log[log.size() - 2], "child completed in 1024");
    EXPECT_EQ(log.back(), "root completed in 1024");
    EXPECT_EQ(window->frame(), ui::Rect::make(0, 0, 1024, 768));

    // The same bounds again: nothing.
    log.clear();
    EXPECT_FALSE(ui::transitionMainScreenToBounds(ui::Rect::make(0, 0, 1024, 768)));
    EXPECT_TRUE(log.empty());
}

TEST_F(SizeTransitionTest, ACompletionHandedAfterTheTransitionRunsAtOnce) {
    ui::TransitionCoordinator coordinator;
    int runs = 0;
    // The blocks add 1, 10 and 100, so the sum tells which ran and how often. Here the animation
    // has run and its completion is still waiting.
    coordinator.animateAlongsideTransition([&] { ++runs; }, [&] { runs += 10; });
    EXPECT_EQ(runs, 1);
    coordinator.complete();
    // A second complete() must not run the completion again: 1 + 10 gives 11, where a repeat would
    // give 21.
    coordinator.complete();
    EXPECT_EQ(runs, 11);
    coordinator.animateAlongsideTransition(nullptr, [&] { runs += 100; });
    EXPECT_EQ(runs, 111);
}

}  // namespace
