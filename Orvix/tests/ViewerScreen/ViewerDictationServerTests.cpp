// Dictating a report in the viewer, the whole application against the reference server: the menu's Dictation tile
// puts the floating controls over the viewer, Start records into the report's sections through the speech kit's
// bar, Report presents the form for the viewer's study, and what the server answers to Submit decides what is left
// on screen. The controls keep out of the way of a split layout and of a non-DICOM item.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <filesystem>
#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Orvix/Dictation/DictationDraftStore.h"
#include "Orvix/ServerScreens/OrvixServerSelectionViewController.h"
#include "Orvix/Dictation/DictationReport.h"
#include "Orvix/Dictation/OrvixDictationControlsViewController.h"
#include "Orvix/Dictation/SpeechDictationViewController.h"
#include "Orvix/Logging/Logger.h"
#include "Orvix/Preferences/UserPreferences.h"
#include "ImagingSession/FrameworkTestSupport.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Menu/OrvixMenuViewController.h"
#include "Orvix/Menu/TovMenuCollectionViewController.h"
#include "Orvix/Menu/TovMenuModel.h"
#include "Orvix/Models/NonDicomInstance.h"
#include "Orvix/Models/Series.h"
#include "Orvix/Operations/OrvixPostReportJSONOperation.h"
#include "Orvix/Search/OrvixSearchPanelViewController.h"
#include "Orvix/Services/AppServices.h"
#include "Orvix/ServerScreens/TovLoginViewController.h"
#include "Orvix/SessionControl/SessionController.h"
#include "Orvix/Shell/OrvixAppController.h"
#include "Orvix/Shell/OrvixApplication.h"
#include "Orvix/Shell/VarnelAppDelegate.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/Viewer/CellViewController.h"
#include "Orvix/ViewerScreen/ImagingViewController.h"
#include "Orvix/ViewerScreen/OrvixFeaturesManager.h"
#include "Orvix/Viewer/OrvixImageQualityViewController.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/OrvixStudyContentInImageViewerTracker.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "Orvix/Viewer/TovLayoutViewController.h"
#include "platform/base/Files.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/kits/SpeechSession.h"
#include "platform/kits/SpeechView.h"
#include "support/OpeningInTheViewer.h"
#include "support/ReferenceServer.h"
#include "support/RunningApplication.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedDocumentsDirectory.h"
#include "support/ScopedReportTimeout.h"
#include "support/ScopedUiState.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace {

using Json = nlohmann::json;
using orvixtest::imaging::controlXml;
constexpr double kPatience = 30;

bool pumpUntil(const std::function<bool()>& condition) { return base::RunLoop::main().runUntil(condition, kPatience); }

