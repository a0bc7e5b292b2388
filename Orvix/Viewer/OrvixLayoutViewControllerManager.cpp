/*
 * Makes the view controllers a layout needs, finds them by identifier and takes them apart again.
 * A view's controller is entered twice: in the map of its own kind, which decides whether it still
 * has to be made and how it is torn down, and in a common map that holds both kinds. Cells have a
 * separate map and are created empty here; putting content into them is left to the caller. The
 * shared toolset is handed to a server-rendered controller when that is created, so
 * createAcetateToolset has to run before the first of them is made.
 */
#include "Orvix/Viewer/OrvixLayoutViewControllerManager.h"

#include "Zentile/Views/ZTAcetateToolset.h"
#include "Zentile/Markup/ZTCursorPositionTool.h"
#include "Orvix/Viewer/CellViewController.h"
#include "Zentile/Views/ZTView.h"
#include "Orvix/Viewer/NonDicomViewController.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "platform/ui/View.h"

namespace orvix {

using namespace zentile;

namespace {

constexpr const char* kClientViewType = "ClientView";

// An absent identifier gives one fixed key, so a cell made without an identifier is found again by
// a null lookup, and a second such cell takes the place of the first.
std::string keyFor(const ZTGuid::Ref& guid) { return guid ? guid->stringValue() : std::string(); }

// Will-move to no parent, the view out of its superview, out of the parent.
void detachFromParent(ui::ViewController& controller) {
    // viewIfLoaded is asked rather than the view itself, so that a controller whose view was never
    // loaded does not build one merely to have it removed.
    controller.willMoveToParentViewController(nullptr);
    if (auto view = controller.viewIfLoaded()) view->removeFromSuperview();
    controller.removeFromParentViewController();
}

}  // namespace

std::shared_ptr<OrvixLayoutViewControllerManager> OrvixLayoutViewControllerManager::create(
    const std::shared_ptr<ImagingServiceController>& imaging) {
    // make_shared cannot reach the private constructor, hence the plain new. The imaging service
    // controller is held weakly, so the manager does not keep it alive and has to lock it again at
    // every use.
    auto manager = std::shared_ptr<OrvixLayoutViewControllerManager>(new OrvixLayoutViewControllerManager());
    manager->_imagingServiceController = imaging;
    return manager;
}

// Cells go first, so that they let go of their content while those view controllers are still
// whole. The toolset goes last, because destroyServerRenderedViewControllers still needs it to
// clear the active view.
OrvixLayoutViewControllerManager::~OrvixLayoutViewControllerManager() {
    destroyCellViewControllers();
    destroyNonDicomViewControllers();
    destroyServerRenderedViewControllers();
    _acetateToolset.reset();
    _cursorPositionTool.reset();
}

std::shared_ptr<CellViewController> OrvixLayoutViewControllerManager::cellViewControllerContaningViewWithViewGuid(
    const ZTGuid::Ref& viewGuid) {
    std::lock_guard guard(_lock);
    // Cells are keyed by their own identifier, not by that of the view they show, so they have to
    // be asked in turn.
    for (const auto& [key, cell] : _cellViewControllers)
        if (cell->hasServerRenderedViewWithViewGuid(viewGuid)) return cell;
    return nullptr;
}

std::shared_ptr<CellViewController> OrvixLayoutViewControllerManager::cellViewControllerWithCellGuid(
    const ZTGuid::Ref& cellGuid) {
    std::lock_guard guard(_lock);
    auto found = _cellViewControllers.find(keyFor(cellGuid));
    return found == _cellViewControllers.end() ? nullptr : found->second;
}

std::shared_ptr<CellViewController> OrvixLayoutViewControllerManager::createCellViewControllerWithViewInfo(
    const TOVViewInfo::Ref& viewInfo, const ui::Rect& cellFrame) {
    auto cellGuid = viewInfo ? viewInfo->cellguid() : nullptr;
    auto cell = CellViewController::create(cellFrame, cellGuid);
    _cellViewControllers[keyFor(cellGuid)] = cell;
    return cell;
}

std::shared_ptr<ui::ViewController> OrvixLayoutViewControllerManager::createMissingViewController(
    const TOVLayoutSubViewInfo::Ref& subViewInfo) {
    auto viewInfo = subViewInfo ? subViewInfo->viewInfo() : nullptr;
    // A sub-view without a view info yields null, which callers have to expect.
    if (!viewInfo) return nullptr;
    if (viewInfo->type() == kClientViewType) {
        auto controller = createNonDicomViewControllerFromViewInfo(viewInfo);
        controller->updateFromAppstate();
        return controller;
    }
    return createServerRenderedViewControllerFromViewInfo(viewInfo);
}

std::shared_ptr<ServerRenderedViewController>
OrvixLayoutViewControllerManager::createServerRenderedViewControllerFromViewInfo(const TOVViewInfo::Ref& viewInfo) {
    auto controller = ServerRenderedViewController::create(viewInfo, _acetateToolset, _imagingServiceController.lock());
    const auto key = keyFor(viewInfo->viewguid());
    _serverRenderedViewControllers[key] = controller;
    _viewControllers[key] = controller;
    return controller;
}

std::shared_ptr<NonDicomViewController> OrvixLayoutViewControllerManager::createNonDicomViewControllerFromViewInfo(
    const TOVViewInfo::Ref& viewInfo) {
    auto controller = NonDicomViewController::create(viewInfo, _imagingServiceController.lock());
    const auto key = keyFor(viewInfo->viewguid());
    _nonDicomViewControllers[key] = controller;
    _viewControllers[key] = controller;
    return controller;
}

void OrvixLayoutViewControllerManager::destroyServerRenderedViewControllers() {
    for (const auto& [key, controller] : _serverRenderedViewControllers) {
        // The toolset must not go on pointing at a view that is being removed, so its active view
        // is cleared first, but only when it is this controller's. The cast brings both pointers
        // to the same base type, so that their addresses can be compared.
        if (_imagingServiceController.lock() && _acetateToolset) {
            auto active = _acetateToolset->activeView();
            if (active && controller->viewIfLoaded() &&
                static_cast<ui::View*>(active.get()) == controller->viewIfLoaded().get())
                _acetateToolset->setActiveView(nullptr);
        }
        detachFromParent(*controller);
        // The controller can outlive this loop through other references, such as the common map,
        // so its view is dropped explicitly.
        controller->setView(nullptr);
    }
    _serverRenderedViewControllers.clear();
}

void OrvixLayoutViewControllerManager::destroyNonDicomViewControllers() {
    for (const auto& [key, controller] : _nonDicomViewControllers) {
        detachFromParent(*controller);
        if (controller->isViewLoaded()) controller->setView(nullptr);
    }
    _nonDicomViewControllers.clear();
}

void OrvixLayoutViewControllerManager::destroyCellViewControllers() {
    for (const auto& [key, cell] : _cellViewControllers) {
        // Content is taken out before the cell itself is detached, as its view controller outlasts
        // the cell and may be placed in another one.
        cell->hideContentViewController();
        detachFromParent(*cell);
    }
    _cellViewControllers.clear();
}

void OrvixLayoutViewControllerManager::updateInputTransmissionEnabled() {
    std::lock_guard guard(_lock);
    for (const auto& [key, controller] : _serverRenderedViewControllers) controller->updateInputTransmissionEnabled();
}

void OrvixLayoutViewControllerManager::createAcetateToolset() {
    std::lock_guard guard(_lock);
    // Later calls keep the existing toolset, so the controllers that were given it go on sharing
    // one instance.
    if (!_acetateToolset) {
        _acetateToolset = ZTAcetateToolset::create();
        _cursorPositionTool = ZTCursorPositionTool::create();
        _acetateToolset->registerTool(_cursorPositionTool);
        _acetateToolset->setDefaultTool(_cursorPositionTool);
    }
    _acetateToolset->activateTool(_cursorPositionTool);
}

// The list's keys are tested against maps filled under keyFor(viewguid()), so the two texts have
// to agree; if they differed, the test would miss at every call and a fresh controller would
// replace the existing one. Only the map of the view's present type is consulted.
void OrvixLayoutViewControllerManager::createViewControllersFromViewList(
    const std::unordered_map<std::string, TOVViewInfo::Ref>& viewList) {
    for (const auto& [key, viewInfo] : viewList) {
        if (!viewInfo) continue;
        if (viewInfo->type() == kClientViewType) {
            // Read at once: the server inserts the entry whole and need not change it again, so a controller
            // waiting for a change of its state would show nothing when the layout places it in a cell.
            if (!_nonDicomViewControllers.count(key)) {
                createNonDicomViewControllerFromViewInfo(viewInfo)->updateFromAppstate();
            }
        } else if (!_serverRenderedViewControllers.count(key)) {
            createServerRenderedViewControllerFromViewInfo(viewInfo);
        }
    }
}

}  // namespace orvix
