// A developer's demo of the application's first screens (not part of the deliverable); scripts/run uses it.
//   orvix-demo add-server NAME ADDRESS
//       adds a server entry (plain http) to the user's server list; the first entry becomes the default.
//   orvix-demo walk --user NAME --out DIRECTORY      (the password is read from the first line of standard input)
//       runs the program's start-up without a window and plays its user: picks the first server on the server
//       selection screen, signs in on the login screen, opens the search panel's date range with its picker and
//       the modality screen, and writes a picture of each step to the directory; then, with the panel closed, it
//       searches, opens a study in the study browser and taps its series of two image stacks, which the viewer
//       shows (orvix-image-stacks.png with the notice of its stacks, orvix-viewer.png without it, and
//       orvix-image-quality.png with the image-quality popover opened as the menu opens it); taps the bar's menu
//       button (orvix-menu.png), its presets (orvix-menu-presets.png) and chooses one, then its "Share Study"
//       (orvix-share-study.png) and the form's "Done"; the menu's Help (orvix-help.png) and its light test page
//       (orvix-light-test.png); places a linear measurement in the first cell by a hold and a drag and pictures it
//       with the finger down (orvix-measure.png, the loupe and the length); toggles measure mode on and off and
//       plays the cine once buffered (orvix-cine.png); then has the
//       reference server change the layout to 1x2 and 2x2
//       ("POST /_control/layout") and writes the window with each layout (orvix-layout-1x1.png, -1x2, -2x2), then
//       with a slow load's bar over the first cell (orvix-layout-progress.png); back in 1x1 it browses the images
//       with the touch simulator (a drag through slices, a tap that steps one, a tap and drag for window and level,
//       a pinch and a two-finger pan) and writes orvix-navigate.png; opens the catalogue's picture, PDF and video
//       into the cell and pictures each (orvix-document-picture.png, -pdf, -video); taps the browser's report rows
//       (orvix-report-pdf.png, -text, -ris), each left with "Done"; starts the call from the share screen's
//       "Audio/Video" with a stand-in participant and pictures both windows (orvix-av-call.png); shows the share
//       screen with a second client joined by its link (orvix-collaboration.png) and ends the share with the call;
//       then opens a study-list link for that server
//       that names only a folder, confirms its sign-in over plain http in the window and pictures the "Access
//       Denied" that follows, whose "OK" returns to the server selection.
//       Right after the help screen it dictates a report: the menu's Dictation tile, Start and phrases typed into the
//       speech bar (orvix-dictation.png), Report (orvix-report.png), Submit and its OK.
// The user's data directory is the program's ($XDG_DATA_HOME/orvix). Exit status 0 when signed in, 1 otherwise.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Appearance/TovAppearance.h"
#include "Dictation/OrvixDictationControlsViewController.h"
#include "Dictation/SpeechDictationViewController.h"
#include "Foundation/AppConfiguration.h"
#include "Foundation/Logger.h"
#include "Foundation/NSUserDefaults+TOVExtensions.h"
#include "Foundation/UserPreferences.h"
#include "Events/ZTEventPublisher.h"
#include "Framework/ZTFramework.h"
#include "Session/ZTWebClient.h"
#include "ImagingSession/ClientEngineCollaborationModel.h"
#include "ImagingSession/ImagingServiceController.h"
#include "ImagingSession/TOVTaskManager.h"
#include "Models/NonDicomInstance.h"
#include "Models/Series.h"
#include "Models/StudyManager.h"
#include "Help/AmbientLightTestViewController.h"
#include "Measurements/LoupeViewController.h"
#include "ui/ImageView.h"
#include "Measurements/MeasureInteractionModeController.h"
#include "Collaboration/OrvixCollaborationInfoViewController.h"
#include "Collaboration/OrvixCollaborationParticipantTableViewCell.h"
#include "ImagingSession/CollaborationInfo.h"
#include "Menu/ImageExchangeFormViewController.h"
#include "net/URLCredential.h"
#include "ui/Toolbar.h"
#include "Menu/OrvixMenuViewController.h"
#include "Menu/TovMenuCollectionViewController.h"
#include "Search/OrvixModalitySelectionViewController.h"
#include "Search/OrvixSearchPanelViewController.h"
#include "Servers/Server.h"
#include "Session/Session.h"
#include "State/ZTApplicationState.h"
#include "State/ZTXmlStateManager.h"
#include "TovUIElements/ProgressBar.h"
#include "Utility/ZTGuid.h"
#include "Viewer/CellViewController.h"
#include "Viewer/NonDicomView.h"
#include "Viewer/NonDicomViewController.h"
#include "Viewer/ServerRenderedView.h"
#include "Viewer/ServerRenderedViewController.h"
#include "Viewer/TOVProgressManager.h"
#include "Viewer/TOVViewInfo.h"
#include "Viewer/TovLayoutViewController.h"
#include "Xml/ZTXmlElement.h"
#include "kits/SpeechSession.h"
#include "kits/SpeechView.h"
#include "net/HTTPClient.h"
#include "ui/DocumentView.h"
#include "ServerScreens/OrvixServerSelectionViewController.h"
#include "ServerScreens/TovLoginViewController.h"
#include "Models/Volume.h"
#include "Servers/ServerEntryList.h"
#include "Services/AppServices.h"
#include "Session/SessionController.h"
#include "Models/StudyViewModel.h"
#include "Models/StudyViewModelConverter.h"
#include "Shell/OrvixApplication.h"
#include "Shell/OrvixMainViewController.h"
#include "StudyBrowser/OrvixStudyBrowserViewController.h"
#include "StudyBrowser/OrvixStudyBrowserWorkflowController.h"
#include "StudyBrowser/OrvixStudyContentTableViewCell.h"
#include "StudyBrowser/OrvixStudyContentViewController.h"
#include "StudyBrowser/StudyListDataSource.h"
#include "ViewerScreen/ImagingViewController.h"
#include "Cine/ZTCinematicController.h"
#include "ViewerScreen/OrvixCineViewController.h"
#include "ViewerScreen/OrvixFeaturesManager.h"
#include "AudioVideo/TOVAudioVideoModel.h"
#include "AudioVideo/TovAudioVideoViewController.h"
#include "Collaboration/OrvixCollaborationInfoViewController.h"
#include "kits/VideoService.h"
#include "ui/Device.h"
#include "ui/Toolbar.h"
#include "Viewer/OrvixImageQualityViewController.h"
#include "TovUIElements/TextViewController.h"
#include "TovUIElements/WebViewController.h"
#include "StudyBrowser/StudyContentManager.h"
#include "ui/Label.h"
#include "Shell/UINavigationController+Orvix.h"
#include "Shell/VarnelAppDelegate.h"
#include "Viewer/OrvixLayoutController.h"
#include "base/Exception.h"
#include "base/NotificationCenter.h"
#include "base/RunLoop.h"
#include "base/UserDefaults.h"
#include "ui/AlertController.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewCell.h"
#include "ui/Image.h"
#include "ui/Layer.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationItem.h"
#include "ui/Screen.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"
#include "ui/TabBarItem.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/Toolbar.h"
#include "ui/Touch.h"
#include "ui/TouchSimulator.h"
#include "ui/Transaction.h"
#include "ui/Window.h"

namespace {

constexpr double kBound = 60;  // seconds for a screen or an answer to come

// Counts the pictures a view receives.
struct Pictures : base::Object {
    void updated(const base::Value&) { ++count; }
    int count = 0;
};

int usage() {
    std::fputs("usage: orvix-demo add-server NAME ADDRESS\n"
               "       orvix-demo walk --user NAME --out DIRECTORY   (password on standard input)\n",
               stderr);
    return 2;
}

int addServer(const std::string& name, const std::string& address) {
    auto list = ServerEntryList::create();
    // Added to the servers the user has, not in their place.
    list->loadConfiguredServerList();
    auto entry = ServerEntry::create();
    entry->setServerName(name);
    entry->setServerAddress(address);
    entry->setIsSecureConnection(false);
    list->addServerEntry(entry);
    std::printf("orvix-demo: %s (%s) added to %s\n", name.c_str(), address.c_str(), list->serverListFilePath().c_str());
    return 0;
}

class Walk {
public:
    Walk(std::string user, std::string password, std::filesystem::path out)
        : _user(std::move(user)), _password(std::move(password)), _out(std::move(out)) {}