// Lets what is queued now, and what that queues, run.
void settle() {
    bool drained = false;
    base::RunLoop::main().post([&] { base::RunLoop::main().post([&] { drained = true; }); });
    base::RunLoop::main().runUntil([&] { return drained; }, kPatience);
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

class ViewerDictationServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Logger::addSink(logLines);
        orvixtest::copyShippedResources(bundle);
        bundle.writeConfiguration({{"compatiblePluginNames", "imageviewer"}});
        base::UserDefaults::standardUserDefaults()->setBool(false, UserDefaultPromptForServer);
        base::UserDefaults::standardUserDefaults()->setObject("reader", UserDefaultNusaUsername);
        ui::Device::currentDevice()->setUserInterfaceIdiom(ui::UserInterfaceIdiom::Pad);
        kits::SpeechSession::sharedSession()->reset();
        ui::AlertController::clearPresentedAlerts();
        running.start();
        ASSERT_NO_FATAL_FAILURE(signInAndShowTheFirstSeries());
        window()->setFrame({0, 0, 1024, 768});
        window()->layoutIfNeeded();
        ASSERT_TRUE(dictation()) << "the server's configuration names its dictation service";
    }
    void TearDown() override {
        running.stop();
        kits::SpeechSession::sharedSession()->reset();
        ui::AlertController::clearPresentedAlerts();
        Logger::removeSink(logLines);
    }

    void signInAndShowTheFirstSeries() {
        ASSERT_NO_FATAL_FAILURE(running.signInTo(server));
        ASSERT_NO_FATAL_FAILURE(orvixtest::closeSearchPanelAfterSignIn(*app()));
        ASSERT_NO_FATAL_FAILURE(orvixtest::openStudySeries(*app(), window()));
        ASSERT_TRUE(pumpUntil([&] { return selectedStack() && menu()->isAppStatusReady(); }))
            << "the series shows in the first cell and the application is ready";
        // The notice of the series' two stacks goes by itself and leaves nothing presented.
        ASSERT_TRUE(pumpUntil([&] { return !viewer()->textViewController() && !presented(); }));
    }

    OrvixAppController* app() const { return delegate->orvixAppController().get(); }
    const std::shared_ptr<ui::Window>& window() const { return delegate->window(); }
    const std::shared_ptr<ImagingViewController>& viewer() const { return app()->imagingViewController(); }
    std::shared_ptr<SpeechDictationViewController> dictation() const {
        return std::dynamic_pointer_cast<SpeechDictationViewController>(
            viewer()->featuresManager()->dictationViewController());
    }
    std::shared_ptr<OrvixDictationControlsViewController> controls() const {
        return dictation()->dictationControlsController();
    }
    const std::shared_ptr<OrvixMenuViewController>& menu() const { return app()->orvixMenuViewController(); }
    std::shared_ptr<ui::ViewController> presented() const {
        return app()->orvixMainNavigationController()->presentedViewController();
    }
    bool formIsPresented() const { return presented() == dictation() && dictation()->view()->window(); }
    std::shared_ptr<OrvixLayoutController> layoutController() const {
        return viewer()->layoutViewController()->viewLayoutController();
    }
    // Whether the first cell's view has a stack selected in the client's state.
    bool selectedStack() const {
        const auto& layout = viewer() ? viewer()->layoutViewController() : nullptr;
        const auto cells = layout ? layout->orderedCellViewControllers() : nullptr;
        if (!cells || cells->empty()) return false;
        const auto content = cells->front()->serverRenderedContent();
        if (!content || !content->viewGuid()) return false;
        return !app()->imagingServiceController()->framework()->state()
                    ->getValueWithAppStatePath("/ViewList/GUID-" + content->viewGuid()->stringValue() + "/SelectedImageStack")
                    .value_or("")
                    .empty();
    }
    // The layout of one cell in the client's state, and the viewer's cell is that one.
    bool oneCellShown() const {
        const auto& state = app()->imagingServiceController()->framework()->state();
        const auto cells = state->stateManager()->getTree("/Layout/ImageCellList", false);
        const auto shown = viewer()->layoutViewController()->orderedCellViewControllers();
        if (state->getValueWithAppStatePath("/Layout/CurrentLayoutName") != "1x1" || !cells ||
            cells->children().size() != 1 || !shown || shown->size() != 1 || !shown->front()->cellGuid())
            return false;
        return cells->children().front()->getChildText("CellGuid") == shown->front()->cellGuid()->stringValue();
    }
    std::optional<std::string> serverValue(const std::string& path) {
        auto state = controlXml(server, "/_control/state");
        return state ? state->getText(path) : std::nullopt;
    }
    std::vector<Json> reportsReceived() { return Json::parse(server.control("GET", "/_control/reports").body); }
    void scriptReportStatus(int status) {
        ASSERT_EQ(server.control("POST", "/_control/reports?status=" + std::to_string(status), {}, "text/plain").status,
                  200);
    }

    // Taps as a finger gives them, through the window.
    void tap(const std::shared_ptr<ui::View>& view) {
        ASSERT_TRUE(view);
        window()->layoutIfNeeded();
        ui::TouchSimulator(window()).tapView(view);
    }
    void tap(const std::shared_ptr<ui::Toolbar>& bar, const std::shared_ptr<ui::BarButtonItem>& item) {
        window()->layoutIfNeeded();
        auto button = bar->buttonForItem(item.get());
        ASSERT_TRUE(button) << item->title();
        ui::TouchSimulator(window()).tapView(button);
    }
    // The menu's button, then the tile of that tag; the menu closes on its own.
    void tapMenuTile(std::int64_t tag) {
        if (!menu()->isVisible()) app()->toggleImageViewerMenu();
        window()->layoutIfNeeded();
        auto panel = menu()->menuCollectionViewController();
        ASSERT_TRUE(panel);
        const auto& sections = panel->menuItems();
        for (std::size_t s = 0; s < sections.size(); ++s)
            for (std::size_t r = 0; r < sections[s].size(); ++r) {
                if (sections[s][r]->tag() != tag) continue;
                const auto path = ui::IndexPath::forRow(static_cast<long>(r), static_cast<long>(s));
                auto collection = panel->collectionView();
                collection->scrollToItemAtIndexPath(path, ui::CollectionViewScrollPosition::CenteredVertically, false);
                collection->layoutIfNeeded();
                ASSERT_NO_FATAL_FAILURE(tap(collection->cellForItemAtIndexPath(path)));
                ASSERT_TRUE(pumpUntil([&] { return !menu()->isVisible(); }));
                return;
            }
        FAIL() << "no tile " << tag;
    }
    // Typed into the speech kit's bar and ended with Return, as a user says a phrase.
    void say(const std::string& phrase) {
        auto bar = kits::SpeechSession::sharedSession()->shownSpeechBar();
        ASSERT_TRUE(bar) << "the speech bar shows while recording";
        ASSERT_NO_FATAL_FAILURE(tap(bar->field()));
        ASSERT_TRUE(bar->field()->isFirstResponder());
        ui::TouchSimulator touches(window());
        ASSERT_TRUE(touches.typeText(phrase));
        ASSERT_TRUE(touches.pressReturn());
        settle();
    }
    // The Dictation tile, Start, and the three sections spoken.
    void dictateOverTheViewer() {
        ASSERT_NO_FATAL_FAILURE(tapMenuTile(TovMenuTagDictation));
        ASSERT_EQ(controls()->parentViewController(), viewer());
        ASSERT_NO_FATAL_FAILURE(tap(controls()->dictateButton()));
        ASSERT_TRUE(pumpUntil([&] { return dictation()->sessionState() == DictationSessionStateRecording; }));
        for (const char* phrase : {"Cough for two weeks", "findings", "Lungs are clear", "impressions", "No acute finding"})
            ASSERT_NO_FATAL_FAILURE(say(phrase));
    }
    // Report, until the form is on screen.
    void openTheReport() {
        ASSERT_NO_FATAL_FAILURE(tap(controls()->reportButton()));
        ASSERT_TRUE(pumpUntil([&] { return formIsPresented(); }));
        settle();
    }
    // Submit, and the alert that answers it, once the answer is in.
    std::shared_ptr<ui::AlertController> submit() {
        ui::AlertController::clearPresentedAlerts();
        tap(dictation()->toolBar(), dictation()->submitButton());
        EXPECT_TRUE(pumpUntil([] { return !ui::AlertController::presentedAlerts().empty(); }));
        settle();
        auto alerts = ui::AlertController::presentedAlerts();
        return alerts.empty() ? nullptr : alerts.back();
    }
    // The same reader signs in to the default server again, opens the study's series and its report, and takes the
    // draft the form offers back: the report dictated before the session ended.
    void signInAgainAndRestoreTheOfferedDraft(const std::string& offered = "Restore the unsaved report of DOE, JANE?") {
        app()->showLoginForDefaultServer();
        ASSERT_TRUE(pumpUntil([&] { return std::dynamic_pointer_cast<TovLoginViewController>(presented()) != nullptr; }));
        delegate->performAction({{WorkflowActionTypeKey, 8}, {"UserName", server.user()}, {"Password", server.password()}});
        ASSERT_TRUE(pumpUntil([&] {
            const auto& controller = app()->sessionController();
            return controller && controller->authenticationStatus() == SessionAuthenticationStatus::accepted;
        }));
        ASSERT_NO_FATAL_FAILURE(orvixtest::closeSearchPanelAfterSignIn(*app()));
        ASSERT_NO_FATAL_FAILURE(orvixtest::openStudySeries(*app(), window()));
        ASSERT_TRUE(pumpUntil([&] { return viewer() && menu()->isAppStatusReady() && dictation(); }));
        ASSERT_TRUE(pumpUntil([&] { return !viewer()->textViewController() && !presented(); }));
        ui::AlertController::clearPresentedAlerts();
        ASSERT_NO_FATAL_FAILURE(tapMenuTile(TovMenuTagDictation));
        ASSERT_NO_FATAL_FAILURE(openTheReport());
        ASSERT_TRUE(pumpUntil([] { return !ui::AlertController::presentedAlerts().empty(); }));
        auto offer = ui::AlertController::presentedAlerts().back();
        EXPECT_EQ(offer->message(), std::optional<std::string>(offered));
        offer->tapAction(0);  // Restore
        settle();
        EXPECT_EQ(sections(), (std::vector<std::string>{"Cough for two weeks", "Lungs are clear", "No acute finding"}));
    }
    std::vector<std::string> sections() const {
        return {dictation()->clinicalText()->text(), dictation()->findingsText()->text(),
                dictation()->impressionsText()->text()};
    }
    // "Network Error" ends the session with a report unsaved: the draft is filed under the signed-in reader and
    // the server, and when that reader signs in there again and opens the study's report, it is offered back.
    void endTheSessionWithANetworkErrorAndFindTheDraftOfferedBack(
        const std::string& offered = "Restore the unsaved report of DOE, JANE?") {
        ASSERT_EQ(viewer()->draftUser(), server.user());
        const std::string address = viewer()->draftServer();
        ASSERT_FALSE(address.empty());
        const std::string study = viewer()->series()->studyInstanceUID().value_or("");
        ASSERT_FALSE(study.empty());
        ui::AlertController::clearPresentedAlerts();
        delegate->endSessionWithTitle("Network Error", "Unable to contact server");
        ASSERT_TRUE(pumpUntil([] { return !ui::AlertController::presentedAlerts().empty(); }));
        auto alert = ui::AlertController::presentedAlerts().back();
        ASSERT_EQ(alert->actions().size(), 1u);
        alert->tapAction(0);
        ASSERT_TRUE(pumpUntil([&] { return !viewer(); })) << "the session ended";
        const std::string drafts = base::userDataDirectory() + "/drafts";
        ASSERT_TRUE(std::filesystem::exists(drafts));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(drafts), {}), 1);
        const auto kept = DictationDraftStore::load(server.user(), address, study);
        ASSERT_TRUE(kept) << "filed under the reader who dictated it";
        EXPECT_EQ(kept->findings, std::optional<std::string>("Lungs are clear"));

        // The same reader signs in to the same server again and opens the study's report.
        settle();
        ui::AlertController::clearPresentedAlerts();
        ASSERT_NO_FATAL_FAILURE(signInAgainAndRestoreTheOfferedDraft(offered));
    }
    // No line the application logged holds any of these (without regard to case).
    void expectNoLogLineHolds(const std::vector<std::string>& secrets) const {
        const auto lines = logLines->last_formatted();
        ASSERT_FALSE(lines.empty());
        for (const auto& line : lines)
            for (const auto& secret : secrets)
                EXPECT_EQ(lowered(line).find(lowered(secret)), std::string::npos) << line;
    }

    // Every line of the run, however many.
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> logLines = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(1 << 16);
    orvixtest::ScopedAppBundle bundle;
    orvixtest::ScopedDocumentsDirectory documents;
    orvixtest::ScopedUiState state;
    zentile::test::ReferenceServer server{{"--viewer"}};
    orvixtest::RunningApplication running;
    OrvixApplication::Ref& application = running.application;
    VarnelAppDelegate::Ref& delegate = running.delegate;
};

