/*
 * Drives a report form whose text fields take speech from a kit, and tells the user how a
 * submission ended. Starting and stopping only ask the kit; the state changes to recording or
 * paused when the kit calls back, and the floating controls follow it. Each submission result has
 * its own callback, which takes down the progress view and puts an alert over whatever is on top.
 * An answer of 200 removes the draft, while an outcome that leaves doubt keeps it. Closures that
 * act on the form hold it weakly, so an alert or notification does not keep it alive.
 */
#include "Orvix/Dictation/SpeechDictationViewController.h"

#include "Orvix/Appearance/BrandingStyle.h"
#include "Orvix/Dictation/OrvixDictationControlsViewController.h"
#include "Orvix/Logging/Logger.h"
#include "Orvix/Preferences/UserPreferences.h"
#include "Orvix/TovUIElements/OrvixProgressMonitorViewController.h"
#include "platform/base/Bundle.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/NotificationCenter.h"
#include "platform/kits/SpeechView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SizeTransition.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

namespace orvix {

namespace {

// The English text is itself the lookup key, so rewording a text at a call also changes the key
// that translations are found by.
std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

// The only "Type" for which createForDictationInformation() builds a controller.
constexpr const char* kDictationType = "nusa";

}  // namespace

// Creation has two steps because the second initializer calls shared_from_this(), which works only
// once a shared_ptr owns the object. It could not run in the constructor.
std::shared_ptr<SpeechDictationViewController> SpeechDictationViewController::create() {
    auto controller = std::shared_ptr<SpeechDictationViewController>(new SpeechDictationViewController());
    controller->initBaseDictationViewController();
    controller->initSpeechDictationViewController();
    return controller;
}

// The kit's speech bar takes the bottom of the window while it shows; the toolbar moves above it.
void SpeechDictationViewController::initSpeechDictationViewController() {
    std::weak_ptr<SpeechDictationViewController> weak =
        std::static_pointer_cast<SpeechDictationViewController>(shared_from_this());
    // One handler serves showing and hiding, because it only asks for a new layout and carries no
    // state of its own.
    auto relayout = [weak](const base::Notification&) {
        if (auto self = weak.lock()) self->updateBottomLayout();
    };
    auto center = base::NotificationCenter::defaultCenter();
    center->addObserver(weak, kits::SpeechViewDidShowNotification, nullptr, relayout);
    center->addObserver(weak, kits::SpeechViewDidHideNotification, nullptr, relayout);
}

// The height the speech bar takes from the bottom of this form: a bar 60 high in the same window
// gives 60, one in another window gives 0. viewIfLoaded() is used so that asking does not load the
// view.
double SpeechDictationViewController::bottomInset() const {
    auto bar = kits::SpeechSession::sharedSession()->shownSpeechBar();
    auto root = viewIfLoaded();
    if (!bar || !root || bar->window() != root->window()) return 0;
    return bar->frame().size.height;
}

std::shared_ptr<SpeechDictationViewController> SpeechDictationViewController::createForDictationInformation(
    const std::optional<base::Dictionary>& dictationInformation) {
    if (!dictationInformation) return nullptr;
    // Both sides are optionals, so a missing or non-text "Type" compares unequal and gives null
    // like a wrong one.
    if ((*dictationInformation)["Type"].text() != std::optional<std::string>(kDictationType)) return nullptr;
    auto controller = create();
    // Both values have to be set before the first session, since openApplicationForASession()
    // hands them to the kit when it opens.
    controller->setDictationLicenseGUID((*dictationInformation)["LicenseGUID"].text());
    controller->setDictationPartnerGUID((*dictationInformation)["PartnerGUID"].text());
    return controller;
}

SpeechDictationViewController::~SpeechDictationViewController() {
    // The raw pointer is passed because shared_from_this() no longer works during destruction.
    base::NotificationCenter::defaultCenter()->removeObserver(this);
}

bool SpeechDictationViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "SpeechDictationViewController" || BaseDictationViewController::isKindOfClassNamed(name);
}

