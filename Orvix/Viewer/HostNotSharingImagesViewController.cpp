/*
 * Puts one centred notice on its view: create() makes the label, viewDidLoad styles it and adds it
 * in front, and viewDidLayoutSubviews measures and places it again for the current bounds.
 */
#include "Orvix/Viewer/HostNotSharingImagesViewController.h"

#include <algorithm>

#include "platform/base/Bundle.h"
#include "platform/graphics/Color.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace orvix {

std::shared_ptr<HostNotSharingImagesViewController> HostNotSharingImagesViewController::create() {
    auto controller = std::shared_ptr<HostNotSharingImagesViewController>(new HostNotSharingImagesViewController());
    // Made here and not in viewDidLoad, so label() already returns an object before the view is
    // loaded and viewDidLoad can style it unchecked.
    controller->_label = ui::Label::create();
    return controller;
}

void HostNotSharingImagesViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // Message box displayed when host stops sharing during collaboration
    _label->setText(base::Bundle::mainBundle()->localizedString("The presenter is currently not sharing images."));
    _label->setTextColor(ui::Color::whiteColor());
    _label->setTextAlignment(ui::TextAlignment::Center);
    _label->setNumberOfLines(0);
    view()->addSubview(_label);
    view()->bringSubviewToFront(_label);
}

void HostNotSharingImagesViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const ui::Rect area = view()->bounds();
    // Within the view's width, wrapping onto more lines where one would be cut off at a narrow screen's edges.
    const ui::Size fitted = _label->sizeThatFits({area.width(), area.height()});
    _label->setBounds({0, 0, std::min(fitted.width, area.width()), fitted.height});
    // Bounds and centre are set apart: in a view of 320 by 480 a label measured at 200 by 40 keeps
    // that size and has its centre at (160, 240).
    _label->setCenter({area.x() + area.width() / 2, area.y() + area.height() / 2});
}

bool HostNotSharingImagesViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "HostNotSharingImagesViewController" || ui::ViewController::isKindOfClassNamed(name);
}

}  // namespace orvix