    int run() {
        auto application = OrvixApplication::create();
        ui::Application::setSharedApplication(application);
        installOrvixAutorotation();
        _delegate = VarnelAppDelegate::create();
        AppServices::setApplicationDelegate(_delegate);
        application->setDelegate(_delegate);
        application->finishLaunching();
        application->becomeActive();
        _touches = std::make_unique<ui::TouchSimulator>(_delegate->window());
        const int status = walk();
        application->terminate();
        _delegate->orvixAppController()->clearViewAndWorkflowControllers();
        application->setDelegate(nullptr);
        AppServices::setApplicationDelegate(nullptr);
        return status;
    }

private:
    template <class Screen>
    std::shared_ptr<Screen> waitFor(const char* what) {
        std::shared_ptr<Screen> screen;
        base::RunLoop::main().runUntil(
            [&] {
                screen = std::dynamic_pointer_cast<Screen>(_delegate->orvixAppController()->topViewController());
                return screen != nullptr;
            },
            kBound);
        if (!screen) std::fprintf(stderr, "orvix-demo: the %s did not show\n", what);
        if (screen) layout();
        return screen;
    }
    void layout() {
        ui::Transaction::flush();
        _delegate->window()->layoutIfNeeded();
    }
    bool picture(const std::string& name) {
        layout();
        auto shot = _delegate->window()->snapshotImage(2);
        const auto path = _out / (name + ".png");
        if (!shot || !shot->writePNG(path.string())) {
            std::fprintf(stderr, "orvix-demo: cannot write %s\n", path.c_str());
            return false;
        }
        std::printf("orvix-demo: %s\n", path.c_str());
        return true;
    }
    bool tapItem(const std::shared_ptr<ui::NavigationBar>& bar, const std::shared_ptr<ui::BarButtonItem>& item) {
        layout();
        auto button = bar && item ? bar->buttonForItem(item.get()) : nullptr;
        if (!button) return false;
        _touches->tapView(button);
        return true;
    }
    bool typeInto(const std::shared_ptr<ui::TextField>& field, const std::string& text) {
        if (!field) return false;
        layout();
        _touches->tapView(field);
        if (!field->isFirstResponder()) return false;
        _touches->deleteBackward(static_cast<int>(field->text().size()));
        return _touches->typeText(text);
    }

    // The menu's Collaboration tile opens the share screen, which starts a share; a second client of this process
    // joins through the share's link as a participant signs in, and the host's list shows it beside the host
    // (orvix-collaboration.png). The participant leaves, the host's End Session ends the share and closes the
    // screen.
    int walkCollaboration() {
        if (!openMenu() || !tapTile(TovMenuTagCollaboration)) return 1;
        auto screen = waitFor<OrvixCollaborationInfoViewController>("share screen");
        if (!screen) return 1;
        const auto& host = screen->imagingServiceController();
        base::RunLoop::main().runUntil([&] { return screen->shareUrl().has_value(); }, kBound);
        const auto address = host ? host->framework()->state()->getValueWithAppStatePath("/Collaboration/ShareURL")
                                  : std::nullopt;
        const auto at = address ? address->find("zentile/share/") : std::string::npos;
        if (!screen->shareUrl() || at == std::string::npos) {
            std::fputs("orvix-demo: the share screen started no share\n", stderr);
            return 1;
        }
        // The participant: a guest with a session of its own on the same server, joining by the invitation alone
        // under the name and address a participant's sign-in gives. This process's cookie store holds the host's
        // sign-in for 127.0.0.1, so the guest reaches the same server as "localhost", where it brings no cookie
        // and no credentials, as a second program would.
        std::string base = address->substr(0, at);
        if (const auto host = base.find("//127.0.0.1"); host != std::string::npos) base.replace(host, 11, "//localhost");
        auto session = Session::createWithURL(*net::URL::parse(base));
        session->setServer(_delegate->orvixAppController()->sessionController()->session()->server());
        auto info = CollaborationInfo::create();
        info->setSharedURL(net::URL::parse(base));
        info->setSharedPath(address->substr(at));
        info->setName("Ann Participant");
        info->setEmail("ann@example.org");
        auto participant = ImagingServiceController::create(session);
        participant->joinSession(info);
        auto table = screen->participantTableView();
        const bool listed = base::RunLoop::main().runUntil(
            [&] {
                // Two rows once the participant's own name has reached the host.
                table->reloadData();
                table->layoutIfNeeded();
                auto row = table->numberOfRowsInSection(0) == 2
                               ? std::dynamic_pointer_cast<OrvixCollaborationParticipantTableViewCell>(
                                     table->cellForRowAtIndexPath({0, 1}))
                               : nullptr;
                return row && row->nameLabel()->text() == info->name();
            },
            kBound);
        base::RunLoop::main().runUntil([&] { return screen->view()->layer()->runningAnimations().empty(); }, kBound);
        const bool pictured = listed && picture("orvix-collaboration");
        if (participant->ztClientIsConnected()) participant->disconnectSynchronously(true);
        if (!listed) std::fputs("orvix-demo: the participant did not reach the host's list\n", stderr);
        if (!pictured) return 1;
        const auto items = screen->bottomToolbar() ? screen->bottomToolbar()->items()
                                                   : std::vector<std::shared_ptr<ui::BarButtonItem>>{};
        if (items.empty() || items.back()->title() != "End Session") return 1;
        items.back()->performAction();
        if (!base::RunLoop::main().runUntil(
                [&] {
                    return !screen->presentingViewController() &&
                           host->framework()->state()->getValueWithAppStatePath("/Collaboration/Started") ==
                               std::optional<std::string>("false");
                },
                kBound)) {
            std::fputs("orvix-demo: End Session did not end the share\n", stderr);
            return 1;
        }
        std::printf("orvix-demo: a participant joined the share, which End Session ended\n");
        return 0;
    }

    // The viewer's interaction-mode toggle (workflow action 18) into measure mode, its measurement bar on the
    // toolbar, and back; then cine (action 15) over the viewer, pictured playing once every frame is buffered
    // (orvix-cine.png), and closed by a second request.
    int walkCine() {
        const auto& app = _delegate->orvixAppController();
        const auto& viewer = app->imagingViewController();
        if (!viewer || !viewer->featuresManager()) return 1;
        const auto& features = viewer->featuresManager();
        const auto& bar = features->measurementBarViewController();
        auto mode = [&] { return viewer->currentInteractionMode().value_or(""); };
        auto toggle = [&] {
            app->performAction({{WorkflowActionTypeKey, static_cast<std::int64_t>(WorkflowActionToggleInteractionMode)}});
        };
        toggle();
        if (mode() != "Measure" || bar->parentViewController() != viewer || viewer->parentViewController()->toolbarItems().empty()) {
            std::fputs("orvix-demo: the viewer's toggle did not show the measurement bar\n", stderr);
            return 1;
        }
        toggle();
        if (mode() != "Navigate" || bar->parentViewController() || !viewer->parentViewController()->toolbarItems().empty()) {
            std::fputs("orvix-demo: the viewer's toggle did not return to navigating\n", stderr);
            return 1;
        }
        app->performAction({{WorkflowActionTypeKey, static_cast<std::int64_t>(WorkflowActionShowCine)}});
        const auto cine = features->cineViewController();
        const bool playing =
            cine && base::RunLoop::main().runUntil(
                        [&] {
                            const auto& controller = cine->cineController();
                            return cine->bufferTotalCount() > 0 && cine->bufferReceivedCount() == cine->bufferTotalCount() &&
                                   controller && controller->playbackState() == ZTCinePlaybackStateForward &&
                                   controller->currentFrameIndex() > 0;
                        },
                        kBound);
        if (!playing) {
            std::fputs("orvix-demo: the cine did not play once buffered\n", stderr);
            return 1;
        }
        if (!picture("orvix-cine")) return 1;
        app->performAction({{WorkflowActionTypeKey, static_cast<std::int64_t>(WorkflowActionShowCine)}});
        if (features->cineViewController() || cine->parentViewController()) {
            std::fputs("orvix-demo: a second cine request did not close the cine\n", stderr);
            return 1;
        }
        std::printf("orvix-demo: measured and navigated through the viewer's toggle, played the cine of %lld frames\n",
                    static_cast<long long>(cine->bufferTotalCount()));
        return 0;
    }

