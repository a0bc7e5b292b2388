#include "kits/SpeechView.h"

#include "kits/SpeechSession.h"
#include "ui/Color.h"
#include "ui/TextField.h"

namespace kits {

const char* const SpeechViewDidShowNotification = "kits.SpeechViewDidShowNotification";
const char* const SpeechViewDidHideNotification = "kits.SpeechViewDidHideNotification";

std::shared_ptr<SpeechView> SpeechView::create(const ui::Rect& frame) {
    auto view = std::shared_ptr<SpeechView>(new SpeechView());
    view->initWithFrame(frame);
    view->setIdentifier("speechBar");
    view->setBackgroundColor(ui::Color::white(0.15));
    view->_field = ui::TextField::create();
    view->_field->setIdentifier("speechBarField");
    view->_field->setPlaceholder("Dictate: type a line, then Return");
    view->_field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    view->_field->setAutocorrects(false);
    view->_field->setDelegate(std::static_pointer_cast<SpeechView>(view->shared_from_this()));
    view->addSubview(view->_field);
    return view;
}

bool SpeechView::isKindOfClassNamed(std::string_view name) const {
    return name == "SpeechView" || ui::View::isKindOfClassNamed(name);
}

void SpeechView::layoutSubviews() {
    ui::View::layoutSubviews();
    const ui::Rect b = bounds();
    _field->setFrame({8, 6, std::max(0.0, b.size.width - 16), std::max(0.0, b.size.height - 12)});
}

bool SpeechView::textFieldShouldReturn(ui::TextField& field) {
    const std::string line = field.text();
    field.setText("");
    if (!line.empty()) SpeechSession::sharedSession()->recognize(line);
    return false;
}

}  // namespace kits
