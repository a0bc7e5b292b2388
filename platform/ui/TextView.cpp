/*
 * Edits a text that a column view holds, at a caret kept here as a byte offset. Typing and
 * deleting work only while the view is first responder; they change a copy of the column's text
 * and hand it to replaceText, which stores it, sets the caret and posts the change notification.
 * setText stores directly and posts nothing itself. Layout and scrolling both place the column
 * again.
 */
#include "platform/ui/TextView.h"

#include <algorithm>

#include "platform/base/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextColumnView.h"
#include "platform/ui/Touch.h"

namespace ui {

const char* const TextViewTextDidChangeNotification = "UITextViewTextDidChangeNotification";

namespace {

// UTF-8 bytes after a character's first have the form 10xxxxxx: é is C3 A9, and A9 & C0 gives 80,
// so A9 continues the character.
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Steps back one byte, then over continuation bytes to the lead byte: in "aé" (3 bytes) offset 3
// goes to 2, a continuation byte, then to 1. At 0 it stays.
std::size_t previousCharacter(const std::string& text, std::size_t offset) {
    if (offset == 0) return 0;
    --offset;
    while (offset > 0 && isContinuationByte(text[offset])) --offset;
    return offset;
}

std::size_t nextCharacter(const std::string& text, std::size_t offset) {
    if (offset >= text.size()) return text.size();
    ++offset;
    while (offset < text.size() && isContinuationByte(text[offset])) ++offset;
    return offset;
}

}  // namespace

std::shared_ptr<TextView> TextView::create(const Rect& frame) {
    auto view = std::shared_ptr<TextView>(new TextView());
    view->initScrollView(frame);
    view->_column = TextColumnView::create();
    view->addSubview(view->_column);
    return view;
}

bool TextView::isKindOfClassNamed(std::string_view name) const {
    return name == "TextView" || ScrollView::isKindOfClassNamed(name);
}

const std::string& TextView::text() const { return _column->text(); }

void TextView::setText(std::string text) {
    _column->setText(std::move(text));
    _caret = _column->text().size();
    setNeedsLayout();
}

void TextView::setEditable(bool editable) {
    _editable = editable;
    if (!editable) resignFirstResponder();
}

bool TextView::becomeFirstResponder() {
    // Returning early keeps the caret where it is when a view already being edited is tapped
    // again.
    if (isFirstResponder()) return true;
    // Holds a strong reference so that the view outlives the base call and the steps after it.
    auto keep = shared_from_this();
    if (!View::becomeFirstResponder()) return false;
    _caret = text().size();
    postKeyboardDidShow();
    return true;
}

bool TextView::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto keep = shared_from_this();
    if (!View::resignFirstResponder()) return false;
    postKeyboardDidHide();
    return true;
}

void TextView::replaceText(std::string text, std::size_t caret) {
    _column->setText(std::move(text));
    _caret = caret;
    setNeedsLayout();
    base::NotificationCenter::defaultCenter()->postNotification(TextViewTextDidChangeNotification, shared_from_this());
}

void TextView::insertText(std::string_view typed) {
    if (!isFirstResponder() || typed.empty()) return;
    // A copy, since text() refers to the column's own string, which must not be edited in place.
    std::string updated = text();
    const std::size_t at = std::min(_caret, updated.size());
    updated.insert(at, typed);
    replaceText(std::move(updated), at + typed.size());
}

void TextView::deleteBackward() {
    if (!isFirstResponder() || _caret == 0) return;
    std::string updated = text();
    const std::size_t from = previousCharacter(updated, std::min(_caret, updated.size()));
    // Removes the whole character before the caret, which may be several bytes; the caret lands
    // where it began.
    updated.erase(from, _caret - from);
    replaceText(std::move(updated), from);
}

void TextView::moveCaret(CaretMovement movement, bool) {
    const std::string& current = text();
    switch (movement) {
        case CaretMovement::Left: _caret = previousCharacter(current, _caret); break;
        case CaretMovement::Right: _caret = nextCharacter(current, _caret); break;
        case CaretMovement::Home: _caret = 0; break;
        case CaretMovement::End: _caret = current.size(); break;
    }
}

void TextView::touchesEnded(const TouchSet& touches, const Event& event) {
    // The touch and the dragging state are read before the base class handles the end of the
    // touch, so the tap is judged by the state during the gesture.
    auto touch = trackedTouch();
    const bool tapped = touch && !isDragging() && std::find(touches.begin(), touches.end(), touch) != touches.end();
    ScrollView::touchesEnded(touches, event);
    if (tapped && _editable) becomeFirstResponder();
}

Font TextView::font() const { return _column->font(); }

void TextView::setFont(Font font) {
    _column->setFont(std::move(font));
    setNeedsLayout();
}

Color TextView::textColor() const { return _column->textColor(); }

void TextView::setTextColor(const Color& color) { _column->setTextColor(color); }

void TextView::layoutSubviews() {
    ScrollView::layoutSubviews();
    _column->placeIn(*this, kInset);
}

void TextView::didScroll() {
    ScrollView::didScroll();
    _column->placeIn(*this, kInset);
}

}  // namespace ui
