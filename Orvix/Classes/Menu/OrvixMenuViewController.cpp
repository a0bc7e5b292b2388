/*
 * Runs the viewer's menu. It copies the state of the layout and the imaging service into the menu
 * controller, has that build a tree of entries and shows the root's children in a main panel or a
 * submenu panel. A pick comes back through didSelectMenuItem, which changes the layout or the
 * imaging service directly or hands a numbered workflow action to the delegate. On/off entries
 * update the menu controller's flags and rebuild the main panel in place; most other picks end
 * with a request to dismiss the menus.
 */
#include "Orvix/Menu/OrvixMenuViewController.h"

#include "Orvix/Logging/Logger.h"
#include "Orvix/Device/TovDeviceUtilities.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Services/AppServices.h"
#include "Orvix/TovUIElements/OrvixWorkflowControllerDelegate.h"
#include "Orvix/TovUIElements/ContentControllerPresentation.h"
#include "Orvix/Viewer/CellViewController.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/TovLayoutViewController.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/View.h"

namespace orvix {

using namespace zentile;

namespace {

constexpr double kPhone4sHeight = 425;
constexpr double kPhoneHeight = 500;
constexpr double kMultitaskingHeight = 580;
constexpr double kTabletWidth = 368;
constexpr double kTabletHeight = 500;

// The workflow actions the menu hands on.
constexpr std::int64_t kActionShowHelp = 7;
constexpr std::int64_t kActionEndSession = 13;
constexpr std::int64_t kActionShowImageExchangeForm = 14;
constexpr std::int64_t kActionShowCine = 15;
constexpr std::int64_t kActionShowCollaborationInfo = 16;
constexpr std::int64_t kActionShowImageQuality = 17;
constexpr std::int64_t kActionToggleInteractionMode = 18;
constexpr std::int64_t kActionShowAppState = 19;
constexpr std::int64_t kActionDismissMenus = 20;
constexpr std::int64_t kActionToggleDictationOverlay = 25;

// Tells which picks leave the menu on screen. The range test rests on the numbering of the tags:
// any tag numbered from TovMenuTagLinkOnPosition to TovMenuTagMetadataFull counts, so one added
// between them stays open as well.
bool staysOpen(std::int64_t tag) {
    return tag == TovMenuTagPresets || tag == TovMenuTagSlabThickness ||
           (tag >= TovMenuTagLinkOnPosition && tag <= TovMenuTagMetadataFull);
}

}  // namespace

// No panel is made yet; the first show does that. Until a delegate is set, workflow actions go
// nowhere.
std::shared_ptr<OrvixMenuViewController> OrvixMenuViewController::create(
    const std::shared_ptr<ImagingServiceController>& imaging, const std::shared_ptr<TovLayoutViewController>& layout) {
    auto controller = std::shared_ptr<OrvixMenuViewController>(new OrvixMenuViewController());
    controller->_imagingServiceController = imaging;
    controller->_layoutViewController = layout;
    controller->_menuController = TovMenuController::create();
    return controller;
}

// Takes the collaboration model off the menu controller, so that it keeps no link to the model
// should it outlive this object.
OrvixMenuViewController::~OrvixMenuViewController() {
    _delegate.reset();
    _imagingServiceController.reset();
    if (_menuController) _menuController->setCollaborationModel(nullptr);
}

void OrvixMenuViewController::loadView() {
    auto view = ui::View::create({0, 0, kTabletWidth, kTabletHeight});
    view->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
    setView(view);
}

void OrvixMenuViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    updateMenuSize();
}

void OrvixMenuViewController::viewWillLayoutSubviews() {
    ui::ViewController::viewWillLayoutSubviews();
    updateMenuSize();
}

void OrvixMenuViewController::traitCollectionDidChange(const ui::TraitCollection& previous) {
    ui::ViewController::traitCollectionDidChange(previous);
    updateMenuSize();
}