    // The menu's Dictation tile puts the floating controls over the viewer; Start, a few phrases typed into the
    // speech kit's bar (orvix-dictation.png), Report with the study's header and the text (orvix-report.png),
    // Submit and the answer's OK; then the controls are closed, which leaves the viewer as it was.
    int walkDictation() {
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
        layout();
        _touches->tapView(controls->dictateButton());
        const auto session = kits::SpeechSession::sharedSession();
        if (!base::RunLoop::main().runUntil(
                [&] { return form->sessionState() == DictationSessionStateRecording && session->shownSpeechBar(); }, kBound))
            return fail("Start did not start recording");
        for (const char* phrase : {"Follow-up of a cough", "findings", "Lungs are clear, no effusion", "impressions",
                                   "No acute finding"}) {
            auto bar = session->shownSpeechBar();
            layout();
            if (!bar) return fail("the speech bar went away");
            _touches->tapView(bar->field());
            if (!_touches->typeText(phrase) || !_touches->typeText("\n")) return fail("the speech bar does not take typing");
            base::RunLoop::main().runUntil([] { return base::RunLoop::main().pendingTaskCount() == 0; }, 1);
        }
        if (form->impressionsText()->text() != "No acute finding") return fail("the phrases did not reach the report");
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
        if (!picture("orvix-report")) return 1;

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
        return 0;
    }

    // The study browser opened again from the bar over the viewer: in the CT study's content the referral letter's
    // PDF and the radiology report's text, then, back in the list, the MR study's RIS report page, each opened by a
    // tap on its row, pictured once drawn, and closed with the bar's "Done" back to the browser.
    int walkReports() {
        const auto& app = _delegate->orvixAppController();
        const auto& workflow = app->studyBrowserWorkflowController();
        const auto& navigation = app->orvixMainNavigationController();
        const auto& items = app->mainNavigationItemController();
        if (!workflow || !navigation || !items) return 1;
        const auto& browser = workflow->studyBrowserViewController();
        const auto& content = browser->studyContentViewController();
        const auto list = workflow->studyListDataSource();
        auto settled = [&](const std::shared_ptr<ui::View>& view) {
            base::RunLoop::main().runUntil([&] { return view->layer()->runningAnimations().empty(); }, kBound);
            layout();
        };
        auto contentShows = [&](const std::string& study) {
            const auto manager = content->studyContentManager();
            return content->parentViewController() == browser && manager && manager->study() &&
                   manager->study()->getStudyViewModel()->studyDescription().value_or("").find(study) != std::string::npos;
        };
        // The study's row in the browser's list, tapped, unless its content is on display already.
        auto openStudy = [&](const std::string& study) {
            if (contentShows(study)) return true;
            if (content->parentViewController() == browser &&
                !tapItem(content->navigationBar(), content->navigationBar()->topItem()->leftBarButtonItem()))
                return false;
            if (!base::RunLoop::main().runUntil([&] { return content->parentViewController() != browser; }, kBound))
                return false;
            auto table = browser->tableView();
            std::optional<ui::IndexPath> chosen;
            for (long section = 0; section < table->numberOfSections() && !chosen; ++section)
                for (long row = 0; row < list->countForSection(section) && !chosen; ++row)
                    if (auto item = list->objectAtIndexPath(ui::IndexPath{section, row}))
                        if (item->getStudyViewModel()->studyDescription().value_or("").find(study) != std::string::npos)
                            chosen = ui::IndexPath{section, row};
            if (!chosen) return false;
            table->scrollToRowAtIndexPath(*chosen, ui::TableViewScrollPosition::Middle, false);
            layout();
            _touches->tapView(table->cellForRowAtIndexPath(*chosen));
            if (!base::RunLoop::main().runUntil([&] { return contentShows(study); }, kBound)) return false;
            settled(browser->view());
            return true;
        };
        // The content's row whose description reads so, tapped.
        auto tapRow = [&](const std::string& description) {
            auto table = content->tableView();
            table->layoutIfNeeded();
            for (long section = 0; section < table->numberOfSections(); ++section)
                for (long r = 0; r < table->numberOfRowsInSection(section); ++r) {
                    table->scrollToRowAtIndexPath({section, r}, ui::TableViewScrollPosition::Middle, false);
                    auto cell = std::dynamic_pointer_cast<OrvixStudyContentTableViewCell>(table->cellForRowAtIndexPath({section, r}));
                    if (!cell || cell->descriptionLabel()->text().find(description) == std::string::npos) continue;
                    layout();
                    _touches->tapView(cell);
                    return true;
                }
            std::fprintf(stderr, "orvix-demo: the study has no row \"%s\"\n", description.c_str());
            return false;
        };
        // The page pushed for the row, pictured once drawn, then "Done" back to the browser.
        auto report = [&](const std::string& description, const std::string& name, auto drawn) {
            if (!tapRow(description)) return false;
            std::shared_ptr<ui::ViewController> page;
            if (!base::RunLoop::main().runUntil(
                    [&] {
                        page = navigation->topViewController();
                        return page != app->orvixMainViewController() && drawn(page);
                    },
                    kBound)) {
                std::fprintf(stderr, "orvix-demo: the page of \"%s\" did not show\n", description.c_str());
                return false;
            }
            settled(navigation->view());
            // A page that shows its failure is pictured all the same, but the walk fails.
            auto web = std::dynamic_pointer_cast<WebViewController>(page);
            const auto failure = web && web->webView() ? web->webView()->failure() : std::nullopt;
            if (!picture(name)) return false;
            if (failure) {
                std::fprintf(stderr, "orvix-demo: the page of \"%s\" failed: %s\n", description.c_str(), failure->c_str());
                return false;
            }
            auto back = navigation->navigationBar()->backButton();
            if (!back) return false;
            _touches->tapView(back);
            if (!base::RunLoop::main().runUntil(
                    [&] { return navigation->topViewController() == app->orvixMainViewController() && browser->isVisible(); },
                    kBound)) {
                std::fprintf(stderr, "orvix-demo: \"Done\" did not go back from \"%s\" to the browser\n", description.c_str());
                return false;
            }
            settled(navigation->view());
            return true;
        };
        auto webPage = [](const std::shared_ptr<ui::ViewController>& page) {
            auto web = std::dynamic_pointer_cast<WebViewController>(page);
            auto view = web ? web->webView() : nullptr;
            return view && view->currentAddress() && !view->isLoading();
        };
        auto textPage = [](const std::shared_ptr<ui::ViewController>& page) {
            auto text = std::dynamic_pointer_cast<TextViewController>(page);
            return text && text->isViewLoaded() && !text->textToDisplay().empty();
        };

        if (!browser->isVisible()) {
            if (items->navigationItem()->leftBarButtonItems().empty() ||
                !tapItem(navigation->navigationBar(), items->navigationItem()->leftBarButtonItems().front()) ||
                !base::RunLoop::main().runUntil([&] { return browser->isVisible(); }, kBound)) {
                std::fprintf(stderr, "orvix-demo: the study browser did not open from the bar (bar %s)\n",
                             items->enabled() ? "enabled" : "disabled");
                return 1;
            }
            settled(browser->view());
        }
        if (!openStudy("CHEST ABDOMEN")) {
            std::fputs("orvix-demo: the CT study's content did not show\n", stderr);
            return 1;
        }
        if (!report("Referral letter", "orvix-report-pdf", webPage)) return 1;
        if (!report("Radiology report", "orvix-report-text", textPage)) return 1;
        if (!openStudy("MR HEAD")) {
            std::fputs("orvix-demo: the MR study's content did not show\n", stderr);
            return 1;
        }
        if (!report("RIS Report", "orvix-report-ris", webPage)) return 1;
        // The browser closed from the bar again: the viewer is back as it was.
        if (!tapItem(navigation->navigationBar(), items->navigationItem()->leftBarButtonItems().front()) ||
            !base::RunLoop::main().runUntil([&] { return !browser->isVisible(); }, kBound)) {
            std::fputs("orvix-demo: the study browser did not close from the bar\n", stderr);
            return 1;
        }
        settled(browser->view());
        std::printf("orvix-demo: the browser's report rows showed the referral letter, the radiology report and the RIS report\n");
        return 0;
    }

