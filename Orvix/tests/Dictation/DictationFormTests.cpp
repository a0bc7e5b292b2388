// The report form with the speech dictation screen, driven as a user does (taps on the floating controls and the
// bars, utterances through the stand-in kit), against the reference server: the report reaches the server's
// record, and the outcome of the submission decides what is left on screen.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DictationTestSupport.h"
#include "Orvix/Dictation/DictationDraftStore.h"
#include "Orvix/Dictation/DictationReport.h"
#include "Orvix/Operations/OrvixPostReportJSONOperation.h"
#include "support/ScopedDocumentsDirectory.h"
#include "Operations/ListOperationTestSupport.h"
#include "Orvix/TovUIElements/OrvixProgressMonitorViewController.h"
#include "support/LogCapture.h"
#include "support/ScopedReportTimeout.h"
#include "platform/ui/Device.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest {
namespace {

using Json = nlohmann::json;

class DictationFormTest : public ListOperationTest {
protected:
    void SetUp() override {
        ListOperationTest::SetUp();
        screen.reset();
        screen = std::make_unique<DictationScreen>();
    }
    void TearDown() override {
        screen.reset();
        ListOperationTest::TearDown();
    }
    std::vector<Json> received() const { return Json::parse(server->control("GET", "/_control/reports").body); }
    void scriptStatus(int status) {
        ASSERT_EQ(server->control("POST", "/_control/reports?status=" + std::to_string(status), {}, "text/plain").status,
                  200);
    }
    const std::shared_ptr<OrvixDictationControlsViewController>& controls() { return screen->controls(); }
    SpeechDictationViewController& form() { return *screen->form; }

    // The Dictation tile, Start, three sections spoken, then Report.
    void dictateAReport() {
        screen->viewer->toggleDictationOverlay();
        ASSERT_EQ(controls()->parentViewController(), screen->viewer->root);
        screen->tap(controls()->dictateButton());
        DictationScreen::settle();
        ASSERT_EQ(form().sessionState(), DictationSessionStateRecording);
        ASSERT_TRUE(DictationScreen::session()->shownSpeechBar());
        auto session = DictationScreen::session();
        for (const char* utterance : {"Cough for two weeks", "findings", "Lungs are clear", "impressions",
                                      "No acute finding"})
            ASSERT_TRUE(session->recognize(utterance)) << utterance;
        screen->tap(controls()->reportButton());
        DictationScreen::settle();
        ASSERT_TRUE(screen->formIsPresented());
    }
    // Submit, and the alert that answers it.
    std::shared_ptr<ui::AlertController> submit() {
        screen->tap(form().toolBar(), form().submitButton());
        EXPECT_TRUE(pumpUntil([] { return DictationScreen::lastAlert() != nullptr; }));
        DictationScreen::settle();
        return DictationScreen::lastAlert();
    }

    // Drafts are filed under the signed-in user and the server.
    void ownDrafts(const char* user = "reader@example.org") { form().setDraftOwner(user, server->baseURL()); }
    std::vector<std::string> drafts() const {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(DictationDraftStore::directory(), ignored))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // The form of a later session for the viewer (the one before it may live on, as a form kept by an operation
    // of its own does).
    void replaceForm() {
        auto& viewer = *screen->viewer;
        if (viewer.root->presentedViewController()) viewer.root->dismissViewControllerAnimated(false);
        if (controls()->parentViewController()) dismissContentViewController(*viewer.root, controls());
        screen->form = SpeechDictationViewController::create();
        screen->form->loadViewIfNeeded();
        screen->form->setDelegate(screen->viewer);
        viewer.dictation = screen->form;
    }
    // The form shown for the study, and the draft it offers restored.
    void openFormAndRestore() {
        screen->viewer->toggleDictationOverlay();
        screen->tap(controls()->reportButton());
        DictationScreen::settle();
        ASSERT_TRUE(screen->formIsPresented());
        auto offer = DictationScreen::lastAlert();
        ASSERT_TRUE(offer);
        ASSERT_EQ(offer->actions().size(), 2u);
        offer->tapAction(0);
        DictationScreen::settle();
        ui::AlertController::clearPresentedAlerts();
    }
    void typeIntoFindings(const char* text) {
        screen->tap(form().findingsText());
        ASSERT_TRUE(ui::TouchSimulator(screen->window).typeText(text));
    }
    // Times the post out (the server holds it, to answer the status once released), leaving the report in doubt.
    std::shared_ptr<ui::AlertController> submitIntoATimeOut(int statusOnResuming = 200) {
        EXPECT_EQ(server->control("POST", "/_control/reports?hang=true&status=" + std::to_string(statusOnResuming), {},
                                  "text/plain").status,
                  200);
        return submit();
    }
    // The alert answered with its first button, and the record of alerts emptied.
    static void answer(const std::shared_ptr<ui::AlertController>& alert) {
        alert->tapAction(0);
        DictationScreen::settle();
        ui::AlertController::clearPresentedAlerts();
    }
    // The report is not held back any more, as time goes by.
    bool holdEnds() { return pumpUntil([&] { return !form().repostIsHeld(); }); }

