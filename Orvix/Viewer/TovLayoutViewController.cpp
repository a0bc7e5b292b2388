/*
 * Keeps the cells on screen in step with the layout model. A change at the layout path updates the
 * model, updateLayout turns each sub-view that has a view GUID into a cell, and the layout manager
 * supplies the view controller shown in it, found by that GUID and so reusable after its old cell
 * is gone. The ordered cell list is the shared state: updateLayout refills it, while the cell
 * frames, the active mark and the visibility queries read it. Overlays are stacked above the cells
 * in a fixed order: thin frames, the active mark, then the progress display.
 */
#include "Orvix/Viewer/TovLayoutViewController.h"

#include <algorithm>
#include <set>

#include "Orvix/Appearance/BrandingStyle.h"
#include "Zentile/Views/ZTAcetateToolset.h"
#include "Zentile/Events/ZTEventPublisher.h"
#include "Zentile/Views/ZTView.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/ImagingSession/ClientEngineCollaborationModel.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/ImagingSession/ZTCollaborationManager+Orvix.h"
#include "Zentile/Collaboration/ZTCollaborationManager.h"
#include "Orvix/Servers/OrvixVersionCompatibility.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTValueChangedEventArgs.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Orvix/TovUIElements/KOIconImageView.h"
#include "Orvix/TovUIElements/OrvixProgressMonitorViewController.h"
#include "Orvix/TovUIElements/ContentControllerPresentation.h"
#include "Orvix/Viewer/CellViewController.h"
#include "Orvix/Viewer/NonDicomViewController.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/OrvixLayoutViewControllerManager.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "Orvix/Viewer/ViewerStateText.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Bundle.h"
#include "platform/base/NotificationCenter.h"
#include "platform/graphics/Color.h"
#include "platform/ui/Device.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace orvix {

using namespace zentile;

namespace {

constexpr const char* kLayoutChangedPath = "/Layout/Changed";
constexpr const char* kViewListPath = "/ViewList";
constexpr const char* kAppStatusPath = "/AppStatus";
constexpr const char* kAcquisitionPanePath = "/MipMprView/AcquisitionPane";
constexpr std::int64_t kChildInserted = 2;
// Wide enough to be seen at a glance, narrow enough to cover little of the picture's edge.
constexpr double kActiveCellMarkWidth = 2;
constexpr double kCellFrameWidth = 1;
constexpr double kCellFrameWhite = 0.3;

// Built in one place so that adding and removing a handler name the same method and selector text.
base::Selector layoutChangedListener() {
    return base::Selector(&TovLayoutViewController::ztLayoutChangedListener, "ztLayoutChangedListener:");
}
base::Selector viewListChangedListener() {
    return base::Selector(&TovLayoutViewController::ztViewListChangedListener, "ztViewListChangedListener:");
}

// Any missing link in the chain from controller to framework to state gives null, so callers test
// the one result instead of each step.
std::shared_ptr<ZTXmlStateManager> stateManagerOf(const std::shared_ptr<OrvixLayoutController>& controller) {
    auto framework = controller ? controller->framework() : nullptr;
    auto state = framework ? framework->state() : nullptr;
    return state ? state->stateManager() : nullptr;
}

}  // namespace

std::shared_ptr<TovLayoutViewController> TovLayoutViewController::create(
    const std::shared_ptr<ZTFramework>& framework, const std::shared_ptr<Server>& server,
    const std::shared_ptr<ImagingServiceController>& imaging) {
    // Initialisation waits until the shared_ptr owns the object, because registerListeners calls
    // shared_from_this, which throws std::bad_weak_ptr when there is no such owner.
    auto controller = std::shared_ptr<TovLayoutViewController>(new TovLayoutViewController());
    controller->initWithFramework(framework, server, imaging);
    return controller;
}