    // The host's call from the share screen's "Audio/Video": the call screen over the viewer with this device's
    // test card in the local window and a stand-in participant's in the remote one, dragged into the top right.
    int walkAudioVideoCall() {
        const auto& app = _delegate->orvixAppController();
        const auto viewer = app->imagingViewController();
        const auto imaging = viewer ? viewer->imagingServiceController() : nullptr;
        if (!imaging) return 1;
        std::shared_ptr<TOVAudioVideoModel> model;
        if (!base::RunLoop::main().runUntil(
                [&] {
                    model = viewer->featuresManager()->audioVideoModel();
                    return imaging->isAudioVideoSessionStarted() && model && !model->avSessionId().empty();
                },
                kBound)) {
            std::fprintf(stderr, "orvix-demo: the call's details did not come\n");
            return 1;
        }
        ui::Device::currentDevice()->setName("Reading room");  // the local window's caption
        app->showCollaborationInfoView();
        const auto share = app->collaborationInfoViewController();
        std::shared_ptr<ui::BarButtonItem> audioVideo;
        base::RunLoop::main().runUntil(
            [&] {
                // Shown for the first time, the screen starts the collaboration that makes this user its host.
                if (!share || !share->presentingViewController() ||
                    imaging->collaborationModel()->collaboratingType() != CollaboratingTypeHost)
                    return false;
                share->resetToolBar();
                for (const auto& item : share->bottomToolbar()->items())
                    if (!item->isSpace() && item->title() == "Audio/Video") audioVideo = item;
                return audioVideo != nullptr;
            },
            kBound);
        layout();
        auto button = audioVideo ? share->bottomToolbar()->buttonForItem(audioVideo.get()) : nullptr;
        if (!button) {
            std::fprintf(stderr, "orvix-demo: the share screen offers no \"Audio/Video\"\n");
            return 1;
        }
        _touches->tapView(button);
        const auto participant = kits::VideoService::shared().addParticipant(model->avSessionId(), "Dr. Remote");
        std::shared_ptr<TovAudioVideoViewController> call;
        if (!base::RunLoop::main().runUntil(
                [&] {
                    call = viewer->featuresManager()->audioVideoViewController();
                    return call && call->publisher() && call->subscriber() && !call->collaboratorView()->isHidden() &&
                           !share->presentingViewController();
                },
                kBound)) {
            std::fprintf(stderr, "orvix-demo: the call did not show both windows\n");
            return 1;
        }
        base::RunLoop::main().runFor(1.0);  // the windows' move into their corners
        const auto remote = call->collaboratorView();
        const ui::Rect area = call->view()->bounds();
        const ui::Point from = remote->convertPointToView(remote->bounds().center(), _delegate->window().get());
        const ui::Point to{area.width() * 0.75, area.height() * 0.25};  // the remote window's centre, top right
        _touches->drag(from, {from.x + to.x - remote->center().x, from.y + to.y - remote->center().y}, 8);
        base::RunLoop::main().runFor(1.0);
        if (!picture("orvix-av-call")) return 1;
        std::printf("orvix-demo: the call showed this device's camera and the participant's picture\n");
        return 0;
    }

    int walk() {
        auto selection = waitFor<OrvixServerSelectionViewController>("server selection screen");
        if (!selection || !picture("orvix-server-selection")) return 1;
        auto table = selection->tableView();
        if (!table || table->numberOfRowsInSection(0) < 1) {
            std::fprintf(stderr, "orvix-demo: the server list is empty (orvix-demo add-server NAME ADDRESS)\n");
            return 1;
        }
        _touches->tap(table->convertPointToView(table->rectForRowAtIndexPath({0, 0}).center(), _delegate->window().get()));

        auto login = waitFor<TovLoginViewController>("login screen");
        if (!login || !picture("orvix-login")) return 1;
        if (!typeInto(login->usernameField(), _user) || !typeInto(login->passwordField(), _password)) {
            std::fprintf(stderr, "orvix-demo: the login screen does not take typing\n");
            return 1;
        }
        if (!picture("orvix-login-typed")) return 1;
        if (!tapItem(login->topNavigationBar(), login->loginItem())) return 1;

        auto controller = _delegate->orvixAppController()->sessionController();
        auto signedIn = [&] {
            auto c = _delegate->orvixAppController()->sessionController();
            return c && (c->authenticationStatus() == SessionAuthenticationStatus::accepted ||
                         c->authenticationStatus() == SessionAuthenticationStatus::rejected);
        };
        base::RunLoop::main().runUntil(signedIn, kBound);
        controller = _delegate->orvixAppController()->sessionController();
        if (!controller || controller->authenticationStatus() != SessionAuthenticationStatus::accepted) {
            std::fprintf(stderr, "orvix-demo: not signed in (%s)\n",
                         controller ? SessionController::nameOfStatus(controller->authenticationStatus()).c_str() : "no session");
            picture("orvix-not-signed-in");
            return 1;
        }
        // The session's screens follow once the server's configuration is in: the search panel replaces the login.
        auto panel = waitFor<OrvixSearchPanelViewController>("search panel");
        if (!panel) {
            std::fprintf(stderr, "orvix-demo: signed in, but the session's screens did not follow\n");
            picture("orvix-not-signed-in");
            return 1;
        }
        if (!picture("orvix-signed-in")) return 1;
        std::printf("orvix-demo: signed in as %s\n", _user.c_str());
        if (const int status = walkSearch(panel)) return status;
        // The panel closed with its "Cancel", the layout after sign-in shows.
        if (!tapItem(panel->topNavigationBar(), panel->topNavigationBar()->topItem()->leftBarButtonItem()) ||
            !base::RunLoop::main().runUntil([&] { return !panel->presentingViewController(); }, kBound)) {
            std::fprintf(stderr, "orvix-demo: the search panel did not close\n");
            return 1;
        }
        if (const int status = browse()) return status;
        if (const int status = walkMenu()) return status;
        if (const int status = walkHelp()) return status;
        if (const int status = walkDictation()) return status;
        if (const int status = walkMeasure()) return status;
        if (const int status = walkCine()) return status;
        const auto server = controller->session()->server()->url();
        if (const int status = layouts(server)) return status;
        if (const int status = server ? navigate(*server) : 1) return status;
        if (!documents()) return 1;
        if (const int status = walkReports()) return status;
        if (const int status = walkAudioVideoCall()) return status;
        // Last in the viewer: the second client signs in beside the first in this process's one cookie store.
        if (const int status = walkCollaboration()) return status;
        return launchDenied();
    }

    // The viewer's layout, once a series has opened it.
    std::shared_ptr<TovLayoutViewController> layoutView() const {
        const auto& viewer = _delegate->orvixAppController()->imagingViewController();
        return viewer ? viewer->layoutViewController() : nullptr;
    }

    // The layout shown after sign-in with that name and number of cells, once its first cell has received a
    // picture since this call.
    bool cellsShowPictures(std::size_t cells, const std::string& layoutName, bool everyCell = false) {
        const auto& app = _delegate->orvixAppController();
        std::vector<std::shared_ptr<Pictures>> counters;
        std::vector<std::shared_ptr<ServerRenderedView>> watched;
        auto ready = [&] {
            auto layout = layoutView();
            const auto& imaging = app->imagingServiceController();
            if (!layout || !imaging || !layout->orderedCellViewControllers()) return false;
            if (imaging->framework()->state()->getValueWithAppStatePath("/Layout/CurrentLayoutName").value_or("") !=
                    layoutName ||
                layout->orderedCellViewControllers()->size() != cells)
                return false;
            for (const auto& cell : *layout->orderedCellViewControllers()) {
                auto content = cell->serverRenderedContent();
                auto view = content ? content->serverRenderedView() : nullptr;
                if (!view) return false;
                auto known = std::find(watched.begin(), watched.end(), view);
                if (known == watched.end()) {
                    watched.push_back(view);
                    counters.push_back(std::make_shared<Pictures>());
                    view->viewUpdated()->addSubscriber(counters.back(), base::Selector(&Pictures::updated));
                    // Its picture may have come before the watch began: the server draws it again.
                    if (everyCell || cell == layout->orderedCellViewControllers()->front()) view->refresh();
                    return false;
                }
                // The cell of the series gets a new picture; the others may have nothing new to show (unless every
                // cell is to show one).
                if ((everyCell || cell == layout->orderedCellViewControllers()->front()) &&
                    counters[static_cast<std::size_t>(known - watched.begin())]->count == 0)
                    return false;
            }
            return true;
        };
        if (!base::RunLoop::main().runUntil(ready, kBound)) {
            std::fprintf(stderr, "orvix-demo: the %s layout did not show its first cell's picture\n", layoutName.c_str());
            return false;
        }
        return true;
    }

    // The stack the first cell's view shows, as the session's state names it.
    std::string selectedStack() const {
        const auto& app = _delegate->orvixAppController();
        auto layout = layoutView();
        const auto& imaging = app->imagingServiceController();
        if (!layout || !imaging || !layout->orderedCellViewControllers() || layout->orderedCellViewControllers()->empty())
            return {};
        auto content = layout->orderedCellViewControllers()->front()->serverRenderedContent();
        if (!content || !content->viewGuid()) return {};
        return imaging->framework()->state()->getValueWithAppStatePath(
                   "/ViewList/GUID-" + content->viewGuid()->stringValue() + "/SelectedImageStack")
            .value_or("");
    }