    ScopedDocumentsDirectory documents;
    std::unique_ptr<DictationScreen> screen;
};

// The server holds the report once it answered 200: the typing's pending draft write ends with it, while the
// "saved" alert waits for its OK and after, and so does that of a form of an earlier session that kept its draft.
TEST_F(DictationFormTest, NoDraftIsKeptOfASavedReportWhileItsAlertStaysUp) {
    struct Case {
        const char* name;
        bool earlierFormPending;  // the report restored from the draft an earlier session's form kept
    };
    for (const Case& c : {Case{"typed and submitted at once", false}, Case{"restored while the earlier form's write is pending", true}}) {
        SCOPED_TRACE(c.name);
        screen.reset();
        screen = std::make_unique<DictationScreen>();
        auto clock = screen->ui.installVirtualClock();
        ownDrafts();
        screen->viewer->toggleDictationOverlay();
        screen->tap(controls()->reportButton());
        DictationScreen::settle();
        ASSERT_TRUE(screen->formIsPresented());
        ASSERT_NO_FATAL_FAILURE(typeIntoFindings("Lungs are clear"));
        ScopedUiState::advance(clock, 20);
        std::shared_ptr<SpeechDictationViewController> earlier;
        if (c.earlierFormPending) {
            // The session ends with the report kept; the next session's form restores it.
            ASSERT_TRUE(form().keepUnsavedReportAsDraft());
            form().sessionDidEnd();
            earlier = screen->form;
            replaceForm();
            ownDrafts();
            ASSERT_NO_FATAL_FAILURE(openFormAndRestore());
            ASSERT_EQ(form().findingsText()->text(), "Lungs are clear");
        }
        auto saved = submit();
        ASSERT_TRUE(saved);
        ASSERT_EQ(saved->message(), std::optional<std::string>("Report has been saved to PACS successfully."));
        EXPECT_TRUE(drafts().empty());
        ScopedUiState::advance(clock, BaseDictationViewController::kDraftKeepingDelay + 1);
        DictationScreen::settle();
        EXPECT_TRUE(drafts().empty()) << "a draft of a report the server holds";
        EXPECT_FALSE(form().hasUnsavedReport());
        saved->tapAction(0);
        DictationScreen::settle();
        ScopedUiState::advance(clock, BaseDictationViewController::kDraftKeepingDelay + 1);
        EXPECT_TRUE(drafts().empty());
        EXPECT_EQ(received().size(), 1u);
        ASSERT_EQ(server->control("POST", "/_control/reports?clear=true", {}, "text/plain").status, 200);
    }
}

// The study's older report holds the doubted report's one sentence among its own: that is not this report, which
// the server refused. Only a listed report made of the same sections, in order, counts as this one saved.
TEST_F(DictationFormTest, ADoubtedReportCountsAsSavedOnlyWhenAListedReportIsTheSameReport) {
    ScopedReportTimeout shortened(1);
    ownDrafts();
    // An older report of the study on the server, with the stock phrase among its findings.
    auto older = DictationReport::create();
    older->setStudy(screen->viewer->study);
    older->setClinicalHistory("Follow-up");
    older->setFindings("Stable nodule. No acute cardiopulmonary abnormality. Heart normal.");
    older->setImpressions("Stable");
    auto posted = perform({{OperationTypeKey, 20}, {PostReportDictionaryKey, older->dictionaryRepresentation()},
                           {PostReportRepositoryKey, "ARCHIVE"}});
    ASSERT_TRUE(posted->waitForResults(1));
    ASSERT_EQ(posted->last()[PostReportStatusCodeKey].integerValue(), 200);

    // This report: the stock phrase alone. Its post times out, and the server then refuses it (nothing stored).
    screen->viewer->toggleDictationOverlay();
    screen->tap(controls()->reportButton());
    DictationScreen::settle();
    ASSERT_NO_FATAL_FAILURE(typeIntoFindings("No acute cardiopulmonary abnormality."));
    auto doubt = submitIntoATimeOut(500);
    ASSERT_TRUE(doubt);
    ASSERT_NE(doubt->message().value_or("").find("may have saved the report"), std::string::npos);
    answer(doubt);
    ASSERT_EQ(server->control("POST", "/_control/reports?release=true&status=0", {}, "text/plain").status, 200);
    ASSERT_TRUE(pumpUntil([&] { return received().size() == 2 && received()[1]["status"] == 500; }));
    ASSERT_TRUE(holdEnds());

    auto asked = submit();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->message().value_or("").find("already"), std::string::npos) << *asked->message();
    EXPECT_NE(asked->message().value_or("").find("not the same report"), std::string::npos) << *asked->message();
    EXPECT_EQ(drafts().size(), 1u) << "the draft stays until the report is known to be on the server";
    EXPECT_TRUE(form().reportMayHaveBeenSaved());
    EXPECT_EQ(received().size(), 2u) << "nothing sent before the reader says so";
    ASSERT_EQ(asked->actions().size(), 2u);
    EXPECT_EQ(asked->actions()[0]->title(), "Cancel");
    ui::AlertController::clearPresentedAlerts();
    asked->tapAction(1);
    ASSERT_TRUE(pumpUntil([] { return DictationScreen::lastAlert() != nullptr; }));
    DictationScreen::settle();
    EXPECT_EQ(DictationScreen::lastAlert()->message(),
              std::optional<std::string>("Report has been saved to PACS successfully."));
    EXPECT_EQ(received().size(), 3u);
    EXPECT_TRUE(drafts().empty());
}

