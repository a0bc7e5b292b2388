/*
 * Edits and draws a line of UTF-8 text. Caret and anchor are byte offsets into it, equal when
 * nothing is selected. Typing and deleting both go through replace(), which asks the delegate,
 * changes the text and then tells targets and observers. Editing begins in becomeFirstResponder()
 * and ends in resignFirstResponder(); outside it the editing operations do nothing. drawRect()
 * works out layout, scroll, selection and caret afresh from this state, so a setter just stores
 * its value and asks for display.
 */
#include "platform/ui/TextField.h"

#include <algorithm>

#include "platform/base/NotificationCenter.h"
#include "platform/graphics/GraphicsContext.h"

namespace ui {

const char* const TextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";

namespace {

constexpr double kInset = 7;
// The caret's width, and the gap it keeps before a placeholder.
constexpr double kCaretWidth = 2;
constexpr double kCaretGap = 2;

// Continuation bytes have the form 10xxxxxx; stepping over them keeps an offset on a code point
// boundary.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Steps back to the lead byte of the character before the offset: in "aé", where é takes two
// bytes, 3 gives 1 and not 2. An offset past the end counts as the end.
std::size_t previousCharacter(const std::string& s, std::size_t at) {
    if (at == 0) return 0;
    std::size_t i = std::min(at, s.size()) - 1;
    while (i > 0 && isContinuation(static_cast<unsigned char>(s[i]))) --i;
    return i;
}

// The step forward: in "aé" 1 gives 3, and at the end the offset stays there.
std::size_t nextCharacter(const std::string& s, std::size_t at) {
    if (at >= s.size()) return s.size();
    std::size_t i = at + 1;
    while (i < s.size() && isContinuation(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

// Counts code points, not what the eye sees as letters: an e followed by a separate combining
// accent counts as 2.
std::size_t codePointCount(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if (!isContinuation(c)) ++n;
    return n;
}

}  // namespace

std::shared_ptr<TextField> TextField::create(const Rect& frame) {
    auto field = std::shared_ptr<TextField>(new TextField);
    field->initWithFrame(frame);
    return field;
}

// A change made by code: unlike replace() it asks no delegate and sends no event or notification.
// The old offsets could lie beyond the new text, so caret and anchor both move to its end.
void TextField::setText(std::string text) {
    _text = std::move(text);
    _caret = _anchor = _text.size();
    setNeedsDisplay();
}

void TextField::setPlaceholder(std::string placeholder) {
    _placeholder = std::move(placeholder);
    setNeedsDisplay();
}

void TextField::setPlaceholderColor(const Color& color) {
    _placeholderColor = color;
    setNeedsDisplay();
}

void TextField::setFont(Font font) {
    noteAppearanceAttributeSet("font");
    _font = std::move(font);
    setNeedsDisplay();
}

void TextField::setTextColor(const Color& color) {
    noteAppearanceAttributeSet("textColor");
    _textColor = color;
    setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment alignment) {
    _textAlignment = alignment;
    setNeedsDisplay();
}

void TextField::setSecureTextEntry(bool secure) {
    _secure = secure;
    setNeedsDisplay();
}

void TextField::setBorderStyle(TextBorderStyle style) {
    _borderStyle = style;
    setNeedsDisplay();
}

std::string TextField::displayedText() const {
    if (!_secure) return _text;
    std::string bullets;
    for (std::size_t i = 0, n = codePointCount(_text); i < n; ++i) bullets += "\u2022";
    return bullets;
}

// ---- editing

bool TextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    // The delegate and the targets may drop the last outside reference to the field; this one
    // keeps it alive until the method returns.
    auto keep = shared_from_this();
    auto d = delegate();
    if (d && !d->textFieldShouldBeginEditing(*this)) return false;
    if (!View::becomeFirstResponder()) return false;
    // Set before the callbacks below, so that a delegate or target may already insert text or move
    // the caret from them.
    _editing = true;
    _caret = _anchor = _text.size();
    setNeedsDisplay();
    if (d) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidBegin);
    return true;
}

bool TextField::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto keep = shared_from_this();
    auto d = delegate();
    // A refusal comes before any state changes: the field stays first responder and goes on
    // editing.
    if (d && !d->textFieldShouldEndEditing(*this)) return false;
    if (!View::resignFirstResponder()) return false;
    _editing = false;
    setNeedsDisplay();
    if (d) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidEnd);
    return true;
}