    // The layout after sign-in, then 1x2 and 2x2 as the reference server sets them.
    int layouts(const std::optional<net::URL>& server) {
        const auto& imaging = _delegate->orvixAppController()->imagingServiceController();
        // The first series is shown once a stack of it is selected into the single cell.
        if (!server || !imaging ||
            !base::RunLoop::main().runUntil([&] { return !selectedStack().empty(); }, kBound) ||
            !cellsShowPictures(1, imaging->framework()->state()->getValueWithAppStatePath("/Layout/CurrentLayoutName").value_or("")) ||
            !picture("orvix-layout-1x1"))
            return 1;
        // The full metadata overlay the server draws from the study's data (orvix-viewer-overlay.png), then the
        // limited one again.
        const auto state = imaging->framework()->state();
        if (!base::RunLoop::main().runUntil(
                [&] { return state->getValueWithAppStatePath("/MetadataDisplay").value_or("0") != "0"; }, kBound)) {
            std::fputs("orvix-demo: the viewer did not show the metadata\n", stderr);
            return 1;
        }
        imaging->setCurrentMetadataDisplay(2);
        // The second new picture is drawn after the level's command was handled.
        if (!cellsShowPictures(1, "1x1") || !cellsShowPictures(1, "1x1") || !picture("orvix-viewer-overlay")) return 1;
        imaging->setCurrentMetadataDisplay(1);
        // 3D and MIP/MPR show the stack of the 2D view (orvix-layout-3d.png, orvix-layout-mipmpr.png); 2x2 again
        // for what follows.
        for (const auto& [name, cells, file] :
             {std::tuple<std::string, std::size_t, std::string>{"1x2", 2, "1x2"}, {"2x2", 4, "2x2"},
              {"3d 1x1", 1, "3d"}, {"MipMpr", 4, "mipmpr"}, {"2x2", 4, ""}}) {
            std::string query = name;
            for (auto at = query.find(' '); at != std::string::npos; at = query.find(' ', at)) query.replace(at, 1, "%20");
            if (!post(*server, "/_control/layout?session=&name=" + query)) return 1;
            if (!cellsShowPictures(cells, name, name == "MipMpr") || (!file.empty() && !picture("orvix-layout-" + file)))
                return 1;
        }
        return slowLoad(*server);
    }

    // The series loaded again into the first cell while the server takes its time: the cell's bar, a quarter of
    // the way.
    int slowLoad(const net::URL& server) {
        const auto& app = _delegate->orvixAppController();
        const auto& imaging = app->imagingServiceController();
        auto layout = layoutView();
        if (!imaging || !layout || !imaging->studyManager() || imaging->studyManager()->volumesForSeries().empty()) {
            std::fputs("orvix-demo: no loaded series to load again\n", stderr);
            return 1;
        }
        const auto seriesUID = imaging->studyManager()->volumesForSeries().begin()->first;
        if (!post(server, "/_control/viewer?session=&stepMs=1500&progress=25&progressEnd=100")) return 1;
        auto series = Series::create();
        series->setSeriesInstanceUID(seriesUID);
        imaging->cmdLoadData(series, std::nullopt, layout->orderedCellViewControllers()->front()->cellGuid());
        auto finite = [&] {
            auto tasks = imaging->taskManager();
            if (!tasks) return false;
            for (const auto& [guid, bar] : tasks->progressManager()->GUIDtoProgressBarDictionary())
                if (bar->barType() == PROGRESS_BAR_TYPE_DETERMINATE) return true;
            return false;
        };
        if (!base::RunLoop::main().runUntil(finite, kBound)) {
            std::fputs("orvix-demo: the slow load showed no progress bar\n", stderr);
            return 1;
        }
        if (!picture("orvix-layout-progress")) return 1;
        // The load runs to its end before anything else is asked of the layout.
        if (!base::RunLoop::main().runUntil(
                [&] { return imaging->taskManager()->progressManager()->GUIDtoProgressBarDictionary().empty(); }, kBound)) {
            std::fputs("orvix-demo: the slow load did not finish\n", stderr);
            return 1;
        }
        return 0;
    }

    // The study browser: a search for "Doe*" (as the search panel sends it), the list, then one study's content
    // with its thumbnails.
    int browse() {
        const auto& app = _delegate->orvixAppController();
        const auto& workflow = app->studyBrowserWorkflowController();
        if (!workflow) return 1;
        const auto& browser = workflow->studyBrowserViewController();
        const auto list = workflow->studyListDataSource();
        app->loadSearchResultsWithParameterDictionary({{"PatientName", "Doe*"}});
        if (!base::RunLoop::main().runUntil([&] { return list->countForSection(1) > 0 && browser->isVisible(); }, kBound)) {
            std::fprintf(stderr, "orvix-demo: the search found nothing\n");
            return 1;
        }
        // The browser's slide in ends before its picture.
        base::RunLoop::main().runUntil([&] { return browser->view()->layer()->runningAnimations().empty(); }, kBound);
        if (!picture("orvix-study-list")) return 1;

        std::optional<ui::IndexPath> chosen;
        for (long row = 0; row < list->countForSection(1) && !chosen; ++row)
            if (auto item = list->objectAtIndexPath(ui::IndexPath{1, row}))
                if (item->getStudyViewModel()->studyDescription().value_or("").find("CHEST ABDOMEN") != std::string::npos)
                    chosen = ui::IndexPath{1, row};
        auto table = browser->tableView();
        if (!chosen || !table) return 1;
        layout();
        _touches->tap(table->convertPointToView(table->rectForRowAtIndexPath(*chosen).center(), _delegate->window().get()));
        const auto& content = browser->studyContentViewController();
        auto& cache = _delegate->thumbnailCache();
        if (!base::RunLoop::main().runUntil([&] { return content->parentViewController() == browser && cache.size() >= 2; },
                                            kBound)) {
            std::fprintf(stderr, "orvix-demo: the study's content did not show\n");
            return 1;
        }
        base::RunLoop::main().runUntil([] { return base::RunLoop::main().pendingTaskCount() == 0; }, 1);
        if (!picture("orvix-study-content")) return 1;
        std::printf("orvix-demo: browsed the study list and one study's content\n");
        return openSeries(content, "Axial 1.0 mm");
    }

    // The series of the study's content whose row reads so, tapped: the viewer takes the browser's place.
    int openSeries(const std::shared_ptr<OrvixStudyContentViewController>& content, const std::string& description) {
        auto table = content->tableView();
        table->layoutIfNeeded();
        std::optional<ui::IndexPath> row;
        for (long section = 0; section < table->numberOfSections() && !row; ++section)
            for (long r = 0; r < table->numberOfRowsInSection(section) && !row; ++r) {
                table->scrollToRowAtIndexPath({section, r}, ui::TableViewScrollPosition::Top, false);
                auto cell = std::dynamic_pointer_cast<OrvixStudyContentTableViewCell>(table->cellForRowAtIndexPath({section, r}));
                if (cell && cell->descriptionLabel()->text().find(description) != std::string::npos) row = ui::IndexPath{section, r};
            }
        if (!row) {
            std::fprintf(stderr, "orvix-demo: the study has no series \"%s\"\n", description.c_str());
            return 1;
        }
        layout();
        _touches->tapView(table->cellForRowAtIndexPath(*row));
        if (!base::RunLoop::main().runUntil([&] { return layoutView() && layoutView()->view()->window(); }, kBound)) {
            std::fprintf(stderr, "orvix-demo: the viewer did not open\n");
            return 1;
        }
        std::printf("orvix-demo: opened the series \"%s\" in the viewer\n", description.c_str());
        return viewerPictures();
    }