TEST_F(ViewerDictationServerTest, AReportDictatedOverTheViewerReachesTheServerAndASavedOneLeavesTheViewerAsItWas) {
    const std::vector<std::string> spoken = {"Cough for two weeks", "Lungs are clear", "No acute finding"};
    // The tile puts the controls at the bottom centre of the viewer, in their reset look; a second tap takes them
    // away, a third brings them back.
    ASSERT_NO_FATAL_FAILURE(tapMenuTile(TovMenuTagDictation));
    ASSERT_EQ(controls()->parentViewController(), viewer());
    const ui::Rect bounds = viewer()->view()->bounds();
    EXPECT_EQ(controls()->view()->frame(),
              (ui::Rect{(bounds.width() - 180) * 0.5, bounds.height() - 106 - 44, 180, 106}));
    EXPECT_EQ(controls()->dictateLabel()->text(), "Start");
    ASSERT_NO_FATAL_FAILURE(tapMenuTile(TovMenuTagDictation));
    EXPECT_FALSE(controls()->parentViewController());
    EXPECT_FALSE(viewer()->dictationIsActive());

    // Start shows the speech bar; phrases fill the focused section, a section's name moves the focus.
    ASSERT_NO_FATAL_FAILURE(dictateOverTheViewer());
    EXPECT_EQ(sections(), spoken);
    EXPECT_EQ(controls()->dictationInfoLabel()->text(), "Dictation Started");
    EXPECT_EQ(kits::SpeechSession::sharedSession()->applicationName(), "ORVIX");
    EXPECT_TRUE(viewer()->dictationIsActive());

    // A memory warning changes nothing: the controls stay over the viewer and keep working.
    application->receiveMemoryWarning();
    settle();
    ASSERT_EQ(controls()->parentViewController(), viewer());
    EXPECT_EQ(dictation()->sessionState(), DictationSessionStateRecording);

    // Report: the viewer goes back to navigating and presents the form for its study with the controls over it.
    layoutController()->cmdSetInteractionMode("Measure", std::string("LinearMeasurement"));
    ASSERT_TRUE(pumpUntil([&] { return serverValue("Single2DView/InteractionMode") == "Measure"; }));
    ASSERT_NO_FATAL_FAILURE(openTheReport());
    EXPECT_TRUE(pumpUntil([&] { return serverValue("Single2DView/InteractionMode") == "Navigate"; }));
    EXPECT_EQ(dictation()->study(), viewer()->series());
    EXPECT_EQ(dictation()->patientLabel()->text(), viewer()->series()->patientName().value_or("?"));
    EXPECT_EQ(dictation()->patientLabel()->text(), "DOE, JANE");
    EXPECT_EQ(dictation()->sexLabel()->text(), "F");
    EXPECT_EQ(dictation()->studyLabel()->text(), "(CT\\KO\\SR\\DOC) CT CHEST ABDOMEN");
    EXPECT_EQ(controls()->parentViewController(), dictation());
    EXPECT_FALSE(controls()->reportButton()->isEnabled());
    EXPECT_EQ(sections(), spoken);
    application->receiveMemoryWarning();
    settle();
    EXPECT_EQ(controls()->parentViewController(), dictation());
    EXPECT_TRUE(formIsPresented());

    // Not saved (500): the form and its text stay.
    ASSERT_NO_FATAL_FAILURE(scriptReportStatus(500));
    auto alert = submit();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), std::optional<std::string>("Report was not properly saved to PACS."));
    alert->tapAction(0);
    settle();
    EXPECT_TRUE(formIsPresented());
    EXPECT_EQ(sections(), spoken);
    EXPECT_TRUE(viewer()->dictationIsActive());

    // Saved (200): OK empties the sections, closes the form and the session, and the controls float over the
    // viewer again in their reset look.
    ASSERT_EQ(server.control("POST", "/_control/reports?clear=true", {}, "text/plain").status, 200);
    alert = submit();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), std::optional<std::string>("Report has been saved to PACS successfully."));
    const auto reports = reportsReceived();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["query"], "DicomRepository=ARCHIVE");
    EXPECT_EQ(reports[0]["status"], 200);
    const Json body = Json::parse(reports[0]["body"].get<std::string>());
    EXPECT_EQ(body["ClinicalHistory"], spoken[0]);
    EXPECT_EQ(body["Findings"], spoken[1]);
    EXPECT_EQ(body["Impressions"], spoken[2]);
    EXPECT_EQ(body["PatientName"], "DOE, JANE");
    EXPECT_EQ(body["PatientID"], "RS1001");
    EXPECT_EQ(body["StudyInstanceUID"], viewer()->series()->studyInstanceUID().value_or("?"));
    alert->tapAction(0);
    ASSERT_TRUE(pumpUntil([&] { return !presented() && controls()->parentViewController() == viewer(); }));
    settle();
    EXPECT_EQ(sections(), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(dictation()->sessionState(), DictationSessionStateClosed);
    EXPECT_FALSE(kits::SpeechSession::sharedSession()->isOpen());
    EXPECT_FALSE(kits::SpeechSession::sharedSession()->shownSpeechBar());
    EXPECT_EQ(controls()->dictationInfoLabel()->text(), "Dictation");
    EXPECT_EQ(controls()->dictateLabel()->text(), "Start");
    EXPECT_FALSE(controls()->pauseButton()->isEnabled());
    EXPECT_TRUE(controls()->reportButton()->isEnabled());
    EXPECT_FALSE(viewer()->dictationIsActive());

    // Neither the report's text nor the patient's name reached a log line.
    EXPECT_FALSE(logLines->last_formatted(1).empty());
    expectNoLogLineHolds({"Cough", "Lungs are clear", "acute", "Jane", "RS1001", "reader"});
}