// Offsets are in bytes, and location must not exceed the text's size, or std::string::replace
// throws. Callers pass selection bounds or character boundaries, so no character is split. False
// means the delegate refused and nothing changed.
bool TextField::replace(std::size_t location, std::size_t length, std::string_view replacement) {
    auto d = delegate();
    if (d && !d->textFieldShouldChangeCharactersInRange(*this, location, length, replacement)) return false;
    _text.replace(location, length, replacement);
    // The caret lands behind the new text: "xyz" put in at 1 leaves it at 4, whatever length was
    // replaced. This precedes the event and the notification, so their receivers see the finished
    // state.
    _caret = _anchor = location + replacement.size();
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventEditingChanged);
    base::NotificationCenter::defaultCenter()->postNotification(TextFieldTextDidChangeNotification, shared_from_this());
    return true;
}

void TextField::insertText(std::string_view text) {
    if (!_editing) return;
    auto keep = shared_from_this();
    // Keystroke by keystroke: text up to a line feed, the return key, the rest.
    while (!text.empty()) {
        auto newline = text.find('\n');
        // Without a line feed the count is npos and the chunk is all that is left. "ab\ncd"
        // becomes an insertion of "ab", a return and an insertion of "cd".
        std::string_view chunk = text.substr(0, newline);
        if (!chunk.empty()) replace(selectionStart(), selectionEnd() - selectionStart(), chunk);
        if (newline == std::string_view::npos) break;
        pressReturn();
        // The return may have ended editing; the rest of the text is then dropped.
        if (!_editing) break;
        text.remove_prefix(newline + 1);
    }
}

void TextField::pressReturn() {
    auto d = delegate();
    // Without a delegate the answer is yes. This method does not resign first responder itself, it
    // only sends the event.
    bool answer = d ? d->textFieldShouldReturn(*this) : true;
    if (answer) sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
}

void TextField::deleteBackward() {
    if (!_editing) return;
    if (_anchor != _caret) {
        deleteSelection();
        return;
    }
    if (_caret == 0) return;
    // Removes one whole code point: in "aé" with the caret at 3, bytes 1 and 2 go together.
    const std::size_t start = previousCharacter(_text, _caret);
    replace(start, _caret - start, {});
}

// The caret is the end that moves. In "hello" with anchor 1 and caret 4, Right puts both at 4
// without extending, and with extending moves the caret to 5 while the anchor stays at 1.
void TextField::moveCaret(CaretMovement movement, bool extendSelection) {
    if (!_editing) return;
    std::size_t to = _caret;
    switch (movement) {
        case CaretMovement::Left:
            // Without Shift a selection collapses to its start, as desktop editors do.
            to = !extendSelection && _anchor != _caret ? selectionStart() : previousCharacter(_text, _caret);
            break;
        case CaretMovement::Right:
            to = !extendSelection && _anchor != _caret ? selectionEnd() : nextCharacter(_text, _caret);
            break;
        case CaretMovement::Home: to = 0; break;
        case CaretMovement::End: to = _text.size(); break;
    }
    _caret = to;
    if (!extendSelection) _anchor = to;
    setNeedsDisplay();
}

void TextField::selectAll() {
    if (!_editing) return;
    _anchor = 0;
    _caret = _text.size();
    setNeedsDisplay();
}

std::optional<std::string> TextField::copyableSelection() const {
    // A secure field answers as if nothing were selected, so its real text is not handed out for
    // copying.
    if (!_editing || _secure || _anchor == _caret) return std::nullopt;
    return _text.substr(selectionStart(), selectionEnd() - selectionStart());
}

void TextField::deleteSelection() {
    if (!_editing || _anchor == _caret) return;
    replace(selectionStart(), selectionEnd() - selectionStart(), {});
}

void TextField::endTracking(Point location) {
    Control::endTracking(location);
    // A touch released outside the bounds does not begin editing, and one in a field already being
    // edited does not restart it.
    if (bounds().contains(location) && !isFirstResponder()) becomeFirstResponder();
}

// ---- drawing

Size TextField::sizeThatFits(Size size) const {
    // The sample has a capital and a descender, so the height suits a full line whatever the text
    // is. A width of 0 or less keeps the current one.
    double height = TextLayout("Xg", _font).size().height + 2 * kInset;
    return {size.width > 0 ? size.width : bounds().width(), std::max(30.0, height)};
}