TEST(ListedReportMatching, TheWholeReportInOrderAsTheServerWritesIt) {
    using Match = BaseDictationViewController::ListedReportMatch;
    const std::string listed = "\n\nREPORT\n\n\nCLINICAL HISTORY\nCough\n\nFINDINGS\nLungs are clear.\n\nIMPRESSIONS\n";
    struct Case {
        const char* name;
        std::string text;
        const char *clinical, *findings, *impressions;
        Match match;
    };
    const Case cases[] = {
        {"the same", listed, "Cough", "Lungs are clear.", "", Match::Same},
        {"line ends rewritten", "\r\n\r\nREPORT\r\n\n\nCLINICAL HISTORY\r\nCough \n\nFINDINGS\nLungs  are\nclear.\n\nIMPRESSIONS\n",
         "Cough", "Lungs are clear.", "", Match::Same},
        {"no title", "\n\nCLINICAL HISTORY\nCough\n\nFINDINGS\nLungs are clear.\n\nIMPRESSIONS\n", "Cough", "Lungs are clear.", "",
         Match::Same},
        {"a section among a longer one", listed, "", "Lungs are clear.", "", Match::Close},
        {"sections swapped", listed, "Lungs are clear.", "Cough", "", Match::Close},
        {"one section missing from it", listed, "Cough", "Lungs are clear.", "No change.", Match::None},
        {"nothing alike", listed, "", "Fracture.", "", Match::None},
        {"another report's text", "\n\nREPORT\n\n\nFINDINGS\nOld.", "", "Lungs are clear.", "", Match::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BaseDictationViewController::matchListedReport(c.text, c.clinical, c.findings, c.impressions), c.match)
            << c.name;
}

// A time-out, then Submit again at once while the first copy is still at the slow server: nothing more is sent
// until the study's reports show it or the hold ends; shown, it counts as saved.
TEST_F(DictationFormTest, ASubmitWhileTheTimedOutCopyMayStillArriveSendsNoSecondCopy) {
    // The hold lasts as long as a post waits: long enough for the press that follows the alert at once.
    ScopedReportTimeout shortened(3);
    ownDrafts();
    dictateAReport();
    auto doubt = submitIntoATimeOut();
    ASSERT_TRUE(doubt);
    ASSERT_NE(doubt->message().value_or("").find("may have saved the report"), std::string::npos);
    answer(doubt);
    auto held = submit();
    ASSERT_TRUE(held);
    EXPECT_NE(held->message().value_or("").find("may still be saving this report"), std::string::npos) << *held->message();
    ASSERT_EQ(held->actions().size(), 1u);
    EXPECT_EQ(received().size(), 1u) << "no second copy";
    EXPECT_TRUE(form().hasUnsavedReport());
    EXPECT_EQ(drafts().size(), 1u);
    answer(held);
    // The slow server stores the first copy: the next Submit finds it.
    ASSERT_EQ(server->control("POST", "/_control/reports?release=true", {}, "text/plain").status, 200);
    ASSERT_TRUE(pumpUntil([&] { return received().size() == 1 && received()[0]["status"] == 200; }));
    auto found = submit();
    ASSERT_TRUE(found);
    EXPECT_NE(found->message().value_or("").find("among the study's reports on PACS already"), std::string::npos);
    EXPECT_EQ(received().size(), 1u);
    EXPECT_TRUE(drafts().empty());
}

// The program ends while the first copy is still at the slow server, starts again at once, and the reader takes the
// report back and submits it: the hold that lived in the ended program holds the report taken back too, to the
// moment it would have ended, and no second copy goes out; once the first shows among the study's reports, the
// report counts as saved. One copy is stored.
TEST_F(DictationFormTest, AReportTakenBackAfterARestartIsHeldUntilTheFirstCopysHoldWouldHaveEnded) {
    ScopedReportTimeout shortened(1);  // the hold lasts as long as a post waits
    auto clock = screen->ui.installVirtualClock();
    ownDrafts();
    ASSERT_NO_FATAL_FAILURE(dictateAReport());
    auto doubt = submitIntoATimeOut();
    ASSERT_TRUE(doubt);
    ASSERT_NE(doubt->message().value_or("").find("may have saved the report"), std::string::npos);
    const double doubtedAt = clock->now().timeIntervalSince1970;
    answer(doubt);

    // The program ends with its session, and starts again 0.6 s after the doubt arose.
    form().sessionDidEnd();
    screen.reset();
    screen = std::make_unique<DictationScreen>();
    clock = screen->ui.installVirtualClock();
    clock->setNow({doubtedAt + 0.6});
    ownDrafts();
    ASSERT_NO_FATAL_FAILURE(openFormAndRestore());
    ASSERT_EQ(form().findingsText()->text(), "Lungs are clear");
    EXPECT_TRUE(form().reportMayHaveBeenSaved());
    EXPECT_TRUE(form().repostIsHeld()) << "the first copy may still be arriving";
    auto held = submit();
    ASSERT_TRUE(held);
    EXPECT_NE(held->message().value_or("").find("may still be saving this report"), std::string::npos) << *held->message();
    EXPECT_EQ(received().size(), 1u) << "no second copy";
    answer(held);
    ScopedUiState::advance(clock, 0.3);
    EXPECT_TRUE(form().repostIsHeld()) << "0.9 s after the doubt";
    ScopedUiState::advance(clock, 0.2);
    EXPECT_FALSE(form().repostIsHeld()) << "1.1 s after the doubt: no longer than the first hold";

    // The slow server stores the first copy: Submit finds it.
    ASSERT_EQ(server->control("POST", "/_control/reports?release=true", {}, "text/plain").status, 200);
    ASSERT_TRUE(pumpUntil([&] { return received().size() == 1 && received()[0]["status"] == 200; }));
    auto found = submit();
    ASSERT_TRUE(found);
    EXPECT_NE(found->message().value_or("").find("among the study's reports on PACS already"), std::string::npos)
        << *found->message();
    EXPECT_EQ(received().size(), 1u) << "one copy stored";
    EXPECT_TRUE(drafts().empty());
}

// Two windows of one reader open the study whose report is kept in doubt from an earlier run, its hold over. The
// window that offered it first has it; the other is not offered it and does not write over it. When the first
// window's session ends with the report unsent, the other is offered it and sends it: one post in all.
TEST_F(DictationFormTest, TwoWindowsOfOneReaderNeverBothHoldOneDraft) {
    DictationDraft kept{"reader@example.org", server->baseURL(), "2.25.31415926535.1.1", "Doe^Jane", "Cough",
                        "Lungs are clear", "No acute finding"};
    kept.mayHaveBeenSaved = true;
    kept.doubtedAt = base::wallNow().timeIntervalSince1970 - BaseDictationViewController::repostHoldDelay() - 1;
    ASSERT_TRUE(DictationDraftStore::save(kept));
    ownDrafts();
    ASSERT_NO_FATAL_FAILURE(openFormAndRestore());
    ASSERT_EQ(form().findingsText()->text(), "Lungs are clear");

    // The second window's form for the same study, as it appears.
    auto second = SpeechDictationViewController::create();
    second->loadViewIfNeeded();
    second->setDraftOwner("reader@example.org", server->baseURL());
    second->setStudy(screen->viewer->study);
    second->offerDraftIfAny();
    DictationScreen::settle();
    EXPECT_FALSE(DictationScreen::lastAlert()) << "not offered what the first window holds";
    EXPECT_FALSE(second->hasUnsavedReport());
    second->findingsText()->setText("Another reading");
    EXPECT_EQ(second->keepDraft(), DraftKeeping::NotWritten);
    EXPECT_NE(second->draftError().find("another window"), std::string::npos) << second->draftError();
    const auto onDisk = DictationDraftStore::load("reader@example.org", server->baseURL(), "2.25.31415926535.1.1");
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->findings, std::optional<std::string>("Lungs are clear")) << "not written over";
    second->findingsText()->setText("");

    // The first window's session ends with the report kept: the second window is offered it, and sends it.
    ASSERT_TRUE(form().keepUnsavedReportAsDraft());
    form().sessionDidEnd();
    second->offerDraftIfAny();
    ASSERT_TRUE(pumpUntil([] { return DictationScreen::lastAlert() != nullptr; }));
    auto offer = DictationScreen::lastAlert();
    EXPECT_NE(offer->message().value_or("").find("It may have been saved already"), std::string::npos);
    offer->tapAction(0);
    DictationScreen::settle();
    ui::AlertController::clearPresentedAlerts();
    EXPECT_EQ(second->findingsText()->text(), "Lungs are clear");
    second->submitButtonWasClicked(second->submitButton());
    ASSERT_TRUE(pumpUntil([] { return DictationScreen::lastAlert() != nullptr; }));
    DictationScreen::settle();
    EXPECT_EQ(DictationScreen::lastAlert()->message(),
              std::optional<std::string>("Report has been saved to PACS successfully."));
    EXPECT_EQ(received().size(), 1u) << "one post";
    EXPECT_TRUE(drafts().empty());
}

// A gateway in front of the archive answers: "not saved" is told as before, but the archive may hold the report,
// so the draft keeps the doubt and the next Submit looks among the study's reports first.
TEST_F(DictationFormTest, AGatewaysFailureLeavesTheReportInDoubt) {
    struct Case {
        const char* name;
        const char* script;
    };
    const Case cases[] = {
        {"504", "status=504&keep=true"},
        {"502", "status=502&keep=true"},
        {"503", "status=503&keep=true"},
        {"500 with a gateway's page", "status=500&gateway=true&keep=true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(server->control("POST", "/_control/reports?clear=true", {}, "text/plain").status, 200);
        screen.reset();
        screen = std::make_unique<DictationScreen>();
        auto clock = screen->ui.installVirtualClock();
        ownDrafts();
        ASSERT_NO_FATAL_FAILURE(dictateAReport());
        ASSERT_EQ(server->control("POST", std::string("/_control/reports?") + c.script, {}, "text/plain").status, 200);
        auto failed = submit();
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->message(), std::optional<std::string>("Report was not properly saved to PACS."));
        ASSERT_EQ(failed->actions().size(), 1u);
        EXPECT_TRUE(screen->formIsPresented());
        EXPECT_TRUE(form().reportMayHaveBeenSaved());
        const auto kept = DictationDraftStore::load("reader@example.org", server->baseURL(), "2.25.31415926535.1.1");
        ASSERT_TRUE(kept);
        EXPECT_TRUE(kept->mayHaveBeenSaved);
        answer(failed);
        ASSERT_EQ(server->control("POST", "/_control/reports?status=0&keep=false", {}, "text/plain").status, 200);
        ScopedUiState::advance(clock, BaseDictationViewController::repostHoldDelay() + 1);
        auto found = submit();
        ASSERT_TRUE(found);
        EXPECT_NE(found->message().value_or("").find("among the study's reports on PACS already"), std::string::npos)
            << *found->message();
        EXPECT_EQ(received().size(), 1u) << "one copy";
        EXPECT_TRUE(drafts().empty());
    }
    // The archive's own 500 leaves no doubt.
    ASSERT_EQ(server->control("POST", "/_control/reports?clear=true", {}, "text/plain").status, 200);
    screen.reset();
    screen = std::make_unique<DictationScreen>();
    ASSERT_NO_FATAL_FAILURE(dictateAReport());
    scriptStatus(500);
    ASSERT_EQ(submit()->message(), std::optional<std::string>("Report was not properly saved to PACS."));
    EXPECT_FALSE(form().reportMayHaveBeenSaved());
}