    // The viewer with the notice of the series' stacks over its first picture, then without it, then with the
    // image-quality popover opened as the menu opens it (workflow action 17) and closed by a tap beside it.
    int viewerPictures() {
        const auto& app = _delegate->orvixAppController();
        const auto& viewer = app->imagingViewController();
        auto firstView = [&]() -> std::shared_ptr<ServerRenderedView> {
            auto layout = layoutView();
            auto cells = layout ? layout->orderedCellViewControllers() : nullptr;
            auto content = cells && !cells->empty() ? cells->front()->serverRenderedContent() : nullptr;
            return content ? content->serverRenderedView() : nullptr;
        };
        auto pictures = std::make_shared<Pictures>();
        std::shared_ptr<ServerRenderedView> watched;
        auto shown = [&] {
            auto view = firstView();
            if (!view || selectedStack().empty()) return false;
            if (view != watched) {
                watched = view;
                view->viewUpdated()->addSubscriber(pictures, base::Selector(&Pictures::updated));
                view->refresh();  // its picture may have come before the watch began
                return false;
            }
            return pictures->count > 0;
        };
        if (!base::RunLoop::main().runUntil(shown, kBound)) {
            std::fputs("orvix-demo: the viewer showed no picture of the series\n", stderr);
            return 1;
        }
        if (viewer->textViewController() && !picture("orvix-image-stacks")) return 1;
        if (!viewer->textViewController()) {
            std::fputs("orvix-demo: the notice of the series' stacks was not on display\n", stderr);
            return 1;
        }
        if (!base::RunLoop::main().runUntil([&] { return !viewer->textViewController(); }, kBound) || !picture("orvix-viewer"))
            return 1;
        app->performAction({{WorkflowActionTypeKey, static_cast<std::int64_t>(WorkflowActionShowImageQuality)}});
        const auto panel = viewer->featuresManager()->imageQualityViewController();
        if (!panel || !panel->presentingViewController()) {
            std::fputs("orvix-demo: the image-quality popover did not open\n", stderr);
            return 1;
        }
        if (!picture("orvix-image-quality")) return 1;
        _touches->tap({8, _delegate->window()->bounds().height() - 8});  // beside the popover: the user closes it
        if (!base::RunLoop::main().runUntil([&] { return !panel->presentingViewController(); }, kBound)) {
            std::fputs("orvix-demo: the image-quality popover did not close\n", stderr);
            return 1;
        }
        std::printf("orvix-demo: the viewer showed the series, the notice of its stacks and the image-quality popover\n");
        return 0;
    }

    // The first cell's server-rendered view controller and its view, while the viewer shows a series.
    ServerRenderedViewController::Ref firstContent() const {
        auto layout = layoutView();
        auto cells = layout ? layout->orderedCellViewControllers() : nullptr;
        return cells && !cells->empty() ? cells->front()->serverRenderedContent() : nullptr;
    }

    // The bar's menu button, tapped: it opens the menu over the viewer, or closes it.
    bool tapMenuButton() {
        const auto& app = _delegate->orvixAppController();
        const auto& navigation = app->orvixMainNavigationController();
        const auto& items = app->mainNavigationItemController();
        // The menu's button leads the bar's right-hand items in every navigation state.
        const auto& item = items ? items->navigationItem() : nullptr;
        if (!navigation || !item || item->rightBarButtonItems().empty()) return false;
        return tapItem(navigation->navigationBar(), item->rightBarButtonItems().front());
    }
    // The panel on display: the submenu while there is one, else the main panel.
    std::shared_ptr<TovMenuCollectionViewController> menuPanel() const {
        const auto& menu = _delegate->orvixAppController()->orvixMenuViewController();
        if (menu->subMenuCollectionViewController() && menu->subMenuCollectionViewController()->parentViewController())
            return menu->subMenuCollectionViewController();
        return menu->menuCollectionViewController();
    }
    // A tap on the panel's nth tile of that tag, scrolled into sight first as a finger would scroll it.
    bool tapTile(std::int64_t tag, std::size_t nth = 0) {
        layout();
        auto shown = menuPanel();
        if (!shown) return false;
        const auto& sections = shown->menuItems();
        for (std::size_t s = 0; s < sections.size(); ++s)
            for (std::size_t r = 0; r < sections[s].size(); ++r) {
                if (sections[s][r]->tag() != tag || nth-- != 0) continue;
                const auto path = ui::IndexPath::forRow(static_cast<long>(r), static_cast<long>(s));
                auto collection = shown->collectionView();
                collection->scrollToItemAtIndexPath(path, ui::CollectionViewScrollPosition::CenteredVertically, false);
                collection->layoutIfNeeded();
                auto cell = collection->cellForItemAtIndexPath(path);
                if (!cell) break;
                _touches->tapView(cell);
                return true;
            }
        std::fprintf(stderr, "orvix-demo: the menu has no tile %lld on display\n", static_cast<long long>(tag));
        return false;
    }
    bool openMenu() {
        const auto& menu = _delegate->orvixAppController()->orvixMenuViewController();
        if (!base::RunLoop::main().runUntil([&] { return menu->isAppStatusReady(); }, kBound) || !tapMenuButton() ||
            !base::RunLoop::main().runUntil([&] { return menu->isVisible() && menuPanel() && menu->view()->window(); },
                                            kBound)) {
            std::fputs("orvix-demo: the menu did not open\n", stderr);
            return false;
        }
        layout();
        return true;
    }

    // The menu over the viewer, its presets with one chosen, then the image-exchange form of its "Share Study".
    int walkMenu() {
        const auto& app = _delegate->orvixAppController();
        const auto& menu = app->orvixMenuViewController();
        if (!openMenu() || !picture("orvix-menu")) return 1;
        if (!tapTile(TovMenuTagPresets) ||
            !base::RunLoop::main().runUntil(
                [&] { return menu->subMenuCollectionViewController() && menuPanel() == menu->subMenuCollectionViewController(); },
                kBound)) {
            std::fputs("orvix-demo: the presets did not open\n", stderr);
            return 1;
        }
        if (!picture("orvix-menu-presets")) return 1;
        // Another preset: the tile is selected and the view gets a picture in its window.
        auto content = firstContent();
        auto view = content ? content->serverRenderedView() : nullptr;
        auto pictures = std::make_shared<Pictures>();
        if (view) view->viewUpdated()->addSubscriber(pictures, base::Selector(&Pictures::updated));
        const auto sub = menu->subMenuCollectionViewController();
        if (sub->menuItems().size() < 2 || sub->menuItems()[1].size() < 3 || !tapTile(TovMenuTagPresets, 2) ||
            !base::RunLoop::main().runUntil([&] { return sub->menuItems()[1][2]->selected() && pictures->count > 0; },
                                            kBound)) {
            std::fputs("orvix-demo: the chosen preset did not reach the picture\n", stderr);
            return 1;
        }
        std::printf("orvix-demo: chose the preset \"%s\"\n", sub->menuItems()[1][2]->title().c_str());
        // The first preset again, so that the walk's later pictures show the series as it opened.
        pictures->count = 0;
        if (!tapTile(TovMenuTagPresets, 0) ||
            !base::RunLoop::main().runUntil([&] { return sub->menuItems()[1][0]->selected() && pictures->count > 0; },
                                            kBound)) {
            std::fputs("orvix-demo: the first preset did not come back\n", stderr);
            return 1;
        }
        if (!tapMenuButton() || !base::RunLoop::main().runUntil([&] { return !menu->isVisible(); }, kBound)) {
            std::fputs("orvix-demo: the menu did not close\n", stderr);
            return 1;
        }
        if (!openMenu() || !tapTile(TovMenuTagShareStudy)) return 1;
        auto form = waitFor<ImageExchangeFormViewController>("image-exchange form");
        if (!form) return 1;
        base::RunLoop::main().runUntil([&] { return form->view()->layer()->runningAnimations().empty(); }, kBound);
        if (!picture("orvix-share-study")) return 1;
        auto bar = form->topNavigationBar();
        if (!bar || !bar->topItem() || !tapItem(bar, bar->topItem()->rightBarButtonItem()) ||
            !base::RunLoop::main().runUntil([&] { return !form->presentingViewController(); }, kBound)) {
            std::fputs("orvix-demo: the image-exchange form's \"Done\" did not close it\n", stderr);
            return 1;
        }
        std::printf("orvix-demo: the menu showed its tiles, the presets and the image-exchange form\n");
        return 0;
    }

    // The help screen from the menu's Help tile, its light test page, and its "Close" back to the viewer.
    int walkHelp() {
        if (!openMenu() || !tapTile(TovMenuTagHelp)) return 1;
        // The help screen: a navigation controller presented over the viewer with the pages' tabs in it.
        std::shared_ptr<ui::NavigationController> screen;
        std::shared_ptr<ui::TabBarController> tabs;
        base::RunLoop::main().runUntil(
            [&] {
                screen = std::dynamic_pointer_cast<ui::NavigationController>(_delegate->orvixAppController()->topViewController());
                tabs = screen && !screen->viewControllers().empty()
                           ? std::dynamic_pointer_cast<ui::TabBarController>(screen->viewControllers().front())
                           : nullptr;
                return tabs != nullptr;
            },
            kBound);
        if (!tabs) {
            std::fputs("orvix-demo: the help screen did not show\n", stderr);
            return 1;
        }
        layout();
        base::RunLoop::main().runUntil([&] { return screen->view()->layer()->runningAnimations().empty(); }, kBound);
        if (!picture("orvix-help")) return 1;
        std::shared_ptr<AmbientLightTestViewController> light;
        for (const auto& page : tabs->viewControllers())
            if (auto found = std::dynamic_pointer_cast<AmbientLightTestViewController>(page)) light = found;
        auto button = light ? tabs->tabBar()->buttonForItem(light->tabBarItem().get()) : nullptr;
        if (!button) {
            std::fputs("orvix-demo: the help screen has no light test\n", stderr);
            return 1;
        }
        layout();
        _touches->tapView(button);
        if (!base::RunLoop::main().runUntil([&] { return tabs->selectedViewController() == light; }, kBound) ||
            !picture("orvix-light-test"))
            return 1;
        if (!tapItem(screen->navigationBar(), tabs->navigationItem()->rightBarButtonItem()) ||
            !base::RunLoop::main().runUntil([&] { return !screen->presentingViewController(); }, kBound)) {
            std::fputs("orvix-demo: the help screen did not close\n", stderr);
            return 1;
        }
        std::printf("orvix-demo: the help screen showed its pages and the light test\n");
        return 0;
    }