void TextField::drawRect(const Rect&, GraphicsContext& context) {
    Rect b = bounds();
    switch (_borderStyle) {
        case TextBorderStyle::RoundedRect:
            context.setFillColor(Color::whiteColor());
            // Half a point inward, the 1-point stroke centred on this edge stays inside the bounds
            // instead of being cut in half.
            context.fillRect(b.insetBy(0.5, 0.5));
            context.setStrokeColor(Color::white(0.8));
            context.setLineWidth(1);
            context.strokeRect(b.insetBy(0.5, 0.5));
            break;
        case TextBorderStyle::Line:
            context.setStrokeColor(Color::black());
            context.setLineWidth(1);
            context.strokeRect(b.insetBy(0.5, 0.5));
            break;
        case TextBorderStyle::Bezel:
            context.setStrokeColor(Color::white(0.5));
            context.setLineWidth(1);
            context.strokeRect(b.insetBy(0.5, 0.5));
            break;
        case TextBorderStyle::None: break;
    }
    bool showPlaceholder = _text.empty();
    std::string shown = showPlaceholder ? _placeholder : displayedText();
    Rect area = b.insetBy(kInset, 0);
    // Editing an empty field, the caret stands just before the placeholder, never over its first letter: the
    // placeholder moves right where its alignment leaves the caret no room.
    // The placeholder is placed by hand there, at its alignment (an edited line is laid out unaligned).
    const bool placeholderWhileEditing = _editing && showPlaceholder;
    double caretBeforePlaceholder = 0;
    if (placeholderWhileEditing) {
        const double natural = TextLayout(shown, _font).size().width;
        double start = 0;
        if (_textAlignment == TextAlignment::Center) start = std::max(0.0, (area.width() - natural) * 0.5);
        else if (_textAlignment == TextAlignment::Right) start = std::max(0.0, area.width() - natural);
        // In an area 186 wide a centred placeholder of 100 starts at 43, with the caret at 39. A
        // left-aligned one starts at 4, with the caret at 0.
        start = std::max(start, kCaretWidth + kCaretGap);
        area = {area.x() + start, area.y(), std::max(0.0, area.width() - start), area.height()};
        caretBeforePlaceholder = -(kCaretWidth + kCaretGap);
    }
    TextLayout layout(shown, _font);
    // An ellipsis would hide the end of the text, where the caret often stands, so while editing
    // the line is clipped and scrolled instead.
    layout.setLineBreakMode(_editing ? LineBreakMode::Clip : LineBreakMode::TruncateTail);
    layout.setWidth(area.width());
    layout.setAlignment(placeholderWhileEditing ? TextAlignment::Left : _textAlignment);
    Size s = layout.size();
    Point origin{area.x(), area.y() + (area.height() - s.height) * 0.5};
    // Where a byte offset of the text lies, from the start of the text as drawn.
    auto offsetX = [&](std::size_t offset) {
        if (showPlaceholder || offset == 0) return 0.0;
        if (offset >= _text.size()) return s.width;
        const std::string before = _text.substr(0, offset);
        std::string drawn = before;
        // Measures bullets, not the hidden letters, since those are what is drawn: offset 3 in
        // "aé" is two bullets wide.
        if (_secure) {
            drawn.clear();
            for (std::size_t i = 0, n = codePointCount(before); i < n; ++i) drawn += "\u2022";
        }
        return TextLayout(drawn, _font).size().width;
    };
    const double caretX = _editing ? offsetX(_caret) : 0;
    // While editing, the caret stays in view of a long text.
    const double scroll = _editing && caretX > area.width() ? caretX - area.width() : 0;
    const double lineHeight = std::max(s.height, _font.lineHeight());
    // Filled before the text is drawn, so the letters lie on top of the tint.
    if (_editing && !showPlaceholder && _anchor != _caret) {
        const double from = offsetX(selectionStart()), to = offsetX(selectionEnd());
        context.saveGState();
        context.clipToRect(area);
        context.setFillColor(tintColor().withAlpha(0.25));
        context.fillRect({area.x() + from - scroll, origin.y, to - from, lineHeight});
        context.restoreGState();
    }
    if (!shown.empty()) {
        context.saveGState();
        context.clipToRect(area);
        origin.x -= scroll;
        layout.draw(context, origin, showPlaceholder ? _placeholderColor : _textColor);
        origin.x += scroll;
        context.restoreGState();
    }
    if (_editing) {
        const double caret = showPlaceholder ? caretBeforePlaceholder : std::min(caretX - scroll, area.width());
        context.setFillColor(tintColor());
        context.fillRect({area.x() + caret, origin.y, kCaretWidth, lineHeight});
    }
}

bool TextField::applyAppearanceAttribute(const std::string& attribute, const AppearanceValue& value) {
    // A value of the wrong type is not taken here; it falls through to Control like an unknown
    // attribute.
    if (attribute == "font" && std::holds_alternative<Font>(value)) {
        setFont(std::get<Font>(value));
        return true;
    }
    if (attribute == "textColor" && std::holds_alternative<Color>(value)) {
        setTextColor(std::get<Color>(value));
        return true;
    }
    return Control::applyAppearanceAttribute(attribute, value);
}

bool TextField::isKindOfClassNamed(std::string_view name) const {
    return name == "TextField" || Control::isKindOfClassNamed(name);
}

}  // namespace ui
