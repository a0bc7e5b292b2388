#pragma once
// A paragraph of UTF-8 text laid out with Pango in one font: wrapped to a width (or one unbounded line), limited
// to a number of lines, truncated with an ellipsis where it does not fit, aligned left, centred or right.
// Sizes are in points (the layout runs at 72 dots per inch, so one point is one unit of user space), with metric
// hinting off so that measuring and drawing agree at every scale.
//
// Invalid UTF-8 is replaced, never passed to Pango. One object is used by one thread at a time.
#include <pango/pango.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"

namespace ui {

class GraphicsContext;

// Sets a Pango context up as text is measured and drawn here: 72 dots per inch, metric hinting off.
void configureTextContext(PangoContext* context);

enum class TextAlignment { Left, Center, Right };
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

class TextLayout {
public:
    TextLayout(std::string_view text, const Font& font);
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // nullopt: one line per paragraph, as wide as the text.
    void setWidth(std::optional<double> width);
    // 0: as many lines as the text needs.
    void setMaximumNumberOfLines(int lines);
    void setLineBreakMode(LineBreakMode mode);
    void setAlignment(TextAlignment alignment);

    // The laid-out extent, in points (rounded up).
    Size size() const;
    int lineCount() const;
    // The distance from the top to the first line's baseline.
    double baseline() const;
    bool isTruncated() const;
    // The x offset of the caret after the given number of bytes of the text (for a caret in a text field).
    double caretOffset(std::size_t byteIndex) const;

    // Bytes of text given to layouts so far, by every thread: a measure of the work that text costs.
    static std::uint64_t bytesLaidOut();

    // Draws in the colour with the top left of the layout at origin.
    void draw(GraphicsContext& context, Point origin, const Color& color) const;

private:
    void apply() const;

    std::string _text;
    Font _font;
    std::optional<double> _width;
    int _maxLines = 0;
    LineBreakMode _lineBreakMode = LineBreakMode::WordWrap;
    TextAlignment _alignment = TextAlignment::Left;
    PangoContext* _context;
    PangoLayout* _layout;
};

}  // namespace ui
