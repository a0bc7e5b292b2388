/*
 * Lets tests drive the share screen without the app around it. The two delegates count or store
 * what a screen reports, and the fixture keeps them, the window and a root controller for the
 * length of a test. A test stores the result of `makeScreen` in `screen` before it calls `row` or
 * `names`, which read the table through that member, and calls `present` when the screen has to be
 * in the window. Expected pictures and tints come from the bundle and the styling code, so the
 * tests hold no copies of them.
 */
#pragma once
// The collaboration screens' fixture: a host connected to the reference server's viewer application with the
// shipped resources as its bundle, the share screen made for it, and helpers that read rows, looks and commands.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Orvix/Appearance/BrandingStyle.h"
#include "Orvix/Sharing/OrvixCollaborationInfoViewController.h"
#include "Orvix/Sharing/OrvixCollaborationParticipantTableViewCell.h"
#include "Zentile/Collaboration/ZTCollaborationManager.h"
#include "ImagingSession/ImagingSessionTestSupport.h"
#include "platform/base/Bundle.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedUiState.h"
#include "platform/ui/Button.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace orvixtest::collaboration {

using imaging::drainMainLoop;
using imaging::pumpUntil;

// Answers what the app controller would, and records what the screen tells it.
class RecordingCollaborationDelegate : public base::Object, public orvix::OrvixCollaborationInfoViewControllerDelegate {
public:
    void didPushAudioVideo() override { ++audioVideo; }
    bool serverSupportsSimplifiedUrlCollaborationLinks() override { return simplified; }
    void didEndSession() override { ++ended; }
    // The answer given to the screen. A test that wants the other case sets it to false before the
    // screen asks.
    bool simplified = true;
    int audioVideo = 0;
    int ended = 0;
};

// Dismisses what asks for it, as the app workflow controller does.
class RecordingPresentedDelegate : public base::Object, public orvix::TovPresentedViewControllerDelegate {
public:
    void dismissPresentedViewController(ui::ViewController& controller) override {
        ++dismissals;
        // The request is counted before this check, so `dismissals` counts requests, including one
        // from a controller that is not presented at all.
        if (controller.presentingViewController()) controller.presentingViewController()->dismissViewControllerAnimated(false);
    }
    // Answering true makes this delegate a receiver of actions. A subclass can answer false to see
    // what a screen does without one.
    bool respondsToPerformAction() const override { return true; }
    void performAction(const base::Dictionary& action) override { actions.push_back(action); }
    int dismissals = 0;
    std::vector<base::Dictionary> actions;
};

class CollaborationScreenTest : public imaging::ImagingSessionTest {
protected:
    void SetUp() override {
        base::Bundle::setPreferredLocalizations({});
        // The bundle is set before the base fixture starts and cleared after it has ended, so
        // resources can be found for all of the base fixture's life.
        base::Bundle::setMainBundlePath(ScopedAppBundle::shippedResources());
        imaging::ImagingSessionTest::SetUp();
        window = ScopedUiState::keyWindow();
        root = ui::ViewController::create();
        window->setRootViewController(root);
    }
    void TearDown() override {
        // `root` is still null when the base SetUp fails before it is made. What is presented is
        // closed first, then the screen is released, and the session behind it ends last.
        if (root && root->presentedViewController()) root->dismissViewControllerAnimated(false);
        screen.reset();
        imaging::ImagingSessionTest::TearDown();
        base::Bundle::setMainBundlePath("");
    }

    std::shared_ptr<orvix::OrvixCollaborationInfoViewController> makeScreen(
        const std::shared_ptr<orvix::ImagingServiceController>& controller) {
        auto made = orvix::OrvixCollaborationInfoViewController::create(controller);
        made->setCollaborationInfoViewDelegate(collaborationDelegate);
        made->setDelegate(presentedDelegate);
        made->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
        // The new screen is returned and not stored, so a test can make more than one. The caller
        // assigns `screen` itself.
        return made;
    }
    void present(const std::shared_ptr<ui::ViewController>& controller) {
        root->presentViewController(controller, false);
        // Runs the work that presenting has queued, so a test sees the settled screen.
        drainMainLoop();
    }

    // The row's cell, laid out.
    std::shared_ptr<orvix::OrvixCollaborationParticipantTableViewCell> row(long index) {
        auto table = screen->participantTableView();
        table->layoutIfNeeded();
        // Gives null when the table has no cell for the row or the cell is of another type. Tests
        // check the number of rows before they use the result.
        return std::dynamic_pointer_cast<orvix::OrvixCollaborationParticipantTableViewCell>(
            table->cellForRowAtIndexPath({0, index}));
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        auto table = screen->participantTableView();
        // Reloads first, so the names follow the manager's present state and not the rows of an
        // earlier layout. A row without a cell is left out, which makes the result shorter than
        // the row count.
        table->reloadData();
        table->layoutIfNeeded();
        for (long index = 0; index < table->numberOfRowsInSection(0); ++index)
            if (auto cell = row(index)) out.push_back(cell->nameLabel()->text());
        return out;
    }
    // Whether the button shows that picture of the bundle.
    static bool shows(const ui::Button& button, const char* name) {
        auto shown = button.imageForState(ui::ControlStateNormal);
        auto expected = ui::Image::imageNamed(name);
        // Compares the encoded pictures, so two separately loaded copies of one image match. A
        // picture missing on either side counts as not shown, so a wrong name cannot pass by
        // comparing nothing with nothing.
        return shown && expected && shown->pngData() == expected->pngData();
    }

    // The tints of the buttons' on and off looks.
    static ui::Color brandTint() {
        // The tint is read back from a throwaway view that was given the real style, so a changed
        // brand colour needs no change here.
        auto view = ui::View::create();
        orvix::BrandingStyle::applyBrandTint(*view);
        return view->tintColor();
    }
    static ui::Color offTint() {
        auto view = ui::View::create();
        orvix::BrandingStyle::applyOffTint(*view);
        return view->tintColor();
    }

    std::shared_ptr<RecordingCollaborationDelegate> collaborationDelegate =
        std::make_shared<RecordingCollaborationDelegate>();
    std::shared_ptr<RecordingPresentedDelegate> presentedDelegate = std::make_shared<RecordingPresentedDelegate>();
    // Declared before the window, the controllers and the screen, so it is destroyed after them.
    ScopedUiState ui;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<orvix::OrvixCollaborationInfoViewController> screen;
};

}  // namespace orvixtest::collaboration
