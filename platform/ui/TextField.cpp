#include "ui/TextField.h"

#include "base/NotificationCenter.h"
#include "ui/GraphicsContext.h"

namespace ui {

const char* const TextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";

namespace {

constexpr double kInset = 7;

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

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

void TextField::setText(std::string text) {
    _text = std::move(text);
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
    auto keep = shared_from_this();
    auto d = delegate();
    if (d && !d->textFieldShouldBeginEditing(*this)) return false;
    if (!View::becomeFirstResponder()) return false;
    _editing = true;
    setNeedsDisplay();
    if (d) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidBegin);
    return true;
}

bool TextField::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto keep = shared_from_this();
    auto d = delegate();
    if (d && !d->textFieldShouldEndEditing(*this)) return false;
    if (!View::resignFirstResponder()) return false;
    _editing = false;
    setNeedsDisplay();
    if (d) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidEnd);
    return true;
}

bool TextField::replace(std::size_t location, std::size_t length, std::string_view replacement) {
    auto d = delegate();
    if (d && !d->textFieldShouldChangeCharactersInRange(*this, location, length, replacement)) return false;
    _text.replace(location, length, replacement);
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
        std::string_view chunk = text.substr(0, newline);
        if (!chunk.empty()) replace(_text.size(), 0, chunk);
        if (newline == std::string_view::npos) break;
        pressReturn();
        if (!_editing) break;
        text.remove_prefix(newline + 1);
    }
}

void TextField::pressReturn() {
    auto d = delegate();
    bool answer = d ? d->textFieldShouldReturn(*this) : true;
    if (answer) sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
}

void TextField::deleteBackward() {
    if (!_editing || _text.empty()) return;
    std::size_t start = _text.size() - 1;
    while (start > 0 && isContinuation(static_cast<unsigned char>(_text[start]))) --start;
    replace(start, _text.size() - start, {});
}

void TextField::endTracking(Point location) {
    Control::endTracking(location);
    if (bounds().contains(location) && !isFirstResponder()) becomeFirstResponder();
}

// ---- drawing

Size TextField::sizeThatFits(Size size) const {
    double height = TextLayout("Xg", _font).size().height + 2 * kInset;
    return {size.width > 0 ? size.width : bounds().width(), std::max(30.0, height)};
}

void TextField::drawRect(const Rect&, GraphicsContext& context) {
    Rect b = bounds();
    switch (_borderStyle) {
        case TextBorderStyle::RoundedRect:
            context.setFillColor(Color::whiteColor());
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
    TextLayout layout(shown, _font);
    layout.setLineBreakMode(_editing ? LineBreakMode::Clip : LineBreakMode::TruncateTail);
    layout.setWidth(area.width());
    layout.setAlignment(_textAlignment);
    Size s = layout.size();
    Point origin{area.x(), area.y() + (area.height() - s.height) * 0.5};
    if (!shown.empty()) {
        context.saveGState();
        context.clipToRect(area);
        // While editing, the end of a long text stays in view.
        if (_editing && s.width > area.width()) origin.x -= s.width - area.width();
        layout.draw(context, origin, showPlaceholder ? _placeholderColor : _textColor);
        context.restoreGState();
    }
    if (_editing) {
        double caret = showPlaceholder ? 0 : std::min(s.width, area.width());
        if (_textAlignment == TextAlignment::Center && showPlaceholder) caret = area.width() * 0.5;
        context.setFillColor(tintColor());
        context.fillRect({area.x() + caret, origin.y, 2, std::max(s.height, _font.lineHeight())});
    }
}

bool TextField::applyAppearanceAttribute(const std::string& attribute, const AppearanceValue& value) {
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