TEST_F(ViewerDictationServerTest, TrashClosesTheFormWithoutTheControlsAndResetsTheReport) {
    ASSERT_NO_FATAL_FAILURE(dictateOverTheViewer());
    ASSERT_NO_FATAL_FAILURE(openTheReport());
    tap(dictation()->toolBar(), dictation()->trashButton());
    ASSERT_TRUE(pumpUntil([&] { return !presented(); }));
    settle();
    EXPECT_FALSE(controls()->parentViewController()) << "the controls do not come back";
    EXPECT_EQ(sections(), (std::vector<std::string>{"", "", ""}));
    EXPECT_FALSE(dictation()->hasUnsavedReport());
    EXPECT_EQ(dictation()->sessionState(), DictationSessionStateClosed);
    EXPECT_FALSE(viewer()->dictationIsActive());
    EXPECT_TRUE(reportsReceived().empty());
    // The tile brings the controls back for a new report.
    ASSERT_NO_FATAL_FAILURE(tapMenuTile(TovMenuTagDictation));
    EXPECT_EQ(controls()->parentViewController(), viewer());
    expectNoLogLineHolds({"Cough", "Lungs are clear", "acute", "Jane"});
}

TEST_F(ViewerDictationServerTest, TheControlsKeepOutOfTheWayOfASplitLayoutAndOfANonDicomItem) {
    struct Case {
        const char* name;
        std::function<void()> change;
        std::function<bool()> changed;
    };
    const Case cases[] = {
        {"the menu's split view",
         [&] { tapMenuTile(TovMenuTagSplitView); },
         [&] { return layoutController()->isSplitView(); }},
        {"a picture opened into the cell",
         [&] {
             auto item = NonDicomInstance::create();
             item->setLoadURL(server.baseURL() + "/zentile/data/documents/2.25.31415926535.9.3?frame=1");
             item->setMimeType(std::string("image/jpeg"));
             const auto cells = viewer()->layoutViewController()->orderedCellViewControllers();
             ASSERT_TRUE(cells && !cells->empty());
             viewer()->loadNonDicomInstance(item, cells->front()->cellGuid());
         },
         [&] { return viewer()->layoutViewController()->isNonDicomVisible(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(tapMenuTile(TovMenuTagDictation));
        ASSERT_EQ(controls()->parentViewController(), viewer());
        ASSERT_NO_FATAL_FAILURE(c.change());
        ASSERT_TRUE(pumpUntil(c.changed));
        EXPECT_TRUE(pumpUntil([&] { return !controls()->parentViewController(); }));
        ASSERT_TRUE(pumpUntil([&] { return menu()->isAppStatusReady(); }));
        if (layoutController()->isSplitView()) {
            // Back to one cell; the controls stay where they went until asked for.
            ASSERT_NO_FATAL_FAILURE(tapMenuTile(TovMenuTagSingleView));
            ASSERT_TRUE(pumpUntil([&] { return oneCellShown() && menu()->isAppStatusReady(); }));
            EXPECT_FALSE(controls()->parentViewController());
        }
    }
}

TEST_F(ViewerDictationServerTest, AnActiveDictationLetsOnlyItsOwnStudyLoad) {
    auto otherStudy = Study::create();
    otherStudy->setStudyInstanceUID("2.25.999");
    otherStudy->setPatientID("OTHER");
    EXPECT_TRUE(viewer()->canLoadNewimage(otherStudy)) << "no dictation";
    ASSERT_NO_FATAL_FAILURE(dictateOverTheViewer());
    EXPECT_TRUE(viewer()->canLoadNewimage(viewer()->series())) << "a series of the study being reported";
    EXPECT_FALSE(viewer()->canLoadNewimage(otherStudy));
    EXPECT_FALSE(viewer()->canLoadNewimage(nullptr));
}

// The reported study's own items load without a question and keep the report: another series, a series that first
// lists its stacks, a non-DICOM item of the study.
TEST_F(ViewerDictationServerTest, TheReportedStudysOwnItemsOfAnyKindLoadWithoutAQuestion) {
    ASSERT_NO_FATAL_FAILURE(dictateOverTheViewer());
    auto folderOfTheStudy = NonDicomInstance::create();
    folderOfTheStudy->setHashedStudyKey(viewer()->series()->hashedStudyKey());
    auto folderElsewhere = NonDicomInstance::create();
    folderElsewhere->setHashedStudyKey("another study's key");
    EXPECT_TRUE(viewer()->canLoadNewimage(folderOfTheStudy)) << "the study's own picture or PDF";
    EXPECT_FALSE(viewer()->canLoadNewimage(folderElsewhere));

    ui::AlertController::clearPresentedAlerts();
    if (!app()->studyBrowserWorkflowController()->studyBrowserViewController()->isVisible()) app()->toggleStudyBrowser();
    ASSERT_NO_FATAL_FAILURE(orvixtest::tapStudyContentRow(*app(), window(), "Lung window"));
    settle();
    ASSERT_NO_FATAL_FAILURE(orvixtest::tapStudyContentRow(*app(), window(), "Axial 1.0 mm"));
    settle();
    EXPECT_TRUE(ui::AlertController::presentedAlerts().empty()) << "no discard question";
    EXPECT_EQ(sections(), (std::vector<std::string>{"Cough for two weeks", "Lungs are clear", "No acute finding"}));
    EXPECT_TRUE(dictation()->hasActiveSession());
    EXPECT_EQ(controls()->parentViewController(), viewer());
}

// Nobody is there when the idle time-out ends the session: the report is kept and comes back in the next one.
TEST_F(ViewerDictationServerTest, AReportLeftWhenTheSessionTimesOutIsOfferedBackNextTimeAndPosted) {
    ASSERT_NO_FATAL_FAILURE(dictateOverTheViewer());
    ASSERT_NO_FATAL_FAILURE(tap(controls()->dictateButton()));  // End
    ASSERT_TRUE(pumpUntil([&] { return !dictation()->hasActiveSession(); }));
    ASSERT_TRUE(dictation()->hasUnsavedReport());
    // The idle timer's warning, then its time-out.
    application->idleTimerExceeded();
    application->idleTimerExceeded();
    ASSERT_TRUE(pumpUntil([&] { return !viewer(); })) << "the session ended";
    const std::string drafts = base::userDataDirectory() + "/drafts";
    ASSERT_TRUE(std::filesystem::exists(drafts));
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(drafts), {}), 1);

    // "Session Expired", its OK, the server chosen again, the same user.
    std::shared_ptr<ui::AlertController> expired;
    ASSERT_TRUE(pumpUntil([&] {
        for (const auto& alert : ui::AlertController::presentedAlerts())
            if (alert->alertTitle() == std::optional<std::string>("Session Expired")) expired = alert;
        return expired && expired->view()->window();
    }));
    expired->tapAction(0);
    settle();
    ASSERT_NO_FATAL_FAILURE(signInAgainAndRestoreTheOfferedDraft());  // the user picks the server again
    auto saved = submit();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->message(), std::optional<std::string>("Report has been saved to PACS successfully."));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(drafts), {}), 0) << "posted, so no draft";
    const Json body = Json::parse(reportsReceived().back()["body"].get<std::string>());
    EXPECT_EQ(body["Findings"], "Lungs are clear");
    expectNoLogLineHolds({"Lungs are clear", "Cough", "acute"});
}