void TovLayoutViewController::initWithFramework(const std::shared_ptr<ZTFramework>& framework,
                                                const std::shared_ptr<Server>& server,
                                                const std::shared_ptr<ImagingServiceController>& imaging) {
    _imagingServiceController = imaging;
    _orderedCellViewControllers = std::make_shared<CellViewControllers>();
    _orderedCellViewControllers->reserve(4);
    _targetAspectRatio = 0;
    _layoutManager = OrvixLayoutViewControllerManager::create(imaging);
    _viewLayoutController = OrvixLayoutController::create(framework, server, _layoutManager);
    makeProgressSpinner();
    _viewLayoutController->setOrderedCellViewControllers(_orderedCellViewControllers);
    _viewLayoutController->setLayoutMode(OrvixLayoutMode::single2D);
    // Comes last because the state manager is reached through _viewLayoutController, and a handler
    // may use any of the members set above.
    registerListeners();
}

TovLayoutViewController::~TovLayoutViewController() {
    if (_listenersRegistered) {
        if (auto manager = stateManagerOf(_viewLayoutController)) {
            // shared_from_this can no longer be used once destruction has begun, so the handlers
            // are removed with an unowned target instead of by calling unregisterListeners.
            auto target = viewerstate::unownedTarget(this);
            manager->removeValueChangedHandler(kLayoutChangedPath, target, layoutChangedListener());
            manager->removeChildChangedHandler(kViewListPath, target, viewListChangedListener());
        }
    }
    if (_progressSpinner) {
        if (_progressSpinner->isViewLoaded()) _progressSpinner->hideProgressMonitor();
        if (_progressSpinner->parentViewController()) dismissContentViewController(*this, _progressSpinner);
    }
    _layoutManager.reset();
    _progressSpinner.reset();
}

void TovLayoutViewController::makeProgressSpinner() {
    _progressSpinner = OrvixProgressMonitorViewController::create(base::Bundle::mainBundle()->localizedString("Loading..."));
}

void TovLayoutViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto layoutView = view();
    layoutView->setBackgroundColor(ui::Color::black());
    layoutView->setMultipleTouchEnabled(true);
    layoutView->setClearsContextBeforeDrawing(false);
    if (_progressSpinner) {
        // The progress display becomes a child at once but stays hidden until
        // startProgressSpinnerForCellGuid starts it.
        showContentViewController(*this, _progressSpinner);
        _progressSpinner->hideProgressMonitor();
    }
}

void TovLayoutViewController::viewWillLayoutSubviews() {
    ui::ViewController::viewWillLayoutSubviews();
    resize();
    // The mark copies the frame of its cell, so it is placed again on each layout pass.
    updateActiveCellMark();
}

// Gives up the progress display, taking it out of its parent before the reference is dropped. From
// here on _progressSpinner may be null, which is why the other methods test it before use.
void TovLayoutViewController::didReceiveMemoryWarning() {
    ui::ViewController::didReceiveMemoryWarning();
    if (_progressSpinner) {
        if (_progressSpinner->isViewLoaded()) _progressSpinner->hideProgressMonitor();
        if (_progressSpinner->parentViewController()) dismissContentViewController(*this, _progressSpinner);
        _progressSpinner.reset();
    }
}

void TovLayoutViewController::viewWillTransitionToSize(const ui::Size& size,
                                                       const std::shared_ptr<ui::TransitionCoordinator>& coordinator) {
    ui::ViewController::viewWillTransitionToSize(size, coordinator);
    auto imaging = imagingServiceController();
    auto collaboration = imaging ? imaging->collaborationModel() : nullptr;
    // Without an imaging service or a collaboration model the type counts as none, so the device
    // may still change its own split.
    const auto collaboratingType = collaboration ? collaboration->collaboratingType() : CollaboratingTypeNone;
    const auto mode = _viewLayoutController->layoutMode();
    // A turn only swaps the two split layouts: 1024 by 768 with splitOneAboveOther asks for
    // splitSideBySide, and 768 by 1024 asks for the reverse. A square size, or another layout
    // mode, asks for nothing.
    if (ui::Device::currentDevice()->userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad &&
        collaboratingType != CollaboratingTypeParticipant) {
        if (size.width > size.height && mode == OrvixLayoutMode::splitOneAboveOther)
            _viewLayoutController->cmdChangeLayout(OrvixLayoutMode::splitSideBySide);
        else if (size.height > size.width && mode == OrvixLayoutMode::splitSideBySide)
            _viewLayoutController->cmdChangeLayout(OrvixLayoutMode::splitOneAboveOther);
    }
    if (collaboratingType == CollaboratingTypeParticipant)
        updateLayout();
    else if (collaboratingType == CollaboratingTypeHost && mode == OrvixLayoutMode::single2D)
        updateAppStateWithImageCoordinates();
}