void SpeechDictationViewController::viewDidLoad() {
    BaseDictationViewController::viewDidLoad();
    BrandingStyle::applyViewStyle(*view());
    createDisplayNameLabel();
    resetReport();
    // The bar, its item and its left button may each be absent and are checked. The labels and the
    // submit button below are used unchecked, so they must exist by this point.
    if (auto bar = navigationBar(); bar && bar->topItem()) {
        bar->topItem()->setTitle(localized("Report"));
        if (auto close = bar->topItem()->leftBarButtonItem()) close->setTitle(localized("Close"));
    }
    patientStaticLabel()->setText(localized("Patient:"));
    dobStaticLabel()->setText(localized("DOB:"));
    sexStaticLabel()->setText(localized("Sex:"));
    studyStaticLabel()->setText(localized("Study:"));
    studyDateStaticLabel()->setText(localized("Study Date:"));
    clinicalLabel()->setText(localized("Clinical History"));
    findingsLabel()->setText(localized("Findings"));
    impressionsLabel()->setText(localized("Impressions"));
    submitButton()->setTitle(localized("Submit"));
}

void SpeechDictationViewController::viewWillLayoutSubviews() {
    BaseDictationViewController::viewWillLayoutSubviews();
    updateConstraintsForImpressionsFieldVisibilityForSize(view()->bounds().size);
}

void SpeechDictationViewController::viewWillTransitionToSize(
    const ui::Size& size, const std::shared_ptr<ui::TransitionCoordinator>& coordinator) {
    BaseDictationViewController::viewWillTransitionToSize(size, coordinator);
    // The coming size is passed here, not the view's bounds, so the impressions field is arranged
    // for the size the view is changing to. viewWillLayoutSubviews() does the same with the bounds
    // of the moment.
    updateConstraintsForImpressionsFieldVisibilityForSize(size);
}

void SpeechDictationViewController::viewWillAppear(bool animated) {
    BaseDictationViewController::viewWillAppear(animated);
    updateFields();
    auto center = base::NotificationCenter::defaultCenter();
    // Removing first keeps one observer per notification even if the form appears twice without
    // disappearing in between; otherwise each keyboard event would be handled twice.
    stopObservingKeyboard();
    std::weak_ptr<SpeechDictationViewController> weak =
        std::static_pointer_cast<SpeechDictationViewController>(shared_from_this());
    center->addObserver(weak, ui::KeyboardDidShowNotification, nullptr, [weak](const base::Notification& n) {
        if (auto self = weak.lock()) self->keyboardDidShow(n);
    });
    center->addObserver(weak, ui::KeyboardDidHideNotification, nullptr, [weak](const base::Notification& n) {
        if (auto self = weak.lock()) self->keyboardDidHide(n);
    });
    // The view is shown only while some controller presents the form.
    view()->setHidden(presentingViewController() == nullptr);
}

void SpeechDictationViewController::viewDidAppear(bool animated) {
    BaseDictationViewController::viewDidAppear(animated);
    // The layout is redone here because bottomInset() compares the window of the form with that of
    // the bar, and the form is in its window by now.
    updateBottomLayout();
    // The kit's speech bar stays above the form while recording.
    kits::SpeechSession::sharedSession()->bringSpeechBarToFront();
    // This runs at each appearance; _offeringDraft keeps a second question from being stacked on
    // an open one.
    offerDraftIfAny();
}

namespace {

// Puts the value in place of the first "%@" only: "Restore the unsaved report of %@?" with "X"
// gives "Restore the unsaved report of X?". A format without the mark comes back unchanged, and a
// "%@" inside the value is left as it is.
std::string formatted(std::string format, const std::string& value) {
    if (const auto mark = format.find("%@"); mark != std::string::npos) format.replace(mark, 2, value);
    return format;
}

}  // namespace

