#include "Walk.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

#include "Orvix/Dictation/OrvixDictationControlsViewController.h"
#include "Orvix/Dictation/SpeechDictationViewController.h"
#include "Orvix/Menu/TovMenuModel.h"
#include "Orvix/Models/Study.h"
#include "Orvix/ViewerScreen/ImagingViewController.h"
#include "Orvix/ViewerScreen/OrvixFeaturesManager.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "kits/SpokenAudio.h"
#include "platform/kits/SpeechSession.h"
#include "platform/kits/SpeechView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/graphics/Screen.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"

using namespace zentile;
using namespace orvix;

namespace demo {

namespace {

// Whether the picture shows text (dark pixels) inside the rectangle (points, at the picture's two pixels a point).
bool showsText(const ui::Image& shot, const ui::Rect& box) {
    int dark = 0;
    const int x0 = std::max(0, static_cast<int>(box.minX() * 2)), x1 = std::min(shot.width(), static_cast<int>(box.maxX() * 2));
    const int y0 = std::max(0, static_cast<int>(box.minY() * 2)), y1 = std::min(shot.height(), static_cast<int>(box.maxY() * 2));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint32_t p = shot.pixelAt(x, y);
            const int luminance = (((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF)) / 10;
            if (luminance < 96) ++dark;
        }
    return dark >= 20;
}

}  // namespace

// The form scrolled as far as it goes: every section's box lies whole in view, clear of the floating controls,
// and shows its text in the window's pixels, so that the picture taken now shows the three sections readable.
bool Walk::reportShowsEverySectionAtItsEnd(const std::shared_ptr<SpeechDictationViewController>& form) {
    auto scroll = form->scrollView();
    auto controls = form->dictationControlsController();
    if (!scroll || !controls) return false;
    const double end = std::max(0.0, scroll->contentSize().height + scroll->contentInset().bottom -
                                         scroll->bounds().size.height);
    scroll->setContentOffset({0, end});
    layout();
    const ui::Rect visible = scroll->convertRectToView(scroll->bounds(), nullptr);
    const ui::Rect panel = controls->view()->convertRectToView(controls->view()->bounds(), nullptr);
    auto shot = _delegate->window()->snapshotImage(2);
    bool all = shot != nullptr;
    for (const auto& section : {form->clinicalText(), form->findingsText(), form->impressionsText()}) {
        const ui::Rect box = section->convertRectToView(section->bounds(), nullptr);
        const bool whole = box.minY() >= visible.minY() && box.maxY() <= visible.maxY();
        const bool covered = box.minX() < panel.maxX() && panel.minX() < box.maxX() && box.minY() < panel.maxY() &&
                             panel.minY() < box.maxY();
        if (!whole || covered || !shot || !showsText(*shot, box)) {
            std::fprintf(stderr, "orvix-demo: at the report's end its \"%s\" box is %s\n", section->identifier().c_str(),
                         !whole ? "not whole in view" : covered ? "under the dictation controls" : "without its text");
            all = false;
        }
    }
    return all;
}

// Each section's box, scrolled into view where it is not, shows its text in the window's pixels (a model that
// holds the text is not enough: the picture must show it); the form is then back at its top.
bool Walk::reportShowsItsSections(const std::shared_ptr<SpeechDictationViewController>& form) {
    auto scroll = form->scrollView();
    if (!scroll) return false;
    bool all = true;
    for (const auto& section : {form->clinicalText(), form->findingsText(), form->impressionsText()}) {
        scroll->scrollRectToVisible(section->frame(), false);
        layout();
        auto shot = _delegate->window()->snapshotImage(2);
        const ui::Rect box = section->convertRectToView(section->bounds(), nullptr);
        if (!shot || !showsText(*shot, box)) {
            std::fprintf(stderr, "orvix-demo: the report's \"%s\" box shows none of its text\n",
                         section->identifier().c_str());
            all = false;
        }
    }
    scroll->setContentOffset({0, 0});
    layout();
    return all;
}

// The report form as it first appears in a tablet's landscape window (1024 x 768, a window of its own for the
// moment, the phone's window of the walk left as it is), with the report's sections and the floating controls in
// their tray: from its top, Impressions below the fold and the scroll indicator flashed to say so
// (orvix-report-tablet.png).
bool Walk::tabletReportFormPicture(const std::shared_ptr<Study>& study, const std::string& clinical,
                                   const std::string& findings, const std::string& impressions) {
    const auto device = ui::Device::currentDevice();
    const auto idiom = device->userInterfaceIdiom();
    const ui::Rect screen = ui::Screen::mainScreen()->bounds();
    device->setUserInterfaceIdiom(ui::UserInterfaceIdiom::Pad);
    ui::Screen::mainScreen()->setBounds(ui::Rect::make(0, 0, 1024, 768));
    auto window = ui::Window::create(ui::Rect::make(0, 0, 1024, 768));
    auto root = ui::ViewController::create();
    root->view()->setFrame(window->bounds());
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto form = SpeechDictationViewController::create();
    form->loadViewIfNeeded();
    form->setStudy(study);
    form->clinicalText()->setText(clinical);
    form->findingsText()->setText(findings);
    form->impressionsText()->setText(impressions);
    form->showControlsViewController();
    root->presentViewController(form, true);
    bool shown = base::RunLoop::main().runUntil(
        [&] { return form->view()->window() == window && window->layer()->runningAnimations().empty() &&
                     form->view()->layer()->runningAnimations().empty(); },
        kBound);
    window->layoutIfNeeded();
    const auto scroll = form->scrollView();
    const auto& indicator = scroll->verticalScrollIndicator();
    const ui::Rect visible = scroll->convertRectToView(scroll->bounds(), nullptr);
    const ui::Rect lastBox = form->impressionsText()->convertRectToView(form->impressionsText()->bounds(), nullptr);
    if (!shown) std::fputs("orvix-demo: the tablet's report form did not appear\n", stderr);
    else if (scroll->contentOffset().y != 0) std::fputs("orvix-demo: the tablet's report form is not at its top\n", stderr);
    else if (!indicator || indicator->presentation().opacity < 0.5)
        std::fputs("orvix-demo: the tablet's report form shows no scroll indicator\n", stderr);
    else if (lastBox.maxY() <= visible.maxY())
        std::fputs("orvix-demo: the tablet's report form holds Impressions above its fold\n", stderr);
    const bool ok = shown && scroll->contentOffset().y == 0 && indicator && indicator->presentation().opacity >= 0.5 &&
                    lastBox.maxY() > visible.maxY();
    bool written = false;
    if (ok) {
        auto shot = window->snapshotImage(2);
        const auto path = _out / "orvix-report-tablet.png";
        written = shot && shot->writePNG(path.string());
        std::printf(written ? "orvix-demo: %s\n" : "orvix-demo: cannot write %s\n", path.c_str());
    }
    root->dismissViewControllerAnimated(false, nullptr);
    base::RunLoop::main().runUntil([&] { return !root->presentedViewController(); }, kBound);
    window->setHidden(true);
    device->setUserInterfaceIdiom(idiom);
    ui::Screen::mainScreen()->setBounds(screen);
    _delegate->window()->makeKeyAndVisible();
    layout();
    return ok && written;
}

// The menu's Dictation tile puts the floating controls over the viewer; Start, the findings spoken (flite's voice
// in a file in the microphone's place), two lines typed into the speech kit's bar, each naming its section
// (orvix-dictation.png), Report with the text, scrolled to its end so that its three sections show clear of the
// controls (orvix-report.png), Submit and the answer's OK; then the controls are closed, which leaves the viewer as
// it was; and the same report in a tablet's window as the form first shows it there (orvix-report-tablet.png).
int Walk::walkDictation() {
    const auto& viewer = _delegate->orvixAppController()->imagingViewController();
    const auto& features = viewer ? viewer->featuresManager() : nullptr;
    auto form = features ? std::dynamic_pointer_cast<SpeechDictationViewController>(features->dictationViewController())
                         : nullptr;
    if (!form) {
        std::fputs("orvix-demo: the viewer has no dictation screen\n", stderr);
        return 1;
    }
    const auto controls = form->dictationControlsController();
    auto fail = [](const char* what) {
        std::fprintf(stderr, "orvix-demo: %s\n", what);
        return 1;
    };
    if (!openMenu() || !tapTile(TovMenuTagDictation) ||
        !base::RunLoop::main().runUntil([&] { return controls->parentViewController() == viewer; }, kBound))
        return fail("the Dictation tile did not show the dictation controls");
    // The findings are said into a spoken file that takes the microphone's place; the rest is typed.
    // Named for this process, so that walks side by side do not speak into each other's file.
    const auto spokenFile =
        std::filesystem::temp_directory_path() / ("orvix-demo-dictation-" + std::to_string(::getpid()) + ".wav");
    const auto spoken = testsupport::writeSpokenAudio({{"findings"}, {"the lungs are clear period"}, {"no pleural effusion"}},
                                                      spokenFile.string());
    if (!spoken.ok) return fail(spoken.failure.c_str());
    const auto settings = base::UserDefaults::standardUserDefaults();
    settings->setObject(base::Value(spokenFile.string()), "speech_audio_file");
    layout();
    _touches->tapView(controls->dictateButton());
    const auto session = kits::SpeechSession::sharedSession();
    if (!base::RunLoop::main().runUntil(
            [&] { return form->sessionState() == DictationSessionStateRecording && session->shownSpeechBar(); }, kBound))
        return fail("Start did not start recording");
    const std::string heard = "The lungs are clear. No pleural effusion";
    const bool understood = base::RunLoop::main().runUntil([&] { return form->findingsText()->text() == heard; }, kBound);
    settings->removeObjectForKey("speech_audio_file");
    std::filesystem::remove(spokenFile);
    if (!understood) return fail("the spoken findings did not reach the report");
    std::printf("orvix-demo: the spoken findings reached the report\n");
    // Typed as they would be said: each line's section name at its start takes it there.
    for (const char* phrase : {"clinical history follow-up of a cough", "impressions no acute finding"}) {
        auto bar = session->shownSpeechBar();
        layout();
        if (!bar) return fail("the speech bar went away");
        _touches->tapView(bar->field());
        if (!_touches->typeText(phrase) || !_touches->typeText("\n")) return fail("the speech bar does not take typing");
        base::RunLoop::main().runUntil([] { return base::RunLoop::main().pendingTaskCount() == 0; }, 1);
    }
    if (form->impressionsText()->text() != "No acute finding" || form->clinicalText()->text() != "Follow-up of a cough")
        return fail("the typed lines did not reach their sections");
    if (auto bar = session->shownSpeechBar(); !bar || bar->heardWords() != "Impressions: No acute finding")
        return fail("the speech bar does not tell what the typed line wrote where");
    const auto study = form->study();
    const std::string clinical = form->clinicalText()->text(), findings = form->findingsText()->text(),
                      impressions = form->impressionsText()->text();
    base::RunLoop::main().runUntil([&] { return controls->view()->layer()->runningAnimations().empty(); }, kBound);
    if (!picture("orvix-dictation")) return 1;

    layout();
    _touches->tapView(controls->reportButton());
    if (!base::RunLoop::main().runUntil(
            [&] { return form->presentingViewController() && form->view()->window() && controls->parentViewController() == form; },
            kBound))
        return fail("Report did not present the report form");
    // The kit's reports of what the presentation did to the recording come in later passes.
    base::RunLoop::main().runUntil([] { return base::RunLoop::main().pendingTaskCount() == 0; }, 1);
    base::RunLoop::main().runUntil([&] { return form->view()->layer()->runningAnimations().empty(); }, kBound);
    std::printf("orvix-demo: the report form shows with the dictation %s\n",
                form->sessionState() == DictationSessionStateRecording ? "recording" : "paused");
    if (!reportShowsEverySectionAtItsEnd(form)) return fail("the report form hides a section");
    if (!picture("orvix-report")) return 1;
    if (!reportShowsItsSections(form)) return fail("the report form shows empty boxes");

    ui::AlertController::clearPresentedAlerts();
    layout();
    auto submit = form->toolBar()->buttonForItem(form->submitButton().get());
    if (!submit) return fail("the report form has no Submit");
    _touches->tapView(submit);
    if (!base::RunLoop::main().runUntil([] { return !ui::AlertController::presentedAlerts().empty(); }, kBound))
        return fail("Submit got no answer");
    auto alert = ui::AlertController::presentedAlerts().back();
    std::printf("orvix-demo: Submit answered \"%s\"\n", alert->message().value_or("").c_str());
    if (alert->message() != std::optional<std::string>("Report has been saved to PACS successfully."))
        return fail("the report was not saved");
    alert->tapAction(0);
    if (!base::RunLoop::main().runUntil(
            [&] { return !form->presentingViewController() && controls->parentViewController() == viewer; }, kBound))
        return fail("the saved report's OK did not close the form");
    layout();
    _touches->tapView(controls->closeButton());
    if (!base::RunLoop::main().runUntil([&] { return !controls->parentViewController(); }, kBound))
        return fail("the dictation controls did not close");
    std::printf("orvix-demo: dictated a report and saved it\n");
    if (!tabletReportFormPicture(study, clinical, findings, impressions)) return 1;
    return 0;
}

}  // namespace demo