std::shared_ptr<CellViewController> TovLayoutViewController::cellViewControllerContaningViewWithViewGuid(
    const ZTGuid::Ref& viewGuid) {
    // A null result covers both a manager already released and whatever the manager itself reports
    // as not found.
    return _layoutManager ? _layoutManager->cellViewControllerContaningViewWithViewGuid(viewGuid) : nullptr;
}

std::shared_ptr<CellViewController> TovLayoutViewController::cellViewControllerWithCellGuid(
    const ZTGuid::Ref& cellGuid) {
    return _layoutManager ? _layoutManager->cellViewControllerWithCellGuid(cellGuid) : nullptr;
}

void TovLayoutViewController::startProgressSpinnerForCellGuid(const ZTGuid::Ref& cellGuid) {
    // A memory warning released the display; it is made again for this start.
    if (!_progressSpinner) {
        makeProgressSpinner();
        if (isViewLoaded()) {
            showContentViewController(*this, _progressSpinner);
            _progressSpinner->hideProgressMonitor();
        }
    }
    // Covers a display that exists but has no parent; one that is already a child is not shown a
    // second time.
    if (!_progressSpinner->parentViewController()) showContentViewController(*this, _progressSpinner);
    // Cells, frames and the mark are siblings in the same view and would otherwise cover the
    // display.
    view()->bringSubviewToFront(_progressSpinner->view());
    if (!cellGuid)
        _progressSpinner->startProgressMonitor();
    else
        _progressSpinner->startProgressMonitorInSubFrame(subFrameForCellGuid(cellGuid));
}

void TovLayoutViewController::stopProgressSpinner() {
    if (_progressSpinner && _progressSpinner->isViewLoaded()) _progressSpinner->hideProgressMonitor();
}

ui::Rect TovLayoutViewController::subFrameForCellGuid(const ZTGuid::Ref& cellGuid) {
    auto layout = _viewLayoutController->layout();
    if (layout && cellGuid) {
        for (const auto& subView : layout->viewsInLayout()) {
            auto info = subView->viewInfo();
            // GUID references are pointers, so the values behind them are compared; two separate
            // objects with the same GUID must match.
            if (info && info->cellguid() && *info->cellguid() == *cellGuid)
                return frameFromNormalizedCellRect(subView->viewRect());
        }
    }
    return view()->frame();
}

// Flips the vertical axis, since the normalised origin is at the bottom and the view's is at the
// top. In bounds of 800 by 600, the rectangle (0, 0.5, 0.5, 0.5) becomes x 0, y (1 - 0.5 - 0.5) *
// 600 = 0, width 400, height 300, which is the top left quarter.
ui::Rect TovLayoutViewController::frameFromNormalizedCellRect(const ui::Rect& rect) {
    const auto bounds = view()->bounds();
    const double W = bounds.width(), H = bounds.height();
    return {rect.x() * W, (1 - rect.y() - rect.height()) * H, rect.width() * W, rect.height() * H};
}

