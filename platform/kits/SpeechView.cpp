#include "kits/SpeechView.h"

#include <algorithm>
#include <cmath>

#include "kits/SpeechSession.h"
#include "graphics/Color.h"
#include "graphics/Font.h"
#include "ui/Label.h"
#include "ui/TextField.h"
#include "graphics/TextLayout.h"

namespace kits {

const char* const SpeechViewDidShowNotification = "kits.SpeechViewDidShowNotification";
const char* const SpeechViewDidHideNotification = "kits.SpeechViewDidHideNotification";

std::shared_ptr<SpeechView> SpeechView::create(const ui::Rect& frame) {
    auto view = std::shared_ptr<SpeechView>(new SpeechView());
    view->initWithFrame(frame);
    view->setIdentifier("speechBar");
    view->setBackgroundColor(ui::Color::white(0.15));
    view->_status = ui::Label::create();
    view->_status->setIdentifier("speechBarStatus");
    view->_status->setTextColor(ui::Color::white(1.0));
    view->_status->setFont(ui::Font::systemFont(13));
    view->_status->setLineBreakMode(ui::LineBreakMode::TruncateHead);
    view->addSubview(view->_status);
    view->_heard = ui::Label::create();
    view->_heard->setIdentifier("speechBarHeard");
    view->_heard->setTextColor(ui::Color::white(1.0));
    view->_heard->setFont(ui::Font::systemFont(13));
    view->_heard->setLineBreakMode(ui::LineBreakMode::TruncateHead);
    view->addSubview(view->_heard);
    view->_field = ui::TextField::create();
    view->_field->setIdentifier("speechBarField");
    view->_field->setPlaceholder("Or type, then Return");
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
    // The state and the words heard take the left part, where the eye reads first; the field keeps room to type.
    const double statusWidth = std::max(0.0, std::floor((b.size.width - 24) * 0.45));
    const double height = std::max(0.0, b.size.height - 12);
    if (_heard->text().empty()) {
        _status->setFrame({8, 6, statusWidth, height});
        _heard->setFrame({8 + statusWidth, 6, 0, height});
    } else {
        // The state at its own width (at most half the part), the words heard in the rest.
        const double stateWidth =
            std::min(std::ceil(_status->sizeThatFits({statusWidth, height}).width), std::floor(statusWidth / 2));
        _status->setFrame({8, 6, stateWidth, height});
        _heard->setFrame({8 + stateWidth + 6, 6, std::max(0.0, statusWidth - stateWidth - 6), height});
    }
    fitStatus();
    const double fieldX = 16 + statusWidth;
    _field->setFrame({fieldX, 6, std::max(0.0, b.size.width - fieldX - 8), std::max(0.0, b.size.height - 12)});
}

void SpeechView::setStatus(std::string text) {
    _status->setText(std::move(text));
    setNeedsLayout();
    fitStatus();
}

void SpeechView::setHeard(std::string text) {
    if (text == _heard->text()) return;
    _heard->setText(std::move(text));
    setNeedsLayout();
}

// A message too long for one line (the kit's, in a phone's narrow bar) reads whole on two where they hold it; the
// words of a long utterance keep one line that drops the first words, so the latest stay in view.
void SpeechView::fitStatus() {
    const ui::Rect b = _status->bounds();
    ui::TextLayout twoLines(_status->text(), _status->font());
    twoLines.setWidth(b.size.width);
    twoLines.setMaximumNumberOfLines(2);
    const bool wraps = b.size.width > 0 && twoLines.lineCount() == 2 && !twoLines.isTruncated() &&
                       twoLines.size().height <= b.size.height;
    _status->setNumberOfLines(wraps ? 2 : 1);
    _status->setLineBreakMode(wraps ? ui::LineBreakMode::WordWrap : ui::LineBreakMode::TruncateHead);
}

bool SpeechView::textFieldShouldReturn(ui::TextField& field) {
    const std::string line = field.text();
    field.setText("");
    if (!line.empty()) SpeechSession::sharedSession()->recognize(line);
    return false;
}

}  // namespace kits
