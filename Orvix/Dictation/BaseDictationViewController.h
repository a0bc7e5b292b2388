#pragma once
// The report form: the study's header (patient, birth date, sex, study, study date), the three sections
// (clinical history, findings, impressions) in a vertical scroll view, a top bar with "Close" and a toolbar with
// the dictation button, the dictation account's name, trash and Submit. It owns the floating dictation controls
// for its whole life (they float over the viewer or over the form, never both) and drives them as their
// DictationWorkflowDelegate; its speech hooks (startSession, endSession, startRecording, stopRecording,
// didReceiveSubmitResponse) are empty here and filled by the speech dictation screen.
//
// Submit copies the sections into the report and posts its JSON form through the operation service (the report posting
// operation) for the study's repository, with "Submitting report..." shown until the answer. Without a study or a
// repository name nothing is sent: the answer is a failure at once (status 0), so the report is kept and the user told.
//
// A report counts as unsaved while the report or the sections hold any text: text dictated with the form off the
// screen reaches the report only later, and must not be wiped unasked. An unsaved report is kept on disk as a
// draft (DictationDraftStore) when the session ends with nobody to ask, and offered back when the form next
// appears for that study, user and server; a saved or discarded report removes its draft. While the reader types,
// the report is kept as a draft kDraftKeepingDelay seconds after the first change not yet kept, so a crash loses
// no more than that. A session that names no user (an identity provider's sign-in) keeps no draft on disk: on a
// desktop shared by several readers the next one would be offered it.
//
// A report whose post got no answer after it went out, or was answered by a gateway in front of the archive (502,
// 503, 504, or a 500 whose body is a gateway's), may be saved on the server already. That doubt stays with the
// report and its draft, and before such a report is sent again the form looks for it among the study's reports
// (the structured reports operation). It counts as the same report only when one listed report holds every section, in
// order, under its heading, as the server writes them: then it counts as saved and is not sent again. When no listed
// report is the same but one holds the text of every section among other text, the reader decides
// (didFindSimilarReport); when none comes close, it is sent; when the list cannot be had, the reader decides
// (didFailToCheckForSavedReport). For as long as a post waits for its answer after the doubt arose (repostHoldDelay),
// the report may still be on its way into the archive: Submit looks for it then too, but sends nothing (didHoldRepost)
// unless it is found. The draft records when the doubt arose, so a report taken back from it (after the program
// ended and started again) is held until that hold would have ended.
//
// The drafts are shared by every window of the program the reader opens. A form claims the draft of its report
// (DictationDraftClaim) when it offers it back or writes it, and holds the claim until the report is saved,
// discarded or replaced, its session ends or the form goes: another window is not offered a draft so claimed, nor
// writes over it, so two windows never both send one report.
//
// A report the server holds (answered 200, or found among the study's reports) keeps no draft: every pending draft
// write of the form ends, and nothing is kept of it until a section changes again.
//
// Each time the form appears it shows from its top, and it flashes its scroll indicators, so a reader sees at
// once that more lies below the fold (in a tablet's landscape window the bottom space leaves room for the header
// and the first sections only). The bottom space is drawn as the floating controls' own tray, set off from the
// page, so that it does not read as the end of the form.
//
// The floating controls are kept through a memory warning, so the viewer's dictation button and the form's keep
// working. Built in code; main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Orvix/Dictation/DictationDraftStore.h"
#include "Orvix/Dictation/DictationViewControllerDelegate.h"
#include "Orvix/Dictation/DictationWorkflowDelegate.h"
#include "Orvix/Dictation/OrvixDictationControlsViewController.h"
#include "Orvix/OperationRequests/OrvixOperationServiceClientProtocol.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/ScrollViewDelegate.h"
#include "platform/ui/ViewController.h"

namespace base {
class Timer;
}

namespace ui {
class BarButtonItem;
class Label;
class LayoutConstraint;
class NavigationBar;
class ScrollView;
class TextView;
class Toolbar;
}  // namespace ui

