#pragma once
// The report form with speech recognition through the speech-dictation kit (platform/kits): it opens the kit's
// shared session for "ORVIX" and the dictation account, with the licence and partner values the server's
// configuration named (handed through, never logged), binds the three sections to the kit's voice-UI controller
// by their concept names ("clinical history", "impressions", "findings"), follows the kit's reports that recording
// started or stopped to keep its state and the floating controls in step, keeps the edited section in view when
// the keyboard shows, holds the form to vertical scrolling, and tells the user whether a submitted report was
// saved (only 200 is). When no answer came after the report went out, the server may have saved it: the user is
// told so, and the report stays in the form and is kept as a draft. A gateway's failure (502-504, or a 500 with a
// gateway's body) is told as any other failure, and the draft is kept with the doubt. The outcome is presented over
// whatever the window shows by then (another alert, or no form any more once the session has ended), never
// dropped. Once the session has ended, the form has gone with it: the no-answer alert (one shown then, or one still
// up, which the session's end carries over to the server selection) says where the report is instead, on this
// computer until the next sign-in to the server when its draft was kept.
//
// When it appears for a study with a draft and holds nothing unsaved, it offers the draft back, saying so when the
// report may have been saved already.
//
// States (DictationSessionState): startSession 0/1 -> 2 (the kit's session opened only when none is active);
// recording started -> 4 and the recording look; recording stopped -> 8 and the paused look, except in state 1;
// endSession -> 1 and the reset look. Main thread only; the kit reports there too.
#include <memory>
#include <optional>
#include <string>

#include "Orvix/Dictation/BaseDictationViewController.h"
#include "platform/kits/SpeechSession.h"
#include "platform/kits/VuiController.h"

namespace base {
struct Notification;
}

namespace ui {
class AlertController;
}

namespace orvix {

class SpeechDictationViewController : public BaseDictationViewController,
                                      public kits::SpeechSessionDelegate,
                                      public kits::VuiControllerDelegate {
public:
    // The application name the kit's session is opened for.
    static constexpr const char* kApplicationName = "ORVIX";

    // init
    static std::shared_ptr<SpeechDictationViewController> create();
    ~SpeechDictationViewController() override;

    // The values of the server's dictation entry, handed to the kit when it opens its session.
    void setDictationLicenseGUID(std::optional<std::string> value) { _dictationLicenseGUID = std::move(value); }
    void setDictationPartnerGUID(std::optional<std::string> value) { _dictationPartnerGUID = std::move(value); }
    bool hasDictationLicenseGUID() const { return _dictationLicenseGUID.has_value(); }
    bool hasDictationPartnerGUID() const { return _dictationPartnerGUID.has_value(); }

    // The screen the features manager makes for the server's dictation entry: only for a "Type" that is exactly
    // "nusa", with the entry's "LicenseGUID" and "PartnerGUID" texts (absent when missing or not texts); none for
    // any other entry or none.
    static std::shared_ptr<SpeechDictationViewController> createForDictationInformation(
        const std::optional<base::Dictionary>& dictationInformation);

    const std::shared_ptr<kits::VuiController>& currentVuiController() const { return _vuiController; }
    ui::Rect lastScrollViewFrame() const { return _lastScrollViewFrame; }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewWillTransitionToSize(const ui::Size& size,
                                  const std::shared_ptr<ui::TransitionCoordinator>& coordinator) override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void hideKeyboard();
    ui::Rect getFirstRespondersLabelFrame() const;
    void scrollToShowCurrentTextViewAndLabel();
    void keyboardDidShow(const base::Notification& notification);
    void keyboardDidHide(const base::Notification& notification);
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    void startSession() override;
    void openForApplication();
    void openApplicationForASession();
    // The voice-UI controller, made on first use for the root view with a new speech view.
    std::shared_ptr<kits::VuiController> vuiController();
    void initializeVuiController();
    void startRecording() override;
    void stopRecording() override;
    void endSession() override;
    void didReceiveSubmitResponse(const ReportSubmissionOutcome& outcome) override;
    void didFindReportAlreadySaved() override;
    void didFailToCheckForSavedReport(std::function<void()> submit) override;
    void didFindSimilarReport(std::function<void()> submit) override;
    void didHoldRepost() override;
    void sessionDidEnd() override;
    void draftCouldNotBeKept() override;
    // Offers the study's draft back, when there is one.
    void offerDraftIfAny();
    void clearTextFields();

    // The kit's reports.
    void sessionDidStartRecording() override;
    void sessionDidStopRecording() override;

    bool isKindOfClassNamed(std::string_view name) const override;

protected:
    double bottomInset() const override;

private:
    SpeechDictationViewController() = default;
    void initSpeechDictationViewController();
    void stopObservingKeyboard();
    void presentAlert(const std::string& message, std::function<void()> onOK);
    void presentOnTop(const std::shared_ptr<ui::AlertController>& alert);
    // The saved outcome: its OK empties the form, closes it and ends the session.
    void presentSavedAlert(const std::string& message);
    void hideSubmittingReportView();
    // The no-answer alert's text for where the report is now.
    std::string noAnswerMessage() const;
    std::weak_ptr<ui::AlertController> _noAnswerAlert;
    bool _offeringDraft = false;

    std::shared_ptr<kits::VuiController> _vuiController;
    ui::Rect _lastScrollViewFrame;
    std::optional<std::string> _dictationLicenseGUID;
    std::optional<std::string> _dictationPartnerGUID;
    std::shared_ptr<base::Object> _keyboardObserver;
};

}  // namespace orvix
