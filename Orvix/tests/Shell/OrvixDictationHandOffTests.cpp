// The dictation hand-off on its own, with no app controller behind it (no viewer, no study browser): only the
// dictation screen its provider answers, in a window with a stand-in viewer. What it closes, ends and keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "Orvix/Dictation/DictationDraftStore.h"
#include "Orvix/Dictation/DictationReport.h"
#include "Dictation/DictationTestSupport.h"
#include "Orvix/Shell/OrvixAppController.h"
#include "Orvix/Shell/OrvixDictationHandOff.h"
#include "support/RecordingAppServices.h"
#include "support/ScopedDocumentsDirectory.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest {
namespace {

// Exercises the hand-off's closing, ending and session end against a real dictation form, with an
// empty application controller pointer so that nothing but the provider can supply the screen.
// Tests dictate a report, call the hand-off, let the screen settle and then read the form's state
// or the alerts recorded by the installed services. The settling comes before the checks on an
// ending or an alert, since that work may finish on a later turn.
class DictationHandOffTest : public ::testing::Test {
protected:
    DictationHandOffTest() : handOff(std::weak_ptr<OrvixAppController>()) {
        // The provider captures the form weakly, so the hand-off does not keep it alive and
        // answers null once it is gone.
        std::weak_ptr<SpeechDictationViewController> form = screen.form;
        handOff.setDictationViewControllerProvider(
            [form]() -> std::shared_ptr<BaseDictationViewController> { return form.lock(); });
    }
    void dictate() { screen.dictateFindings(); }

    DictationScreen screen;
    ScopedDocumentsDirectory documents;
    RecordingAppServices::Installation services = RecordingAppServices::install();
    OrvixDictationHandOff handOff;
};

TEST_F(DictationHandOffTest, ClosingKeepsAnActiveReportAndEveryEndDiscardsItWithoutABrowser) {
    struct Case {
        const char* name;
        std::function<void(const OrvixDictationHandOff&)> end;
    };
    // The three endings share one set of expectations: with no study browser behind them, closing
    // a study or loading a series comes down to ending the dictation.
    const Case cases[] = {
        {"endDictation", [](const OrvixDictationHandOff& h) { h.endDictation(); }},
        {"endDictationAndCloseStudy", [](const OrvixDictationHandOff& h) { h.endDictationAndCloseStudy(ui::IndexPath::forRow(0, 0)); }},
        {"endDictationAndLoadSeries", [](const OrvixDictationHandOff& h) { h.endDictationAndLoadSeries(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Dictated anew in each pass, as the pass before left the session closed and the text
        // empty.
        ASSERT_NO_FATAL_FAILURE(dictate());
        // Closing comes before the ending, so the checks in between show that it is the ending
        // that discards the report.
        handOff.closeDictation();
        EXPECT_EQ(screen.form->findingsText()->text(), "Lungs are clear") << "an active report is kept";
        EXPECT_EQ(screen.form->sessionState(), DictationSessionStateRecording);
        c.end(handOff);
        DictationScreen::settle();
        EXPECT_EQ(screen.form->sessionState(), DictationSessionStateClosed);
        EXPECT_FALSE(screen.form->hasUnsavedReport());
        EXPECT_EQ(screen.form->findingsText()->text(), "");
        EXPECT_FALSE(screen.controls()->parentViewController());
    }
}

TEST_F(DictationHandOffTest, TheSessionsEndKeepsTheUnsavedReportAsADraftOrTellsOfItOnce) {
    ASSERT_NO_FATAL_FAILURE(dictate());
    // Gives the report a study, and with it the patient whose name the alert's message must carry.
    screen.form->setStudy(screen.viewer->study);
    // No viewer to name the owner, and none set: the report cannot be kept and the reader is told once.
    handOff.sessionWillEnd();
    handOff.sessionWillEnd();
    DictationScreen::settle();
    // Read after both calls have settled, so an alert from the second one would be counted too.
    const auto alerts = services->callsNamed("showModalAlert");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].arguments["title"].textValue(), "Report Not Kept");
    EXPECT_NE(alerts[0].arguments["message"].textValue().find("Doe, Jane"), std::string::npos);
    // With an owner it is kept, and nothing is told.
    services->clearCalls();
    // Nothing is dictated again: the failed attempt left the report on the form, and naming an
    // owner is enough for the next call to keep it.
    screen.form->setDraftOwner("reader@example.org", "http://127.0.0.1:1");
    handOff.sessionWillEnd();
    DictationScreen::settle();
    EXPECT_TRUE(services->callsNamed("showModalAlert").empty());
    EXPECT_TRUE(std::filesystem::exists(DictationDraftStore::directory()));
    // Closes the session that keeping the draft left open, before the drafts are removed.
    handOff.endDictation();
    std::filesystem::remove_all(DictationDraftStore::directory());
}

TEST_F(DictationHandOffTest, WithoutAProviderOrAViewerThereIsNoDictationScreenAndNothingHappens) {
    // Unlike the fixture's hand-off this one has no provider either, so neither way to a dictation
    // screen is open.
    const OrvixDictationHandOff alone{std::weak_ptr<OrvixAppController>()};
    EXPECT_FALSE(alone.dictationViewController());
    alone.closeDictation();
    alone.endDictation();
    alone.endDictationAndLoadSeries();
    // The call that tells of a lost report in the test above stays silent here, as without a
    // screen there is no report to lose.
    alone.sessionWillEnd();
    DictationScreen::settle();
    EXPECT_TRUE(services->callsNamed("showModalAlert").empty());
}

}  // namespace
}  // namespace orvixtest
