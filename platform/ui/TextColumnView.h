#pragma once
// A long text in a scroll view: wrapped to a width in one font and colour, laid out one paragraph (short lines of
// the text together, up to kMaximumParagraphBytes or kMaximumParagraphLines, or a slice of a longer line) at a
// time, and only where it is seen, so that what it keeps beside the text is a few bytes a line. A text beyond
// kMaximumTextBytes is kept up to that bound, followed by a note that says how much is not shown.
// Paragraphs not yet seen have a height estimated from their length, so the cost of showing a text grows with what
// is visible, not with the text: a text of megabytes shows at once. The column's height is exact once every
// paragraph has been seen, and may change a little as estimated paragraphs come into view.
//
// The view itself is only as large as the part that is seen: its scroll view places it over its bounds (place),
// so a long text never needs a bitmap of its whole height. A new text or font asks that scroll view (the
// superview) for a layout pass, in which it places the column again.
//
// It stands where a multi-line label used to, and takes the labels' appearance ("font", "textColor") as that label
// did: it answers to "Label" for the appearance rules. Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/ui/View.h"

namespace ui {

class ScrollView;
class TextLayout;

class TextColumnView : public View {
public:
    static constexpr std::size_t kMaximumParagraphBytes = 4096;
    static constexpr std::size_t kMaximumParagraphLines = 256;
    static constexpr std::size_t kMaximumTextBytes = 16 * 1024 * 1024;

    static std::shared_ptr<TextColumnView> create();
    ~TextColumnView() override;

    // The text kept: the one set, or its start and the note when it was beyond kMaximumTextBytes.
    const std::string& text() const { return _text; }
    void setText(std::string text);
    const Font& font() const { return _font; }
    void setFont(Font font);
    Color textColor() const { return _textColor; }
    void setTextColor(const Color& color);

    // Lays the column out with its top left at `origin` (the scroll view's content coordinates) and `width` wide,
    // lays out exactly the paragraphs inside `visible` (content coordinates: the scroll view's bounds), and puts
    // the view over that part. Answers the column's height.
    double place(Point origin, double width, const Rect& visible);
    // The same in the scroll view the column is in, inset on every side, whose content size it then sets.
    void placeIn(ScrollView& scrollView, double inset);
    double columnHeight() const { return _tops.empty() ? 0 : _tops.back(); }
    std::size_t paragraphCount() const { return _paragraphs.size(); }

    bool implementsDrawRect() const override { return true; }
    void drawRect(const Rect& rect, GraphicsContext& context) override;
    bool applyAppearanceAttribute(const std::string& attribute, const AppearanceValue& value) override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    struct Paragraph {
        std::size_t begin = 0;
        std::size_t length = 0;
        std::size_t characters = 0;
        std::size_t lines = 0;  // lines of the text in it
        double height = 0;
        bool exact = false;
    };

    TextColumnView() = default;
    void split();
    void estimate();
    void askToBePlaced();
    void measureFont();
    void sumTops();
    // The first paragraph whose bottom is below y (column coordinates).
    std::size_t paragraphAt(double y) const;
    std::unique_ptr<TextLayout> layOut(const Paragraph& paragraph) const;

    std::string _text;
    Font _font = Font::systemFont(17);
    Color _textColor = Color::black();
    std::vector<Paragraph> _paragraphs;
    std::vector<double> _tops;  // one more than the paragraphs: each one's top, then the column's height
    double _width = -1;
    double _lineHeight = 0;
    double _characterWidth = 0;
    Point _origin;
    // The laid-out paragraphs of the part seen, by index, kept for drawing.
    std::map<std::size_t, std::unique_ptr<TextLayout>> _visible;
};

}  // namespace ui