void SpeechDictationViewController::offerDraftIfAny() {
    if (_offeringDraft) return;
    const auto draft = pendingDraft();
    if (!draft) return;
    // The flag stays set while the question is open, and either answer clears it. A new way to
    // close this alert would have to clear it too, or no draft would be offered again by this
    // form.
    _offeringDraft = true;
    std::weak_ptr<SpeechDictationViewController> weak =
        std::static_pointer_cast<SpeechDictationViewController>(shared_from_this());
    // A report whose post got no answer may be on the server already: the reader is told, and Submit looks for it
    // among the study's reports before it sends it again.
    const std::string question =
        draft->mayHaveBeenSaved
            ? formatted(localized("Restore the report of %@? It may have been saved already: before it is sent "
                                  "again, the study's reports are checked for it."),
                        readablePatientName(draft->patientName))
            : formatted(localized("Restore the unsaved report of %@?"), readablePatientName(draft->patientName));
    auto alert = ui::AlertController::alertControllerWithTitle(localized("Dictation"), question,
                                                               ui::AlertControllerStyle::Alert);
    // The action carries its own copy of the draft, so what is restored is what the question was
    // about, whatever pendingDraft() would return by then.
    alert->addAction(ui::AlertAction::actionWithTitle(localized("Restore"), ui::AlertActionStyle::Default,
                                                      [weak, draft = *draft](ui::AlertAction&) {
                                                          auto self = weak.lock();
                                                          if (!self) return;
                                                          self->_offeringDraft = false;
                                                          self->restoreDraft(draft);
                                                      }));
    alert->addAction(ui::AlertAction::actionWithTitle(localized("Discard"), ui::AlertActionStyle::Destructive,
                                                      [weak](ui::AlertAction&) {
                                                          auto self = weak.lock();
                                                          if (!self) return;
                                                          self->_offeringDraft = false;
                                                          self->removeDraft();
                                                      }));
    presentViewController(alert, true);
}

void SpeechDictationViewController::viewWillDisappear(bool animated) {
    BaseDictationViewController::viewWillDisappear(animated);
    // Observation ends before hideKeyboard(), so the keyboard going away with the form does not
    // run keyboardDidHide() and set the scroll view's frame.
    stopObservingKeyboard();
    cacheReportText();
    hideKeyboard();
}

void SpeechDictationViewController::stopObservingKeyboard() {
    // Only the two keyboard notifications are named: the speech bar observers from the initializer
    // must stay until the form is destroyed.
    auto center = base::NotificationCenter::defaultCenter();
    center->removeObserver(this, ui::KeyboardDidShowNotification);
    center->removeObserver(this, ui::KeyboardDidHideNotification);
}

void SpeechDictationViewController::hideKeyboard() {
    if (auto root = viewIfLoaded()) root->endEditing(true);
}

// Finds the label above the text view being edited. If none of the three is being edited, the
// default rectangle is returned.
ui::Rect SpeechDictationViewController::getFirstRespondersLabelFrame() const {
    ui::Rect frame;
    const std::pair<std::shared_ptr<ui::TextView>, std::shared_ptr<ui::Label>> sections[] = {
        {clinicalText(), clinicalLabel()}, {findingsText(), findingsLabel()}, {impressionsText(), impressionsLabel()}};
    for (const auto& [text, label] : sections)
        if (text && label && text->isFirstResponder()) frame = label->frame();
    return frame;
}

void SpeechDictationViewController::scrollToShowCurrentTextViewAndLabel() {
    auto scroll = scrollView();
    if (!scroll) return;
    const ui::Rect label = getFirstRespondersLabelFrame();
    // The rectangle starts at the label but has the full size of the scroll view. With a label at
    // y 400 and a view 300 high it spans 400 to 700, so the label moves to the top and its text
    // follows below, as far as the content reaches.
    scroll->scrollRectToVisible({label.origin, scroll->frame().size}, true);
}

void SpeechDictationViewController::keyboardDidShow(const base::Notification&) {
    // The frame noted here is the one keyboardDidHide() puts back.
    if (auto scroll = scrollView()) _lastScrollViewFrame = scroll->frame();
    scrollToShowCurrentTextViewAndLabel();
}

void SpeechDictationViewController::keyboardDidHide(const base::Notification&) {
    if (auto scroll = scrollView()) scroll->setFrame(_lastScrollViewFrame);
}

void SpeechDictationViewController::scrollViewDidScroll(ui::ScrollView& scroll) {
    const ui::Point offset = scroll.contentOffset();
    // Allows vertical scrolling only. The test also ends the recursion: setting the offset may
    // report another scroll, which then arrives with x at 0 and changes nothing.
    if (offset.x != 0) scroll.setContentOffset({0, offset.y});
}

// ---- the kit's session

void SpeechDictationViewController::startSession() {
    // The kit's session is opened before the voice controller is set up. If a session is already
    // active the first call does nothing, but the text views are still registered again.
    openForApplication();
    initializeVuiController();
}

void SpeechDictationViewController::openForApplication() {
    if (hasActiveSession()) return;
    openApplicationForASession();
    // The state becomes open as soon as the request is made, without waiting for a callback from
    // the kit.
    setSessionState(DictationSessionStateOpen);
}