namespace orvix {

class DictationReport;
class OrvixDictationControlsViewController;
class OrvixProgressMonitorViewController;
class Study;

// What became of a submission: the answer's status, or no answer at all, in which case the report may still have
// reached the server (the connection was made and then timed out or broke).
struct ReportSubmissionOutcome {
    long statusCode = 0;
    bool answered = true;
    bool mayHaveBeenSaved = false;
};

// What became of keeping the report as a draft.
enum class DraftKeeping {
    NothingToKeep,  // nothing unsaved
    Kept,
    NoOwner,        // no study, or a session that names no user or server: nothing is written
    NotWritten,     // the file could not be written
};

enum DictationSessionState : std::uint64_t {
    DictationSessionStateNone = 0,
    DictationSessionStateClosed = 1,
    DictationSessionStateOpen = 2,
    DictationSessionStateRecording = 4,
    DictationSessionStatePaused = 8,
};

class BaseDictationViewController : public ui::ViewController,
                                    public DictationControlsRoom,
                                    public ui::ScrollViewDelegate,
                                    public DictationWorkflowDelegate,
                                    public OrvixOperationServiceClientProtocol {
public:
    // The bottom space of the scroll view on a phone, and on a tablet in landscape.
    static constexpr double kPhoneBottomSpace = 175;
    static constexpr double kTabletLandscapeBottomSpace = 350;
    // The status the form reports to itself when it could not send the report.
    static constexpr long kNotSentStatus = 0;
    // Seconds from the first change the draft does not hold yet to its keeping.
    static constexpr double kDraftKeepingDelay = 30;
    // Seconds after a post left its report in doubt during which the report is not sent again unless the study's
    // reports show it: a slow archive may still be storing the first copy. As long as a post waits for its answer.
    static double repostHoldDelay();

    // initWithNibName:bundle:
    static std::shared_ptr<BaseDictationViewController> create();
    ~BaseDictationViewController() override;

    // Outlets.
    std::shared_ptr<ui::NavigationBar> navigationBar() const { return _navigationBar.lock(); }
    std::shared_ptr<ui::ScrollView> scrollView() const { return _scrollView.lock(); }
    std::shared_ptr<ui::Label> patientStaticLabel() const { return _patientStaticLabel.lock(); }
    std::shared_ptr<ui::Label> patientLabel() const { return _patientLabel.lock(); }
    std::shared_ptr<ui::Label> dobStaticLabel() const { return _dobStaticLabel.lock(); }
    std::shared_ptr<ui::Label> dobLabel() const { return _dobLabel.lock(); }
    std::shared_ptr<ui::Label> sexStaticLabel() const { return _sexStaticLabel.lock(); }
    std::shared_ptr<ui::Label> sexLabel() const { return _sexLabel.lock(); }
    std::shared_ptr<ui::Label> studyStaticLabel() const { return _studyStaticLabel.lock(); }
    std::shared_ptr<ui::Label> studyLabel() const { return _studyLabel.lock(); }
    std::shared_ptr<ui::Label> studyDateStaticLabel() const { return _studyDateStaticLabel.lock(); }
    std::shared_ptr<ui::Label> studyDateLabel() const { return _studyDateLabel.lock(); }
    std::shared_ptr<ui::Label> clinicalLabel() const { return _clinicalLabel.lock(); }
    std::shared_ptr<ui::TextView> clinicalText() const { return _clinicalText.lock(); }
    std::shared_ptr<ui::Label> findingsLabel() const { return _findingsLabel.lock(); }
    std::shared_ptr<ui::TextView> findingsText() const { return _findingsText.lock(); }
    std::shared_ptr<ui::Label> impressionsLabel() const { return _impressionsLabel.lock(); }
    std::shared_ptr<ui::TextView> impressionsText() const { return _impressionsText.lock(); }
    std::shared_ptr<ui::Toolbar> toolBar() const { return _toolBar.lock(); }
    std::shared_ptr<ui::BarButtonItem> submitButton() const { return _submitButton.lock(); }
    std::shared_ptr<ui::BarButtonItem> toolbarUserName() const { return _toolbarUserName.lock(); }
    std::shared_ptr<ui::BarButtonItem> trashButton() const { return _trashButton.lock(); }
    // The form's own button that shows or hides the floating controls over it.
    std::shared_ptr<ui::BarButtonItem> dictationButton() const { return _dictationButton.lock(); }
    std::shared_ptr<ui::BarButtonItem> closeButton() const { return _closeButton.lock(); }
    std::shared_ptr<ui::LayoutConstraint> scrollViewBottomSpaceConstraint() const {
        return _scrollViewBottomSpaceConstraint.lock();
    }
    // The tray between the scroll view and the toolbar where the floating controls rest.
    std::shared_ptr<ui::View> dictationControlsArea() const { return _dictationControlsArea.lock(); }
    // The space between the scroll view and the bottom of the screen now.
    double scrollViewBottomSpace() const { return _bottomSpace; }

    std::shared_ptr<DictationViewControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<DictationViewControllerDelegate> delegate) { _delegate = std::move(delegate); }
    std::shared_ptr<Study> study() const { return _study.lock(); }
    // Keeps the study (weakly) and makes it the report's.
    void setStudy(const std::shared_ptr<Study>& study);
    const std::shared_ptr<OrvixDictationControlsViewController>& dictationControlsController() const {
        return _dictationControlsController;
    }
    const std::shared_ptr<DictationReport>& report() const { return _report; }
    std::uint64_t sessionState() const { return _sessionState; }
    void setSessionState(std::uint64_t state) { _sessionState = state; }