// A server that is gone ends the session from its "Network Error" alert, whose one button asks nothing more. Its OK
// gives up the session's credentials before the viewer goes, yet the draft is the reader's, and the next sign-in of
// that reader on that server offers it back.
TEST_F(ViewerDictationServerTest, ANetworkErrorThatEndsTheSessionKeepsTheReportAsADraft) {
    ASSERT_NO_FATAL_FAILURE(dictateOverTheViewer());
    ASSERT_NO_FATAL_FAILURE(openTheReport());
    ASSERT_NO_FATAL_FAILURE(endTheSessionWithANetworkErrorAndFindTheDraftOfferedBack());
}

// Submit got no answer, the server saved the report when it resumed, and the session ended. Signed in again, the
// reader is offered the report as one that may be saved already, and Submit finds it among the study's reports
// instead of filing a second copy.
TEST_F(ViewerDictationServerTest, AReportSavedAfterItsAnswerTimedOutIsNotFiledAgainInTheNextSession) {
    ASSERT_NO_FATAL_FAILURE(dictateOverTheViewer());
    ASSERT_NO_FATAL_FAILURE(openTheReport());
    ASSERT_EQ(server.control("POST", "/_control/reports?hang=true", {}, "text/plain").status, 200);
    std::shared_ptr<ui::AlertController> alert;
    {
        orvixtest::ScopedReportTimeout shortened(1);
        alert = submit();
    }
    ASSERT_TRUE(alert);
    EXPECT_NE(alert->message().value_or("").find("may have saved the report"), std::string::npos);
    alert->tapAction(0);
    ASSERT_EQ(server.control("POST", "/_control/reports?release=true", {}, "text/plain").status, 200);
    ASSERT_TRUE(pumpUntil([&] { return reportsReceived().size() == 1 && reportsReceived()[0]["status"] == 200; }));

    ASSERT_NO_FATAL_FAILURE(endTheSessionWithANetworkErrorAndFindTheDraftOfferedBack(
        "Restore the report of DOE, JANE? It may have been saved already: before it is sent again, the study's "
        "reports are checked for it."));
    auto answer = submit();
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->message().value_or("").find("among the study's reports on PACS already"), std::string::npos)
        << answer->message().value_or("");
    EXPECT_EQ(reportsReceived().size(), 1u) << "no second copy";
    const std::string drafts = base::userDataDirectory() + "/drafts";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(drafts), {}), 0) << "saved, so no draft";
    answer->tapAction(0);
    ASSERT_TRUE(pumpUntil([&] { return !presented(); }));
    EXPECT_EQ(sections(), (std::vector<std::string>{"", "", ""}));
    expectNoLogLineHolds({"Lungs are clear", "Cough", "acute"});
}