void SpeechDictationViewController::openApplicationForASession() {
    auto session = kits::SpeechSession::sharedSession();
    session->open(kApplicationName, UserPreferences::nusaDictationAccountName(), _dictationLicenseGUID,
                  _dictationPartnerGUID);
    session->setDelegate(std::static_pointer_cast<SpeechDictationViewController>(shared_from_this()));
}

// Made on first use and then kept until endSession() drops it, so the next session starts with a
// fresh one. It is bound to view(), so the form's view is needed from here on.
std::shared_ptr<kits::VuiController> SpeechDictationViewController::vuiController() {
    if (!_vuiController) {
        _vuiController = kits::VuiController::create(view());
        _vuiController->setSpeechView(kits::SpeechView::create());
    }
    return _vuiController;
}

void SpeechDictationViewController::initializeVuiController() {
    auto controller = vuiController();
    controller->setDelegate(std::static_pointer_cast<SpeechDictationViewController>(shared_from_this()));
    const std::pair<std::shared_ptr<ui::TextView>, const char*> sections[] = {
        {clinicalText(), "clinical history"}, {impressionsText(), "impressions"}, {findingsText(), "findings"}};
    // A section without a text view is skipped, and the others are still enabled for speech.
    for (const auto& [text, name] : sections) {
        if (!text) continue;
        kits::setVoiceEnabled(*text, true);
        kits::setConceptName(*text, name);
    }
    // Comes last so that the controller picks up the voice flags and concept names just set on the
    // text views.
    controller->synchronizeWithView();
}

void SpeechDictationViewController::startRecording() {
    if (sessionState() == DictationSessionStateRecording) return;
    base::Error error;
    // The state is not changed here but in sessionDidStartRecording(). If the kit refuses, the
    // form therefore keeps its former state and the error only goes to the log.
    if (!kits::SpeechSession::sharedSession()->startRecording(&error))
        Logger::logError("Error starting report dictation recording!! Error (" + error.localizedDescription + ")");
}

void SpeechDictationViewController::stopRecording() {
    // Without a running recording there is nothing to stop. The change to paused is made in
    // sessionDidStopRecording().
    if (sessionState() != DictationSessionStateRecording) return;
    kits::SpeechSession::sharedSession()->stopRecording();
}

void SpeechDictationViewController::endSession() {
    // Closing may make the kit report that recording stopped. If that comes during this call, the
    // next line overrides the paused state; if it comes later, sessionDidStopRecording() ignores
    // it. Either way the state ends as closed.
    kits::SpeechSession::sharedSession()->close();
    setSessionState(DictationSessionStateClosed);
    dictationControlsController()->resetControlsState();
    _vuiController.reset();
}

void SpeechDictationViewController::sessionDidStartRecording() {
    setSessionState(DictationSessionStateRecording);
    dictationControlsController()->setControlsStateToRecording();
}

void SpeechDictationViewController::sessionDidStopRecording() {
    // A late stop from a session that has ended must not turn the closed state back into paused or
    // change the controls that were just reset.
    if (sessionState() == DictationSessionStateClosed) return;
    setSessionState(DictationSessionStatePaused);
    dictationControlsController()->setControlsStateToPaused();
}

// ---- the outcome of a submission

void SpeechDictationViewController::didReceiveSubmitResponse(const ReportSubmissionOutcome& outcome) {
    hideSubmittingReportView();
    if (!outcome.answered) {
        Logger::logInfo(std::string("Dictated Report Submission got no answer") +
                        (outcome.mayHaveBeenSaved ? " after it was sent" : ": it was not sent"));
    } else {
        Logger::logInfo("Dictated Report Submission status code :: " + std::to_string(outcome.statusCode));
    }
    // The outcomes are sorted in order: sent but unanswered, then failed, then saved. For example,
    // a 502 that may have been saved keeps the draft and shows the failure, while a report that
    // never went out shows the same failure without touching the draft here.
    if (!outcome.answered && outcome.mayHaveBeenSaved) {
        // Neither saved nor lost for sure: the draft keeps the doubt, and the next Submit looks for the report first.
        keepUnsavedReportAsDraft();
        // The message is asked for after the draft is kept, because its wording depends on
        // draftIsOnDisk().
        auto alert = ui::AlertController::alertControllerWithTitle(std::nullopt, noAnswerMessage(),
                                                                   ui::AlertControllerStyle::Alert);
        alert->addAction(ui::AlertAction::actionWithTitle(localized("OK"), ui::AlertActionStyle::Default, nullptr));
        // Remembered so that sessionDidEnd() can replace this alert if the session ends while it
        // is still up.
        _noAnswerAlert = alert;
        presentOnTop(alert);
        return;
    }
    if (!outcome.answered || outcome.statusCode != 200) {
        // A gateway's failure may hide a report the archive stored: the draft keeps that doubt.
        if (outcome.mayHaveBeenSaved) keepUnsavedReportAsDraft();
        presentAlert(localized("Report was not properly saved to PACS."), nullptr);
        return;
    }
    // The draft goes before the alert comes up, so it does not wait for the user to press OK.
    removeDraft();
    presentSavedAlert(localized("Report has been saved to PACS successfully."));
}