// Places the menu at the top of its parent: full width on phones and in multitasking, else 368
// wide at the right edge, so a parent 1024 wide gives x = 1024 - 368 = 656. Does nothing before
// the view is loaded and has a superview; viewIfLoaded keeps the call from loading it.
void OrvixMenuViewController::updateMenuSize() {
    auto view = viewIfLoaded();
    if (!view) return;
    auto superview = view->superview();
    if (!superview) return;
    // The panel's place is in its parent screen's view, also while its view is raised above the screens presented
    // over that one.
    auto owner = parentViewController();
    // The superview stands in when the parent has no loaded view or is in another window.
    auto parent = owner && owner->isViewLoaded() && owner->view()->window() == superview->window() ? owner->view()
                                                                                                   : superview;
    const double width = parent->bounds().size.width;
    ui::Rect frame;
    // The narrower phone test comes first, so that its lower height wins when both phone tests
    // hold.
    if (TovDeviceUtilities::isIPhone4s()) {
        frame = {0, 0, width, kPhone4sHeight};
    } else if (TovDeviceUtilities::isIPhone()) {
        frame = {0, 0, width, kPhoneHeight};
    } else if (auto services = AppServices::applicationDelegate(); services && services->isMultitasking()) {
        frame = {0, 0, width, kMultitaskingHeight};
    } else {
        frame = {width - kTabletWidth, 0, kTabletWidth, kTabletHeight};
    }
    // The frame was worked out in the parent's coordinates, but a view's frame is read in those of
    // its superview.
    if (parent != superview) frame = parent->convertRectToView(frame, superview.get());
    // This also runs from viewWillLayoutSubviews, so an unchanged frame is left alone rather than
    // set again in each layout pass.
    if (!(view->frame() == frame)) view->setFrame(frame);
    // Only panels that sit directly in this view are fitted; one that was removed gets its frame
    // in showPanel.
    for (const auto& panel : {_menuCollectionViewController, _subMenuCollectionViewController})
        if (panel && panel->isViewLoaded() && panel->view()->superview() == view) panel->view()->setFrame(view->bounds());
}

// All the conditions must hold. An absent status differs from "Ready" and so counts as not ready,
// as does a missing imaging service.
bool OrvixMenuViewController::isAppStatusReady() const {
    auto imaging = imagingServiceController();
    return imaging && imaging->initialAppStateLoaded() && imaging->appStatus() == std::optional<std::string>("Ready") &&
           !imaging->isAppInLoadingState();
}

// Writes the whole state into the menu controller before any menu is built from it. Where the
// layout or the imaging service is missing, the value becomes false, 0 or null, so nothing is left
// over from an earlier viewer.
TovMenuModel::Ref OrvixMenuViewController::setupMenuController() {
    auto layout = layoutViewController();
    auto imaging = imagingServiceController();
    auto layoutController = layout ? layout->viewLayoutController() : nullptr;
    const auto& menu = _menuController;
    menu->setViewLayoutController(layoutController);
    menu->setAllowedToInteract(imaging && imaging->isAllowedToInteract());
    bool serverRendering = false;
    // The first cell decides for the whole layout; with no cells, or an empty first one, the flag
    // stays false.
    if (layout)
        if (const auto& cells = layout->orderedCellViewControllers(); cells && !cells->empty() && cells->front())
            serverRendering = cells->front()->renderingMode() == CellRenderingMode::serverRendered;
    menu->setUsingServerRendering(serverRendering);
    menu->setIsSplitView(layoutController && layoutController->isSplitView());
    menu->setAppStatusReady(isAppStatusReady());
    menu->setCollaborationModel(imaging ? imaging->collaborationModel() : nullptr);
    const auto model = layoutController ? layoutController->layoutModel() : nullptr;
    menu->setIsGSPSEnabled(model && model->gspsDisplayOn());
    menu->setIsLinkScrollingEnabled(model && model->linkScrollingEnabled());
    menu->setIsLinkScrollingBySliceNumberEnabled(model && model->linkScrollingBySliceNumberEnabled());
    menu->setMetadataState(imaging ? imaging->currentMetadataState() : 0);
    menu->setIsDictationEnabled(imaging && imaging->isDictationEnabled());
    menu->setIsDictationActive(imaging && imaging->isDictationActive());
    menu->setIsImageExchangeEnabled(imaging && imaging->isImageExchangeEnabled());
    menu->setIsNonDicomVisible(layout && layout->isNonDicomVisible());
    menu->setIsDicomVisible(layout && layout->isDicomVisible());
    // The main menu needs the layout controller; without one only the short menu can be offered.
    if (menu->appStatusReady() && layoutController) return menu->createMainMenu();
    return menu->createBasicMenuWithHelpEnabled(false);
}