// Replaces all cells but reuses their contents. The order matters: content views are moved out
// first, then the old cells are destroyed, new cells take up the contents they need, and only what
// is left over is removed. The mark and the progress display are raised last, since newly added
// views land above them. The lock is recursive, so a caller on the same thread may already hold
// it.
void TovLayoutViewController::updateLayout() {
    std::lock_guard guard(_lock);
    auto layoutView = view();
    // The views the cells give back wait in the layout view, hidden, so that the ones the new cells show again never
    // leave the window (and keep their connection).
    std::vector<std::shared_ptr<ui::View>> kept;
    for (const auto& [key, cell] : _layoutManager->cellViewControllers()) {
        auto content = cell->content();
        auto contentView = content ? content->viewIfLoaded() : nullptr;
        // A controller whose view was never loaded has nothing to keep, and asking through
        // viewIfLoaded avoids loading it just to throw the cell away.
        if (!contentView) continue;
        contentView->setHidden(true);
        layoutView->addSubview(contentView);
        kept.push_back(contentView);
    }
    _layoutManager->destroyCellViewControllers();
    _orderedCellViewControllers->clear();

    if (auto layout = _viewLayoutController->layout()) {
        for (const auto& subView : layout->viewsInLayout()) {
            auto viewInfo = subView->viewInfo();
            // A sub-view without a view GUID gets no cell, so the ordered list can be shorter than
            // the layout's list and the two must not be matched by index.
            if (!viewInfo || !viewInfo->viewguid()) continue;
            const auto frame = frameFromNormalizedCellRect(subView->viewRect());
            auto cell = _layoutManager->createCellViewControllerWithViewInfo(viewInfo, frame);
            // The handler holds this controller weakly. The controller owns the cell through its
            // list, so a strong capture would make a cycle that keeps both alive.
            cell->setGivenInputHandler([weak = weak_from_this()](CellViewController& given) {
                if (auto self = std::static_pointer_cast<TovLayoutViewController>(weak.lock()))
                    self->cellGivenInput(given);
            });
            _orderedCellViewControllers->push_back(cell);
            std::shared_ptr<ui::ViewController> content;
            const auto& controllers = _layoutManager->viewControllers();
            // The map is keyed by the text of the view GUID. A controller found here brings along
            // the view that was set aside above; only when there is none is a new one made.
            if (auto found = controllers.find(viewInfo->viewguid()->stringValue()); found != controllers.end())
                content = found->second;
            if (!content) content = _layoutManager->createMissingViewController(subView);
            // The cell is made a child before its view is added and is told of the move
            // afterwards, the usual order for view controller containment.
            addChildViewController(cell);
            layoutView->addSubview(cell->view());
            cell->didMoveToParentViewController(self());
            // A cell without content stays in place and in the list, so it still counts towards
            // the number of cells and still gets a frame.
            if (!content) continue;
            // Has to be worked out before content->view() is called, which may load the view. A
            // controller with no loaded view yields null, and kept holds no nulls, so the answer
            // is then false.
            const bool wasKept = std::find(kept.begin(), kept.end(), content->viewIfLoaded()) != kept.end();
            // The content is placed in the cell's own coordinates, so its origin is zero: a cell
            // at (400, 0) of 400 by 300 gets content at (0, 0) of 400 by 300.
            content->view()->setFrame({0, 0, frame.width(), frame.height()});
            content->view()->setHidden(false);
            cell->displayContentViewController(content);
            // A kept view does not appear again, so its key-object icon is placed for the new size here.
            auto serverRendered = std::dynamic_pointer_cast<ServerRenderedViewController>(content);
            if (wasKept && serverRendered && !serverRendered->koSopInstanceUIDs().empty()) {
                serverRendered->koIconImageView()->calculatePosition();
                serverRendered->koIconImageView()->setHidden(!serverRendered->hasKoAtCurrentAppState());
            }
        }
    }
    // What no new cell shows leaves the window now.
    for (const auto& contentView : kept) {
        // A view that a new cell took up has a different superview by now. One still directly in
        // the layout view was not wanted, and it is made visible again so that it is not left
        // hidden for a later use.
        if (contentView->superview() == layoutView) {
            contentView->removeFromSuperview();
            contentView->setHidden(false);
        }
    }
    frameCells();
    // frameCells has just added its views on top, so the progress display must be raised above
    // them again.
    if (_progressSpinner && _progressSpinner->isViewLoaded() && _progressSpinner->view()->superview() == layoutView)
        layoutView->bringSubviewToFront(_progressSpinner->view());
    _viewLayoutController->setOrderedCellViewControllers(_orderedCellViewControllers);
    _viewLayoutController->updateKO();
    updateActiveCellMark();
}

