/*
 * Builds a small message panel in code, then positions, shows and removes it as a child
 * controller's view. The message is held as a string and copied into the label when the view
 * loads, so it can be set before or after that. Layout inside the panel happens in
 * viewDidLayoutSubviews, while the start methods only move the panel as a whole and unhide it. The
 * panel's view tree keeps the label and spinner alive; the controller has only weak references and
 * checks them before use.
 */
#include "Orvix/TovUIElements/OrvixProgressMonitorViewController.h"

#include <algorithm>

#include "Orvix/Appearance/BrandingStyle.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace orvix {

namespace {
constexpr double kWidth = 160;
constexpr double kHeight = 100;
constexpr double kMargin = 8;
constexpr double kGap = 10;
}  // namespace

std::shared_ptr<OrvixProgressMonitorViewController> OrvixProgressMonitorViewController::create(
    const std::string& message) {
    auto controller = std::shared_ptr<OrvixProgressMonitorViewController>(new OrvixProgressMonitorViewController);
    controller->_message = message;
    return controller;
}

void OrvixProgressMonitorViewController::setMessage(const std::string& message) {
    _message = message;
    // Null until the view is loaded; the stored message is then picked up by viewDidLoad.
    if (auto label = progressLabel()) {
        label->setText(message);
        label->sizeToFit();
        // The new text has another width, so the label must be centred again by
        // viewDidLayoutSubviews.
        view()->setNeedsLayout();
    }
}

void OrvixProgressMonitorViewController::loadView() {
    auto panel = ui::View::create({0, 0, kWidth, kHeight});
    auto spinner = ui::ActivityIndicatorView::create(ui::ActivityIndicatorViewStyle::WhiteLarge);
    spinner->setIdentifier("progressSpinner");
    auto label = ui::Label::create();
    label->setIdentifier("progressLabel");
    label->setTextAlignment(ui::TextAlignment::Center);
    panel->addSubview(spinner);
    panel->addSubview(label);
    setView(panel);
    // Weak references: the panel, which already holds both as subviews, keeps them alive once the
    // local pointers are gone.
    _progressSpinner = spinner;
    _progressLabel = label;
}

void OrvixProgressMonitorViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto panel = view();
    BrandingStyle::applyLightViewStyle(*panel);
    // With all four margins flexible and the size fixed, the panel keeps its 160 x 100 points and
    // its relative place when its superview is resized.
    panel->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleRightMargin |
                               ui::AutoresizingFlexibleTopMargin | ui::AutoresizingFlexibleBottomMargin);
    panel->layer()->setCornerRadius(8.0);
    // Hidden from the outset, so adding the panel to a screen shows nothing until one of the start
    // methods runs.
    panel->setHidden(true);
    if (auto label = progressLabel()) {
        label->setText(_message);
        label->sizeToFit();
    }
    if (auto spinner = progressSpinner()) {
        spinner->sizeToFit();
        spinner->startAnimating();
    }
}

void OrvixProgressMonitorViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    auto panel = view();
    auto label = progressLabel();
    auto spinner = progressSpinner();
    if (!label || !spinner) return;
    // The label's font may have come from the appearance rules since it was last fitted; a message too long for
    // the panel ends in an ellipsis (the panel keeps its size wherever it is placed).
    ui::Rect b = panel->bounds();
    ui::Size s = spinner->frame().size;
    ui::Size l = label->sizeThatFits({});
    // In the 160-point panel the label gets at most 160 - 2 * 8 = 144 points; the inner max keeps
    // the width from going negative in a panel narrower than its two margins.
    l.width = std::min(l.width, std::max(0.0, b.width() - 2 * kMargin));
    // Spinner, gap and label are centred as one block. With a spinner 36 high and a label 20 high
    // in the 100-point panel, the block is 66 high, so the spinner starts at 50 - 33 = 17 and the
    // label at 17 + 36 + 10 = 63.
    double top = b.midY() - (s.height + kGap + l.height) * 0.5;
    spinner->setFrame({b.midX() - s.width * 0.5, top, s.width, s.height});
    label->setFrame({b.midX() - l.width * 0.5, top + s.height + kGap, l.width, l.height});
}

void OrvixProgressMonitorViewController::updatePosition() {
    auto parent = parentViewController();
    auto panel = view();
    if (!parent) return;
    auto parentView = parent->view();
    ui::Rect b = parentView->bounds();
    ui::Size s = panel->frame().size;
    // Uses the parent's bounds, since the panel's frame is in that view's coordinates: in a 1024 x
    // 768 parent the origin is (432, 334).
    panel->setFrame({b.midX() - s.width * 0.5, b.midY() - s.height * 0.5, s.width, s.height});
    // Only a direct subview can be reordered here; a panel placed in some other view is moved but
    // not raised.
    if (panel->superview() == parentView) parentView->bringSubviewToFront(panel);
}

void OrvixProgressMonitorViewController::centreOnSubFrame(const ui::Rect& rect) {
    // Centred on the rectangle wherever it lies (measuring from the rectangle's origin, not from 0).
    auto panel = view();
    ui::Size s = panel->frame().size;
    // For a rectangle at (100, 50) of 400 x 300 the panel's origin is 100 + 120 = 220 and 50 + 100
    // = 150. The stacking order is left as it is, unlike in updatePosition.
    panel->setFrame({rect.x() + (rect.width() - s.width) * 0.5, rect.y() + (rect.height() - s.height) * 0.5, s.width,
                     s.height});
}

void OrvixProgressMonitorViewController::startProgressMonitor() {
    // Placed before it is unhidden, so it does not show at its old position first.
    updatePosition();
    view()->setHidden(false);
}

void OrvixProgressMonitorViewController::startProgressMonitorInSubFrame(const ui::Rect& rect) {
    centreOnSubFrame(rect);
    view()->setHidden(false);
}

void OrvixProgressMonitorViewController::stopProgressMonitor() {
    // Leaving the parent may drop the last strong reference to this controller, so one is held
    // until the method returns.
    auto keep = shared_from_this();
    auto panel = view();
    panel->setHidden(true);
    // The controller is told it is about to lose its parent before the view and the parent link
    // go, the order that view controller containment expects.
    if (parentViewController()) willMoveToParentViewController(nullptr);
    // The view goes with the controller, so a screen that starts a new panel each time it appears does not gather
    // hidden ones.
    panel->removeFromSuperview();
    removeFromParentViewController();
}

void OrvixProgressMonitorViewController::hideProgressMonitor() { view()->setHidden(true); }

bool OrvixProgressMonitorViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "OrvixProgressMonitorViewController" || ui::ViewController::isKindOfClassNamed(name);
}

}  // namespace orvix
