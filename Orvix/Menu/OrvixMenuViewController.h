#pragma once
// The viewer's menu: a panel of tiles over the viewer, built from a snapshot of the viewer's state (the imaging
// session, the layout and its cells) by the menu builder, replaced in place by the preset or slab-thickness
// submenu, and acting on a chosen tile's tag: a view command, a write of the viewer's state, or a workflow action
// handed to the delegate (the app controller). Choices that toggle a state (linking, GSPS, metadata) and the
// submenus keep the menu open; every other choice closes it with WorkflowActionDismissMenus.
//
// The imaging session, the layout view controller and the delegate are held weakly; the builder and the panels
// are owned. After a submenu replaced the main panel the main panel is forgotten, so the next showing builds a new
// one. Main thread only.
#include <cstdint>
#include <memory>

#include "Orvix/Menu/OrvixMenuImagingViewer.h"
#include "Orvix/Menu/TovMenuCollectionViewController.h"
#include "Orvix/Menu/TovMenuController.h"
#include "platform/ui/ViewController.h"

namespace orvix {

class ImagingServiceController;
class OrvixWorkflowControllerDelegate;
class TovLayoutViewController;

inline constexpr const char* ChangeToNavigationModeNotification = "com.tovanelabs.orvix.ChangeToNavigationMode";

class OrvixMenuViewController : public ui::ViewController, public TovMenuCollectionViewControllerDelegate {
public:
    // initWithImagingServiceController:layoutViewController:
    static std::shared_ptr<OrvixMenuViewController> create(const std::shared_ptr<ImagingServiceController>& imaging,
                                                           const std::shared_ptr<TovLayoutViewController>& layout);
    ~OrvixMenuViewController() override;

    // Builds and shows the panel for the viewer (none: no viewer yet).
    void showMenuWithImagingViewController(const std::shared_ptr<OrvixMenuImagingViewer>& viewer);
    // Removes the submenu and then the main panel from the screen, and clears isVisible.
    void dismissMenuItems();
    void didSelectMenuItem(const TovMenuModel::Ref& menuItem, TovMenuCollectionViewController& sender) override;

    // The frame of the menu's view in its parent, by device.
    void updateMenuSize();
    // The snapshot of the viewer's state, into the builder; then the tree it decides.
    TovMenuModel::Ref setupMenuController();
    bool isAppStatusReady() const;
    // {"WorkflowActionType": action} to the delegate, when it takes actions.
    void menuWithWorkFlowAction(std::int64_t action);
    void changeInteractionModeToNavigation();
    void didSelectViewModeMenu(const TovMenuModel::Ref& menuItem);
    void didSelectLayoutModeMenu(const TovMenuModel::Ref& menuItem);
    void setViewMode(std::uint64_t layoutMode);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void traitCollectionDidChange(const ui::TraitCollection& previous) override;
    bool isKindOfClassNamed(std::string_view name) const override;
    // Escape closes the open panel (WorkflowActionDismissMenus).
    bool pressKey(ui::KeyCommand key) override;

    bool isVisible() const { return _isVisible; }
    void setIsVisible(bool visible) { _isVisible = visible; }
    std::shared_ptr<OrvixWorkflowControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(const std::shared_ptr<OrvixWorkflowControllerDelegate>& delegate) { _delegate = delegate; }
    const TovMenuController::Ref& menuController() const { return _menuController; }
    std::shared_ptr<ImagingServiceController> imagingServiceController() const { return _imagingServiceController.lock(); }
    // The session's imaging service, set again at each opening: the panel may outlive the one it was made with.
    void setImagingServiceController(const std::shared_ptr<ImagingServiceController>& imaging) {
        _imagingServiceController = imaging;
    }
    const std::shared_ptr<TovMenuCollectionViewController>& menuCollectionViewController() const {
        return _menuCollectionViewController;
    }
    const std::shared_ptr<TovMenuCollectionViewController>& subMenuCollectionViewController() const {
        return _subMenuCollectionViewController;
    }
    std::shared_ptr<TovLayoutViewController> layoutViewController() const { return _layoutViewController.lock(); }
    void setLayoutViewController(const std::shared_ptr<TovLayoutViewController>& layout) { _layoutViewController = layout; }

private:
    OrvixMenuViewController() = default;
    void createMenuWithImagingViewController(const std::shared_ptr<OrvixMenuImagingViewer>& viewer);
    // The short menu with Help, with the Cine item while cine plays.
    TovMenuModel::Ref shortMenu(bool cinePlaying);
    std::shared_ptr<TovMenuCollectionViewController> makePanel(const TovMenuModel::Ref& root);
    void showPanel(const std::shared_ptr<TovMenuCollectionViewController>& panel);
    void removePanel(const std::shared_ptr<TovMenuCollectionViewController>& panel);
    void showSubMenu(const TovMenuModel::Ref& root);
    // A fresh main tree from the builder's current flags, into the main panel.
    void rebuildMainMenu();
    void actOnMainPanelTag(const TovMenuModel::Ref& menuItem);
    void actOnSubMenuTag(const TovMenuModel::Ref& menuItem);

    bool _isVisible = false;
    std::weak_ptr<OrvixWorkflowControllerDelegate> _delegate;
    TovMenuController::Ref _menuController;
    std::weak_ptr<ImagingServiceController> _imagingServiceController;
    std::shared_ptr<TovMenuCollectionViewController> _menuCollectionViewController;
    std::shared_ptr<TovMenuCollectionViewController> _subMenuCollectionViewController;
    std::weak_ptr<TovLayoutViewController> _layoutViewController;
};

}  // namespace orvix
