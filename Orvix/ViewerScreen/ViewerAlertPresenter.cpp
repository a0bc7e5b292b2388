/*
 * Presents popovers, screens and alerts on behalf of the viewer, which is held weakly, so member
 * calls do nothing once it is gone. Both popovers take one path: popoverOverViewer sets them up,
 * canPresentPopover decides whether they may appear, and a refusal is only logged. The shared
 * state is _textViewController, which marks the current notice; hiding it, a refused presentation
 * or the popover's own dismissal clears it. Alerts bypass that path and go out as a workflow
 * action or straight to the application's services.
 */
#include "Orvix/ViewerScreen/ViewerAlertPresenter.h"

#include <utility>
#include <vector>

#include "Orvix/Logging/Logger.h"
#include "Orvix/Servers/OrvixVersionCompatibility.h"
#include "Orvix/Servers/Server.h"
#include "Orvix/Services/AppServices.h"
#include "Orvix/TovUIElements/OrvixWorkflowControllerDelegate.h"
#include "Orvix/TovUIElements/TextViewController.h"
#include "Orvix/Viewer/OrvixImageQualityViewController.h"
#include "Orvix/ViewerScreen/ImagingViewController.h"
#include "Orvix/ViewerScreen/OrvixFeaturesManager.h"
#include "platform/base/Bundle.h"
#include "platform/base/DispatchQueue.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/View.h"

