/*
 * Measures and draws styled text inside a view. The setters store one attribute each and mark the
 * view for redraw. sizeThatFits, isTruncated and drawRect each build a new TextLayout from the
 * current text and font and pass it through configure, so measuring and drawing follow the same
 * wrapping rules. No layout is kept between calls, so a setter has nothing else to bring up to
 * date.
 */
#include "platform/ui/Label.h"

#include <algorithm>

#include "platform/graphics/GraphicsContext.h"

namespace ui {

std::shared_ptr<Label> Label::create(const Rect& frame) {
    auto label = std::shared_ptr<Label>(new Label);
    label->initWithFrame(frame);
    // Interaction starts off; code that wants touches on a label turns it on after create returns.
    label->setUserInteractionEnabled(false);
    return label;
}

void Label::setText(std::string text) {
    if (text == _text) return;
    _text = std::move(text);
    setNeedsDisplay();
}

void Label::setFont(Font font) {
    // applyAppearanceAttribute also ends up in this setter, so the attribute is noted for values
    // from there as well as for direct calls.
    noteAppearanceAttributeSet("font");
    _font = std::move(font);
    setNeedsDisplay();
}

void Label::setTextColor(const Color& color) {
    noteAppearanceAttributeSet("textColor");
    _textColor = color;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment) {
    _textAlignment = alignment;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines) {
    // 0 stands for no limit, so a negative count such as -3 is stored as 0.
    _numberOfLines = std::max(0, lines);
    setNeedsDisplay();
}

void Label::setLineBreakMode(LineBreakMode mode) {
    _lineBreakMode = mode;
    setNeedsDisplay();
}

void Label::setShadowColor(std::optional<Color> color) {
    _shadowColor = color;
    setNeedsDisplay();
}

void Label::setShadowOffset(Size offset) {
    _shadowOffset = offset;
    setNeedsDisplay();
}

void Label::setEnabled(bool enabled) {
    _enabled = enabled;
    setNeedsDisplay();
}

void Label::configure(TextLayout& layout, std::optional<double> width) const {
    // One line keeps its own break mode; several lines wrap by words and end in an ellipsis when cut.
    LineBreakMode mode = _lineBreakMode;
    // With the default TruncateTail, a label of 3 lines is laid out as WordWrap, while a label of
    // 1 line keeps TruncateTail. A one-line label set to WordWrap or CharWrap is laid out as Clip.
    if (_numberOfLines != 1 && (mode != LineBreakMode::CharWrap && mode != LineBreakMode::Clip)) mode = LineBreakMode::WordWrap;
    if (_numberOfLines == 1 && (mode == LineBreakMode::WordWrap || mode == LineBreakMode::CharWrap)) mode = LineBreakMode::Clip;
    layout.setLineBreakMode(mode);
    layout.setMaximumNumberOfLines(_numberOfLines);
    layout.setAlignment(_textAlignment);
    layout.setWidth(width);
}

Size Label::sizeThatFits(Size size) const {
    if (_text.empty()) return {0, 0};
    TextLayout layout(_text, _font);
    // A single line is measured at its natural width, which can exceed the width offered. A width
    // of 0 or less counts as no limit.
    bool wraps = _numberOfLines != 1 && size.width > 0;
    configure(layout, wraps ? std::optional<double>(size.width) : std::nullopt);
    return layout.size();
}

bool Label::isTruncated() const {
    if (_text.empty()) return false;
    TextLayout layout(_text, _font);
    configure(layout, bounds().width());
    if (layout.isTruncated()) return true;
    TextLayout natural(_text, _font);
    configure(natural, std::nullopt);
    // A clipped line has no ellipsis to detect, so its natural width is compared with the bounds.
    // The half unit absorbs rounding: in bounds 100 wide, 100.4 still fits and 100.6 does not.
    return _numberOfLines == 1 && natural.size().width > bounds().width() + 0.5;
}

void Label::drawRect(const Rect&, GraphicsContext& context) {
    if (_text.empty()) return;
    Rect b = bounds();
    TextLayout layout(_text, _font);
    configure(layout, b.width());
    Size size = layout.size();
    // Clipping lines keep their natural width; the alignment places them in the bounds.
    double x = b.x();
    if (_numberOfLines == 1 && _lineBreakMode == LineBreakMode::Clip) {
        TextLayout natural(_text, _font);
        configure(natural, std::nullopt);
        double w = natural.size().width;
        // In bounds 100 wide, a line of 60 starts 20 in when centred and 40 in when right-aligned.
        // A line as wide as the bounds or wider starts at the left edge under every alignment.
        if (w < b.width()) {
            x = _textAlignment == TextAlignment::Left     ? b.x()
                : _textAlignment == TextAlignment::Center ? b.x() + (b.width() - w) * 0.5
                                                          : b.maxX() - w;
        }
        Point origin{x, b.y() + (b.height() - size.height) * 0.5};
        if (_shadowColor) natural.draw(context, {origin.x + _shadowOffset.width, origin.y + _shadowOffset.height}, *_shadowColor);
        natural.draw(context, origin, _enabled ? _textColor : _textColor.withAlpha(_textColor.alpha * 0.5));
        return;
    }
    // Text 20 high in bounds of 40 starts 10 down; text taller than the bounds gets a negative
    // offset and overhangs equally above and below.
    Point origin{x, b.y() + (b.height() - size.height) * 0.5};
    if (_shadowColor) layout.draw(context, {origin.x + _shadowOffset.width, origin.y + _shadowOffset.height}, *_shadowColor);
    layout.draw(context, origin, _enabled ? _textColor : _textColor.withAlpha(_textColor.alpha * 0.5));
}

bool Label::applyAppearanceAttribute(const std::string& attribute, const AppearanceValue& value) {
    // A known name with a value of the wrong type falls through to View, just as an unknown name
    // does.
    if (attribute == "font" && std::holds_alternative<Font>(value)) {
        setFont(std::get<Font>(value));
        return true;
    }
    if (attribute == "textColor" && std::holds_alternative<Color>(value)) {
        setTextColor(std::get<Color>(value));
        return true;
    }
    return View::applyAppearanceAttribute(attribute, value);
}

bool Label::isKindOfClassNamed(std::string_view name) const { return name == "Label" || View::isKindOfClassNamed(name); }

}  // namespace ui