// The form stays as it is until OK is pressed; only then is it cleared and closed and the speech
// session ended.
void SpeechDictationViewController::presentSavedAlert(const std::string& message) {
    std::weak_ptr<SpeechDictationViewController> weak =
        std::static_pointer_cast<SpeechDictationViewController>(shared_from_this());
    presentAlert(message, [weak] {
        auto self = weak.lock();
        if (!self) return;
        // Clearing comes before closing because viewWillDisappear() calls cacheReportText(), which
        // should run on the reset form and not on the report that was just saved.
        self->clearTextFields();
        self->closeReportView(nullptr);
        self->endSession();
    });
}

void SpeechDictationViewController::hideSubmittingReportView() {
    std::weak_ptr<SpeechDictationViewController> weak =
        std::static_pointer_cast<SpeechDictationViewController>(shared_from_this());
    // async() returns at once, so callers go on to their alert without waiting for the progress
    // view to go. The form may be gone by the time the block runs, hence the weak pointer.
    base::DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) self->submittingReportView()->hideProgressMonitor();
    });
}

void SpeechDictationViewController::didFindReportAlreadySaved() {
    hideSubmittingReportView();
    Logger::logInfo("Dictated Report Submission: the report is among the study's reports already and is not sent again");
    // Ends the same way as an answer of 200: OK clears the form, closes it and ends the session.
    presentSavedAlert(localized("This report is among the study's reports on PACS already: it was saved before, "
                                "and it is not sent again."));
}

// The submission is on hold until the user decides: `submit` runs only from the Submit action and
// must not be empty, since it is called without a test. Cancel runs nothing, so the form keeps its
// text.
void SpeechDictationViewController::didFailToCheckForSavedReport(std::function<void()> submit) {
    hideSubmittingReportView();
    Logger::logInfo("Dictated Report Submission: the study's reports could not be checked for the report");
    auto alert = ui::AlertController::alertControllerWithTitle(
        std::nullopt,
        localized("The server may have saved this report already, and the study's reports could not be checked for "
                  "it. Submit it again all the same?"),
        ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(localized("Cancel"), ui::AlertActionStyle::Cancel, nullptr));
    alert->addAction(ui::AlertAction::actionWithTitle(localized("Submit"), ui::AlertActionStyle::Default,
                                                      [submit = std::move(submit)](ui::AlertAction&) { submit(); }));
    presentOnTop(alert);
}

// Each message promises only what holds at that moment. While the session lasts the report is in
// the form; after it, the draft is mentioned only if it is on disk; otherwise nothing is said
// about where the report is.
std::string SpeechDictationViewController::noAnswerMessage() const {
    if (!sessionEnded())
        return localized("The server did not answer. It may have saved the report: when you submit it again, the "
                         "study's reports are checked for it first. The report stays in the form.");
    if (draftIsOnDisk())
        return localized("The server did not answer. It may have saved the report. The report is kept on this "
                         "computer and offered at the next sign-in to this server: when you submit it again, the "
                         "study's reports are checked for it first.");
    return localized("The server did not answer. It may have saved the report.");
}