void TovLayoutViewController::frameCells() {
    // Where a layout has more than one cell, a thin frame marks each cell's bounds, so that a cell without a series
    // (as black as the gaps between cells) still shows where it is. The frames take no touches and lie under the
    // active cell's mark.
    for (const auto& frame : _cellFrames) frame->removeFromSuperview();
    _cellFrames.clear();
    if (_orderedCellViewControllers->size() < 2) return;
    auto layoutView = view();
    for (const auto& cell : *_orderedCellViewControllers) {
        auto frame = ui::View::create(cell->view()->frame());
        frame->setIdentifier("cellFrame");
        frame->setUserInteractionEnabled(false);
        frame->setBackgroundColor(ui::Color::clear());
        // Takes over the cell's resizing mask so that frame and cell follow a change of the layout
        // view's size in the same way.
        frame->setAutoresizingMask(cell->view()->autoresizingMask());
        frame->layer()->setBorderWidth(kCellFrameWidth);
        frame->layer()->setBorderColor(ui::Color::white(kCellFrameWhite));
        layoutView->addSubview(frame);
        _cellFrames.push_back(std::move(frame));
    }
    // The frames were added last and would cover an existing mark, so it is raised again.
    if (_activeCellMark && _activeCellMark->superview() == layoutView) layoutView->bringSubviewToFront(_activeCellMark);
}

void TovLayoutViewController::updateAppStateWithImageCoordinates() {
    std::lock_guard guard(_lock);
    for (const auto& [key, controller] : _layoutManager->nonDicomViewControllers())
        controller->updateAppStateWithImageCoordinates();
}

void TovLayoutViewController::reset() {
    {
        std::lock_guard guard(_lock);
        if (auto imaging = imagingServiceController()) imaging->setCurrentMetadataDisplay(1);
        for (const auto& [key, controller] : _layoutManager->serverRenderedViewControllers()) controller->reset();
        for (const auto& [key, controller] : _layoutManager->nonDicomViewControllers()) controller->reset();
    }
    _viewLayoutController->setTrackedMprView(kAcquisitionPanePath);
}

void TovLayoutViewController::resizeNonDicom() {
    std::lock_guard guard(_lock);
    for (const auto& [key, controller] : _layoutManager->nonDicomViewControllers()) controller->resize();
}

// Reports the new view size to a running collaboration session, then resizes the server-rendered
// controllers. The size is sent only when the manager is initialised and the session GUID is
// neither null nor the empty GUID. Non-DICOM controllers are not touched here; resizeNonDicom
// handles them.
void TovLayoutViewController::resize() {
    std::lock_guard guard(_lock);
    auto framework = _viewLayoutController->framework();
    auto collaboration = framework ? framework->collaborationManager() : nullptr;
    if (collaboration && collaboration->isInitialized()) {
        auto session = collaboration->sessionId();
        if (session && !(*session == *ZTGuid::emptyGuid()))
            setSessionViewSize(*collaboration, *session, view()->bounds().size);
    }
    for (const auto& [key, controller] : _layoutManager->serverRenderedViewControllers()) controller->resize();
}

// Like clearView and detachView, reaches the server-rendered controllers only.
void TovLayoutViewController::refresh() {
    std::lock_guard guard(_lock);
    for (const auto& [key, controller] : _layoutManager->serverRenderedViewControllers()) controller->refresh();
}

void TovLayoutViewController::clearView() {
    std::lock_guard guard(_lock);
    for (const auto& [key, controller] : _layoutManager->serverRenderedViewControllers()) controller->clearView();
}

void TovLayoutViewController::detachView() {
    std::lock_guard guard(_lock);
    for (const auto& [key, controller] : _layoutManager->serverRenderedViewControllers()) controller->detachView();
}

void TovLayoutViewController::createAcetateToolset() {
    _layoutManager->createAcetateToolset();
}

// Records what was given input last. A cell with content is remembered by its view controller, so
// the mark can follow that view to another cell; an empty cell has only its GUID to go by.
void TovLayoutViewController::cellGivenInput(CellViewController& cell) {
    // The view the cell shows, which the next layout may place in another cell; an empty cell by its GUID.
    const bool same = cell.content() ? _inputContent.lock() == cell.content()
                                     : !_inputContent.lock() && _inputCellGuid && cell.cellGuid() &&
                                           *_inputCellGuid == *cell.cellGuid();
    // Repeated input to the same target, such as a run of wheel steps, ends here without
    // restacking the views.
    if (same) return;
    _inputContent = cell.content();
    // The GUID is stored even when the cell has content. If that content is later destroyed, the
    // weak reference expires and an empty cell with this GUID can still be marked.
    _inputCellGuid = cell.cellGuid();
    updateActiveCellMark();
}

