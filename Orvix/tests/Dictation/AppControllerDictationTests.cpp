// The app controller's dictation rows, on the viewer's dictation screen: closing the dictation (other content
// opened) and ending it (the user agreed to discard an active report); a link asks about an unsaved report first.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Orvix/Appearance/TovAppearance.h"
#include "DictationTestSupport.h"
#include "Orvix/Dictation/DictationDraftStore.h"
#include "Orvix/Dictation/DictationReport.h"
#include "Orvix/SessionControl/SessionController.h"
#include "Orvix/Shell/OrvixAppController.h"
#include "Orvix/Shell/OrvixAppWorkflowController.h"
#include "Orvix/Shell/OrvixURLLaunchController.h"
#include "platform/net/URL.h"
#include "support/RecordingAppServices.h"
#include "support/ScopedDocumentsDirectory.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest {
namespace {

class AppControllerDictationTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy(ScopedAppBundle::shippedResources(), screen.bundle.path(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        screen.bundle.writeConfiguration({{"compatiblePluginNames", "imageviewer"}});
        TovAppearance::applyBrandStyle();
        controller = OrvixAppController::create();
        std::weak_ptr<SpeechDictationViewController> form = screen.form;
        controller->setDictationViewControllerProvider(
            [form]() -> std::shared_ptr<BaseDictationViewController> { return form.lock(); });
    }
    void TearDown() override {
        controller->clearViewAndWorkflowControllers();
        controller.reset();
    }
    void dictate() { screen.dictateFindings(); }
    void expectReportCleared() {
        EXPECT_FALSE(screen.controls()->parentViewController());
        EXPECT_FALSE(screen.form->hasUnsavedReport());
        EXPECT_EQ(screen.form->findingsText()->text(), "");
    }

    DictationScreen screen;
    ScopedDocumentsDirectory documents;
    RecordingAppServices::Installation services = RecordingAppServices::install();
    OrvixAppController::Ref controller;
};

// Closing follows a load that asked nothing: the reported study's own items, or a series that first lists its
// stacks. An active or unsaved report stays as it is; only an idle one is tidied away.
TEST_F(AppControllerDictationTest, CloseDictationKeepsAnActiveOrUnsavedReportAndTidiesAnIdleOne) {
    dictate();
    controller->closeDictation();
    EXPECT_EQ(screen.controls()->parentViewController(), screen.viewer->root);
    EXPECT_EQ(screen.form->findingsText()->text(), "Lungs are clear");
    EXPECT_EQ(screen.form->sessionState(), DictationSessionStateRecording);
    // Ended and its text not yet in the report: the text still counts.
    screen.form->startOrEndDictationSession();
    DictationScreen::settle();
    screen.form->report()->setFindings(std::nullopt);
    controller->closeDictation();
    EXPECT_EQ(screen.form->findingsText()->text(), "Lungs are clear");
    EXPECT_EQ(screen.controls()->parentViewController(), screen.viewer->root);
    // Nothing left to lose: the controls go.
    screen.form->findingsText()->setText("");
    controller->closeDictation();
    expectReportCleared();
}

TEST_F(AppControllerDictationTest, EndingADictationClosesTheSessionToo) {
    struct Case {
        const char* name;
        std::function<void(OrvixAppController&)> end;
    };
    const Case cases[] = {
        {"endDictation", [](OrvixAppController& c) { c.endDictation(); }},
        {"endDictationAndCloseStudy", [](OrvixAppController& c) { c.endDictationAndCloseStudy(ui::IndexPath::forRow(0, 0)); }},
        {"endDictationAndLoadSeries", [](OrvixAppController& c) { c.endDictationAndLoadSeries(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dictate();
        c.end(*controller);
        DictationScreen::settle();
        expectReportCleared();
        EXPECT_EQ(screen.form->sessionState(), DictationSessionStateClosed);
        EXPECT_FALSE(DictationScreen::session()->isOpen());
        EXPECT_EQ(screen.controls()->dictateLabel()->text(), "Start");
    }
}

TEST_F(AppControllerDictationTest, WithoutADictationScreenTheRowsDoNothing) {
    dictate();
    controller->setDictationViewControllerProvider(nullptr);
    controller->closeDictation();
    controller->endDictation();
    controller->endDictationAndLoadSeries();
    EXPECT_TRUE(screen.form->hasUnsavedReport());
    EXPECT_EQ(screen.controls()->parentViewController(), screen.viewer->root);
}

TEST_F(AppControllerDictationTest, ALinkAsksToDiscardAnUnsavedReportBeforeItAsksToEndTheSession) {
    dictate();
    const auto& workflow = controller->appWorkflowController();
    // A signed-in session; the status is set before the app controller observes it, so nothing is loaded for it.
    auto running = SessionController::create(*net::URL::parse("http://127.0.0.1:1"), false);
    running->session()->setLogoutWhenSessionEnds(false);
    running->setAuthenticationStatus(SessionAuthenticationStatus::accepted);
    workflow->setSessionController(running);
    auto titles = [&] {
        std::vector<std::string> out;
        for (const auto& call : services->callsNamed("showConfirmationAlert")) out.push_back(call.arguments["title"].textValue());
        return out;
    };

    // Kept: nothing more is asked, and the report, the dictation and the session stay.
    workflow->urlLaunchController()->handleLaunchUrl(*net::URL::parse("orvix://127.0.0.1:2/studylist?PatientID=P1"));
    ASSERT_EQ(titles(), std::vector<std::string>{"Dictation"});
    EXPECT_EQ(services->callsNamed("showConfirmationAlert")[0].arguments["message"].textValue(),
              "Do you want to discard your active report and continue?");
    ASSERT_TRUE(services->answerConfirmation(false));
    EXPECT_EQ(services->pendingConfirmations(), 0u);
    EXPECT_TRUE(screen.form->hasUnsavedReport());
    EXPECT_EQ(workflow->sessionController(), running);

    // Discarded: then whether to end the session, then the link's own question.
    services->clearCalls();
    workflow->urlLaunchController()->handleLaunchUrl(*net::URL::parse("orvix://127.0.0.1:2/studylist?PatientID=P1"));
    ASSERT_TRUE(services->answerConfirmation(true));
    ASSERT_TRUE(services->answerConfirmation(false));
    EXPECT_EQ(titles(), (std::vector<std::string>{"Dictation", "End Session?"}));
    EXPECT_EQ(workflow->sessionController(), running);
    EXPECT_EQ(running->session()->sessionState(), SessionState::active);
    workflow->setSessionController(nullptr);
}

// The discard question's OK is a discard: once the link goes ahead, the report and any draft of it are gone, as
// with the viewer's own discard, and nothing is kept by the session's end. Until then every decline, at any of the
// questions, leaves the report and its draft as they were.
TEST_F(AppControllerDictationTest, ALinkAgreedToDiscardsTheUnsavedReportAndItsDraftAndADeclineKeepsBoth) {
    struct Case {
        const char* name;
        std::vector<bool> answers;  // the discard question, then whether to end the session, then the link's
        bool discarded;
    };
    const Case cases[] = {
        {"the discard declined", {false}, false},
        {"the end of the session declined", {true, false}, false},
        {"the link's own question declined", {true, true, false}, false},
        {"all agreed", {true, true, true}, true},
    };
    const auto& workflow = controller->appWorkflowController();
    const std::string user = "reader@example.org";
    const std::string address = "http://127.0.0.1:1";
    const std::string study = *screen.viewer->study->studyInstanceUID();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(dictate());
        // A draft of the report exists already (kept when a submission got no answer).
        screen.form->setStudy(screen.viewer->study);
        screen.form->setDraftOwner(user, address);
        ASSERT_TRUE(screen.form->keepUnsavedReportAsDraft());
        auto running = SessionController::create(*net::URL::parse(address), false);
        running->session()->setLogoutWhenSessionEnds(false);
        running->setAuthenticationStatus(SessionAuthenticationStatus::accepted);
        workflow->setSessionController(running);
        services->clearCalls();

        workflow->urlLaunchController()->handleLaunchUrl(*net::URL::parse("orvix://127.0.0.1:2/studylist?PatientID=P1"));
        for (const bool answer : c.answers) ASSERT_TRUE(services->answerConfirmation(answer));
        EXPECT_EQ(services->pendingConfirmations(), 0u);
        DictationScreen::settle();
        if (c.discarded) {
            EXPECT_NE(workflow->sessionController(), running) << "the link's session";
            expectReportCleared();
            EXPECT_EQ(screen.form->sessionState(), DictationSessionStateClosed);
            EXPECT_FALSE(DictationScreen::session()->isOpen());
            EXPECT_FALSE(DictationDraftStore::load(user, address, study)) << "no draft of a discarded report";
            EXPECT_FALSE(std::filesystem::exists(DictationDraftStore::pathFor("", address, study)));
            EXPECT_FALSE(std::filesystem::exists(DictationDraftStore::pathFor("", "", study)));
        } else {
            EXPECT_EQ(workflow->sessionController(), running);
            EXPECT_TRUE(screen.form->hasUnsavedReport());
            EXPECT_EQ(screen.form->findingsText()->text(), "Lungs are clear");
            EXPECT_EQ(screen.form->sessionState(), DictationSessionStateRecording);
            const auto kept = DictationDraftStore::load(user, address, study);
            ASSERT_TRUE(kept);
            EXPECT_EQ(kept->findings, std::optional<std::string>("Lungs are clear"));
            // Ready for the next round.
            controller->endDictation();
        }
        workflow->setSessionController(nullptr);
    }
}

// The session ends with a report that cannot be kept: the reader is told in an alert of its own, once, in plain
// words that name the patient and never the report's text.
TEST_F(AppControllerDictationTest, AnUnsavedReportThatCannotBeKeptWhenTheSessionEndsIsToldOfOnce) {
    struct Case {
        const char* name;
        const char* user;        // the session's
        bool directoryInTheWay;  // the drafts' directory cannot be made
        const char* told;        // a part of the alert's message; none: no alert
    };
    // First the sign-in that names no user, while the form has had no owner yet.
    const Case cases[] = {
        {"a sign-in that names no user", "", false, "this sign-in names no user"},
        {"kept", "reader@example.org", false, nullptr},
        {"the file cannot be written", "reader@example.org", true, "could not be kept on this computer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.directoryInTheWay) std::ofstream(DictationDraftStore::directory()) << "in the way";
        ASSERT_NO_FATAL_FAILURE(dictate());
        screen.form->setStudy(screen.viewer->study);
        screen.form->setDraftOwner(c.user, "http://127.0.0.1:1");
        services->clearCalls();
        controller->keepUnsavedReportAsDraft();
        controller->keepUnsavedReportAsDraft();  // as the session's alert and its end both do
        DictationScreen::settle();
        const auto alerts = services->callsNamed("showModalAlert");
        if (!c.told) {
            EXPECT_TRUE(alerts.empty());
        } else {
            ASSERT_EQ(alerts.size(), 1u) << "told once";
            EXPECT_EQ(alerts[0].arguments["title"].textValue(), "Report Not Kept");
            const std::string message = alerts[0].arguments["message"].textValue();
            EXPECT_NE(message.find(c.told), std::string::npos) << message;
            EXPECT_NE(message.find("Doe, Jane"), std::string::npos) << message;
            EXPECT_EQ(message.find("Lungs"), std::string::npos) << "no report text";
        }
        controller->endDictation();
        std::filesystem::remove_all(DictationDraftStore::directory());
    }
}

// The reader who logs out with an unsaved report is told in one line that it waits for the next sign-in; an end
// the program takes (an idle time-out) tells in its own alert, and a form with nothing unsaved tells nothing.
TEST_F(AppControllerDictationTest, LoggingOutWithAnUnsavedReportSaysItIsKeptForTheNextSignIn) {
    struct Case {
        const char* name;
        bool unsaved;
        bool byReader;  // the menu's Logout
        bool told;
    };
    const Case cases[] = {
        {"logout", true, true, true},
        {"the program's end", true, false, false},
        {"logout with nothing unsaved", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.unsaved) {
            ASSERT_NO_FATAL_FAILURE(dictate());
        }
        screen.form->setStudy(screen.viewer->study);
        screen.form->setDraftOwner("reader@example.org", "http://127.0.0.1:1");
        services->clearCalls();
        base::Dictionary action{{WorkflowActionTypeKey, static_cast<std::int64_t>(WorkflowActionEndSession)}};
        if (c.byReader) action.set(WorkflowActionByReaderKey, true);
        controller->performAction(action);
        DictationScreen::settle();
        const auto alerts = services->callsNamed("showModalAlert");
        if (!c.told) {
            EXPECT_TRUE(alerts.empty());
        } else {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0].arguments["title"].textValue(), "Report Kept");
            EXPECT_EQ(alerts[0].arguments["message"].textValue(),
                      "The unsaved report of Doe, Jane is kept for your next sign-in to this server.");
        }
        EXPECT_EQ(screen.form->draftIsOnDisk(), c.unsaved) << "kept all the same";
        controller->endDictation();
        std::filesystem::remove_all(DictationDraftStore::directory());
    }
}

}  // namespace
}  // namespace orvixtest