// Builds the menu without refreshing the menu controller's state, unlike setupMenuController. The
// cine entry is added to the tree after it is built.
TovMenuModel::Ref OrvixMenuViewController::shortMenu(bool cinePlaying) {
    auto root = _menuController->createBasicMenuWithHelpEnabled(true);
    if (cinePlaying) _menuController->addCineOptionToMenu(root);
    return root;
}

// Shows the children of the root, not the root itself. shared_from_this needs this object to be
// owned by a shared_ptr, as create arranges, so a panel cannot be made in the constructor. The
// pointer is cast down to this class first, because the delegate interface is reached from there.
std::shared_ptr<TovMenuCollectionViewController> OrvixMenuViewController::makePanel(const TovMenuModel::Ref& root) {
    auto panel = TovMenuCollectionViewController::create(OrvixMenuCollectionViewLayout(), root->childMenus());
    panel->setDelegate(std::static_pointer_cast<TovMenuCollectionViewControllerDelegate>(
        std::static_pointer_cast<OrvixMenuViewController>(shared_from_this())));
    return panel;
}

// Fits the panel even when it is already shown, then stops, so that the same panel is not
// presented twice.
void OrvixMenuViewController::showPanel(const std::shared_ptr<TovMenuCollectionViewController>& panel) {
    panel->view()->setFrame(view()->bounds());
    if (panel->parentViewController().get() == this && panel->view()->superview() == view()) return;
    showContentViewController(*this, panel);
}

// Accepts null. The member that holds the panel is not cleared, so the caller decides whether the
// panel is kept for reuse.
void OrvixMenuViewController::removePanel(const std::shared_ptr<TovMenuCollectionViewController>& panel) {
    if (panel) dismissContentViewController(*this, panel);
}

void OrvixMenuViewController::createMenuWithImagingViewController(const std::shared_ptr<OrvixMenuImagingViewer>& viewer) {
    TovMenuModel::Ref root;
    if (!viewer) {
        root = shortMenu(false);
    } else {
        // Must come before setupMenuController, which reads the layout from this controller.
        setLayoutViewController(viewer->layoutViewController());
        root = viewer->isCinePlaying() ? shortMenu(true) : setupMenuController();
    }
    _menuCollectionViewController = makePanel(root);
    showPanel(_menuCollectionViewController);
}

// Reuses the main panel when there is one and just exchanges its entries. The full menu is built
// when the viewer displays images and no cine plays; a playing cine gets the short menu with the
// cine entry, and no viewer or no images the plain short menu.
void OrvixMenuViewController::showMenuWithImagingViewController(const std::shared_ptr<OrvixMenuImagingViewer>& viewer) {
    if (!_menuCollectionViewController) {
        createMenuWithImagingViewController(viewer);
        return;
    }
    TovMenuModel::Ref root;
    if (viewer && viewer->isDisplayingImages()) {
        if (viewer->isCinePlaying()) {
            root = shortMenu(true);
        } else {
            setLayoutViewController(viewer->layoutViewController());
            root = setupMenuController();
        }
    } else {
        root = shortMenu(false);
    }
    _menuCollectionViewController->updateMenuItems(root->childMenus());
    _menuCollectionViewController->reloadData();
    showPanel(_menuCollectionViewController);
}

// Takes both panels off the screen but keeps the objects, so the next show can refill them. With
// _isVisible false, Escape goes to the base class again.
void OrvixMenuViewController::dismissMenuItems() {
    removePanel(_subMenuCollectionViewController);
    removePanel(_menuCollectionViewController);
    _isVisible = false;
}