    // A linear measurement in the first cell: a hold until the mode presses, a drag, the picture with the finger
    // still down (the loupe, its crosshair and the length), the lift, and back to navigating.
    int walkMeasure() {
        auto layout = layoutView();
        auto content = firstContent();
        if (!layout || !content) return 1;
        auto mode = [&]() -> std::shared_ptr<MeasureInteractionModeController> {
            auto active = std::dynamic_pointer_cast<MeasureInteractionModeController>(content->activeInteractionModeController());
            return active && active->isActive() ? active : nullptr;
        };
        layout->viewLayoutController()->cmdSetInteractionMode("Measure", std::string("LinearMeasurement"));
        if (!base::RunLoop::main().runUntil([&] { return mode() != nullptr; }, kBound)) {
            std::fputs("orvix-demo: the first cell did not go into measure mode\n", stderr);
            return 1;
        }
        auto view = content->serverRenderedView();
        this->layout();
        const auto bounds = view->bounds();
        auto at = [&](double x, double y) {
            return view->convertPointToView({bounds.width() * x, bounds.height() * y}, _delegate->window().get());
        };
        auto pictures = std::make_shared<Pictures>();
        view->viewUpdated()->addSubscriber(pictures, base::Selector(&Pictures::updated));
        auto finger = _touches->touchDown(at(0.3, 0.6));
        const bool pressed = base::RunLoop::main().runUntil([&] { return mode() && mode()->mouseButtonState() == 1; }, kBound);
        if (!pressed) {
            _touches->touchUp(finger);
            std::fputs("orvix-demo: the hold did not press the measure tool\n", stderr);
            return 1;
        }
        for (double x : {0.4, 0.5, 0.6, 0.7}) {
            _touches->touchMove(finger, at(x, 0.6));
            base::RunLoop::main().runUntil([] { return base::RunLoop::main().pendingTaskCount() == 0; }, 1);
        }
        // The server has the whole drag once a command queued after it is answered; then a picture drawn since,
        // and the loupe's copy of it.
        const auto& imaging = _delegate->orvixAppController()->imagingServiceController();
        bool answered = false;
        imaging->framework()->client()->queueCommand("WalkMeasureMarker",
                                                     [&answered](const std::shared_ptr<ZTCommandResponseEventArgs>&) {
                                                         answered = true;
                                                     });
        const auto& loupe = mode()->loupeViewController();
        bool shown = base::RunLoop::main().runUntil([&] { return answered; }, kBound);
        if (shown) {
            pictures->count = 0;
            view->refresh();
            shown = base::RunLoop::main().runUntil(
                [&] {
                    const auto& text = loupe->measurementTooltip()->text();
                    return !loupe->view()->isHidden() && !text.empty() && text.rfind("0.00", 0) != 0 && pictures->count > 0;
                },
                kBound);
        }
        // The loupe copies the view on its own timer: a copy made after that picture.
        const auto before = loupe->loupeImageView()->image();
        const bool copied = shown && base::RunLoop::main().runUntil(
                                         [&] {
                                             const auto now = loupe->loupeImageView()->image();
                                             return now && now != before;
                                         },
                                         kBound);
        const bool written = shown && copied && picture("orvix-measure");
        if (shown) std::printf("orvix-demo: measured %s\n", loupe->measurementTooltip()->text().c_str());
        _touches->touchUp(finger);
        if (!shown) std::fputs("orvix-demo: the loupe showed no length\n", stderr);
        if (!written) return 1;
        layout->viewLayoutController()->cmdSetInteractionMode("Navigate", std::nullopt);
        if (!base::RunLoop::main().runUntil([&] { return mode() == nullptr; }, kBound)) {
            std::fputs("orvix-demo: the first cell did not go back to navigating\n", stderr);
            return 1;
        }
        std::printf("orvix-demo: placed a linear measurement with the loupe showing its length\n");
        return 0;
    }

    // The catalogue's picture, PDF and video opened into the session's cell through "SelectClientData", as the
    // viewer opens them, each pictured in a cell of 500 x 400.
    bool documents() {
        auto session = _delegate->currentSession();
        auto base = session && session->server() ? session->server()->url() : std::nullopt;
        if (!base) return false;
        const auto& imaging = _delegate->orvixAppController()->imagingServiceController();
        if (!imaging || !imaging->initialAppStateLoaded()) {
            std::fprintf(stderr, "orvix-demo: the imaging session is not connected\n");
            return false;
        }
        auto state = imaging->framework()->state()->stateManager();
        // The viewer application starts in its single-cell layout.
        std::string cell;
        base::RunLoop::main().runUntil([&] {
            auto cells = state->getTree("/Layout/ImageCellList", false);
            cell = cells && !cells->children().empty() ? cells->children().front()->getChildText("CellGuid").value_or("") : "";
            return state->getValueWithAppStatePath("/Layout/CurrentLayoutName") == "1x1" && !cell.empty();
        }, kBound);
        const std::string root = base->absoluteString() + "zentile/data/documents/2.25.31415926535.9.";
        const struct {
            const char* name;
            std::string url;
            const char* type;
        } items[] = {{"orvix-document-picture", root + "3?frame=1", "image/jpeg"},
                     {"orvix-document-pdf", root + "6", "application/pdf"},
                     {"orvix-document-video", root + "7", "video/mp4"}};
        auto window = ui::Window::create({0, 0, 500, 400});
        window->setHidden(false);
        bool all = true;
        for (const auto& item : items) {
            auto instance = NonDicomInstance::create();
            instance->setLoadURL(item.url);
            instance->setMimeType(std::string(item.type));
            imaging->cmdSelectClientData(instance, ZTGuid::guidWithString(cell));
            TOVViewInfo::Ref info;
            base::RunLoop::main().runUntil([&] {
                auto list = state->getTree("/ViewList", false);
                for (const auto& entry : list ? list->children() : std::vector<ZTXmlElement::Ref>{})
                    if (entry->getChildText("Url") == item.url) info = TOVViewInfo::create(*entry);
                return info != nullptr;
            }, kBound);
            if (!info) {
                std::fprintf(stderr, "orvix-demo: the server did not open %s\n", item.name);
                all = false;
                continue;
            }
            auto controller = NonDicomViewController::create(info, imaging);
            controller->view()->setFrame(window->bounds());
            window->addSubview(controller->view());
            controller->updateFromAppstate();
            base::RunLoop::main().runUntil([&] {
                auto document = controller->nonDicomView()->documentView();
                const bool arrived = !controller->isFetching() && controller->lastFetchStatus() != 0;
                return arrived && (!document || !document->videoPlayer() || document->firstFrameShown());
            }, kBound);
            ui::Transaction::flush();
            window->layoutIfNeeded();
            auto shot = window->snapshotImage(1);
            const auto path = _out / (std::string(item.name) + ".png");
            if (controller->lastFetchStatus() != 200 || !shot || !shot->writePNG(path.string())) {
                std::fprintf(stderr, "orvix-demo: %s not shown (%ld)\n", item.name, controller->lastFetchStatus());
                all = false;
            } else {
                std::printf("orvix-demo: %s\n", path.c_str());
            }
            controller->view()->removeFromSuperview();
        }
        return all;
    }