TEST_F(DictationFormTest, ASavedReportEmptiesTheFormClosesItAndEndsTheSession) {
    LogCapture log;
    dictateAReport();
    // The form shows the study, with the controls over it and its report button off.
    EXPECT_EQ(form().patientLabel()->text(), "Doe^Jane");
    EXPECT_EQ(form().sexLabel()->text(), "F");
    EXPECT_EQ(form().studyLabel()->text(), "(CT) CT Chest");
    EXPECT_EQ(form().patientStaticLabel()->text(), "Patient:");
    EXPECT_EQ(form().clinicalLabel()->text(), "Clinical History");
    EXPECT_EQ(controls()->parentViewController(), screen->form);
    EXPECT_FALSE(controls()->reportButton()->isEnabled());
    EXPECT_FALSE(form().view()->isHidden());

    screen->tap(form().toolBar(), form().submitButton());
    EXPECT_EQ(form().submittingReportView()->message(), "Submitting report...");
    EXPECT_FALSE(form().submittingReportView()->view()->isHidden());
    EXPECT_EQ(form().sessionState(), DictationSessionStateRecording) << "the stop is reported later";
    ASSERT_TRUE(pumpUntil([] { return DictationScreen::lastAlert() != nullptr; }));
    DictationScreen::settle();
    auto alert = DictationScreen::lastAlert();
    EXPECT_FALSE(alert->alertTitle());
    EXPECT_EQ(alert->message(), std::optional<std::string>("Report has been saved to PACS successfully."));
    EXPECT_TRUE(form().submittingReportView()->view()->isHidden());
    EXPECT_EQ(form().sessionState(), DictationSessionStatePaused) << "Submit stopped the recording";

    const auto reports = received();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["query"], "DicomRepository=ARCHIVE");
    const Json body = Json::parse(reports[0]["body"].get<std::string>());
    EXPECT_EQ(body["ClinicalHistory"], "Cough for two weeks");
    EXPECT_EQ(body["Findings"], "Lungs are clear");
    EXPECT_EQ(body["Impressions"], "No acute finding");
    EXPECT_EQ(body["PatientName"], "Doe^Jane");
    EXPECT_EQ(body["ReportTitle"], "Report");

    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0]->title(), "OK");
    alert->tapAction(0);
    DictationScreen::settle();
    for (const auto& text : {form().clinicalText(), form().findingsText(), form().impressionsText()})
        EXPECT_EQ(text->text(), "");
    EXPECT_FALSE(form().hasUnsavedReport());
    EXPECT_FALSE(screen->formIsPresented());
    EXPECT_EQ(form().sessionState(), DictationSessionStateClosed);
    EXPECT_FALSE(DictationScreen::session()->isOpen());
    EXPECT_EQ(controls()->parentViewController(), screen->viewer->root) << "back over the viewer";
    EXPECT_EQ(controls()->dictateLabel()->text(), "Start");
    EXPECT_TRUE(controls()->reportButton()->isEnabled());

    EXPECT_TRUE(log.contains("INFO Dictated Report Submission status code :: 200"));
    for (const char* secret : {"Doe", "Jane", "RS1001", "Cough", "Lungs", "acute", "licence-0000", "partner-1111",
                               "reader", "DicomRepository"})
        for (const auto& line : log.lines()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

TEST_F(DictationFormTest, AnyStatusBut200KeepsTheFormAndItsText) {
    dictateAReport();
    // "redirect": a lapsed sign-in sends the post to the login page, whose 200 is no saved report.
    for (const char* script : {"status=201", "status=204", "status=500", "redirect=/login"}) {
        SCOPED_TRACE(script);
        ASSERT_EQ(server->control("POST", std::string("/_control/reports?") + script, {}, "text/plain").status, 200);
        auto alert = submit();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message(), std::optional<std::string>("Report was not properly saved to PACS."));
        alert->tapAction(0);
        DictationScreen::settle();
        ui::AlertController::clearPresentedAlerts();
        EXPECT_TRUE(screen->formIsPresented());
        EXPECT_EQ(form().findingsText()->text(), "Lungs are clear");
        EXPECT_TRUE(form().hasUnsavedReport());
        EXPECT_TRUE(form().hasActiveSession());
    }
    EXPECT_EQ(received().size(), 4u) << "the redirect was not followed";
}

TEST_F(DictationFormTest, WithoutARepositoryNothingIsSentAndTheReportIsKept) {
    screen->viewer->study->setRepositoryName(std::nullopt);
    dictateAReport();
    auto alert = submit();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), std::optional<std::string>("Report was not properly saved to PACS."));
    EXPECT_TRUE(form().submittingReportView()->view()->isHidden());
    EXPECT_TRUE(received().empty());
    EXPECT_TRUE(form().hasUnsavedReport());
}

// The server stalls past the time limit: neither "saved" nor "not saved" is known, and the report is kept.
TEST_F(DictationFormTest, AReportThatGotNoAnswerIsKeptAndTheUserToldItMayBeSaved) {
    LogCapture log;
    ownDrafts();
    dictateAReport();
    ASSERT_EQ(server->control("POST", "/_control/reports?hang=true", {}, "text/plain").status, 200);
    std::shared_ptr<ui::AlertController> alert;
    {
        ScopedReportTimeout shortened(1);
        alert = submit();
    }
    ASSERT_EQ(server->control("POST", "/_control/reports?release=true", {}, "text/plain").status, 200);
    ASSERT_TRUE(alert);
    EXPECT_NE(alert->message().value_or("").find("may have saved the report"), std::string::npos) << *alert->message();
    EXPECT_TRUE(screen->formIsPresented());
    EXPECT_EQ(form().findingsText()->text(), "Lungs are clear");
    EXPECT_EQ(drafts().size(), 1u) << "kept on disk until it is posted or discarded";
    EXPECT_TRUE(log.contains("INFO Dictated Report Submission got no answer after it was sent"));
    for (const auto& line : log.lines())
        EXPECT_EQ(line.find("status code :: 500"), std::string::npos) << "no answer is no server error";
}