// Replaces the main panel by the submenu; a null root leaves everything as it is.
void OrvixMenuViewController::showSubMenu(const TovMenuModel::Ref& root) {
    if (!root) return;
    removePanel(_menuCollectionViewController);
    // Letting the main panel go makes the next showMenuWithImagingViewController build a new one,
    // and rebuildMainMenu does nothing while it is absent.
    _menuCollectionViewController.reset();
    if (_subMenuCollectionViewController) {
        _subMenuCollectionViewController->updateMenuItems(root->childMenus());
        _subMenuCollectionViewController->reloadData();
    } else {
        _subMenuCollectionViewController = makePanel(root);
    }
    showPanel(_subMenuCollectionViewController);
}

// Builds from the flags that the menu controller holds now, without reading the viewer again, so a
// caller must set the changed flag first. createMainMenu needs the layout controller, hence the
// early return.
void OrvixMenuViewController::rebuildMainMenu() {
    if (!_menuCollectionViewController || !_menuController->viewLayoutController()) return;
    _menuCollectionViewController->updateMenuItems(_menuController->createMainMenu()->childMenus());
    _menuCollectionViewController->reloadData();
}

// The action is dropped silently when the delegate is gone or does not take actions.
void OrvixMenuViewController::menuWithWorkFlowAction(std::int64_t action) {
    auto delegate = _delegate.lock();
    if (delegate && delegate->respondsToPerformAction()) delegate->performAction({{"WorkflowActionType", action}});
}

// The notification is posted even when there is no layout to switch.
void OrvixMenuViewController::changeInteractionModeToNavigation() {
    if (auto layout = layoutViewController())
        if (const auto& controller = layout->viewLayoutController())
            controller->cmdSetInteractionMode("Navigate", std::nullopt);
    base::NotificationCenter::defaultCenter()->postNotification(ChangeToNavigationModeNotification);
}

void OrvixMenuViewController::didSelectViewModeMenu(const TovMenuModel::Ref& menuItem) {
    changeInteractionModeToNavigation();
    const std::int64_t tag = menuItem->tag();
    // These numbers are cast to OrvixLayoutMode in setViewMode, so they must agree with the values
    // of that enum. Any tag other than the 3D and MIP/MPR ones gives 0.
    setViewMode(tag == TovMenuTag3D ? 1 : tag == TovMenuTagMipMpr ? 2 : 0);
}

// Anything but the split view entry gives the single 2D layout. For a split view, linking by
// position is switched on before the layout changes, and the window's orientation picks the
// arrangement: landscape gives side by side, portrait or missing services one above the other.
void OrvixMenuViewController::didSelectLayoutModeMenu(const TovMenuModel::Ref& menuItem) {
    changeInteractionModeToNavigation();
    auto layout = layoutViewController();
    if (layout) layout->startProgressSpinnerForCellGuid(nullptr);
    std::uint64_t mode = static_cast<std::uint64_t>(OrvixLayoutMode::single2D);
    if (menuItem->tag() == TovMenuTagSplitView) {
        if (layout && layout->viewLayoutController()) layout->viewLayoutController()->cmdLinkViews(true, "PositionLinking");
        auto services = AppServices::applicationDelegate();
        const bool landscape = services && services->isAppWindowLandscapeOrientation();
        mode = static_cast<std::uint64_t>(landscape ? OrvixLayoutMode::splitSideBySide
                                                    : OrvixLayoutMode::splitOneAboveOther);
    }
    setViewMode(mode);
}

// Changes the layout first and clears the view after it. The delegate is asked to close the menu
// and the study browser even when there is no layout.
void OrvixMenuViewController::setViewMode(std::uint64_t layoutMode) {
    if (auto layout = layoutViewController()) {
        if (const auto& controller = layout->viewLayoutController())
            controller->cmdChangeLayout(static_cast<OrvixLayoutMode>(layoutMode));
        layout->clearView();
    }
    if (auto delegate = _delegate.lock()) delegate->closeImageViewerMenuAndStudyBrowser();
}