// Submit got no answer while the slow server still holds the first copy, and the program is ended and started
// again at once. The reader signs in, takes the report back and submits it: the first copy may still be arriving,
// so nothing is sent; once the server has stored it, Submit finds it among the study's reports. One copy is stored.
TEST_F(ViewerDictationServerTest, AReportInDoubtWhenTheProgramEndsIsFiledOnceAfterItStartsAgain) {
    ASSERT_NO_FATAL_FAILURE(dictateOverTheViewer());
    ASSERT_NO_FATAL_FAILURE(openTheReport());
    ASSERT_EQ(server.control("POST", "/_control/reports?hang=true", {}, "text/plain").status, 200);
    std::shared_ptr<ui::AlertController> doubt;
    {
        orvixtest::ScopedReportTimeout shortened(1);
        doubt = submit();
    }
    ASSERT_TRUE(doubt);
    ASSERT_NE(doubt->message().value_or("").find("may have saved the report"), std::string::npos);
    doubt.reset();

    // The program ends and starts again. A post of the new program waits ten minutes for its answer, and so the
    // hold lasts that long after the doubt, longer than a loaded machine takes to start and sign in.
    orvixtest::ScopedReportTimeout patient(600);
    running.stop();
    ui::AlertController::clearPresentedAlerts();
    settle();
    running.start();
    ASSERT_NO_FATAL_FAILURE(signInAndShowTheFirstSeries());
    ASSERT_NO_FATAL_FAILURE(tapMenuTile(TovMenuTagDictation));
    ASSERT_NO_FATAL_FAILURE(openTheReport());
    ASSERT_TRUE(pumpUntil([] { return !ui::AlertController::presentedAlerts().empty(); })) << "the draft is offered";
    ui::AlertController::presentedAlerts().back()->tapAction(0);  // Restore
    settle();
    ASSERT_EQ(sections(), (std::vector<std::string>{"Cough for two weeks", "Lungs are clear", "No acute finding"}));
    auto held = submit();
    EXPECT_EQ(reportsReceived().size(), 1u) << "no second copy";
    ASSERT_TRUE(held);
    EXPECT_NE(held->message().value_or("").find("may still be saving this report"), std::string::npos)
        << held->message().value_or("");
    held->tapAction(0);

    ASSERT_EQ(server.control("POST", "/_control/reports?release=true", {}, "text/plain").status, 200);
    ASSERT_TRUE(pumpUntil([&] { return reportsReceived().size() == 1 && reportsReceived()[0]["status"] == 200; }));
    auto found = submit();
    ASSERT_TRUE(found);
    EXPECT_NE(found->message().value_or("").find("among the study's reports on PACS already"), std::string::npos)
        << found->message().value_or("");
    EXPECT_EQ(reportsReceived().size(), 1u) << "one copy stored";
    expectNoLogLineHolds({"Lungs are clear", "Cough", "acute"});
}

