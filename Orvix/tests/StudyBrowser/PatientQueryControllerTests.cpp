/*
 * Drives a PatientQueryController through searches, related searches and series lists and checks
 * what reaches its delegate and when the progress display is visible. In most tests a load call
 * starts a request to the test server, the loop is pumped until the answer arrives, and a
 * recording delegate keeps the status and list sizes. Two tests go around the server: one hands
 * finished results straight to the controller, the other replaces the registered operations to
 * look at the requests. The display is put on screen during set-up and shared with the controller,
 * so its visibility can be read at any step.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Orvix/Models/Folder.h"
#include "Orvix/Models/NonDicomInstance.h"
#include "Orvix/Models/Study.h"
#include "Orvix/StudyBrowser/PatientQueryController.h"
#include "StudyBrowser/StudyBrowserTestSupport.h"
#include "Orvix/TovUIElements/ContentControllerPresentation.h"
#include "Orvix/TovUIElements/OrvixProgressMonitorViewController.h"
#include "support/ScopedUiState.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace {

using namespace orvixtest;

// Every callback, with the lists' sizes (-1: absent) and whether the display was hidden at that moment.
class RecordingDelegate : public base::Object, public PatientQueryControllerDelegate {
public:
    // The two sizes depend on the callback: studies and folders for both kinds of search, series
    // and documents for a series list. The identifier is filled for series lists and the studies
    // for searches; the other one stays empty.
    struct Call {
        std::string name;
        std::uint64_t status;
        long first, second;
        std::optional<std::string> identifier;
        Studies studies;
    };
    template <class L>
    static long sizeOf(const L& list) {
        return list ? static_cast<long>(list->size()) : -1;
    }
    void loadRelatedSearchResultsDidFinishWithStatus(std::uint64_t status, const Studies& studies,
                                                     const Folders& folders) override {
        calls.push_back({"related", status, sizeOf(studies), sizeOf(folders), std::nullopt, studies});
    }
    void loadSearchResultsDidFinishWithStatus(std::uint64_t status, const Studies& studies,
                                              const Folders& folders) override {
        calls.push_back({"search", status, sizeOf(studies), sizeOf(folders), std::nullopt, studies});
    }
    void loadSeriesListDidFinishWithStatus(std::uint64_t status, const SeriesArray& series, const Documents& documents,
                                           const std::optional<std::string>& identifier) override {
        calls.push_back({"series", status, sizeOf(series), sizeOf(documents), identifier, std::nullopt});
    }
    std::vector<Call> calls;
};

// Sets up a window whose root screen holds the progress display as content, then gives the
// controller both the delegate and the display. The fixture keeps its own reference to the
// display, so a test can still inspect it once the controller is gone.
class PatientQueryControllerTest : public StudyBrowserTest {
protected:
    void SetUp() override {
        StudyBrowserTest::SetUp();
        display = OrvixProgressMonitorViewController::create("Loading...");
        window = ScopedUiState::keyWindow();
        window->setRootViewController(screen);
        showContentViewController(*screen, display);
        controller->setDelegate(delegate);
        controller->setProgressSpinner(display);
    }
    bool displayShown() const { return !display->view()->isHidden(); }
    // Waits for at least this many calls, so a surplus call does not fail here. A test that must
    // rule one out has to compare the size itself.
    bool waitForCalls(std::size_t count) { return pumpUntil([&] { return delegate->calls.size() >= count; }); }
    static base::Dictionary patient(const std::string& id) { return {{"PatientID", id}}; }

    // Members are destroyed in reverse order, so this one, declared first, outlives the window,
    // the screen, the display and the controller below it.
    ScopedUiState state;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> screen = ui::ViewController::create();
    std::shared_ptr<OrvixProgressMonitorViewController> display;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    PatientQueryController::Ref controller = PatientQueryController::createWithServerSupportsNonDicomQueries(true);
};

TEST_F(PatientQueryControllerTest, ASearchShowsTheDisplayAndItsAnswerHidesIt) {
    EXPECT_FALSE(displayShown());
    controller->loadSearchResults(patient("RS1002"));
    EXPECT_TRUE(displayShown());
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_FALSE(displayShown());
    // This reference is used up before the second search starts, because another recorded call can
    // make the vector move its elements. The later checks index the vector instead.
    const auto& call = delegate->calls.front();
    EXPECT_EQ(call.name, "search");
    EXPECT_EQ(call.status, 0u);
    EXPECT_EQ(call.first, 1);   // John Smith's study
    EXPECT_EQ(call.second, 1);  // and his folder
    EXPECT_EQ(pathOf(received("search").front()), "/zentile/data/search");

    // A related search the same way, on the older form when the server has no non-DICOM queries; a failure still
    // reaches the delegate and hides the display.
    controller->setServerSupportsNonDicomQueries(false);
    // The scripted 503 arrives at the delegate as status 1 with no study list, which the recorder
    // shows as -1 and not as 0. The single request received at the end shows that the failed
    // search was not sent again.
    script("fail.relatestudies=503");
    controller->loadRelatedSearchResults(patient("RS1001"));
    EXPECT_TRUE(displayShown());
    ASSERT_TRUE(waitForCalls(2));
    EXPECT_EQ(delegate->calls[1].name, "related");
    EXPECT_EQ(delegate->calls[1].status, 1u);
    EXPECT_EQ(delegate->calls[1].first, -1);
    EXPECT_FALSE(displayShown());
    EXPECT_EQ(received("relatestudies").size(), 1u);
}

// Unlike a search, a series list leaves the display visible after its answer, and taking it away
// is left to the delegate. A list loaded by study is identified by the study's hashed key, one
// loaded by URL parameters by the string passed in.
TEST_F(PatientQueryControllerTest, SeriesListsByStudyShowTheDisplayAndLeaveItToTheDelegate) {
    auto study = Study::create();
    study->setStudyInstanceUID(catalogue::kChestStudy);
    study->setRepositoryName("ARCHIVE");
    controller->loadSeriesListForStudy(study, true);
    EXPECT_TRUE(displayShown());
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_TRUE(displayShown()) << "the delegate hides it";
    EXPECT_EQ(delegate->calls[0].name, "series");
    EXPECT_EQ(delegate->calls[0].first, 5);
    EXPECT_EQ(delegate->calls[0].identifier, study->hashedStudyKey());

    // Does the delegate's part by hand. From a hidden display the second load can then show that
    // loading by URL parameters does not bring it up.
    display->hideProgressMonitor();
    controller->loadSeriesListWithURLParams({{"StudyInstanceUID", catalogue::kBrainStudy}, {"DicomRepository", "ARCHIVE"}},
                                            "brain", false);
    EXPECT_FALSE(displayShown());
    ASSERT_TRUE(waitForCalls(2));
    EXPECT_EQ(delegate->calls[1].first, 1);
    EXPECT_EQ(delegate->calls[1].identifier, "brain");
    EXPECT_FALSE(displayShown());
}

// Two quick searches: whichever answer comes first, only the newer search reaches the screen.
TEST_F(PatientQueryControllerTest, OfTwoOverlappingSearchesTheNewerWins) {
    // The overtaken search does not reach the delegate, so waiting for delegate calls could not
    // tell when both are done. The counter waits for two finished operations, and after that
    // exactly one call, with one study instead of three, must have been recorded.
    CompletionCounter finished;
    controller->loadSearchResults(patient("RS1001"));  // Jane Doe: three studies
    controller->loadSearchResults(patient("RS1003"));  // Anna Müller: one
    ASSERT_TRUE(finished.waitFor(2));
    EXPECT_EQ(delegate->calls.size(), 1u);
    ASSERT_TRUE(delegate->calls.front().studies);
    ASSERT_EQ(delegate->calls.front().studies->size(), 1u);
    EXPECT_EQ(delegate->calls.front().studies->front()->patientID(), "RS1003");
    EXPECT_FALSE(displayShown());
}

// Hands results directly to processOperationResult, so no server or timing is involved. In the
// first case both a series list and a search result are present, and the search wins although it
// is written second. Thumbnail and key-object results cause no callback and leave the display
// alone.
TEST_F(PatientQueryControllerTest, ResultsAreRoutedByTheirFirstKnownKey) {
    auto studies = base::Array{base::Value(Study::create())};
    const base::Dictionary search{{OperationStatusKey, 0}, {"Studies", studies}};
    const base::Dictionary series{{OperationStatusKey, 1}, {"Identifier", "k"}};
    struct Case {
        const char* name;
        base::Dictionary result;
        std::vector<std::string> calls;
        bool hidesDisplay;
    };
    const std::vector<Case> cases = {
        {"search and series", {{"SeriesList", series}, {"SearchResults", search}}, {"search"}, true},
        {"related", {{"RelatedSearchResults", search}}, {"related"}, true},
        {"series", {{"SeriesList", series}}, {"series"}, false},
        {"thumbnail", {{"ThumbnailInfo", search}}, {}, false},
        {"key objects", {{"KOListInfo", search}}, {}, false},
    };
    for (const auto& c : cases) {
        delegate->calls.clear();
        // The display is started again for each case, so finding it hidden afterwards is the work
        // of this result and not a leftover of the one before.
        display->startProgressMonitor();
        controller->processOperationResult(c.result);
        std::vector<std::string> names;
        for (const auto& call : delegate->calls) names.push_back(call.name);
        EXPECT_EQ(names, c.calls) << c.name;
        EXPECT_EQ(!displayShown(), c.hidesDisplay) << c.name;
    }
    // No delegate: the answer is dropped and the display still hidden.
    controller->setDelegate({});
    display->startProgressMonitor();
    controller->processOperationResult({{"SearchResults", search}});
    EXPECT_FALSE(displayShown());
}

// Replaces the step of three operation kinds with one that just stores the request's parameters,
// so the dictionaries can be compared without a server. They arrive in the order of the four load
// calls below.
TEST_F(PatientQueryControllerTest, RequestsCarryTheirKeys) {
    std::vector<base::Dictionary> requests;
    std::vector<OrvixOperation> kinds = {OrvixOperation::SearchResults, OrvixOperation::RelatedSearchResults,
                                         OrvixOperation::SeriesList};
    std::vector<std::optional<OrvixOperationService::Registration>> saved;
    for (auto kind : kinds) {
        saved.push_back(OrvixOperationService::registrationOfKind(kind));
        OrvixOperationService::registerKind(kind, [&](OrvixOperationService::Request& r) { requests.push_back(r.params()); });
    }
    controller->setServerSupportsNonDicomQueries(false);
    controller->loadSearchResults(patient("a"));
    controller->loadRelatedSearchResults(patient("b"));
    controller->loadSeriesListWithURLParams(patient("c"), "id", true);
    auto folder = Folder::create();
    controller->loadSeriesListForStudy(folder, true);
    // The registrations are shared by the process and the replacements refer to a local vector, so
    // the saved ones must be back before this function ends. That is done ahead of the ASSERT
    // below, which would return early on a failure.
    for (std::size_t i = 0; i < kinds.size(); ++i) OrvixOperationService::registerKind(kinds[i], saved[i]->step, saved[i]->slot);

    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0], (base::Dictionary{{OperationTypeKey, 6}, {OperationParamsKey, patient("a")},
                                             {"ServerSupportsNonDicomQueries", false}}));
    // The kind of the stored values is checked besides the values: the operation type has to be an
    // integer and the flag a boolean.
    EXPECT_TRUE(requests[0]["OperationType"].isInteger());
    EXPECT_TRUE(requests[0]["ServerSupportsNonDicomQueries"].isBool());
    EXPECT_EQ(requests[1][OperationTypeKey].integerValue(), 7);
    EXPECT_EQ(requests[2], (base::Dictionary{{OperationTypeKey, 8}, {OperationParamsKey, patient("c")},
                                             {"Identifier", "id"}, {"SortResults", true}}));
    EXPECT_EQ(requests[3][OperationTypeKey].integerValue(), 8);
    EXPECT_EQ(requests[3]["Study"].object(), folder);
    // Two entries mean the type and the study and nothing more. The true passed to
    // loadSeriesListForStudy is not sent along, whereas the one passed with URL parameters arrives
    // as SortResults.
    EXPECT_EQ(requests[3].size(), 2u);
}

// The display is started first, so that its being hidden afterwards comes from the release. The
// controller must take it off the screen completely: hidden, without a parent controller and
// without a superview.
TEST_F(PatientQueryControllerTest, ReleasingTheControllerTakesItsDisplayOffTheScreen) {
    display->startProgressMonitor();
    controller.reset();
    EXPECT_TRUE(display->view()->isHidden());
    EXPECT_EQ(display->parentViewController(), nullptr);
    EXPECT_EQ(display->view()->superview(), nullptr);
}

}  // namespace
