/*
 * Supplies the black placeholder view controller, compiled only when the header above has defined
 * the placeholder macro. The header does so when it finds no full controller to include; otherwise
 * this file adds no definitions, which avoids a clash with the full class.
 */
#include "Viewer/ServerRenderedContent.h"

#ifdef ORVIX_SERVER_RENDERED_PLACEHOLDER
#include "ui/Color.h"
#include "ui/View.h"

std::shared_ptr<ServerRenderedViewController> ServerRenderedViewController::create(
    const TOVViewInfo::Ref& viewInfo, const std::shared_ptr<ZTAcetateToolset>&,
    const std::shared_ptr<ImagingServiceController>& imaging) {
    auto controller = std::shared_ptr<ServerRenderedViewController>(new ServerRenderedViewController());
    controller->_viewInfo = viewInfo;
    // Kept as a weak reference, so the service may go away before this controller. The toolset
    // argument is not stored at all.
    controller->_imagingService = imaging;
    return controller;
}

void ServerRenderedViewController::loadView() {
    auto view = ui::View::create();
    view->setBackgroundColor(ui::Color::black());
    // Lets the black area grow and shrink with the layout cell that contains it.
    view->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    setView(view);
}

bool ServerRenderedViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "ServerRenderedViewController" || ui::ViewController::isKindOfClassNamed(name);
}
#endif