// Submit got no answer, and the session ends while the alert that says so is up, over the form. The form goes with
// the session: over the server selection the alert no longer says the report stays in the form, but where it is
// kept instead.
TEST_F(ViewerDictationServerTest, ASessionEndedUnderTheNoAnswerAlertSaysTheReportIsKeptOnThisComputer) {
    ASSERT_NO_FATAL_FAILURE(dictateOverTheViewer());
    ASSERT_NO_FATAL_FAILURE(openTheReport());
    ASSERT_EQ(server.control("POST", "/_control/reports?hang=true", {}, "text/plain").status, 200);
    std::shared_ptr<ui::AlertController> doubt;
    {
        orvixtest::ScopedReportTimeout shortened(1);
        doubt = submit();
    }
    ASSERT_TRUE(doubt);
    ASSERT_NE(doubt->message().value_or("").find("The report stays in the form."), std::string::npos);
    const std::string address = viewer()->draftServer();
    const std::string study = viewer()->series()->studyInstanceUID().value_or("");
    ui::AlertController::clearPresentedAlerts();
    delegate->endSessionWithTitle("Network Error", "Unable to contact server");
    ASSERT_TRUE(pumpUntil([] { return !ui::AlertController::presentedAlerts().empty(); }));
    auto ended = ui::AlertController::presentedAlerts().back();
    ASSERT_EQ(ended->alertTitle(), std::optional<std::string>("Network Error"));
    EXPECT_EQ(ended->presentingViewController(), doubt) << "over the form's alert";
    ended->tapAction(0);
    ASSERT_TRUE(pumpUntil([&] {
        return !viewer() && std::dynamic_pointer_cast<OrvixServerSelectionViewController>(presented()) != nullptr;
    }));
    settle();
    // What is shown over the server selection now.
    std::vector<std::string> messages;
    for (auto shown = presented()->presentedViewController(); shown; shown = shown->presentedViewController())
        if (auto alert = std::dynamic_pointer_cast<ui::AlertController>(shown)) messages.push_back(alert->message().value_or(""));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].find("stays in the form"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("It may have saved the report."), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("kept on this computer and offered at the next sign-in to this server"), std::string::npos)
        << messages[0];
    const auto kept = DictationDraftStore::load(server.user(), address, study);
    ASSERT_TRUE(kept) << "the draft the alert speaks of";
    EXPECT_TRUE(kept->mayHaveBeenSaved);
    ASSERT_EQ(server.control("POST", "/_control/reports?release=true", {}, "text/plain").status, 200);
}

