#include "platform/kits/SpeechView.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/kits/SpeechSession.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/graphics/TextLayout.h"

namespace kits {

namespace {

constexpr double kMargin = 8;
constexpr double kGap = 6;
constexpr double kMarkSize = 8;
// The text field's inset of its text on each side, and the room kept for the caret after its hint.
constexpr double kFieldInset = 7;
constexpr double kFieldSlack = 4;
// The width the state and the words heard are given in a narrow bar, where the field gives up what its hint does
// not need.
constexpr double kNarrowTextWidth = 200;
constexpr int kHeardLines = 2;

bool fitsInLines(const std::string& text, const ui::Font& font, double width, double height) {
    if (width <= 0) return false;
    ui::TextLayout layout(text, font);
    layout.setWidth(width);
    layout.setMaximumNumberOfLines(kHeardLines);
    return !layout.isTruncated() && layout.lineCount() <= kHeardLines && layout.size().height <= height;
}

// The latest of the words that fit in the lines, after an ellipsis; all of them when they fit.
std::string latestWordsThatFit(const std::string& words, const ui::Font& font, double width, double height) {
    if (fitsInLines(words, font, width, height)) return words;
    std::vector<std::size_t> starts;
    for (std::size_t i = 1; i < words.size(); ++i)
        if (words[i - 1] == ' ' && words[i] != ' ') starts.push_back(i);
    const std::string ellipsis = "\u2026 ";
    // The fewest words dropped for the rest to fit: what fits stays fitting as more words drop.
    std::size_t low = 0, high = starts.size();
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (fitsInLines(ellipsis + words.substr(starts[middle]), font, width, height)) high = middle;
        else low = middle + 1;
    }
    return low < starts.size() ? ellipsis + words.substr(starts[low]) : ellipsis + words.substr(starts.empty() ? 0 : starts.back());
}

}  // namespace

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
    view->_stateMark = ui::View::create();
    view->_stateMark->setIdentifier("speechBarStateMark");
    view->_stateMark->setBackgroundColor(ui::Color::rgba(0.3, 0.85, 0.4));
    view->_stateMark->layer()->setCornerRadius(kMarkSize / 2);
    view->_stateMark->setHidden(true);
    view->addSubview(view->_stateMark);
    view->_heard = ui::Label::create();
    view->_heard->setIdentifier("speechBarHeard");
    view->_heard->setTextColor(ui::Color::white(1.0));
    view->_heard->setFont(ui::Font::systemFont(13));
    view->_heard->setNumberOfLines(kHeardLines);
    view->_heard->setLineBreakMode(ui::LineBreakMode::WordWrap);
    view->addSubview(view->_heard);
    view->_field = ui::TextField::create();
    view->_field->setIdentifier("speechBarField");
    view->_field->setPlaceholder("Or type, then Return");
    // A little smaller than a form's fields, so that a phone's bar leaves the words heard their room.
    view->_field->setFont(ui::Font::systemFont(14));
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
    // The state and the words heard take the left part, where the eye reads first; the field keeps room to type,
    // in a narrow bar only what its hint needs.
    ui::TextLayout hint(_field->placeholder(), _field->font());
    const double fieldNeeds = hint.size().width + 2 * kFieldInset + kFieldSlack;
    const double inner = b.size.width - 3 * kMargin;
    const double textWidth = std::max(
        0.0, std::max(std::floor(inner * 0.45), std::min(kNarrowTextWidth, std::floor(inner - fieldNeeds))));
    const double height = std::max(0.0, b.size.height - 12);
    if (_heardWords.empty()) {
        _status->setHidden(false);
        _stateMark->setHidden(true);
        _status->setFrame({kMargin, 6, textWidth, height});
        _heard->setText("");
        _heard->setFrame({kMargin + textWidth, 6, 0, height});
    } else {
        // The state at its own width (at most half the part) where the words fit beside it in their lines; else
        // the state's mark and the words in the rest.
        const double stateWidth =
            std::min(std::ceil(_status->sizeThatFits({textWidth, height}).width), std::floor(textWidth / 2));
        const double besideState = textWidth - stateWidth - kGap;
        const bool beside = fitsInLines(_heardWords, _heard->font(), besideState, height);
        _status->setHidden(!beside);
        _stateMark->setHidden(beside);
        if (beside) {
            _status->setFrame({kMargin, 6, stateWidth, height});
            layoutHeard(kMargin + stateWidth + kGap, besideState, height);
        } else {
            _status->setFrame({kMargin, 6, 0, height});
            _stateMark->setFrame({kMargin, 6 + std::floor((height - kMarkSize) / 2), kMarkSize, kMarkSize});
            layoutHeard(kMargin + kMarkSize + kGap, std::max(0.0, textWidth - kMarkSize - kGap), height);
        }
    }
    fitStatus();
    const double fieldX = 2 * kMargin + textWidth;
    _field->setFrame({fieldX, 6, std::max(0.0, b.size.width - fieldX - kMargin), height});
}

void SpeechView::layoutHeard(double x, double width, double height) {
    _heard->setFrame({x, 6, width, height});
    _heard->setText(latestWordsThatFit(_heardWords, _heard->font(), width, height));
}

void SpeechView::setStatus(std::string text) {
    _status->setText(std::move(text));
    setNeedsLayout();
    fitStatus();
}

void SpeechView::setHeard(std::string text) {
    if (text == _heardWords) return;
    _heardWords = std::move(text);
    _heard->setText(_heardWords);
    setNeedsLayout();
}

// A message too long for one line (the kit's, in a phone's narrow bar) reads whole on two where they hold it; a
// longer one keeps one line that drops the first words, so the latest stay in view.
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
    if (!line.empty()) SpeechSession::sharedSession()->dictateTypedLine(line);
    return false;
}

}  // namespace kits
