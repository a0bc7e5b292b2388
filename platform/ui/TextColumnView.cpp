#include "platform/ui/TextColumnView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/ScrollView.h"
#include "platform/graphics/TextLayout.h"

namespace ui {

namespace {

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t characterCount(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !isContinuationByte(c); }));
}

// A layout round settles within a few passes; the bound keeps a text whose estimates are far off from looping.
constexpr int kMaximumLayoutPasses = 8;

}  // namespace

std::shared_ptr<TextColumnView> TextColumnView::create() {
    auto view = std::shared_ptr<TextColumnView>(new TextColumnView());
    view->initWithFrame({});
    view->setUserInteractionEnabled(false);
    return view;
}

TextColumnView::~TextColumnView() = default;

bool TextColumnView::isKindOfClassNamed(std::string_view name) const {
    return name == "TextColumnView" || name == "Label" || View::isKindOfClassNamed(name);
}

bool TextColumnView::applyAppearanceAttribute(const std::string& attribute, const AppearanceValue& value) {
    if (attribute == "font" && std::holds_alternative<Font>(value)) setFont(std::get<Font>(value));
    else if (attribute == "textColor" && std::holds_alternative<Color>(value)) setTextColor(std::get<Color>(value));
    else return View::applyAppearanceAttribute(attribute, value);
    return true;
}

void TextColumnView::setText(std::string text) {
    if (text.size() > kMaximumTextBytes) {
        // The start of a text beyond what a column keeps, cut between characters, and a word to the reader.
        const std::size_t left = text.size();
        std::size_t cut = kMaximumTextBytes;
        while (cut > 0 && isContinuationByte(text[cut])) --cut;
        text.resize(cut);
        text += "\n\n[The rest of this text (" + std::to_string(left - cut) + " bytes) is not shown.]";
        text.shrink_to_fit();
    }
    if (text == _text) return;
    _text = std::move(text);
    split();
    estimate();
    setNeedsDisplay();
    askToBePlaced();
}

void TextColumnView::setFont(Font font) {
    noteAppearanceAttributeSet("font");
    _font = std::move(font);
    _lineHeight = 0;
    _visible.clear();
    for (auto& paragraph : _paragraphs) paragraph.exact = false;
    estimate();
    setNeedsDisplay();
    askToBePlaced();
}

void TextColumnView::askToBePlaced() {
    // What was laid out for the part seen is gone: the scroll view places the column again in its layout pass.
    // The change may come from anyone (the labels' appearance sets the font as the column comes into a window),
    // not only from the scroll view, which would otherwise go on showing the column as it was.
    if (auto scrollView = superview()) scrollView->setNeedsLayout();
}

void TextColumnView::setTextColor(const Color& color) {
    noteAppearanceAttributeSet("textColor");
    _textColor = color;
    setNeedsDisplay();
}

void TextColumnView::split() {
    _paragraphs.clear();
    _visible.clear();
    if (_text.empty()) return;
    const std::string_view text(_text);
    auto add = [&](std::size_t begin, std::size_t end, std::size_t lines) {
        if (end > begin && text[end - 1] == '\r') --end;
        _paragraphs.push_back({begin, end - begin, characterCount(text.substr(begin, end - begin)), lines, 0, false});
    };
    // Short lines go together into one paragraph (the layout breaks it at its line feeds), up to a cheap layout's
    // bytes or lines, so a text of many short or blank lines costs a few bytes a line, not a paragraph each.
    std::size_t group = 0, lines = 0;  // where the paragraph being gathered starts, and its lines so far
    std::size_t start = 0;             // the line being looked at
    while (true) {
        const std::size_t newline = text.find('\n', start);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        if (lines > 0 && (end - group > kMaximumParagraphBytes || lines >= kMaximumParagraphLines)) {
            add(group, start - 1, lines);  // up to the line feed before this line
            group = start;
            lines = 0;
        }
        // A line too long for one cheap layout is cut after a space in its second half, else between characters;
        // what is left of it starts the next paragraph.
        while (end - group > kMaximumParagraphBytes) {
            std::size_t cut = group + kMaximumParagraphBytes;
            const std::size_t space = text.rfind(' ', cut - 1);
            if (space != std::string_view::npos && space >= group + kMaximumParagraphBytes / 2) {
                cut = space + 1;
            } else {
                while (cut > group + 1 && isContinuationByte(text[cut])) --cut;
            }
            add(group, cut, 1);
            group = cut;
        }
        ++lines;
        if (newline == std::string_view::npos) {
            add(group, end, lines);
            break;
        }
        start = newline + 1;
    }
}