// The session ends while the post waits for its answer; the time-out comes over the server selection, where the
// form is gone: it says where the report is kept, with the doubt.
TEST_F(ViewerDictationServerTest, ANoAnswerThatComesAfterTheSessionEndedSaysTheReportIsKeptOnThisComputer) {
    ASSERT_NO_FATAL_FAILURE(dictateOverTheViewer());
    ASSERT_NO_FATAL_FAILURE(openTheReport());
    ASSERT_EQ(server.control("POST", "/_control/reports?hang=true", {}, "text/plain").status, 200);
    const std::string address = viewer()->draftServer();
    const std::string study = viewer()->series()->studyInstanceUID().value_or("");
    orvixtest::ScopedReportTimeout shortened(3);
    ui::AlertController::clearPresentedAlerts();
    tap(dictation()->toolBar(), dictation()->submitButton());
    ASSERT_TRUE(pumpUntil([&] { return reportsReceived().size() == 1; })) << "the post is with the server";
    delegate->endSessionWithTitle("Network Error", "Unable to contact server");
    ASSERT_TRUE(pumpUntil([] { return !ui::AlertController::presentedAlerts().empty(); }));
    ui::AlertController::presentedAlerts().back()->tapAction(0);
    ASSERT_TRUE(pumpUntil([&] {
        return !viewer() && std::dynamic_pointer_cast<OrvixServerSelectionViewController>(presented()) != nullptr;
    }));
    ASSERT_TRUE(pumpUntil([] { return ui::AlertController::presentedAlerts().size() == 2; })) << "the time-out";
    settle();
    auto late = ui::AlertController::presentedAlerts().back();
    const std::string message = late->message().value_or("");
    EXPECT_EQ(message.find("stays in the form"), std::string::npos) << message;
    EXPECT_NE(message.find("kept on this computer and offered at the next sign-in to this server"), std::string::npos)
        << message;
    EXPECT_TRUE(late->view()->window()) << "shown over the server selection";
    const auto kept = DictationDraftStore::load(server.user(), address, study);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->mayHaveBeenSaved);
    ASSERT_EQ(server.control("POST", "/_control/reports?release=true", {}, "text/plain").status, 200);
}

// The same when the report was only dictated over the viewer and its form never opened.
TEST_F(ViewerDictationServerTest, ANetworkErrorKeepsAReportDictatedOverTheViewerAsItsReadersDraft) {
    ASSERT_NO_FATAL_FAILURE(dictateOverTheViewer());
    ASSERT_NO_FATAL_FAILURE(endTheSessionWithANetworkErrorAndFindTheDraftOfferedBack());
}

// Closing the window or Control-Q with an unsaved report asks first.
TEST_F(ViewerDictationServerTest, QuittingWithAnUnsavedReportAsksFirst) {
    EXPECT_TRUE(delegate->applicationShouldTerminate(*application)) << "nothing to lose";
    ASSERT_NO_FATAL_FAILURE(dictateOverTheViewer());
    bool terminated = false;
    struct Observer : base::Object {};
    auto observer = std::make_shared<Observer>();
    base::NotificationCenter::defaultCenter()->addObserver(observer, ui::ApplicationWillTerminateNotification, nullptr,
                                                           [&](const base::Notification&) { terminated = true; });
    for (const char* answer : {"Cancel", "Discard"}) {
        SCOPED_TRACE(answer);
        ui::AlertController::clearPresentedAlerts();
        EXPECT_FALSE(delegate->applicationShouldTerminate(*application));
        ASSERT_TRUE(pumpUntil([] { return !ui::AlertController::presentedAlerts().empty(); }));
        auto question = ui::AlertController::presentedAlerts().back();
        EXPECT_EQ(question->message(), std::optional<std::string>("Do you want to discard your active report and quit?"));
        ASSERT_TRUE(question->view()->window());
        for (std::size_t i = 0; i < question->actions().size(); ++i)
            if (question->actions()[i]->title() == answer) question->tapAction(i);
        settle();
        if (std::string(answer) == "Cancel") {
            EXPECT_FALSE(terminated);
            EXPECT_TRUE(dictation()->hasUnsavedReport());
        } else {
            EXPECT_TRUE(terminated);
            EXPECT_FALSE(dictation()->hasUnsavedReport());
        }
    }
    base::NotificationCenter::defaultCenter()->removeObserver(observer.get());
}

TEST_F(ViewerDictationServerTest, TheReportTakesThePlaceOfWhatIsPresentedOverTheViewer) {
    ASSERT_NO_FATAL_FAILURE(tapMenuTile(TovMenuTagDictation));
    // The image-quality popover, as the menu's Image Quality opens it.
    viewer()->jpegQualityMenuSelected();
    const auto panel = viewer()->featuresManager()->imageQualityViewController();
    ASSERT_TRUE(pumpUntil([&] { return presented() == panel; }));
    viewer()->displayDictationViewController();
    ASSERT_TRUE(pumpUntil([&] { return formIsPresented(); })) << "the popover goes first, then the form comes";
    EXPECT_FALSE(panel->presentingViewController());
    EXPECT_FALSE(controls()->parentViewController()) << "the viewer takes them off itself; the form puts them over itself when its Report asked";
    EXPECT_FALSE(controls()->reportButton()->isEnabled());
}

TEST_F(ViewerDictationServerTest, TheViewerGoingAwayEndsTheDictationSession) {
    ASSERT_NO_FATAL_FAILURE(dictateOverTheViewer());
    std::weak_ptr<ImagingViewController> gone = viewer();
    app()->clearViewAndWorkflowControllers();
    ASSERT_TRUE(pumpUntil([&] { return gone.expired(); }));
    EXPECT_FALSE(kits::SpeechSession::sharedSession()->isOpen());
    EXPECT_FALSE(kits::SpeechSession::sharedSession()->isRecording());
}

}  // namespace
