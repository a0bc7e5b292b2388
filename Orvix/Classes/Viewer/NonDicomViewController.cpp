/*
 * Builds a controller around a view entry and gives it a plain black view when the view is loaded.
 * The factory only stores its arguments, so no view is created until it is needed.
 */
#include "Viewer/NonDicomViewController.h"

#include "ui/Color.h"
#include "ui/View.h"

std::shared_ptr<NonDicomViewController> NonDicomViewController::create(
    const TOVViewInfo::Ref& viewInfo, const std::shared_ptr<ImagingServiceController>& imaging) {
    auto controller = std::shared_ptr<NonDicomViewController>(new NonDicomViewController());
    controller->_viewInfo = viewInfo;
    // Held weakly, so this screen does not keep the imaging service alive.
    controller->_imagingService = imaging;
    return controller;
}

void NonDicomViewController::loadView() {
    auto view = ui::View::create();
    view->setBackgroundColor(ui::Color::black());
    // Both sides are flexible, so the view follows its parent's size although it is created
    // without a frame.
    view->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    setView(view);
}

bool NonDicomViewController::isKindOfClassNamed(std::string_view name) const {
    // Falls back to the base class, so the names of its ancestors match as well.
    return name == "NonDicomViewController" || ui::ViewController::isKindOfClassNamed(name);
}