void OrvixMenuViewController::didSelectMenuItem(const TovMenuModel::Ref& menuItem,
                                                TovMenuCollectionViewController& sender) {
    if (!menuItem) {
        Logger::logError("didSelectMenuItem: Error nil menuItem");
        return;
    }
    Logger::logInfo("Selected Menu: " + menuItem->title());
    // This controller may be dropped by the delegate's handling of an action.
    auto keepAlive = shared_from_this();
    // The panel is told by its address. The else matters: acting on a main panel pick may release
    // that panel and create the submenu panel, and the same pick must not be handled a second
    // time. A sender that is neither panel triggers no action of its own.
    if (&sender == _menuCollectionViewController.get())
        actOnMainPanelTag(menuItem);
    else if (&sender == _subMenuCollectionViewController.get())
        actOnSubMenuTag(menuItem);
    // Comes after the entry's own action, so the delegate gets that action before the request to
    // dismiss.
    if (!staysOpen(menuItem->tag())) menuWithWorkFlowAction(kActionDismissMenus);
}

void OrvixMenuViewController::actOnSubMenuTag(const TovMenuModel::Ref& menuItem) {
    auto layout = layoutViewController();
    auto controller = layout ? layout->viewLayoutController() : nullptr;
    if (!controller) return;
    if (menuItem->tag() == TovMenuTagSlabThickness) {
        const auto index = menuItem->index();
        // A negative index would turn into a huge number in the unsigned cast: -1 would become
        // 18446744073709551615.
        if (index < 0) return;
        controller->layoutModel()->setSlabAtThickness(static_cast<std::uint64_t>(index));
        // The menu controller must know the new thickness before the submenu is built again from
        // it; the panel stays open and shows the rebuilt entries.
        _menuController->setSlabThickness(index);
        if (auto root = _menuController->createThicknessSubMenu(); root && _subMenuCollectionViewController) {
            _subMenuCollectionViewController->updateMenuItems(root->childMenus());
            _subMenuCollectionViewController->reloadData();
        }
    } else if (menuItem->tag() == TovMenuTagPresets) {
        if (menuItem->index() >= 0) controller->setPresetAppState(static_cast<std::uint64_t>(menuItem->index()));
    }
}

