#pragma once
// A view that shows text, laid out with Pango (TextLayout): one line, or up to numberOfLines (0: any) wrapped to
// the bounds' width; text that does not fit is truncated by the line-break mode (an ellipsis at the end by
// default). The text is centred vertically; an optional shadow is drawn under it at an offset. Drawn in the
// display pass; a change of text, font, colour, alignment or shadow asks for it.
//
// Appearance attributes: "font", "textColor".
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/View.h"

namespace ui {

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
    LineBreakMode lineBreakMode() const { return _lineBreakMode; }
    void setLineBreakMode(LineBreakMode mode);
    std::optional<Color> shadowColor() const { return _shadowColor; }
    void setShadowColor(std::optional<Color> color);
    Size shadowOffset() const { return _shadowOffset; }
    void setShadowOffset(Size offset);
    bool isEnabled() const { return _enabled; }
    // A disabled label draws its text greyed.
    void setEnabled(bool enabled);

    // Whether the text as laid out in the current bounds is cut short.
    bool isTruncated() const;

    Size sizeThatFits(Size size) const override;
    bool implementsDrawRect() const override { return true; }
    void drawRect(const Rect& rect, GraphicsContext& context) override;
    bool applyAppearanceAttribute(const std::string& attribute, const AppearanceValue& value) override;
    bool isKindOfClassNamed(std::string_view name) const override;

protected:
    Label() = default;

private:
    void configure(TextLayout& layout, std::optional<double> width) const;

    std::string _text;
    Font _font = Font::systemFont(17);
    Color _textColor = Color::black();
    TextAlignment _textAlignment = TextAlignment::Left;
    int _numberOfLines = 1;
    LineBreakMode _lineBreakMode = LineBreakMode::TruncateTail;
    std::optional<Color> _shadowColor;
    Size _shadowOffset{0, -1};
    bool _enabled = true;
};

}  // namespace ui
