#include "ui/Label.h"

#include <algorithm>
#include <cmath>

#include "ui/GraphicsContext.h"

namespace ui {

std::shared_ptr<Label> Label::create(const Rect& frame) {
    auto label = std::shared_ptr<Label>(new Label);
    label->initWithFrame(frame);
    label->setUserInteractionEnabled(false);
    return label;
}

void Label::setText(std::string text) {
    if (text == _text) return;
    _text = std::move(text);
    setNeedsDisplay();
}

void Label::setFont(Font font) {
    _font = std::move(font);
    setNeedsDisplay();
}

void Label::setTextColor(const Color& color) {
    _textColor = color;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment) {
    _textAlignment = alignment;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines) {
    _numberOfLines = std::max(0, lines);
    setNeedsDisplay();
}

std::vector<std::string> Label::lines() const {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (true) {
        std::size_t end = _text.find('\n', start);
        result.push_back(_text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (_numberOfLines > 0 && result.size() > static_cast<std::size_t>(_numberOfLines))
        result.resize(static_cast<std::size_t>(_numberOfLines));
    return result;
}

Size Label::sizeThatFits(Size) const {
    if (_text.empty()) return {0, 0};
    double width = 0;
    auto all = lines();
    for (const auto& line : all) width = std::max(width, _font.sizeOfText(line).width);
    return {std::ceil(width), std::ceil(_font.lineHeight() * static_cast<double>(all.size()))};
}

void Label::drawRect(const Rect&, GraphicsContext& context) {
    if (_text.empty()) return;
    auto all = lines();
    Rect b = bounds();
    double lineHeight = _font.lineHeight();
    double y = b.y() + (b.height() - lineHeight * static_cast<double>(all.size())) * 0.5;  // centred vertically
    context.setFillColor(_textColor);
    for (const auto& line : all) {
        double width = _font.sizeOfText(line).width;
        double x = _textAlignment == TextAlignment::Left     ? b.x()
                   : _textAlignment == TextAlignment::Center ? b.x() + (b.width() - width) * 0.5
                                                             : b.maxX() - width;
        context.drawText(line, {x, y}, _font);
        y += lineHeight;
    }
}

}  // namespace ui