    void loadView() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void didReceiveMemoryWarning() override;

    void updateFields();
    void resetReport();
    void cacheReportText();
    void createDisplayNameLabel();
    bool hasActiveSession() const;
    bool hasUnsavedReport() const;
    void showControlsViewController();
    // The progress display, made (and added as a child) on first use.
    std::shared_ptr<OrvixProgressMonitorViewController> submittingReportView();
    void updateConstraintsForImpressionsFieldVisibilityForSize(ui::Size size);

    // Actions.
    void submitButtonWasClicked(const std::shared_ptr<ui::BarButtonItem>& sender);
    void trashButtonWasClicked(const std::shared_ptr<ui::BarButtonItem>& sender);
    void closeReportView(const std::shared_ptr<ui::BarButtonItem>& sender);
    void dictationButtonPressed(const std::shared_ptr<ui::BarButtonItem>& sender);

    // Hooks of the speech dictation screen.
    virtual void startSession() {}
    virtual void endSession() {}
    virtual void startRecording() {}
    virtual void stopRecording() {}
    virtual void didReceiveSubmitResponse(const ReportSubmissionOutcome& outcome) { (void)outcome; }
    // The report that may have been saved is among the study's reports: it counts as saved and is not sent.
    virtual void didFindReportAlreadySaved() {}
    // The study's reports could not be listed; `submit` sends the report all the same. Without a screen to ask,
    // nothing is sent.
    virtual void didFailToCheckForSavedReport(std::function<void()> submit) { (void)submit; }
    // A listed report holds the text of every section but is not the same report; `submit` sends it all the same.
    // Without a screen to ask, nothing is sent.
    virtual void didFindSimilarReport(std::function<void()> submit) { (void)submit; }
    // Submit while the report that may have been saved can still be arriving, and the study's reports do not show
    // it: nothing is sent.
    virtual void didHoldRepost() {}
    // A draft kept while the reader types could not be written (once until one is written again).
    virtual void draftCouldNotBeKept() {}

    // Drafts: whose they are (the signed-in user and the server's address). An empty user or server keeps the one
    // set before: the owner stays the one the report was begun under.
    void setDraftOwner(std::string user, std::string server);
    // Keeps an unsaved report (the sections' text included) as the draft of its study; false when there is
    // nothing unsaved or no study or owner to file it under.
    bool keepUnsavedReportAsDraft() { return keepDraft() == DraftKeeping::Kept; }
    DraftKeeping keepDraft();
    // Why the last draft could not be written, in words for the reader.
    const std::string& draftError() const { return _draftError; }
    // The report went out once and no answer came, or a gateway's.
    bool reportMayHaveBeenSaved() const { return _reportMayHaveBeenSaved; }
    // The report in the form is known to be on the server (and no draft is kept of it).
    bool reportIsOnServer() const { return _reportIsOnServer; }
    // Whether Submit sends nothing now unless the study's reports show the report (see above).
    bool repostIsHeld() const;
    // Whether a listed report's text (as the client reads it from the server's content tree) is the report of
    // these three sections, as the server writes them; whether it is close (every section with text among its
    // text).
    enum class ListedReportMatch { None, Close, Same };
    static ListedReportMatch matchListedReport(const std::string& listedText, const std::string& clinicalHistory,
                                               const std::string& findings, const std::string& impressions);
    // True the first time it is asked after a draft of the current report could not be kept (the reader is to be
    // told once, not at every try); a draft kept or a new report starts again.
    bool takeDraftLossToTell();
    // "DOE^JANE" as "DOE, JANE": family name, then the given names.
    static std::string readablePatientName(const std::optional<std::string>& name);
    // Removes the draft of the current study, if any.
    void removeDraft();
    // Whether a draft of the current study is on disk for the owner.
    bool draftIsOnDisk() const;
    // The session the form belongs to has ended: the form has gone from the screen with it. What it still shows
    // or tells (an answer that comes late) speaks of the draft, not of the form.
    virtual void sessionDidEnd() {
        _sessionEnded = true;
        releaseDraftClaim();
    }
    bool sessionEnded() const { return _sessionEnded; }
    // The draft of the current study for the owner, when the form holds nothing unsaved and no other form has
    // claimed it; the form claims it.
    std::optional<DictationDraft> pendingDraft();
    // Puts a draft's sections into the form and the report.
    void restoreDraft(const DictationDraft& draft);

    // DictationWorkflowDelegate.
    void startOrEndDictationSession() override;
    void pauseOrResumeDictationSession() override;
    void showReportView() override;
    void closeDictationControls() override;