// Entries that need another screen go to the delegate as workflow actions; the rest act here. A
// missing layout controller skips the command, but the menu's own flags still change.
void OrvixMenuViewController::actOnMainPanelTag(const TovMenuModel::Ref& menuItem) {
    auto layout = layoutViewController();
    auto controller = layout ? layout->viewLayoutController() : nullptr;
    auto imaging = imagingServiceController();
    const auto& menu = _menuController;
    switch (menuItem->tag()) {
        case TovMenuTagPresets: showSubMenu(menu->createPresetSubMenu()); break;
        case TovMenuTagSlabThickness:
            // Copies the layout's current thickness into the menu controller first, since the
            // submenu is built from there.
            if (controller) menu->setSlabThickness(static_cast<std::int64_t>(controller->layoutModel()->slabAtThickness()));
            showSubMenu(menu->createThicknessSubMenu());
            break;
        case TovMenuTagMeasure: menuWithWorkFlowAction(kActionToggleInteractionMode); break;
        case TovMenuTagCine: menuWithWorkFlowAction(kActionShowCine); break;
        case TovMenuTagLens:
            if (controller) controller->layoutModel()->setLensEnabled(!controller->layoutModel()->lensModeOn());
            break;
        case TovMenuTagCollaboration: menuWithWorkFlowAction(kActionShowCollaborationInfo); break;
        case TovMenuTagJpegQuality: menuWithWorkFlowAction(kActionShowImageQuality); break;
        case TovMenuTagReset:
            if (layout) layout->reset();
            break;
        case TovMenuTagHelp: menuWithWorkFlowAction(kActionShowHelp); break;
        case TovMenuTagAppStateViewer: menuWithWorkFlowAction(kActionShowAppState); break;
        // Sent without menuWithWorkFlowAction, which passes just the action type: this one also
        // carries the mark that the reader asked for the end.
        case TovMenuTagLogout: {
            auto delegate = _delegate.lock();
            if (delegate && delegate->respondsToPerformAction())
                delegate->performAction({{WorkflowActionTypeKey, kActionEndSession}, {WorkflowActionByReaderKey, true}});
            break;
        }
        case TovMenuTagShareStudy: menuWithWorkFlowAction(kActionShowImageExchangeForm); break;
        case TovMenuTagDictation: menuWithWorkFlowAction(kActionToggleDictationOverlay); break;
        case TovMenuTag2D:
        case TovMenuTag3D:
        case TovMenuTagMipMpr: didSelectViewModeMenu(menuItem); break;
        case TovMenuTagSingleView:
        case TovMenuTagSplitView: didSelectLayoutModeMenu(menuItem); break;
        // The On and Off in these tags name the present state, so a pick does the opposite:
        // LinkOnPosition unlinks the views, and the rebuilt menu is made with the flag off. The
        // GSPS tags work the same way.
        case TovMenuTagLinkOnPosition:
            if (controller) controller->cmdLinkViews(false, "PositionLinking");
            menu->setIsLinkScrollingEnabled(false);
            rebuildMainMenu();
            break;
        case TovMenuTagLinkOffPosition:
            if (controller) controller->cmdLinkViews(true, "PositionLinking");
            menu->setIsLinkScrollingEnabled(true);
            // The menu treats the two ways of linking as exclusive: switching one on clears the
            // other's flag, while switching one off leaves the other as it was.
            menu->setIsLinkScrollingBySliceNumberEnabled(false);
            rebuildMainMenu();
            break;
        case TovMenuTagLinkOnNumber:
            if (controller) controller->cmdLinkViews(false, "RelativeSliceLinking");
            menu->setIsLinkScrollingBySliceNumberEnabled(false);
            rebuildMainMenu();
            break;
        case TovMenuTagLinkOffNumber:
            if (controller) controller->cmdLinkViews(true, "RelativeSliceLinking");
            menu->setIsLinkScrollingBySliceNumberEnabled(true);
            menu->setIsLinkScrollingEnabled(false);
            rebuildMainMenu();
            break;
        case TovMenuTagGspsOn:
            if (controller) controller->cmdShowGspsData(false);
            menu->setIsGSPSEnabled(false);
            rebuildMainMenu();
            break;
        case TovMenuTagGspsOff:
            if (controller) controller->cmdShowGspsData(true);
            menu->setIsGSPSEnabled(true);
            rebuildMainMenu();
            break;
        case TovMenuTagMetadataOff:
        case TovMenuTagMetadataLimited:
        case TovMenuTagMetadataFull: {
            // off → limited → full → off
            const std::uint64_t next = menuItem->tag() == TovMenuTagMetadataOff       ? 1
                                       : menuItem->tag() == TovMenuTagMetadataLimited ? 2
                                                                                      : 0;
            // The service and the menu controller get the same number, so the rebuilt menu agrees
            // with what is displayed. Without a service the menu still moves on.
            if (imaging) imaging->setCurrentMetadataDisplay(next);
            menu->setMetadataState(next);
            rebuildMainMenu();
            break;
        }
        // An unknown tag does nothing here; didSelectMenuItem still asks to dismiss the menus
        // unless staysOpen holds for it.
        default: break;
    }
}

// Escape closes the menu through the delegate, as a pick does, and counts as handled even if no
// delegate takes it. Other keys, and Escape while the menu is hidden, go to the base class.
bool OrvixMenuViewController::pressKey(ui::KeyCommand key) {
    if (key != ui::KeyCommand::Escape || !_isVisible) return ui::ViewController::pressKey(key);
    // The delegate may drop this controller while it handles the action.
    auto keepAlive = shared_from_this();
    menuWithWorkFlowAction(kActionDismissMenus);
    return true;
}

bool OrvixMenuViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "OrvixMenuViewController" || ui::ViewController::isKindOfClassNamed(name);
}

}  // namespace orvix