// The session ends while the post waits for its answer, and it wrote no draft: the sign-in named no user, or the
// drafts' folder takes no file. The time-out that comes after says that the server may have saved the report, and
// nothing of a report kept on this computer.
TEST_F(DictationFormTest, ANoAnswerAfterASessionThatWroteNoDraftSaysNothingOfAKeptReport) {
    struct Case {
        const char* name;
        const char* user;
        bool folderInTheWay;
        DraftKeeping keeping;
    };
    const Case cases[] = {
        {"the sign-in names no user", "", false, DraftKeeping::NoOwner},
        {"the drafts' folder takes no file", "reader@example.org", true, DraftKeeping::NotWritten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(server->control("POST", "/_control/reports?clear=true", {}, "text/plain").status, 200);
        screen.reset();
        screen = std::make_unique<DictationScreen>();
        form().setDraftOwner(c.user, server->baseURL());
        ASSERT_NO_FATAL_FAILURE(dictateAReport());
        if (c.folderInTheWay) {
            std::filesystem::remove_all(DictationDraftStore::directory());
            std::ofstream(DictationDraftStore::directory()) << "in the way";
        }
        ScopedReportTimeout shortened(2);
        ASSERT_EQ(server->control("POST", "/_control/reports?hang=true", {}, "text/plain").status, 200);
        ui::AlertController::clearPresentedAlerts();
        screen->tap(form().toolBar(), form().submitButton());
        ASSERT_TRUE(pumpUntil([&] { return received().size() == 1; })) << "the post is with the server";
        // The session ends as the program ends one: the report kept where it can be, the form gone with it.
        EXPECT_EQ(form().keepDraft(), c.keeping);
        form().sessionDidEnd();
        ASSERT_TRUE(pumpUntil([] { return DictationScreen::lastAlert() != nullptr; })) << "the time-out";
        DictationScreen::settle();
        EXPECT_EQ(DictationScreen::lastAlert()->message(),
                  std::optional<std::string>("The server did not answer. It may have saved the report."));
        EXPECT_TRUE(drafts().empty());
        ASSERT_EQ(server->control("POST", "/_control/reports?release=true", {}, "text/plain").status, 200);
        std::filesystem::remove(DictationDraftStore::directory());
    }
}

// Another alert covers the form when the answer comes (the session's end, say): the outcome shows over it.
TEST_F(DictationFormTest, TheOutcomeShowsOverAnotherAlert) {
    dictateAReport();
    ASSERT_EQ(server->control("POST", "/_control/reports?hang=true", {}, "text/plain").status, 200);
    ui::AlertController::clearPresentedAlerts();
    screen->tap(form().toolBar(), form().submitButton());
    ASSERT_TRUE(pumpUntil([&] { return received().size() == 1; })) << "the post is with the server";
    auto other = ui::AlertController::alertControllerWithTitle("Network Error", "Unable to contact server",
                                                               ui::AlertControllerStyle::Alert);
    other->addAction(ui::AlertAction::actionWithTitle("OK", ui::AlertActionStyle::Default, nullptr));
    form().presentViewController(other, false);
    ASSERT_EQ(form().presentedViewController(), other);
    ASSERT_EQ(server->control("POST", "/_control/reports?release=true", {}, "text/plain").status, 200);
    ASSERT_TRUE(pumpUntil([] { return ui::AlertController::presentedAlerts().size() == 2; }));
    DictationScreen::settle();
    auto outcome = ui::AlertController::presentedAlerts().back();
    EXPECT_EQ(outcome->message(), std::optional<std::string>("Report has been saved to PACS successfully."));
    EXPECT_EQ(outcome->presentingViewController(), other);
    EXPECT_TRUE(outcome->view()->window()) << "on screen, not dropped";
}

TEST_F(DictationFormTest, AKeptDraftIsPrivateAndOfferedBackToTheSameUserAndServerOnly) {
    ownDrafts();
    dictateAReport();
    ASSERT_TRUE(form().keepUnsavedReportAsDraft());
    const auto names = drafts();
    ASSERT_EQ(names.size(), 1u);
    for (const char* secret : {"Doe", "Jane", "2.25", "reader"}) EXPECT_EQ(names[0].find(secret), std::string::npos);
    const auto path = DictationDraftStore::directory() + "/" + names[0];
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(std::filesystem::status(DictationDraftStore::directory()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    struct Case {
        const char* user;
        bool offered;
    };
    for (const Case& c : {Case{"someone-else", false}, Case{"reader@example.org", true}}) {
        SCOPED_TRACE(c.user);
        // A new session's form for the same study.
        screen.reset();
        screen = std::make_unique<DictationScreen>();
        ownDrafts(c.user);
        screen->viewer->toggleDictationOverlay();
        screen->tap(controls()->reportButton());
        DictationScreen::settle();
        ASSERT_TRUE(screen->formIsPresented());
        auto offer = DictationScreen::lastAlert();
        if (!c.offered) {
            EXPECT_FALSE(offer);
            continue;
        }
        ASSERT_TRUE(offer);
        EXPECT_EQ(offer->message(), std::optional<std::string>("Restore the unsaved report of Doe, Jane?"));
        ASSERT_EQ(offer->actions().size(), 2u);
        EXPECT_EQ(offer->actions()[0]->title(), "Restore");
        offer->tapAction(0);
        DictationScreen::settle();
        EXPECT_EQ(form().clinicalText()->text(), "Cough for two weeks");
        EXPECT_EQ(form().findingsText()->text(), "Lungs are clear");
        EXPECT_EQ(form().impressionsText()->text(), "No acute finding");
        EXPECT_EQ(drafts().size(), 1u) << "kept until posted or discarded";
        ui::AlertController::clearPresentedAlerts();
        auto saved = submit();
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->message(), std::optional<std::string>("Report has been saved to PACS successfully."));
        EXPECT_TRUE(drafts().empty()) << "a posted report takes its draft along";
        const Json body = Json::parse(received().back()["body"].get<std::string>());
        EXPECT_EQ(body["Findings"], "Lungs are clear");
    }
}

// A session that has ended has no user any more: what it still hands over never takes the draft from the reader
// who began the report, nor from the server it was begun on.
TEST_F(DictationFormTest, AnEndedSessionsEmptyOwnerLeavesTheDraftWithTheReportsReader) {
    ownDrafts();
    dictateAReport();
    form().setDraftOwner("", "");
    ASSERT_TRUE(form().keepUnsavedReportAsDraft());
    EXPECT_EQ(drafts().size(), 1u);
    const auto kept = DictationDraftStore::load("reader@example.org", server->baseURL(), "2.25.31415926535.1.1");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->findings, std::optional<std::string>("Lungs are clear"));
    // Another reader signed in is the new owner.
    form().setDraftOwner("someone-else", server->baseURL());
    form().removeDraft();
    EXPECT_EQ(drafts().size(), 1u) << "not the other reader's draft";
    ASSERT_TRUE(form().keepUnsavedReportAsDraft());
    EXPECT_TRUE(DictationDraftStore::load("someone-else", server->baseURL(), "2.25.31415926535.1.1"));
}

TEST_F(DictationFormTest, AnUnsavedReportIsNeverRelabelledAsAnotherStudysReport) {
    auto other = Study::create();
    other->setStudyInstanceUID("2.25.27182818284.1.1");
    other->setPatientName("Roe^John");
    other->setStudyDescription("MR Head");
    struct Case {
        const char* name;
        bool owned;
    };
    for (const Case& c : {Case{"kept as its own study's draft", true}, Case{"nowhere to keep it", false}}) {
        SCOPED_TRACE(c.name);
        screen.reset();
        screen = std::make_unique<DictationScreen>();
        if (c.owned) ownDrafts();
        dictateAReport();
        const auto own = form().study();
        // The viewer opens the form again while it shows another study.
        form().setStudy(other);
        if (c.owned) {
            EXPECT_EQ(form().study(), other);
            EXPECT_FALSE(form().hasUnsavedReport()) << "the other study's form starts empty";
            EXPECT_EQ(form().report()->study(), other);
            ASSERT_EQ(drafts().size(), 1u);
            form().setStudy(own);
            const auto draft = form().pendingDraft();
            ASSERT_TRUE(draft) << "offered back with its own study";
            EXPECT_EQ(draft->findings, std::optional<std::string>("Lungs are clear"));
            EXPECT_EQ(draft->patientName, std::optional<std::string>("Doe^Jane"));
            form().removeDraft();
        } else {
            EXPECT_EQ(form().study(), own) << "the report keeps its study";
            EXPECT_EQ(form().findingsText()->text(), "Lungs are clear");
            EXPECT_EQ(form().patientLabel()->text(), "Doe^Jane");
        }
    }
}

TEST_F(DictationFormTest, DiscardingARestoredOrOfferedReportRemovesItsDraft) {
    struct Case {
        const char* name;
        std::function<void(ui::AlertController&)> discard;
    };
    const Case cases[] = {
        {"declining the offer", [](ui::AlertController& offer) { offer.tapAction(1); }},
        {"trash after restoring",
         [this](ui::AlertController& offer) {
             offer.tapAction(0);
             DictationScreen::settle();
             screen->tap(form().toolBar(), form().trashButton());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen.reset();
        screen = std::make_unique<DictationScreen>();
        ownDrafts();
        dictateAReport();
        ASSERT_TRUE(form().keepUnsavedReportAsDraft());
        screen.reset();
        screen = std::make_unique<DictationScreen>();
        ownDrafts();
        screen->viewer->toggleDictationOverlay();
        screen->tap(controls()->reportButton());
        DictationScreen::settle();
        auto offer = DictationScreen::lastAlert();
        ASSERT_TRUE(offer);
        c.discard(*offer);
        DictationScreen::settle();
        EXPECT_TRUE(drafts().empty());
    }
}

// A post that got no answer may have been saved when the server resumed. The next session offers the draft back
// saying so, and Submit looks among the study's reports first: found there, it is not posted again; not there, it
// is; when the list cannot be had, the reader is asked.
TEST_F(DictationFormTest, AReportThatMayBeSavedIsLookedForAmongTheStudysReportsBeforeItIsPostedAgain) {
    struct Case {
        const char* name;
        int statusOnResuming;  // what the stalled post is answered when the server resumes
        bool listFails;
        const char* outcome;
        std::size_t posts;
    };
    const Case cases[] = {
        {"saved when the server resumed", 200, false, "This report is among the study's reports on PACS already", 1},
        {"not saved when the server resumed", 500, false, "Report has been saved to PACS successfully.", 2},
        {"the study's reports cannot be listed", 200, true, "Report has been saved to PACS successfully.", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(server->control("POST", "/_control/reports?clear=true", {}, "text/plain").status, 200);
        screen.reset();
        screen = std::make_unique<DictationScreen>();
        ownDrafts();
        ASSERT_NO_FATAL_FAILURE(dictateAReport());
        ASSERT_EQ(server->control("POST", "/_control/reports?hang=true&status=" + std::to_string(c.statusOnResuming),
                                  {}, "text/plain").status, 200);
        std::shared_ptr<ui::AlertController> alert;
        {
            ScopedReportTimeout shortened(1);
            alert = submit();
        }
        ASSERT_TRUE(alert);
        EXPECT_NE(alert->message().value_or("").find("may have saved the report"), std::string::npos);
        ASSERT_EQ(server->control("POST", "/_control/reports?release=true&status=0", {}, "text/plain").status, 200);
        ASSERT_TRUE(pumpUntil([&] { return received().size() == 1 && received()[0]["status"] != 0; }));

        // The session ends (its form lives on, kept by its post), and the next one has the same reader, the same
        // study.
        form().sessionDidEnd();
        screen.reset();
        screen = std::make_unique<DictationScreen>();
        // Past the first copy's hold: what the study's reports show decides.
        auto clock = screen->ui.installVirtualClock();
        ScopedUiState::advance(clock, BaseDictationViewController::repostHoldDelay() + 1);
        ownDrafts();
        screen->viewer->toggleDictationOverlay();
        screen->tap(controls()->reportButton());
        ASSERT_TRUE(pumpUntil([] { return DictationScreen::lastAlert() != nullptr; }));
        auto offer = DictationScreen::lastAlert();
        EXPECT_EQ(offer->message(),
                  std::optional<std::string>("Restore the report of Doe, Jane? It may have been saved already: before it "
                                             "is sent again, the study's reports are checked for it."));
        offer->tapAction(0);
        DictationScreen::settle();
        ASSERT_EQ(form().findingsText()->text(), "Lungs are clear");
        ui::AlertController::clearPresentedAlerts();
        if (c.listFails) {
            ASSERT_EQ(server->control("POST", "/_control/catalogue?fail.structuredreports=500", {}, "text/plain").status,
                      200);
        }
        auto answer = submit();
        ASSERT_TRUE(answer);
        if (c.listFails) {
            EXPECT_NE(answer->message().value_or("").find("could not be checked"), std::string::npos) << *answer->message();
            EXPECT_EQ(received().size(), 1u) << "nothing sent before the reader says so";
            ASSERT_EQ(answer->actions().size(), 2u);
            EXPECT_EQ(answer->actions()[1]->title(), "Submit");
            ui::AlertController::clearPresentedAlerts();
            answer->tapAction(1);
            ASSERT_TRUE(pumpUntil([] { return DictationScreen::lastAlert() != nullptr; }));
            DictationScreen::settle();
            answer = DictationScreen::lastAlert();
            ASSERT_EQ(server->control("POST", "/_control/catalogue?fail.structuredreports=0", {}, "text/plain").status,
                      200);
        }
        EXPECT_NE(answer->message().value_or("").find(c.outcome), std::string::npos) << *answer->message();
        EXPECT_EQ(received().size(), c.posts);
        EXPECT_TRUE(drafts().empty()) << "saved, one way or the other";
        answer->tapAction(0);
        DictationScreen::settle();
        EXPECT_FALSE(screen->formIsPresented());
        EXPECT_FALSE(form().hasUnsavedReport());
    }
}

// An identity provider's sign-in names no user: its report is never filed on disk, where the next reader of a
// shared desktop would be offered it, until the server names the user.
TEST_F(DictationFormTest, ASessionThatNamesNoUserKeepsNoDraftOnDisk) {
    form().setDraftOwner("", server->baseURL());
    dictateAReport();
    EXPECT_EQ(form().keepDraft(), DraftKeeping::NoOwner);
    EXPECT_TRUE(drafts().empty());
    // A draft filed under no user (as an older version did) is offered to nobody.
    DictationDraft anonymous{"", server->baseURL(), "2.25.31415926535.1.1", "Doe^Jane", "", "Someone's findings", ""};
    ASSERT_TRUE(DictationDraftStore::save(anonymous));
    screen->tap(form().toolBar(), form().trashButton());
    DictationScreen::settle();
    form().setDraftOwner("", server->baseURL());
    EXPECT_FALSE(form().pendingDraft());
    DictationDraftStore::remove("", server->baseURL(), "2.25.31415926535.1.1");
    // The user named: the report is filed under that name.
    ASSERT_NO_FATAL_FAILURE(dictateAReport());
    form().setDraftOwner("reader@example.org", server->baseURL());
    EXPECT_EQ(form().keepDraft(), DraftKeeping::Kept);
    EXPECT_TRUE(DictationDraftStore::load("reader@example.org", server->baseURL(), "2.25.31415926535.1.1"));
}

// Typing keeps the report as a draft half a minute after the first change the draft lacks, so a crash loses no
// more; a draft that cannot be written is told of once.
TEST_F(DictationFormTest, TypingKeepsTheDraftWithinHalfAMinuteAndAFailureIsToldOnce) {
    auto clock = screen->ui.installVirtualClock();
    ownDrafts();
    screen->viewer->toggleDictationOverlay();
    screen->tap(controls()->reportButton());
    DictationScreen::settle();
    ASSERT_TRUE(screen->formIsPresented());
    screen->tap(form().findingsText());
    ui::TouchSimulator keys(screen->window);
    ASSERT_TRUE(keys.typeText("Lungs"));
    ScopedUiState::advance(clock, 20);
    ASSERT_TRUE(keys.typeText(" are clear"));
    ScopedUiState::advance(clock, 9);
    EXPECT_TRUE(drafts().empty()) << "29 s after the first change";
    ScopedUiState::advance(clock, 1.5);
    auto kept = DictationDraftStore::load("reader@example.org", server->baseURL(), "2.25.31415926535.1.1");
    ASSERT_TRUE(kept) << "30 s after the first change";
    EXPECT_EQ(kept->findings, std::optional<std::string>("Lungs are clear"));
    ASSERT_TRUE(keys.typeText(" and dry"));
    ScopedUiState::advance(clock, 31);
    kept = DictationDraftStore::load("reader@example.org", server->baseURL(), "2.25.31415926535.1.1");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->findings, std::optional<std::string>("Lungs are clear and dry"));
    EXPECT_FALSE(DictationScreen::lastAlert());

    // Nowhere to write: the drafts' directory is a file now.
    std::filesystem::remove_all(DictationDraftStore::directory());
    { std::ofstream(DictationDraftStore::directory()) << "in the way"; }
    for (int change = 0; change < 2; ++change) {
        ASSERT_TRUE(keys.typeText("."));
        ScopedUiState::advance(clock, 31);
        DictationScreen::settle();
    }
    const auto alerts = ui::AlertController::presentedAlerts();
    ASSERT_EQ(alerts.size(), 1u) << "told once";
    EXPECT_EQ(alerts[0]->alertTitle(), std::optional<std::string>("Report Not Kept"));
    EXPECT_NE(alerts[0]->message().value_or("").find("it is lost"), std::string::npos);
    EXPECT_EQ(alerts[0]->message().value_or("").find("Lungs"), std::string::npos) << "no report text in it";
    std::filesystem::remove(DictationDraftStore::directory());
}

// A save ends the draft write the typing left pending. A change typed after the save, while the saved alert waits for
// its OK, makes a report the server does not hold: it is kept half a minute after that change, not when the saved
// report's write would have been due.
TEST_F(DictationFormTest, ASaveEndsThePendingDraftWriteAndALaterChangeStartsItsOwn) {
    auto clock = screen->ui.installVirtualClock();
    ownDrafts();
    screen->viewer->toggleDictationOverlay();
    screen->tap(controls()->reportButton());
    DictationScreen::settle();
    ASSERT_TRUE(screen->formIsPresented());
    ASSERT_NO_FATAL_FAILURE(typeIntoFindings("Lungs are clear"));  // its write due in 30 s
    ScopedUiState::advance(clock, 20);
    auto saved = submit();
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->message(), std::optional<std::string>("Report has been saved to PACS successfully."));
    ASSERT_TRUE(form().reportIsOnServer());
    ScopedUiState::advance(clock, 5);
    ASSERT_TRUE(ui::TouchSimulator(screen->window).typeText(" and dry"));
    ASSERT_EQ(form().findingsText()->text(), "Lungs are clear and dry");
    ASSERT_FALSE(form().reportIsOnServer());
    ScopedUiState::advance(clock, 6);
    EXPECT_TRUE(drafts().empty()) << "the saved report's write, 30 s after its first change, was ended by the save";
    ScopedUiState::advance(clock, 25);
    const auto kept = DictationDraftStore::load("reader@example.org", server->baseURL(), "2.25.31415926535.1.1");
    ASSERT_TRUE(kept) << "30 s after the change that followed the save";
    EXPECT_EQ(kept->findings, std::optional<std::string>("Lungs are clear and dry"));
    EXPECT_EQ(received().size(), 1u);
}

// Dictated text is set on sections nobody edits, which tells no text change of its own: it is kept as typing is.
TEST_F(DictationFormTest, DictatingKeepsTheDraftWithinHalfAMinute) {
    auto clock = screen->ui.installVirtualClock();
    ownDrafts();
    screen->viewer->toggleDictationOverlay();
    screen->tap(controls()->dictateButton());
    DictationScreen::settle();
    ASSERT_EQ(form().sessionState(), DictationSessionStateRecording);
    auto session = DictationScreen::session();
    ASSERT_TRUE(session->recognize("findings"));
    ASSERT_TRUE(session->recognize("Lungs are clear"));
    screen->tap(controls()->reportButton());
    DictationScreen::settle();
    ASSERT_TRUE(screen->formIsPresented());
    ScopedUiState::advance(clock, 29);
    EXPECT_TRUE(drafts().empty()) << "29 s after the first change";
    ScopedUiState::advance(clock, 1.5);
    const auto kept = DictationDraftStore::load("reader@example.org", server->baseURL(), "2.25.31415926535.1.1");
    ASSERT_TRUE(kept) << "30 s after the first dictated line";
    EXPECT_EQ(kept->findings, std::optional<std::string>("Lungs are clear"));
}

TEST_F(DictationFormTest, TrashClosesTheFormWithoutTheControlsAndResetsTheReport) {
    dictateAReport();
    form().cacheReportText();
    ASSERT_TRUE(form().hasUnsavedReport());
    screen->tap(form().toolBar(), form().trashButton());
    DictationScreen::settle();
    EXPECT_FALSE(screen->formIsPresented());
    EXPECT_FALSE(controls()->parentViewController()) << "the controls do not come back";
    EXPECT_FALSE(form().hasUnsavedReport());
    EXPECT_EQ(form().findingsText()->text(), "");
    EXPECT_EQ(form().sessionState(), DictationSessionStateClosed);
    EXPECT_TRUE(received().empty());
}

TEST_F(DictationFormTest, CloseBringsTheControlsBackAndKeepsWhatWasTyped) {
    screen->viewer->toggleDictationOverlay();
    screen->tap(controls()->reportButton());
    DictationScreen::settle();
    ASSERT_TRUE(screen->formIsPresented());
    // Typed into the findings: the report holds it only once the form leaves the screen.
    screen->tap(form().findingsText());
    ASSERT_TRUE(form().findingsText()->isFirstResponder());
    ASSERT_TRUE(ui::TouchSimulator(screen->window).typeText("Typed by hand"));
    EXPECT_TRUE(form().hasUnsavedReport()) << "the typed text counts before it reaches the report";
    EXPECT_FALSE(form().report()->findings());
    screen->tap(form().navigationBar(), form().closeButton());
    DictationScreen::settle();
    EXPECT_FALSE(screen->formIsPresented());
    EXPECT_TRUE(form().hasUnsavedReport());
    EXPECT_EQ(form().report()->findings(), std::optional<std::string>("Typed by hand"));
    EXPECT_EQ(controls()->parentViewController(), screen->viewer->root);
    EXPECT_TRUE(controls()->reportButton()->isEnabled());
}

TEST_F(DictationFormTest, AMemoryWarningLeavesTheControlsWorking) {
    screen->viewer->toggleDictationOverlay();
    form().didReceiveMemoryWarning();
    ASSERT_TRUE(controls());
    EXPECT_EQ(controls()->parentViewController(), screen->viewer->root);
    screen->viewer->toggleDictationOverlay();
    EXPECT_FALSE(controls()->parentViewController());
    screen->viewer->toggleDictationOverlay();
    screen->tap(controls()->reportButton());
    DictationScreen::settle();
    ASSERT_TRUE(screen->formIsPresented());
    form().didReceiveMemoryWarning();
    // The form's own dictation button hides and shows them.
    screen->tap(form().toolBar(), form().dictationButton());
    EXPECT_FALSE(controls()->parentViewController());
    screen->tap(form().toolBar(), form().dictationButton());
    EXPECT_EQ(controls()->parentViewController(), screen->form);
}

// ---- the form on its own, without a server

class RecordingForm : public BaseDictationViewController {
public:
    static std::shared_ptr<RecordingForm> create() {
        auto form = std::shared_ptr<RecordingForm>(new RecordingForm());
        form->initBaseDictationViewController();
        return form;
    }
    void startSession() override { calls.push_back("startSession"); }
    void endSession() override { calls.push_back("endSession"); }
    void startRecording() override { calls.push_back("startRecording"); }
    void stopRecording() override { calls.push_back("stopRecording"); }
    std::vector<std::string> calls;

private:
    RecordingForm() = default;
};

TEST(BaseDictationWorkflow, TheButtonsCallTheHooksByState) {
    ScopedUiState ui;
    struct Case {
        std::uint64_t state;
        bool active;
        std::vector<std::string> dictate, pause;
    };
    const Case cases[] = {
        {0, false, {"startSession", "startRecording"}, {"stopRecording"}},
        {1, false, {"startSession", "startRecording"}, {"stopRecording"}},
        {2, true, {"stopRecording", "endSession"}, {"stopRecording"}},
        {4, true, {"stopRecording", "endSession"}, {"stopRecording"}},
        {8, true, {"stopRecording", "endSession"}, {"startRecording"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        auto form = RecordingForm::create();
        form->setSessionState(c.state);
        EXPECT_EQ(form->hasActiveSession(), c.active);
        form->startOrEndDictationSession();
        EXPECT_EQ(form->calls, c.dictate);
        form->calls.clear();
        form->pauseOrResumeDictationSession();
        EXPECT_EQ(form->calls, c.pause);
    }
}

TEST(BaseDictationLayout, TheBottomSpaceKeepsTheImpressionsClearOfTheControls) {
    ScopedUiState ui;
    struct Case {
        ui::UserInterfaceIdiom idiom;
        ui::Size size;
        double space;
    };
    const Case cases[] = {
        {ui::UserInterfaceIdiom::Phone, {375, 667}, 175},
        {ui::UserInterfaceIdiom::Phone, {667, 375}, 175},
        {ui::UserInterfaceIdiom::Pad, {1024, 768}, 350},
        {ui::UserInterfaceIdiom::Pad, {768, 1024}, 0},
    };
    auto form = RecordingForm::create();
    for (const Case& c : cases) {
        ui::Device::currentDevice()->setUserInterfaceIdiom(c.idiom);
        form->updateConstraintsForImpressionsFieldVisibilityForSize(c.size);
        EXPECT_EQ(form->scrollViewBottomSpace(), c.space) << c.size.width << "x" << c.size.height;
    }
}

TEST(SpeechDictationScreen, TheEditedSectionIsKeptInViewAndTheFormScrollsOnlyVertically) {
    DictationScreen screen({0, 0, 375, 667});
    auto& form = *screen.form;
    screen.viewer->root->presentViewController(screen.form, false);
    DictationScreen::settle();
    screen.window->layoutIfNeeded();
    auto scroll = form.scrollView();
    const ui::Rect before = scroll->frame();
    screen.tap(form.findingsText());
    ASSERT_TRUE(form.findingsText()->isFirstResponder());
    EXPECT_EQ(form.getFirstRespondersLabelFrame(), form.findingsLabel()->frame());
    EXPECT_EQ(form.lastScrollViewFrame(), before);
    EXPECT_GT(scroll->contentOffset().y, 0) << "scrolled towards the findings";
    // Leaving the section gives the frame back; no section edited is the empty rectangle.
    scroll->setFrame({0, 44, 375, 100});
    form.hideKeyboard();
    EXPECT_EQ(scroll->frame(), before);
    EXPECT_EQ(form.getFirstRespondersLabelFrame(), ui::Rect{});

    scroll->setContentOffset({30, 12});
    EXPECT_EQ(scroll->contentOffset(), (ui::Point{0, 12}));

    // Off screen the form no longer follows the keyboard.
    form.dismissViewControllerAnimated(false);
    DictationScreen::settle();
    scroll->setFrame({0, 44, 375, 100});
    ui::postKeyboardDidHide();
    EXPECT_EQ(scroll->frame(), (ui::Rect{0, 44, 375, 100}));
}

}  // namespace
}  // namespace orvixtest
