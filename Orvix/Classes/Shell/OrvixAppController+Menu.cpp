// The app controller's rows for the viewer's menu: made on first use, toggled by the menu button, dismissed by
// workflow action 20, closed when the screen under it changes and dropped with the session's screens. Each opening
// points the panel at the session and the viewer shown now (a panel made before sign-in knew neither), and a panel
// opened over a presented screen (the server selection, the login) is drawn above it.
#include "ImagingSession/ImagingServiceController.h"
#include "Menu/ImageExchangeFormViewController.h"
#include "Menu/OrvixMenuImagingViewer.h"
#include "Menu/OrvixMenuViewController.h"
#include "Shell/OrvixAppController.h"
#include "Shell/OrvixMainViewController.h"
#include "StudyBrowser/OrvixStudyBrowserWorkflowController.h"
#include "TovUIElements/ContentControllerPresentation.h"
#include "Viewer/OrvixStudyContentInImageViewerTracker.h"
#include "Viewer/TovLayoutViewController.h"
#include "ViewerScreen/ImagingViewController.h"
#include "ViewerScreen/OrvixCineViewController.h"
#include "ViewerScreen/OrvixFeaturesManager.h"
#include "ui/Window.h"

namespace {

// The viewer screen as the menu sees it: its layout, cine playing while its features manager holds a cine screen,
// and images on display as its study tracker says.
class ViewerForMenu : public OrvixMenuImagingViewer {
public:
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

std::shared_ptr<OrvixMenuImagingViewer> OrvixAppController::menuImagingViewer() const {
    const auto& viewer = imagingViewController();
    if (!viewer || !viewer->layoutViewController()) return nullptr;
    return std::make_shared<ViewerForMenu>(viewer);
}

const std::shared_ptr<OrvixMenuViewController>& OrvixAppController::orvixMenuViewController() {
    if (!_orvixMenuViewController) {
        auto viewer = menuImagingViewer();
        _orvixMenuViewController =
            OrvixMenuViewController::create(imagingServiceController(), viewer ? viewer->layoutViewController() : nullptr);
        _orvixMenuViewController->setDelegate(std::static_pointer_cast<OrvixWorkflowControllerDelegate>(self()));
    }
    return _orvixMenuViewController;
}

void OrvixAppController::toggleImageViewerMenu() {
    const auto& menu = orvixMenuViewController();
    // Read before dismissMenuItems clears it: the flag is the inverse of what it was, so the next press opens.
    const bool wasVisible = menu->isVisible();
    if (wasVisible) {
        menu->dismissMenuItems();
        dismissContentViewController(*orvixMainViewController(), menu);
    } else {
        const auto viewer = menuImagingViewer();
        menu->setImagingServiceController(imagingServiceController());
        if (!viewer) menu->setLayoutViewController(nullptr);
        showContentViewController(*orvixMainViewController(), menu);
        raiseImageViewerMenu();
        menu->updateMenuSize();
        menu->showMenuWithImagingViewController(viewer);
    }
    menu->setIsVisible(!wasVisible);
}

void OrvixAppController::raiseImageViewerMenu() {
    // The panel stays the main screen's child (its size and its closing go by that screen); only its view moves up
    // to the window, above the presented screens, where it takes the touches first.
    auto root = _rootViewController.lock();
    const auto top = topViewController();
    const auto& view = _orvixMenuViewController ? _orvixMenuViewController->view() : nullptr;
    auto window = view ? view->window() : nullptr;
    if (!window || !top || top == root) return;
    window->addSubview(view);
}

void OrvixAppController::closeImageViewerMenu() {
    if (_orvixMenuViewController && _orvixMenuViewController->isVisible()) toggleImageViewerMenu();
}

void OrvixAppController::closeCine() {
    const auto& viewer = imagingViewController();
    const auto& features = viewer ? viewer->featuresManager() : nullptr;
    if (const auto cine = features ? features->cineViewController() : nullptr) cine->closeCine();
}

void OrvixAppController::dismissImageViewerMenu() {
    if (!_orvixMenuViewController) return;
    _orvixMenuViewController->dismissMenuItems();
    dismissContentViewController(*orvixMainViewController(), _orvixMenuViewController);
    _orvixMenuViewController->setIsVisible(false);
}

void OrvixAppController::dropImageViewerMenu() {
    if (!_orvixMenuViewController) return;
    _orvixMenuViewController->setDelegate(nullptr);
    _orvixMenuViewController.reset();
}

void OrvixAppController::showImageExchangeFormView() {
    const auto& configuration = studyBrowserConfiguration();
    auto form = _appWorkflowController->getImageExchangeViewControllerForServer(
        configuration ? configuration->imageExchangeServerInfo() : std::nullopt);
    if (const auto& browser = studyBrowserWorkflowController()) form->setStudyListDataSource(browser->studyListDataSource());
    dismissCurrentAndPresentViewController(form);
}