    // The search panel, its date range with the picker open, and the modality screen.
    int walkSearch(const std::shared_ptr<OrvixSearchPanelViewController>& panel) {
        if (!picture("orvix-search-panel")) return 1;
        layout();
        _touches->tapView(panel->dateConfigurationButton());
        auto range = panel->dateRangeViewController();
        layout();
        if (panel->dateSearchMode() != 1 || !range->startDateButton()) return 1;
        _touches->tapView(range->startDateButton());
        auto picker = std::dynamic_pointer_cast<OrvixSearchDatePickerViewController>(panel->presentedViewController());
        if (!picker) {
            std::fprintf(stderr, "orvix-demo: the date picker did not open\n");
            return 1;
        }
        if (!picture("orvix-search-date-range")) return 1;
        if (!tapItem(picker->navigationBar(), picker->navigationBar()->topItem()->rightBarButtonItem())) return 1;
        _touches->tapView(panel->dateConfigurationButton());
        // The server's modality list (asked for when the panel was made, with no options saved yet) first.
        const auto& modalityList = _delegate->orvixAppController()->searchWorkflowController()->modalityListDataSource()->modalityList();
        if (!base::RunLoop::main().runUntil([&] { return modalityList->count() > 0; }, kBound))
            std::fprintf(stderr, "orvix-demo: the server's modality list did not arrive\n");
        layout();
        _touches->tapView(panel->modalityConfigurationButton());
        auto modalities = waitFor<OrvixModalitySelectionViewController>("modality screen");
        if (!modalities) return 1;
        if (!picture("orvix-search-modalities")) return 1;
        if (!tapItem(modalities->topNavigationBar(), modalities->topRightItem())) return 1;
        if (!waitFor<OrvixSearchPanelViewController>("search panel again")) return 1;
        // "Search" with nothing typed: the server's rules decide.
        if (!tapItem(panel->topNavigationBar(), panel->topRightItem())) return 1;
        auto alert = waitFor<ui::AlertController>("search alert");
        if (!alert) return 1;
        std::printf("orvix-demo: search with nothing typed: %s\n", alert->message().value_or("").c_str());
        alert->tapAction(0);
        std::printf("orvix-demo: search panel walked\n");
        return 0;
    }

    // A control request of the reference server's; true for 200.
    bool post(const net::URL& server, const std::string& target) {
        std::optional<long> status;
        net::HTTPClient::shared()->POST(net::URL::parse(target, server), {}, net::HTTPBodyEncoding::Form, {},
                                        [&](const net::HTTPResult& result) {
                                            status = result.response ? result.response->statusCode() : 0;
                                        });
        base::RunLoop::main().runUntil([&] { return status.has_value(); }, kBound);
        if (status != 200)
            std::fprintf(stderr, "orvix-demo: the server refused %s (status %ld)\n", target.c_str(), status.value_or(0));
        return status == 200;
    }

    // The alert with the title once it is on display.
    std::shared_ptr<ui::AlertController> alertTitled(const std::string& title) {
        std::shared_ptr<ui::AlertController> found;
        base::RunLoop::main().runUntil(
            [&] {
                found = std::dynamic_pointer_cast<ui::AlertController>(_delegate->orvixAppController()->topViewController());
                return found && found->alertTitle() == title;
            },
            kBound);
        if (!found || found->alertTitle() != title) {
            std::fprintf(stderr, "orvix-demo: the alert \"%s\" did not show\n", title.c_str());
            return nullptr;
        }
        layout();
        return found;
    }
    bool tapAlertButton(const std::shared_ptr<ui::AlertController>& alert, const std::string& title) {
        for (std::size_t i = 0; alert && i < alert->actions().size(); ++i) {
            if (alert->actions()[i]->title() != title) continue;
            auto button = alert->buttonForAction(i);
            if (!button) return false;
            _touches->tapView(button);
            return true;
        }
        return false;
    }

    // A link as another program would hand it over, while a session is signed in: a study list that names only a
    // folder, which no study list may open.
    int launchDenied() {
        auto list = ServerEntryList::create();
        list->loadConfiguredServerList();
        auto entry = list->defaultServer();
        if (!entry || !entry->serverAddress()) return 1;
        const std::string link = "orvix://" + *entry->serverAddress() + "/studylist?FolderUUID=demo-folder&username=" +
                                 _user + "&password=" + _password;
        ui::Application::sharedApplication()->deliverURL(link);
        // The signed-in session ends only once the user agrees.
        auto end = alertTitled("End Session?");
        if (!end || !tapAlertButton(end, "End Session")) return 1;
        auto question = alertTitled("Unencrypted Connection");
        if (!question || !tapAlertButton(question, "Sign In")) return 1;
        auto denied = alertTitled("Access Denied");
        if (!denied || !picture("orvix-launch-access-denied") || !tapAlertButton(denied, "OK")) return 1;
        if (!waitFor<OrvixServerSelectionViewController>("server selection screen after Access Denied")) return 1;
        std::printf("orvix-demo: the link that names only a folder was denied\n");
        return 0;
    }

    // Back in one cell, the first series browsed by touch in the window.
    int navigate(const net::URL& server) {
        if (!post(server, "/_control/layout?session=&name=1x1") || !cellsShowPictures(1, "1x1")) return 1;
        auto layout = layoutView();
        auto cells = layout ? layout->orderedCellViewControllers() : nullptr;
        if (!cells || cells->empty()) return 1;
        auto cell = cells->front()->view();
        const auto frame = cell->convertRectToView(cell->bounds(), _delegate->window().get());
        auto at = [&](double x, double y) { return ui::Point{frame.x() + frame.width() * x, frame.y() + frame.height() * y}; };
        auto& touches = *_touches;
        auto settle = [&] { base::RunLoop::main().runFor(0.3); };
        touches.drag(at(0.5, 0.35), at(0.5, 0.55), 6);  // slices
        settle();
        touches.tap(at(0.5, 0.1));  // the top fifth: one slice
        settle();
        touches.tap(at(0.5, 0.5));  // tap, then drag: window and level
        auto finger = touches.touchDown(at(0.5, 0.5), 2);
        touches.touchMove(finger, at(0.55, 0.47));
        touches.touchMove(finger, at(0.6, 0.44));
        touches.touchUp(finger);
        settle();
        auto two = touches.touchesDown({at(0.44, 0.5), at(0.56, 0.5)});  // a pinch: zoom
        touches.touchesMove({{two[0], at(0.41, 0.5)}, {two[1], at(0.59, 0.5)}});
        touches.touchesMove({{two[0], at(0.38, 0.5)}, {two[1], at(0.62, 0.5)}});
        touches.touchesUp(two);
        settle();
        two = touches.touchesDown({at(0.44, 0.5), at(0.56, 0.5)});  // a two-finger drag: pan
        touches.touchesMove({{two[0], at(0.46, 0.53)}, {two[1], at(0.58, 0.53)}});
        touches.touchesMove({{two[0], at(0.48, 0.56)}, {two[1], at(0.6, 0.56)}});
        touches.touchesUp(two);
        base::RunLoop::main().runFor(1.0);  // the final pictures
        return picture("orvix-navigate") ? 0 : 1;
    }

    std::string _user;
    std::string _password;
    std::filesystem::path _out;
    VarnelAppDelegate::Ref _delegate;
    std::unique_ptr<ui::TouchSimulator> _touches;
};

int walk(const std::vector<std::string>& arguments) {
    std::string user;
    std::filesystem::path out;
    for (std::size_t i = 0; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == "--user") user = arguments[i + 1];
        else if (arguments[i] == "--out") out = arguments[i + 1];
        else return usage();
    }
    if (user.empty() || out.empty() || arguments.size() % 2 != 0) return usage();
    std::string password;
    if (!std::getline(std::cin, password) || password.empty()) {
        std::fputs("orvix-demo: no password on standard input\n", stderr);
        return 2;
    }
    std::error_code ignored;
    std::filesystem::create_directories(out, ignored);

    TovAppearance::applyBrandStyle();
    auto defaults = base::UserDefaults::standardUserDefaults();
    defaults->registerDefaults(tovSettingsBundleDefaults());
    if (AppConfiguration::sharedAppConfiguration()->demoModeURL().value_or("").empty())
        defaults->setBool(false, UserDefaultDemoServerMode);
    // The walk starts where a person picks the server, not straight at the default server's login.
    defaults->setBool(true, UserDefaultPromptForServer);
    ui::Screen::mainScreen()->setBounds(ui::Rect::make(0, 0, 375, 667));
    return Walk(user, std::move(password), out).run();
}

}  // namespace

int main(int argc, char** argv) {
    // One write per line, so that the walk's lines and the log's, which share the output, never split each other.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // The walk reads the alerts it answers from the record the tests use.
    ui::AlertController::setRecordsPresentedAlerts(true);
    try {
        if (arguments.size() == 3 && arguments[0] == "add-server") return addServer(arguments[1], arguments[2]);
        if (!arguments.empty() && arguments[0] == "walk") return walk({arguments.begin() + 1, arguments.end()});
    } catch (const base::Exception& e) {
        std::fprintf(stderr, "orvix-demo: %s\n", e.description().c_str());
        return 1;
    }
    return usage();
}