void SpeechDictationViewController::sessionDidEnd() {
    // The base class deals with the end of the session first, so that the message chosen below
    // describes the state after it.
    BaseDictationViewController::sessionDidEnd();
    // The no-answer alert still up speaks of the form, which goes with the session: it gives way to one that says
    // where the report is now, in its place.
    auto shown = _noAnswerAlert.lock();
    auto presenter = shown ? shown->presentingViewController() : nullptr;
    // Nothing is replaced if the alert was already closed. If something is presented over the
    // alert, it is left alone, because dismissing it from its presenter would take down what lies
    // on top as well.
    if (!presenter || shown->presentedViewController()) return;
    // The presenter was fetched beforehand because the alert loses it once dismissed. Both steps
    // go without animation, so the new text appears in the old one's place.
    presenter->dismissViewControllerAnimated(false);
    auto alert = ui::AlertController::alertControllerWithTitle(std::nullopt, noAnswerMessage(),
                                                               ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(localized("OK"), ui::AlertActionStyle::Default, nullptr));
    // The replacement is remembered in turn, so that this pointer does not stay on the dismissed
    // alert.
    _noAnswerAlert = alert;
    presenter->presentViewController(alert, false);
}

// Works like didFailToCheckForSavedReport(): `submit` must be callable and runs only if the user
// chooses to send the report anyway.
void SpeechDictationViewController::didFindSimilarReport(std::function<void()> submit) {
    hideSubmittingReportView();
    Logger::logInfo("Dictated Report Submission: a report of the study is like this one but not the same");
    auto alert = ui::AlertController::alertControllerWithTitle(
        std::nullopt,
        localized("A report of this study on PACS holds the text of this report, but it is not the same report. "
                  "Submit this report?"),
        ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(localized("Cancel"), ui::AlertActionStyle::Cancel, nullptr));
    alert->addAction(ui::AlertAction::actionWithTitle(localized("Submit"), ui::AlertActionStyle::Default,
                                                      [submit = std::move(submit)](ui::AlertAction&) { submit(); }));
    presentOnTop(alert);
}

void SpeechDictationViewController::didHoldRepost() {
    hideSubmittingReportView();
    Logger::logInfo("Dictated Report Submission: held, the report submitted before may still be arriving");
    // No action is passed, so OK only closes the alert: the user has to press Submit again later,
    // and nothing is retried from here.
    presentAlert(localized("The server may still be saving this report from the last submission. It is not sent "
                           "again now: when you submit it in a while, the study's reports are checked for it first. "
                           "The report stays in the form."),
                 nullptr);
}

// Comes from keeping the draft, not from a submission, so no progress view is taken down. The
// cause from draftError() replaces the "%@" in the text.
void SpeechDictationViewController::draftCouldNotBeKept() {
    auto alert = ui::AlertController::alertControllerWithTitle(
        localized("Report Not Kept"),
        formatted(localized("The report could not be kept on this computer while you write it (%@). If the program "
                            "or the session ends before you submit it, it is lost."),
                  draftError()),
        ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(localized("OK"), ui::AlertActionStyle::Default, nullptr));
    presentOnTop(alert);
}

void SpeechDictationViewController::presentAlert(const std::string& message, std::function<void()> onOK) {
    auto alert = ui::AlertController::alertControllerWithTitle(std::nullopt, message, ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(
        localized("OK"), ui::AlertActionStyle::Default, [onOK = std::move(onOK)](ui::AlertAction&) {
            // Callers pass nullptr when OK has nothing more to do than close the alert.
            if (onOK) onOK();
        }));
    presentOnTop(alert);
}

void SpeechDictationViewController::presentOnTop(const std::shared_ptr<ui::AlertController>& alert) {
    // The outcome goes over whatever is on top by then: the form may be covered by another alert, or gone with
    // its session.
    std::shared_ptr<ui::ViewController> presenter = std::static_pointer_cast<ui::ViewController>(shared_from_this());
    // Starts from the key window's root controller, with this form only as a fallback, and follows
    // the chain of presented controllers to its end. With root, form and an open alert, the new
    // alert is presented by that open alert; a controller that already presents something could
    // not present another.
    if (auto window = ui::Window::keyWindow(); window && window->rootViewController())
        presenter = window->rootViewController();
    while (presenter->presentedViewController()) presenter = presenter->presentedViewController();
    presenter->presentViewController(alert, true);
}

// Uses the same reset as viewDidLoad(), so a form whose report was saved returns to its opening
// state.
void SpeechDictationViewController::clearTextFields() { resetReport(); }

}  // namespace orvix
