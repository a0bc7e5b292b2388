// STAND-IN: until the viewer screen comes, the app controller shows the session's layout over the main view after
// sign-in, wired as the viewer will wire it, connects the imaging session and shows the catalogue's first image
// series in the first cell: the search without criteria gives the first study, its series list the first image
// series (not a key-object, report or presentation-state series); the series is loaded into the first cell and its
// first stack selected there. Everything here goes when the viewer screen takes its place.
#include <algorithm>
#include <array>
#include <string_view>

#include "Foundation/Logger.h"
#include "ImagingSession/ImagingServiceController.h"
#include "Models/Series.h"
#include "Models/Study.h"
#include "Models/StudyManager.h"
#include "Models/Volume.h"
#include "Servers/OrvixVersionCompatibility.h"
#include "Servers/Server.h"
#include "Shell/OrvixAppController.h"
#include "Shell/OrvixMainViewController.h"
#include "StudyBrowser/PatientQueryController.h"
#include "StudyBrowser/PatientQueryControllerDelegate.h"
#include "StudyBrowser/StudyDataController.h"
#include "TovUIElements/UIViewController+Orvix.h"
#include "Utility/ZTGuid.h"
#include "Viewer/CellViewController.h"
#include "Viewer/OrvixLayoutController.h"
#include "Viewer/TovLayoutViewController.h"
#include "base/NotificationCenter.h"
#include "ui/View.h"

// Three events arrive in no fixed order: the engine connects, the initial state loads and the
// series list comes back. Each of them ends in loadWhenReady, and the one that completes its
// conditions starts the load. Updates of the study manager then call selectFirstStack until it
// finds a stack. Two flags keep the load and the selection to one run each.
class OrvixAppController::ViewerStandIn : public base::Object, public PatientQueryControllerDelegate {
public:
    ViewerStandIn(std::shared_ptr<ImagingServiceController> imaging, std::shared_ptr<OrvixMainViewController> parent)
        : _imaging(std::move(imaging)), _parent(std::move(parent)) {}

    // Needs an object already owned by a shared pointer, since self() relies on shared_from_this,
    // so this work cannot move into the constructor. The observers are registered before
    // connect(), so that what is raised while connecting reaches them.
    void start(const std::shared_ptr<Server>& server) {
        _layout = TovLayoutViewController::create(_imaging->framework(), server, _imaging);
        _layout->view()->setFrame(_parent->view()->bounds());
        _layout->view()->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        showContentViewController(*_parent, _layout);
        _imaging->setLayoutController(_layout->viewLayoutController());
        _layout->viewLayoutController()->updateInputTransmissionEnabled();

        // The blocks lock this weak reference when they run, so a registration does not keep the
        // object alive and a late call does nothing.
        std::weak_ptr<ViewerStandIn> weak = self();
        auto center = base::NotificationCenter::defaultCenter();
        center->addObserver(weak, ClientEngineConnectedNotification, _imaging.get(), [weak](const base::Notification&) {
            if (auto strong = weak.lock()) strong->connected();
        });
        center->addObserver(weak, StudyManagerUpdateCompletedNotification, nullptr, [weak](const base::Notification&) {
            if (auto strong = weak.lock()) strong->selectFirstStack();
        });
        _imaging->addObserver(self(), "initialAppStateLoaded", [weak](base::Object&, const std::string&) {
            if (auto strong = weak.lock()) strong->loadWhenReady();
        });
        _imaging->connect();
        // The connection makes the session's task manager, which shows the tasks' bars over the layout's cells.
        _imaging->setLayoutViewControllerForTaskManager(_layout);

        // A server without compatibility information counts as one that does not support the
        // non-DICOM queries.
        const auto& compatibility = server->versionCompatibility();
        _query = PatientQueryController::createWithServerSupportsNonDicomQueries(
            compatibility && compatibility->serverSupportsNonDicomQueries());
        _query->setDelegate(std::static_pointer_cast<PatientQueryControllerDelegate>(self()));
        _query->loadSearchResults({});
    }

    // The observers and the query's delegate go first: connected() and loadWhenReady() use
    // _layout, and the search reply uses _query, without a null check, so neither may be reset
    // while a callback can still arrive.
    void stop() {
        base::NotificationCenter::defaultCenter()->removeObserver(this);
        _imaging->removeObserver(this);
        if (_query) _query->setDelegate({});
        _query.reset();
        if (_layout) {
            dismissContentViewController(*_parent, _layout);
            _imaging->setLayoutViewControllerForTaskManager(nullptr);
            _imaging->setLayoutController(nullptr);
        }
        _layout.reset();
    }

    const std::shared_ptr<TovLayoutViewController>& layout() const { return _layout; }