namespace orvix {

using namespace zentile;

namespace {

constexpr ui::Size kImageStacksNoticeSize{200, 85};
constexpr std::int64_t kShowAlertAction = 21;

// The text passed in is itself the lookup key, so a reworded literal no longer finds its old
// translation.
std::string localized(const std::string& text) { return base::Bundle::mainBundle()->localizedString(text); }

// The controller as a popover over the viewer's view, its arrow up and the viewer its delegate.
std::shared_ptr<ui::PopoverPresentationController> popoverOverViewer(
    ui::ViewController& controller, const std::shared_ptr<ImagingViewController>& viewer) {
    // The style is set first because the popover controller fetched next belongs to a popover
    // presentation, and the lines after it rely on getting one.
    controller.setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    auto popover = controller.popoverPresentationController();
    popover->setDelegate(std::static_pointer_cast<ui::PopoverPresentationControllerDelegate>(viewer));
    popover->setPermittedArrowDirections(ui::PopoverArrowDirectionUp);
    popover->setSourceView(viewer->view());
    return popover;
}

// A point under the middle of the viewer's top.
ui::Rect underTopMiddle(ImagingViewController& viewer) { return {viewer.view()->bounds().width() * 0.5, 0, 1, 1}; }

}  // namespace

ViewerAlertPresenter::ViewerAlertPresenter(std::weak_ptr<ImagingViewController> viewer) : _viewer(std::move(viewer)) {}

void ViewerAlertPresenter::showImageStacksAvailablePopover() {
    const auto viewer = _viewer.lock();
    if (!viewer) return;
    const auto& server = viewer->server();
    // A missing server or missing version information counts as no support for image stacks, so
    // the text then speaks of volumes.
    const auto compatibility = server ? server->versionCompatibility() : nullptr;
    const bool stacks = compatibility && compatibility->serverSupportsImageStacks();
    // An earlier notice has to go first: it would count as a presented screen in canPresentPopover
    // below and block its own replacement.
    if (_textViewController) hideImageStacksAvailablePopover();
    auto notice = TextViewController::createWithText(localized(stacks ? "This series contains multiple image stacks"
                                                                       : "This series contains multiple volumes"));
    // Stored before it is presented, because the timer below and popoverDidDismiss recognise the
    // current notice by comparing with this member.
    _textViewController = notice;
    notice->setPreferredContentSize(kImageStacksNoticeSize);
    auto popover = popoverOverViewer(*notice, viewer);
    // The arrow points at the first left bar button of the navigation's top screen. Without a
    // navigation controller, a top screen or such a button it falls back to a 1 by 1 rectangle at
    // the top middle: a view 1000 wide gives x 500, y 0.
    std::shared_ptr<ui::BarButtonItem> anchor;
    if (auto navigation = viewer->navigationController(); navigation && navigation->topViewController()) {
        const auto& items = navigation->topViewController()->navigationItem()->leftBarButtonItems();
        if (!items.empty()) anchor = items.front();
    }
    if (anchor) {
        popover->setBarButtonItem(anchor);
    } else {
        popover->setSourceRect(underTopMiddle(*viewer));
    }
    if (!canPresentPopover()) {
        Logger::logInfo("The notice of several image stacks is not shown over another screen");
        // Without this reset textViewController() would go on reporting a notice that never
        // reached the screen.
        _textViewController.reset();
        return;
    }
    viewer->presentViewController(notice, true);
    // Both captures are weak, so the waiting timer keeps neither the viewer nor the notice alive.
    std::weak_ptr<ImagingViewController> weak = _viewer;
    std::weak_ptr<TextViewController> shown = notice;
    base::DispatchQueue::main()->after(ImagingViewController::kImageStacksNoticeDuration, [weak, shown] {
        const auto strong = weak.lock();
        // A timer may only remove its own notice. If notice A was replaced by B before A's time
        // ran out, shown.lock() gives A or null, neither equals B, and B stays until its own
        // timer. Testing for a current notice first keeps two nulls from counting as a match.
        if (strong && strong->textViewController() && strong->textViewController() == shown.lock())
            strong->hideImageStacksAvailablePopover();
    });
}

bool ViewerAlertPresenter::canPresentPopover() const {
    const auto viewer = _viewer.lock();
    if (!viewer) return false;
    // A child's presentations go through the root-most controller of its parents, which presents one at a time.
    std::shared_ptr<ui::ViewController> host = viewer;
    while (auto parent = host->parentViewController()) host = parent;
    // viewIfLoaded asks for the view without causing it to load, and a view without a window is
    // not on screen. The check for another presentation is made on the root-most host found above,
    // not on the viewer itself.
    const auto loaded = viewer->viewIfLoaded();
    return loaded && loaded->window() && !host->presentedViewController();
}

void ViewerAlertPresenter::hideImageStacksAvailablePopover() {
    if (!_textViewController) return;
    // The member is emptied before the dismissal starts, so a callback or a second hide that
    // arrives during it finds no current notice. The local pointer keeps the notice alive until
    // the end of this method.
    const auto notice = std::exchange(_textViewController, nullptr);
    const auto presenter = notice->presentingViewController();
    // A notice that nobody presents has nothing to dismiss, but the member has been cleared all
    // the same.
    if (!presenter) return;
    // What was presented over the notice (the alert of a session that ended, say) is not the notice's to take
    // along: the presenter's dismissal takes the whole chain, so it comes back in the notice's place, unanswered.
    std::vector<std::shared_ptr<ui::ViewController>> over;
    // The chain is read before the dismissal breaks its links, from the lowest screen up. With the
    // notice under A and A under B, the list is A, B; afterwards the presenter presents A, and A
    // presents B.
    for (auto shown = notice->presentedViewController(); shown; shown = shown->presentedViewController())
        over.push_back(shown);
    // Animated only when nothing has to come back. Otherwise the screens are presented again right
    // after this call, without waiting for a completion, so neither step is animated.
    presenter->dismissViewControllerAnimated(over.empty());
    auto top = presenter;
    for (const auto& shown : over) {
        top->presentViewController(shown, false);
        top = shown;
    }
}

void ViewerAlertPresenter::presentImageQualityPanel() {
    const auto viewer = _viewer.lock();
    const auto& features = viewer ? viewer->featuresManager() : nullptr;
    const auto panel = features ? features->imageQualityViewController() : nullptr;
    // A panel can only have come from a live viewer, so the second test may use the viewer without
    // checking it again.
    if (!panel || !viewer->isViewLoaded()) return;
    // The short notice of several stacks makes way for the panel.
    hideImageStacksAvailablePopover();
    // Checked after the notice has gone, since the notice itself would block the panel. Screens
    // that were over the notice have been put back by now, so an alert among them still keeps the
    // panel away.
    if (!canPresentPopover()) {
        Logger::logInfo("The image-quality panel is not shown over another screen");
        return;
    }
    popoverOverViewer(*panel, viewer)->setSourceRect(underTopMiddle(*viewer));
    viewer->presentViewController(panel, true);
    features->updateQualityPanel();
}

void ViewerAlertPresenter::imageQualityPanelWasClosed() const {
    const auto viewer = _viewer.lock();
    const auto& features = viewer ? viewer->featuresManager() : nullptr;
    if (!features || !features->imageQualityViewController()) return;
    features->imageQualityViewController()->setIsVisible(false);
    features->updateQualityModel();
}

void ViewerAlertPresenter::popoverDidDismiss(const ui::PopoverPresentationController& controller) {
    const auto presented = controller.presentedViewController();
    // The panel is recognised by its class name, the notice by identity. A late report about an
    // earlier notice therefore leaves the current one in place.
    if (presented && presented->isKindOfClassNamed("OrvixImageQualityViewController")) imageQualityPanelWasClosed();
    if (presented && presented == std::static_pointer_cast<ui::ViewController>(_textViewController))
        _textViewController.reset();
}

void ViewerAlertPresenter::dismissCurrentAndPresentViewController(
    const std::shared_ptr<ui::ViewController>& controller) const {
    const auto viewer = _viewer.lock();
    if (!controller || !viewer) return;
    // The viewer stands in as presenter when it has no parent.
    auto presenter = viewer->parentViewController();
    if (!presenter) presenter = viewer;
    // What the parent presents is presented by the root-most screen of its line, which holds one at a time.
    auto host = presenter;
    while (!host->presentedViewController() && host->parentViewController()) host = host->parentViewController();
    // There are three outcomes: with nothing presented the controller is shown at once, a
    // controller that is already up is left alone, and any other screen is dismissed first.
    const auto current = host->presentedViewController();
    if (!current || current == controller) {
        if (!current) presenter->presentViewController(controller, true);
        return;
    }
    std::weak_ptr<ui::ViewController> weakPresenter = presenter;
    // The new screen waits for the completion because the host still holds the old one until then.
    // The closure owns the controller, which keeps it alive meanwhile, but holds the presenter
    // weakly: if that has gone, nothing is presented.
    host->dismissViewControllerAnimated(true, [weakPresenter, controller] {
        if (const auto strong = weakPresenter.lock()) strong->presentViewController(controller, true);
    });
}

void ViewerAlertPresenter::performWorkflowAction(const ImagingViewController& viewer, const base::Dictionary& action) {
    // A delegate that does not respond to the action is passed over just like a missing one. With
    // no application delegate either, the action is dropped silently.
    if (auto target = viewer.delegate(); target && target->respondsToPerformAction()) {
        target->performAction(action);
    } else if (auto services = AppServices::applicationDelegate()) {
        services->performAction(action);
    }
}

void ViewerAlertPresenter::showAlert(const ImagingViewController& viewer, std::int64_t tag, const std::string& title,
                                     const std::string& message) {
    // Title and message are passed on unchanged, so translating them is up to the caller; only the
    // button's title is translated here.
    performWorkflowAction(viewer, {{WorkflowActionTypeKey, kShowAlertAction},
                                   {"AlertTag", tag},
                                   {"AlertTitle", title},
                                   {"AlertMessage", message},
                                   {"AlertPositiveActionTitle", localized("OK")}});
}

void ViewerAlertPresenter::showLoadFailedAlert() {
    // Needs no viewer and does not go through the workflow action; without an application delegate
    // nothing is shown.
    if (auto services = AppServices::applicationDelegate())
        services->showModalAlert(localized(ImagingViewController::kLoadFailedTitle),
                                 localized(ImagingViewController::kLoadFailedMessage));
}

}  // namespace orvix
