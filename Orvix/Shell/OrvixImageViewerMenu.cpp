/*
 * Runs the viewer's menu as a panel of the main screen, made on first use and reused until
 * dropped. toggleImageViewerMenu is the centre: it shows or hides the panel and keeps the visible
 * flag that isShown and closeImageViewerMenu read. Because the panel can outlast an imaging
 * session or a viewer, each opening gives it the current imaging service controller and a new
 * ViewerForMenu. The last methods close cine and present the image-exchange form, working from the
 * app controller's current objects.
 */
#include "Orvix/Shell/OrvixImageViewerMenu.h"

#include <optional>
#include <utility>

#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Menu/ImageExchangeFormViewController.h"
#include "Orvix/Menu/OrvixMenuImagingViewer.h"
#include "Orvix/Menu/OrvixMenuViewController.h"
#include "Orvix/Shell/OrvixAppController.h"
#include "Orvix/Shell/OrvixMainViewController.h"
#include "Orvix/StudyBrowser/OrvixStudyBrowserWorkflowController.h"
#include "Orvix/TovUIElements/ContentControllerPresentation.h"
#include "Orvix/Viewer/OrvixStudyContentInImageViewerTracker.h"
#include "Orvix/Viewer/TovLayoutViewController.h"
#include "Orvix/ViewerScreen/ImagingViewController.h"
#include "Orvix/ViewerScreen/OrvixCineViewController.h"
#include "Orvix/ViewerScreen/OrvixFeaturesManager.h"
#include "platform/ui/Window.h"