    // DictationControlsRoom: between the sections' scroll view and the toolbar, so the controls cover no section.
    ui::Rect roomForDictationControls() const override;

    // OrvixOperationServiceClientProtocol.
    void processOperationResult(const base::Dictionary& result) override;

    bool isKindOfClassNamed(std::string_view name) const override;

protected:
    BaseDictationViewController() = default;
    void initBaseDictationViewController();
    // Room at the bottom of the screen taken by something of the speech kit's (its bar); the toolbar sits above it.
    virtual double bottomInset() const { return 0; }
    // Lays the toolbar and the scroll view out again for the current bottom inset.
    void updateBottomLayout();
    // The space between the scroll view's bottom and the screen's: the bottom space, or the toolbar's and the
    // speech kit's where they take more.
    double scrollViewBottom() const;
    // The section views in their order.
    std::vector<std::shared_ptr<ui::TextView>> sectionTextViews() const;
    // Sends the report as it is now, without looking for it among the study's reports first.
    void postReport();

private:
    void layOutContent();
    void placeControlsTray();
    // The scroll view's bottom inset: what the floating controls cover of it, and a margin.
    void insetScrollViewClearOfDictationControls();
    void didReceiveReportList(const base::Dictionary& info);
    // A section changed by typing: its keeping is due kDraftKeepingDelay after the first such change.
    void sectionTextDidChange(const base::Object* view);
    void keepDraftWhileTyping();
    // The server holds the report: no draft of it is written, and the one on disk goes.
    void reportReachedServer();
    // Whether the form holds the claim on the current draft, taking it when it does not; false when another holds it.
    bool claimDraft();
    void releaseDraftClaim() { _draftClaim.reset(); }

    std::weak_ptr<ui::NavigationBar> _navigationBar;
    std::weak_ptr<ui::ScrollView> _scrollView;
    std::weak_ptr<ui::Label> _patientStaticLabel;
    std::weak_ptr<ui::Label> _patientLabel;
    std::weak_ptr<ui::Label> _dobStaticLabel;
    std::weak_ptr<ui::Label> _dobLabel;
    std::weak_ptr<ui::Label> _sexStaticLabel;
    std::weak_ptr<ui::Label> _sexLabel;
    std::weak_ptr<ui::Label> _studyStaticLabel;
    std::weak_ptr<ui::Label> _studyLabel;
    std::weak_ptr<ui::Label> _studyDateStaticLabel;
    std::weak_ptr<ui::Label> _studyDateLabel;
    std::weak_ptr<ui::Label> _clinicalLabel;
    std::weak_ptr<ui::TextView> _clinicalText;
    std::weak_ptr<ui::Label> _findingsLabel;
    std::weak_ptr<ui::TextView> _findingsText;
    std::weak_ptr<ui::Label> _impressionsLabel;
    std::weak_ptr<ui::TextView> _impressionsText;
    std::weak_ptr<ui::Toolbar> _toolBar;
    std::weak_ptr<ui::View> _dictationControlsArea;
    std::weak_ptr<ui::BarButtonItem> _submitButton;
    std::weak_ptr<ui::BarButtonItem> _toolbarUserName;
    std::weak_ptr<ui::BarButtonItem> _trashButton;
    std::weak_ptr<ui::LayoutConstraint> _scrollViewBottomSpaceConstraint;
    std::weak_ptr<DictationViewControllerDelegate> _delegate;
    std::weak_ptr<Study> _study;
    std::shared_ptr<OrvixDictationControlsViewController> _dictationControlsController;
    std::shared_ptr<OrvixProgressMonitorViewController> _submittingReportView;
    std::shared_ptr<DictationReport> _report;
    std::uint64_t _sessionState = DictationSessionStateNone;
    std::weak_ptr<ui::BarButtonItem> _dictationButton;
    std::weak_ptr<ui::BarButtonItem> _closeButton;
    double _bottomSpace = 0;
    std::optional<std::string> _draftUser;
    std::optional<std::string> _draftServer;
    std::optional<std::string> _draftStudyInstanceUID;
    bool _reportMayHaveBeenSaved = false;
    bool _awaitingReportList = false;
    bool _draftWriteFailed = false;
    bool _draftLossTold = false;
    std::string _draftError;
    std::shared_ptr<base::Timer> _draftTimer;
    bool _reportIsOnServer = false;
    bool _sessionEnded = false;
    // Monotonic seconds until which a doubted report is not sent again; 0 for none.
    double _repostHeldUntil = 0;
    // When the doubt arose, in seconds since 1970; 0 for none.
    double _reportDoubtedAt = 0;
    std::unique_ptr<DictationDraftClaim> _draftClaim;
};

}  // namespace orvix
