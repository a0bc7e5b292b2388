#pragma once
// A view that shows text: one line, or several separated by line feeds when numberOfLines allows (0: any).
// Drawn with Cairo's text API in the display pass; a change of text, font, colour or alignment asks for it.
#include <memory>
#include <string>

#include "ui/Font.h"
#include "ui/View.h"

namespace ui {

enum class TextAlignment { Left, Center, Right };

class Label : public View {
public:
    static std::shared_ptr<Label> create(const Rect& frame = {});

    const std::string& text() const { return _text; }
    void setText(std::string text);
    const Font& font() const { return _font; }
    void setFont(Font font);
    Color textColor() const { return _textColor; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return _textAlignment; }
    void setTextAlignment(TextAlignment alignment);
    int numberOfLines() const { return _numberOfLines; }
    void setNumberOfLines(int lines);

    Size sizeThatFits(Size size) const override;
    bool implementsDrawRect() const override { return true; }
    void drawRect(const Rect& rect, GraphicsContext& context) override;

protected:
    Label() = default;

private:
    std::vector<std::string> lines() const;

    std::string _text;
    Font _font = Font::systemFont(17);
    Color _textColor = Color::black();
    TextAlignment _textAlignment = TextAlignment::Left;
    int _numberOfLines = 1;
};

}  // namespace ui