void TextColumnView::measureFont() {
    static constexpr std::string_view kSample = "The quick brown fox jumps over the lazy dog, 0123456789.";
    TextLayout sample(kSample, _font);
    sample.setWidth(std::nullopt);
    const Size size = sample.size();
    _lineHeight = std::max(1.0, size.height);
    _characterWidth = std::max(0.5, size.width / static_cast<double>(kSample.size()));
}

void TextColumnView::estimate() {
    if (!_paragraphs.empty() && _lineHeight <= 0) measureFont();
    const double width = std::max(1.0, _width);
    for (auto& paragraph : _paragraphs) {
        if (paragraph.exact) continue;
        const double wrapped = std::ceil(static_cast<double>(paragraph.characters) * _characterWidth / width);
        const double lines = std::max({1.0, static_cast<double>(paragraph.lines), wrapped});
        paragraph.height = lines * _lineHeight;
    }
    sumTops();
}

void TextColumnView::sumTops() {
    _tops.resize(_paragraphs.size() + 1);
    double y = 0;
    for (std::size_t i = 0; i < _paragraphs.size(); ++i) {
        _tops[i] = y;
        y += _paragraphs[i].height;
    }
    _tops.back() = y;
}

std::size_t TextColumnView::paragraphAt(double y) const {
    if (_paragraphs.empty()) return 0;
    // _tops[i + 1] is the bottom of paragraph i.
    const auto found = std::upper_bound(_tops.begin() + 1, _tops.end(), y);
    return std::min(_paragraphs.size() - 1, static_cast<std::size_t>(found - (_tops.begin() + 1)));
}

std::unique_ptr<TextLayout> TextColumnView::layOut(const Paragraph& paragraph) const {
    auto layout = std::make_unique<TextLayout>(std::string_view(_text).substr(paragraph.begin, paragraph.length), _font);
    layout->setLineBreakMode(LineBreakMode::WordWrap);
    layout->setWidth(std::max(0.0, _width));
    return layout;
}

double TextColumnView::place(Point origin, double width, const Rect& visible) {
    width = std::max(0.0, width);
    if (width != _width) {
        _width = width;
        _visible.clear();
        for (auto& paragraph : _paragraphs) paragraph.exact = false;
        estimate();
    }
    _origin = origin;
    const double top = std::max(0.0, visible.minY() - origin.y);
    const double bottom = visible.maxY() - origin.y;
    std::map<std::size_t, std::unique_ptr<TextLayout>> seen;
    if (!_paragraphs.empty() && bottom > top) {
        for (int pass = 0; pass < kMaximumLayoutPasses; ++pass) {
            bool changed = false;
            for (std::size_t i = paragraphAt(top); i < _paragraphs.size() && _tops[i] < bottom; ++i) {
                if (seen.count(i)) continue;
                auto kept = _visible.find(i);
                auto layout = kept != _visible.end() ? std::move(kept->second) : layOut(_paragraphs[i]);
                auto& paragraph = _paragraphs[i];
                if (!paragraph.exact) {
                    paragraph.height = layout->size().height;
                    paragraph.exact = true;
                    changed = true;
                }
                seen.emplace(i, std::move(layout));
            }
            if (!changed) break;
            sumTops();
        }
    }
    _visible = std::move(seen);
    setFrame({origin.x, std::max(origin.y, visible.minY()), width, std::max(0.0, std::min(bottom, columnHeight()) - top)});
    setNeedsDisplay();
    return columnHeight();
}

void TextColumnView::placeIn(ScrollView& scrollView, double inset) {
    const Rect bounds = scrollView.bounds();
    const double height = place({inset, inset}, bounds.size.width - 2 * inset, bounds);
    const Size content{bounds.size.width, height + 2 * inset};
    if (content != scrollView.contentSize()) scrollView.setContentSize(content);
}

void TextColumnView::drawRect(const Rect&, GraphicsContext& context) {
    const double top = frame().minY() - _origin.y;
    for (const auto& [index, layout] : _visible) layout->draw(context, {0, _tops[index] - top}, _textColor);
}

}  // namespace ui