void TovLayoutViewController::updateActiveCellMark() {
    if (!isViewLoaded()) return;
    // Only input moves the mark: a view that merely came into a cell, or was given the markup tools, does not.
    std::shared_ptr<CellViewController> marked;
    const auto inputContent = _inputContent.lock();
    // With one cell or none, marked stays null and the mark is hidden below.
    if (_orderedCellViewControllers->size() > 1) {
        for (const auto& cell : *_orderedCellViewControllers) {
            // While the remembered content is alive only the cell showing it matches, whatever its
            // GUID. Once it is gone, or if there was none, the GUID decides, and then only for a
            // cell that is still empty: a new view arriving in that cell takes the mark away.
            if (inputContent ? cell->content() == inputContent
                             : _inputCellGuid && cell->cellGuid() && !cell->content() &&
                                   *_inputCellGuid == *cell->cellGuid())
                marked = cell;
        }
    }
    if (!marked) {
        if (_activeCellMark) _activeCellMark->setHidden(true);
        return;
    }
    auto layoutView = view();
    // Created once and reused, so later calls only move, show or hide it.
    if (!_activeCellMark) {
        _activeCellMark = ui::View::create(marked->view()->frame());
        _activeCellMark->setIdentifier("activeCellMark");
        _activeCellMark->setUserInteractionEnabled(false);
        _activeCellMark->setBackgroundColor(ui::Color::clear());
        _activeCellMark->layer()->setBorderWidth(kActiveCellMarkWidth);
        // White stands in when the branding supplies no tint.
        _activeCellMark->layer()->setBorderColor(BrandingStyle::getBrandTint().value_or(ui::Color::white(1)));
    }
    _activeCellMark->setFrame(marked->view()->frame());
    _activeCellMark->setHidden(false);
    if (_activeCellMark->superview() != layoutView) layoutView->addSubview(_activeCellMark);
    layoutView->bringSubviewToFront(_activeCellMark);
    // Raising the mark may have put it above the progress display, so the display is raised after
    // it.
    if (_progressSpinner && _progressSpinner->isViewLoaded() && _progressSpinner->view()->superview() == layoutView)
        layoutView->bringSubviewToFront(_progressSpinner->view());
}

void TovLayoutViewController::setTargetAspectRatio(double ratio) {
    // resize and resizeNonDicom take the same lock again, which works only because the mutex is
    // recursive.
    std::lock_guard guard(_lock);
    // An unchanged ratio returns early and spares every controller a resize.
    if (ratio == _targetAspectRatio) return;
    _targetAspectRatio = ratio;
    resize();
    resizeNonDicom();
}

void TovLayoutViewController::setIsAudioVideoVisible(bool visible) {
    std::lock_guard guard(_lock);
    // The flag is kept for isAudioVideoVisible as well as being passed on to the server-rendered
    // controllers.
    _isAudioVideoVisible = visible;
    for (const auto& [key, controller] : _layoutManager->serverRenderedViewControllers())
        controller->setIsAudioVideoVisible(visible);
}

// Asks the cells of the current layout and not the manager's controllers, so a controller without
// a cell does not count. With no cells the answer is false.
bool TovLayoutViewController::isNonDicomVisible() const {
    for (const auto& cell : *_orderedCellViewControllers)
        if (cell->renderingMode() == CellRenderingMode::nonDicom) return true;
    return false;
}

bool TovLayoutViewController::isDicomVisible() const {
    for (const auto& cell : *_orderedCellViewControllers)
        if (cell->renderingMode() == CellRenderingMode::serverRendered) return true;
    return false;
}

void TovLayoutViewController::registerListeners() {
    auto manager = stateManagerOf(_viewLayoutController);
    // A second call adds no duplicate handlers. Without a state manager the flag stays false, so a
    // later call can still register.
    if (!manager || _listenersRegistered) return;
    manager->addValueChangedHandler(kLayoutChangedPath, shared_from_this(), layoutChangedListener());
    manager->addChildChangedHandler(kViewListPath, shared_from_this(), viewListChangedListener());
    _listenersRegistered = true;
}