namespace orvix {

using namespace zentile;

namespace {

// The viewer screen as the menu sees it: its layout, cine playing while its features manager holds a cine screen,
// and images on display as its study tracker says.
class ViewerForMenu : public OrvixMenuImagingViewer {
public:
    // Holds the viewer strongly, so it lives at least as long as the menu keeps this adapter. Each
    // question is passed on to the viewer when asked; no state is copied here.
    explicit ViewerForMenu(std::shared_ptr<ImagingViewController> viewer) : _viewer(std::move(viewer)) {}
    std::shared_ptr<TovLayoutViewController> layoutViewController() const override {
        return _viewer->layoutViewController();
    }
    bool isCinePlaying() const override {
        const auto& features = _viewer->featuresManager();
        return features && features->cineViewController();
    }
    bool isDisplayingImages() const override {
        auto tracker = _viewer->studyContentInImageViewerTracker();
        return tracker && tracker->isDisplayingImages();
    }

private:
    std::shared_ptr<ImagingViewController> _viewer;
};

}  // namespace

// Null also when a viewer exists but has no layout yet, so callers treat that case as no viewer.
// Each call makes a new adapter, so two results for the same viewer are different objects.
std::shared_ptr<OrvixMenuImagingViewer> OrvixImageViewerMenu::menuImagingViewer() const {
    const auto app = _app.lock();
    const auto& viewer = app ? app->imagingViewController() : nullptr;
    if (!viewer || !viewer->layoutViewController()) return nullptr;
    return std::make_shared<ViewerForMenu>(viewer);
}

bool OrvixImageViewerMenu::isShown() const { return _orvixMenuViewController && _orvixMenuViewController->isVisible(); }

// The imaging service controller and layout passed here are those of the first call only;
// toggleImageViewerMenu renews them at later openings. Without the app controller the menu is
// still made, but with neither of them and without a delegate.
const std::shared_ptr<OrvixMenuViewController>& OrvixImageViewerMenu::orvixMenuViewController() {
    if (!_orvixMenuViewController) {
        const auto app = _app.lock();
        auto viewer = menuImagingViewer();
        _orvixMenuViewController = OrvixMenuViewController::create(app ? app->imagingServiceController() : nullptr,
                                                                    viewer ? viewer->layoutViewController() : nullptr);
        if (app) _orvixMenuViewController->setDelegate(std::static_pointer_cast<OrvixWorkflowControllerDelegate>(app));
    }
    return _orvixMenuViewController;
}

void OrvixImageViewerMenu::toggleImageViewerMenu() {
    const auto app = _app.lock();
    if (!app) return;
    // A copy, so the panel stays alive to the end of the method even if the member is dropped
    // during the calls below.
    const auto menu = orvixMenuViewController();
    // Read before dismissMenuItems clears it: the flag is the inverse of what it was, so the next press opens.
    const bool wasVisible = menu->isVisible();
    if (wasVisible) {
        menu->dismissMenuItems();
        dismissContentViewController(*app->orvixMainViewController(), menu);
    } else {
        const auto viewer = menuImagingViewer();
        // The panel may date from an earlier imaging session, so it gets the current controller
        // before it is shown.
        menu->setImagingServiceController(app->imagingServiceController());
        // Clears the layout of a viewer that has since gone, which the panel would otherwise keep.
        if (!viewer) menu->setLayoutViewController(nullptr);
        showContentViewController(*app->orvixMainViewController(), menu);
        // Has to follow the showing: raiseImageViewerMenu returns at once while the panel's view
        // is in no window.
        raiseImageViewerMenu();
        menu->updateMenuSize();
        menu->showMenuWithImagingViewController(viewer);
    }
    menu->setIsVisible(!wasVisible);
}

void OrvixImageViewerMenu::raiseImageViewerMenu() const {
    // The panel stays the main screen's child (its size and its closing go by that screen); only its view moves up
    // to the window, above the presented screens, where it takes the touches first.
    const auto app = _app.lock();
    if (!app) return;
    auto root = app->rootViewController();
    const auto top = app->topViewController();
    const auto& view = _orvixMenuViewController ? _orvixMenuViewController->view() : nullptr;
    auto window = view ? view->window() : nullptr;
    // When the top screen is the root, nothing is presented above the panel, and its view can stay
    // where it is.
    if (!window || !top || top == root) return;
    window->addSubview(view);
}

void OrvixImageViewerMenu::closeImageViewerMenu() {
    // The check is needed because toggling a hidden menu would open it. Reading the member
    // directly also avoids making a menu just to close it.
    if (_orvixMenuViewController && _orvixMenuViewController->isVisible()) toggleImageViewerMenu();
}

// Takes the panel down whatever its flag says, and clears the flag so that the next toggle opens
// it. Unlike toggleImageViewerMenu, it does not make a menu when there is none.
void OrvixImageViewerMenu::dismissImageViewerMenu() {
    const auto app = _app.lock();
    if (!_orvixMenuViewController || !app) return;
    _orvixMenuViewController->dismissMenuItems();
    dismissContentViewController(*app->orvixMainViewController(), _orvixMenuViewController);
    _orvixMenuViewController->setIsVisible(false);
}

void OrvixImageViewerMenu::dropImageViewerMenu() {
    if (!_orvixMenuViewController) return;
    // The delegate goes first, because another holder may keep the panel alive, and it should then
    // no longer report to the app controller. The panel is not taken off the main screen here;
    // dismissImageViewerMenu does that.
    _orvixMenuViewController->setDelegate(nullptr);
    _orvixMenuViewController.reset();
}

void OrvixImageViewerMenu::closeCine() const {
    const auto app = _app.lock();
    const auto& viewer = app ? app->imagingViewController() : nullptr;
    const auto& features = viewer ? viewer->featuresManager() : nullptr;
    // A missing app controller, viewer, features manager or cine screen each ends the chain in
    // null, so the call can be made when no cine is open.
    if (const auto cine = features ? features->cineViewController() : nullptr) cine->closeCine();
}

void OrvixImageViewerMenu::showImageExchangeFormView() const {
    const auto app = _app.lock();
    if (!app) return;
    const auto& configuration = app->studyBrowserConfiguration();
    // Without a study browser configuration the form is still made, with no server information.
    auto form = app->appWorkflowController()->getImageExchangeViewControllerForServer(
        configuration ? configuration->imageExchangeServerInfo() : std::nullopt);
    if (const auto& browser = app->studyBrowserWorkflowController())
        form->setStudyListDataSource(browser->studyListDataSource());
    // Presented last, so the form already has its study list, if there is a study browser, when it
    // appears.
    app->dismissCurrentAndPresentViewController(form);
}

}  // namespace orvix