    // PatientQueryControllerDelegate
    void loadSearchResultsDidFinishWithStatus(std::uint64_t status, const Studies& studies, const Folders&) override {
        // A failed or empty search stops here with _series unset, and loadWhenReady then does
        // nothing whichever other event comes.
        if (status != 0 || !studies || studies->empty()) {
            Logger::logError("The catalogue lists no study to show");
            return;
        }
        _query->loadSeriesListForStudy(studies->front(), true);
    }
    void loadRelatedSearchResultsDidFinishWithStatus(std::uint64_t, const Studies&, const Folders&) override {}
    void loadSeriesListDidFinishWithStatus(std::uint64_t status, const SeriesArray& series, const Documents&,
                                           const std::optional<std::string>&) override {
        static constexpr std::array<std::string_view, 3> kNotImages{"KO", "SR", "PR"};
        if (status == 0 && series) {
            // The first series whose modality is not in the list wins: from KO, CT, MR the loop
            // skips KO, keeps CT and never looks at MR.
            for (const auto& candidate : *series) {
                // A series without a modality reads as an empty text, which is not in the list, so
                // it counts as an image series.
                const auto modality = candidate->modality().value_or("");
                if (std::find(kNotImages.begin(), kNotImages.end(), modality) == kNotImages.end()) {
                    _series = candidate;
                    break;
                }
            }
        }
        if (!_series) {
            Logger::logError("The catalogue's first study has no image series");
            return;
        }
        loadWhenReady();
    }

private:
    std::shared_ptr<ViewerStandIn> self() { return std::static_pointer_cast<ViewerStandIn>(shared_from_this()); }

    void connected() {
        _layout->createAcetateToolset();
        loadWhenReady();
    }

    // The series goes into the first cell once the session has its state and the series is known.
    void loadWhenReady() {
        // Called from several events, so it first makes sure that no load has started and that
        // both the series and the session's state are there. An early call returns without a
        // trace, and a later one tries again.
        if (_loadStarted || !_series || !_imaging->initialAppStateLoaded()) return;
        // The layout may have no cells yet; its model is then updated first and the cells are laid
        // out from it. If there are still none, _loadStarted stays false and the next event can
        // retry.
        if (!_layout->orderedCellViewControllers() || _layout->orderedCellViewControllers()->empty()) {
            _layout->viewLayoutController()->updateLayoutModel();
            _layout->updateLayout();
        }
        if (!_layout->orderedCellViewControllers() || _layout->orderedCellViewControllers()->empty()) return;
        _cell = _layout->orderedCellViewControllers()->front()->cellGuid();
        // Set before the command, so that an event raised while it runs cannot start a second
        // load.
        _loadStarted = true;
        _imaging->cmdLoadData(_series, std::nullopt, _cell);
    }

    // The series' first stack is shown in the cell once the study manager lists it.
    void selectFirstStack() {
        // _loadStarted also guarantees that _series and _cell are set, which is why both are used
        // below without a check. Updates that do not list a stack for the series are passed over
        // until one does.
        if (!_loadStarted || _stackSelected || !_imaging->studyManager()) return;
        const auto uid = _series->seriesInstanceUID().value_or("");
        auto stacks = _imaging->studyManager()->volumesForSeriesUID(uid);
        if (!stacks || stacks->empty()) return;
        const auto& stack = stacks->front();
        _stackSelected = true;
        // The slice range covers the whole stack: a depth of 40 gives startSlice "0" and endSlice
        // "40". The cell is the one remembered at the load, even if the layout's order has changed
        // since.
        _imaging->cmdSelectVolume(stack->volumeName(),
                                  {{"startSlice", "0"}, {"endSlice", std::to_string(stack->depth())}, {"SeriesInstanceUID", uid}},
                                  _cell);
    }

    std::shared_ptr<ImagingServiceController> _imaging;
    std::shared_ptr<OrvixMainViewController> _parent;
    std::shared_ptr<TovLayoutViewController> _layout;
    PatientQueryController::Ref _query;
    std::shared_ptr<Series> _series;
    ZTGuid::Ref _cell;
    bool _loadStarted = false;
    bool _stackSelected = false;
};

void OrvixAppController::startViewerStandIn() {
    // Comes before the checks, so an earlier instance is taken down even when there is no session
    // to start a new one for.
    stopViewerStandIn();
    const auto& controller = sessionController();
    const auto& imaging = _appWorkflowController->imagingServiceController();
    if (!controller || !imaging) return;
    _viewerStandIn = std::make_shared<ViewerStandIn>(imaging, orvixMainViewController());
    _viewerStandIn->start(controller->session()->server());
}

void OrvixAppController::stopViewerStandIn() {
    if (!_viewerStandIn) return;
    _viewerStandIn->stop();
    _viewerStandIn.reset();
}

// Null when nothing has been started or after the stop.
std::shared_ptr<TovLayoutViewController> OrvixAppController::standInLayoutViewController() const {
    return _viewerStandIn ? _viewerStandIn->layout() : nullptr;
}