void TovLayoutViewController::unregisterListeners() {
    auto manager = stateManagerOf(_viewLayoutController);
    if (!manager || !_listenersRegistered) return;
    manager->removeValueChangedHandler(kLayoutChangedPath, shared_from_this(), layoutChangedListener());
    manager->removeChildChangedHandler(kViewListPath, shared_from_this(), viewListChangedListener());
    // Clearing the flag lets registerListeners run again and tells the destructor that there is
    // nothing to remove.
    _listenersRegistered = false;
}

// Tells whether the given sub-view differs from the first one in the current layout. No layout, or
// an empty one, counts as different.
bool TovLayoutViewController::isSecondViewDoubleClicked(const TOVLayoutSubViewInfo::Ref& subView) const {
    auto layout = _viewLayoutController->layout();
    if (!layout || layout->viewsInLayout().empty()) return true;
    auto first = layout->viewsInLayout().front()->viewInfo();
    auto given = subView ? subView->viewInfo() : nullptr;
    auto firstGuid = first ? first->viewguid() : nullptr;
    auto givenGuid = given ? given->viewguid() : nullptr;
    // At least one pointer is null here, so comparing pointers is enough: both missing counts as
    // the same view, and just one missing counts as different.
    if (!firstGuid || !givenGuid) return firstGuid != givenGuid;
    return !(*firstGuid == *givenGuid);
}

void TovLayoutViewController::ztViewListChangedListener(const std::shared_ptr<ZTValueChangedEventArgs>& args) {
    auto manager = stateManagerOf(_viewLayoutController);
    if (!manager || !args) return;
    // View list changes during loading are passed over. A missing status is an empty optional,
    // which differs from the text, so the handler goes on.
    if (manager->getValueWithAppStatePath(kAppStatusPath) == std::optional<std::string>("Loading")) return;
    if (args->changeType() != kChildInserted) return;
    auto viewList = manager->getTree(kViewListPath, false);
    if (!viewList) return;
    // The view list is parsed from a copy, apart from the tree the state manager returned.
    auto copy = viewList->copy();
    _layoutManager->createViewControllersFromViewList(_viewLayoutController->getViewListFromXml(*copy));
}

// Saves the old views, updates the model, tells observers, then rebuilds the cells. The old list
// has to be copied before updateLayoutModel, because the full-screen test below compares it with
// the new layout.
void TovLayoutViewController::ztLayoutChangedListener(const std::shared_ptr<ZTValueChangedEventArgs>&) {
    auto previous = _viewLayoutController->layout();
    std::vector<TOVLayoutSubViewInfo::Ref> previousViews;
    if (previous) previousViews = previous->viewsInLayout();
    auto imaging = imagingServiceController();
    const bool loading = imaging && imaging->isAppInLoadingState();
    _viewLayoutController->updateLayoutModel();
    // During a load the model is brought up to date, but no notification is sent and no cell is
    // rebuilt.
    if (loading) return;
    // Where the compatibility check asks for it, the cells are rebuilt before the notifications as
    // well, so observers already find the new ones; the rebuild further down runs in either case.
    if (OrvixVersionCompatibility::updateLayoutIfWeNeedToFixBrackwellReleaseCrash()) updateLayout();
    auto center = base::NotificationCenter::defaultCenter();
    center->postNotification(LayoutManagerUpdatedLayoutNotification);
    center->postNotification(ClientEngineLayoutUpdatedNotification, _viewLayoutController->layout());
    if (_viewLayoutController->layoutMode() == OrvixLayoutMode::fullScreen) {
        center->postNotification(SplitControllerDismissPopoverNotification);
        // Without a previous layout there is no first view: the enlarged one counts as another.
        const bool second = previousViews.empty() ? true : isSecondViewDoubleClicked(previousViews.front());
        center->postNotification(UpdateFullScreenPatientTitleNotification, nullptr, base::Dictionary{{"value", second}});
    }
    updateLayout();
    // Follows the rebuild so that controllers created by it are resized too.
    resize();
    stopProgressSpinner();
}

bool TovLayoutViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "TovLayoutViewController" || ui::ViewController::isKindOfClassNamed(name);
}

}  // namespace orvix
