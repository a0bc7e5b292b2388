#include "ui/TextColumnView.h"

#include <algorithm>
#include <cmath>

#include "ui/ScrollView.h"
#include "ui/TextLayout.h"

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
    auto add = [&](std::size_t begin, std::size_t end) {
        _paragraphs.push_back({begin, end - begin, characterCount(text.substr(begin, end - begin)), 0, false});
    };
    std::size_t start = 0;
    while (true) {
        const std::size_t newline = text.find('\n', start);
        std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        const std::size_t lineEnd = end;
        if (end > start && text[end - 1] == '\r') --end;
        // A line too long for one cheap layout is cut after a space in its second half, else between characters.
        while (end - start > kMaximumParagraphBytes) {
            std::size_t cut = start + kMaximumParagraphBytes;
            const std::size_t space = text.rfind(' ', cut - 1);
            if (space != std::string_view::npos && space >= start + kMaximumParagraphBytes / 2) {
                cut = space + 1;
            } else {
                while (cut > start + 1 && isContinuationByte(text[cut])) --cut;
            }
            add(start, cut);
            start = cut;
        }
        add(start, end);
        if (newline == std::string_view::npos) break;
        start = lineEnd + 1;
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
        const double lines = std::max(1.0, std::ceil(static_cast<double>(paragraph.characters) * _characterWidth / width));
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
