#pragma once
// What the dictation tests share: the speech dictation screen in a window of its own, with a stand-in for the
// imaging viewer that owns it (the viewer screen comes with its own part of the program): it presents the form
// for its study and puts the floating controls over itself, as the viewer does. The kit's shared session is reset
// before and after.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "Orvix/Dictation/DictationViewControllerDelegate.h"
#include "Orvix/Dictation/OrvixDictationControlsViewController.h"
#include "Orvix/Dictation/SpeechDictationViewController.h"
#include "Orvix/Preferences/UserPreferences.h"
#include "platform/base/UserDefaults.h"
#include "Orvix/Models/Study.h"
#include "Orvix/TovUIElements/ContentControllerPresentation.h"
#include "platform/base/RunLoop.h"
#include "platform/kits/SpeechSession.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedUiState.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace orvixtest {

class StandInViewer : public base::Object, public orvix::DictationViewControllerDelegate {
public:
    explicit StandInViewer(std::shared_ptr<ui::Window> window) : root(ui::ViewController::create()) {
        root->view()->setFrame(window->bounds());
        window->setRootViewController(root);
    }
    void displayDictationViewController() override {
        auto form = dictation.lock();
        if (!form) return;
        const auto& controls = form->dictationControlsController();
        if (auto button = controls->reportButton()) button->setEnabled(false);
        form->setStudy(study);
        if (controls->parentViewController()) dismissContentViewController(*root, controls);
        root->presentViewController(form, true);
    }
    void toggleDictationOverlay() override {
        auto form = dictation.lock();
        if (!form) return;
        const auto& controls = form->dictationControlsController();
        if (controls->parentViewController())
            dismissContentViewController(*root, controls);
        else
            orvix::showContentViewController(*root, controls);
    }

    std::shared_ptr<ui::ViewController> root;
    std::weak_ptr<orvix::SpeechDictationViewController> dictation;
    std::shared_ptr<orvix::Study> study;
};

inline std::shared_ptr<orvix::Study> janeDoesChestStudy() {
    auto study = orvix::Study::create();
    study->setStudyInstanceUID("2.25.31415926535.1.1");
    study->setPatientName("Doe^Jane");
    study->setPatientID("RS1001");
    study->setPatientBirthDate("19700412");
    study->setPatientSex("F");
    study->setStudyDate("20240105");
    study->setStudyTime("093000");
    study->setModalitiesInStudy("CT");
    study->setStudyDescription("CT Chest");
    study->setRepositoryName("ARCHIVE");
    return study;
}

// The screen and its stand-in viewer in a window of the given size.
class DictationScreen {
public:
    // With the dictation account name set in the user defaults before the screen is made.
    explicit DictationScreen(ui::Rect frame = {0, 0, 1024, 768}, const char* account = "reader") {
        if (account) base::UserDefaults::standardUserDefaults()->setObject(account, orvix::UserDefaultNusaUsername);
        std::filesystem::copy(ScopedAppBundle::shippedResources() + "/json", bundle.path() + "/json",
                              std::filesystem::copy_options::recursive);
        kits::SpeechSession::sharedSession()->reset();
        ui::AlertController::clearPresentedAlerts();
        window = ScopedUiState::keyWindow(frame);
        viewer = std::make_shared<StandInViewer>(window);
        viewer->study = janeDoesChestStudy();
        form = orvix::SpeechDictationViewController::create();
        form->setDictationLicenseGUID("licence-0000");
        form->setDictationPartnerGUID("partner-1111");
        form->loadViewIfNeeded();
        form->setDelegate(viewer);
        viewer->dictation = form;
    }
    ~DictationScreen() {
        kits::SpeechSession::sharedSession()->reset();
        ui::AlertController::clearPresentedAlerts();
    }
    DictationScreen(const DictationScreen&) = delete;
    DictationScreen& operator=(const DictationScreen&) = delete;

    const std::shared_ptr<orvix::OrvixDictationControlsViewController>& controls() const {
        return form->dictationControlsController();
    }
    static std::shared_ptr<kits::SpeechSession> session() { return kits::SpeechSession::sharedSession(); }
    // Lets the kit's reports and the completions queued so far run.
    static void settle() {
        bool drained = false;
        base::RunLoop::main().post([&] { base::RunLoop::main().post([&] { drained = true; }); });
        base::RunLoop::main().runUntil([&] { return drained; }, 20.0);
    }
    // Dictating over the viewer, with the findings spoken and copied into the report.
    void dictateFindings() {
        viewer->toggleDictationOverlay();
        form->startOrEndDictationSession();
        settle();
        ASSERT_EQ(form->sessionState(), orvix::DictationSessionStateRecording);
        ASSERT_TRUE(session()->recognize("findings"));
        ASSERT_TRUE(session()->recognize("Lungs are clear"));
        form->cacheReportText();
        ASSERT_TRUE(form->hasUnsavedReport());
    }
    // The alert presented last, or none.
    static std::shared_ptr<ui::AlertController> lastAlert() {
        auto alerts = ui::AlertController::presentedAlerts();
        return alerts.empty() ? nullptr : alerts.back();
    }

    // Taps, as a user would, through the window.
    void tap(const std::shared_ptr<ui::View>& view) {
        window->layoutIfNeeded();
        ui::TouchSimulator(window).tapView(view);
    }
    void tap(const std::shared_ptr<ui::Toolbar>& bar, const std::shared_ptr<ui::BarButtonItem>& item) {
        window->layoutIfNeeded();
        auto button = bar->buttonForItem(item.get());
        ASSERT_TRUE(button) << item->title();
        ui::TouchSimulator(window).tapView(button);
    }
    void tap(const std::shared_ptr<ui::NavigationBar>& bar, const std::shared_ptr<ui::BarButtonItem>& item) {
        window->layoutIfNeeded();
        auto button = bar->buttonForItem(item.get());
        ASSERT_TRUE(button) << item->title();
        ui::TouchSimulator(window).tapView(button);
    }
    bool formIsPresented() const { return viewer->root->presentedViewController() == form; }

    ScopedAppBundle bundle;
    ScopedUiState ui;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<StandInViewer> viewer;
    std::shared_ptr<orvix::SpeechDictationViewController> form;
};

}  // namespace orvixtest
