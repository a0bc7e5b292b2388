/*
 * Keeps a list of segments and the index of the selected one, and derives sizes, hit testing and
 * drawing from them. Inserting and removing shift the index so that the selection stays with its
 * segment. For an index out of range, insertion clamps, the other changes to a segment do nothing,
 * and the getters return an empty value or false. A tap goes through endTracking, which selects
 * and then sends the actions; drawRect works out fonts and colours afresh from the attributes
 * stored per state.
 */
#include "platform/ui/SegmentedControl.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/TextLayout.h"

namespace ui {

namespace {
constexpr double kHeight = 29;
constexpr double kPadding = 12;
}  // namespace

std::shared_ptr<SegmentedControl> SegmentedControl::create(std::vector<std::string> titles, const Rect& frame) {
    auto control = std::shared_ptr<SegmentedControl>(new SegmentedControl);
    control->initWithFrame(frame);
    for (auto& title : titles) control->_segments.push_back({std::move(title), true, nullptr});
    // Sized only after the segments are added, since sizeThatFits measures them; the origin passed
    // in is kept.
    if (frame.isEmpty()) control->setFrame({frame.origin, control->sizeThatFits({})});
    return control;
}

void SegmentedControl::insertSegmentWithTitle(const std::string& title, long index, bool) {
    index = std::clamp(index, 0L, numberOfSegments());
    _segments.insert(_segments.begin() + index, Segment{title, true, nullptr});
    // With segment 1 selected, inserting at 1 moves the selection to 2, while inserting at 2
    // leaves it. NoSegment is below every clamped index, so it stays.
    if (_selected >= index) ++_selected;
    setNeedsDisplay();
}

std::shared_ptr<SegmentedControl> SegmentedControl::createWithImages(std::vector<std::shared_ptr<Image>> images,
                                                                     const Rect& frame) {
    auto control = create({}, frame);
    for (auto& image : images) control->insertSegmentWithImage(std::move(image), control->numberOfSegments());
    // create saw no segments yet and so chose a width of 0 for an empty frame; measure again now
    // that the images are in.
    if (frame.isEmpty()) control->setFrame({frame.origin, control->sizeThatFits({})});
    return control;
}

void SegmentedControl::insertSegmentWithImage(std::shared_ptr<Image> image, long index, bool animated) {
    insertSegmentWithTitle(std::string(), index, animated);
    // The count already includes the new segment, so the limit is one less than it. Index 10 on
    // three segments inserts at 3, and the clamp to 4 - 1 finds that same segment.
    _segments[static_cast<std::size_t>(std::clamp(index, 0L, numberOfSegments() - 1))].image = std::move(image);
}

std::shared_ptr<Image> SegmentedControl::imageForSegmentAtIndex(long index) const {
    return index >= 0 && index < numberOfSegments() ? _segments[static_cast<std::size_t>(index)].image : nullptr;
}

void SegmentedControl::setImage(std::shared_ptr<Image> image, long index) {
    if (index < 0 || index >= numberOfSegments()) return;
    auto& segment = _segments[static_cast<std::size_t>(index)];
    segment.image = std::move(image);
    // A null image only removes the old one and leaves the title as it is.
    if (segment.image) segment.title.clear();
    setNeedsDisplay();
}

void SegmentedControl::removeSegmentAtIndex(long index, bool) {
    if (index < 0 || index >= numberOfSegments()) return;
    _segments.erase(_segments.begin() + index);
    // Removing the selected segment selects none and sends no action. With 3 selected, removing 1
    // makes it 2.
    if (_selected == index) _selected = NoSegment;
    else if (_selected > index) --_selected;
    setNeedsDisplay();
}

void SegmentedControl::removeAllSegments() {
    _segments.clear();
    _selected = NoSegment;
    setNeedsDisplay();
}

std::string SegmentedControl::titleForSegmentAtIndex(long index) const {
    return index >= 0 && index < numberOfSegments() ? _segments[static_cast<std::size_t>(index)].title : std::string();
}

void SegmentedControl::setTitle(const std::string& title, long index) {
    if (index < 0 || index >= numberOfSegments()) return;
    auto& segment = _segments[static_cast<std::size_t>(index)];
    segment.title = title;
    // Measuring and drawing prefer an image to a title, so an image left here would hide the new
    // title.
    segment.image.reset();
    setNeedsDisplay();
}

bool SegmentedControl::isEnabledForSegmentAtIndex(long index) const {
    return index >= 0 && index < numberOfSegments() && _segments[static_cast<std::size_t>(index)].enabled;
}

void SegmentedControl::setEnabled(bool enabled, long index) {
    if (index < 0 || index >= numberOfSegments()) return;
    // Disabling the selected segment doesn't deselect it; the flag blocks taps and dims the
    // drawing, while setSelectedSegmentIndex ignores it.
    _segments[static_cast<std::size_t>(index)].enabled = enabled;
    setNeedsDisplay();
}

void SegmentedControl::setSelectedSegmentIndex(long index) {
    _selected = index >= 0 && index < numberOfSegments() ? index : NoSegment;
    setNeedsDisplay();
}

void SegmentedControl::setTitleTextAttributes(TextAttributes attributes, unsigned state) {
    // These names must match the ones applyAppearanceAttribute accepts.
    noteAppearanceAttributeSet(state == ControlStateHighlighted ? "titleTextAttributes[highlighted]"
                               : state == ControlStateSelected  ? "titleTextAttributes[selected]"
                                                                : "titleTextAttributes[normal]");
    _attributes[state] = std::move(attributes);
    setNeedsDisplay();
}

TextAttributes SegmentedControl::titleTextAttributesForState(unsigned state) const {
    auto it = _attributes.find(state);
    // An unset state yields attributes with no font or colour, which lets callers fall back field
    // by field.
    return it == _attributes.end() ? TextAttributes{} : it->second;
}

Rect SegmentedControl::rectForSegmentAtIndex(long index) const {
    Rect b = bounds();
    // At least one, so an empty control doesn't divide by zero. With 300 points and three
    // segments, index 2 starts at 200 and is 100 wide. The index itself isn't checked.
    long n = std::max(1L, numberOfSegments());
    double w = b.width() / static_cast<double>(n);
    return {b.x() + w * static_cast<double>(index), b.y(), w, b.height()};
}

// Segments share one width, so the widest sets it: 40.3 points in three segments gives (40.3 + 24)
// * 3 = 192.9, rounded up to 193. Titles are measured in the normal state's font only, and the
// size offered is ignored.
Size SegmentedControl::sizeThatFits(Size) const {
    double widest = 0;
    Font font = titleTextAttributesForState(ControlStateNormal).font.value_or(Font::systemFont(13));
    for (const auto& s : _segments)
        widest = std::max(widest, s.image ? s.image->size().width : TextLayout(s.title, font).size().width);
    return {std::ceil((widest + 2 * kPadding) * static_cast<double>(_segments.size())), kHeight};
}

void SegmentedControl::endTracking(Point location) {
    Control::endTracking(location);
    // Lifting the finger outside the control changes nothing.
    if (!bounds().contains(location) || _segments.empty()) return;
    long index = static_cast<long>((location.x - bounds().x()) / rectForSegmentAtIndex(0).width());
    // In a 300-point control with three segments, x = 250 gives 2.5 and so segment 2. The clamp
    // catches a quotient that reaches 3 at the right edge.
    index = std::clamp(index, 0L, numberOfSegments() - 1);
    if (index == _selected || !isEnabledForSegmentAtIndex(index)) return;
    // The index changes before the actions go out, so their handlers read the new selection.
    setSelectedSegmentIndex(index);
    sendActionsForControlEvents(ControlEventValueChanged);
}

void SegmentedControl::drawRect(const Rect&, GraphicsContext& context) {
    // A one-point line is centred on its path, so the half-point inset keeps the whole border
    // inside the bounds.
    Rect b = bounds().insetBy(0.5, 0.5);
    Color tint = tintColor();
    if (!isEnabled()) context.setAlpha(0.5);
    for (long i = 0; i < numberOfSegments(); ++i) {
        Rect r = rectForSegmentAtIndex(i).intersection(b);
        bool selected = i == _selected;
        if (selected) {
            context.setFillColor(tint);
            context.fillRect(r);
        }
        unsigned state = selected ? ControlStateSelected : ControlStateNormal;
        TextAttributes attributes = titleTextAttributesForState(state);
        // The highlighted attributes step in only when the selected state sets neither colour nor
        // font; a font alone is enough to keep them out.
        if (selected && !attributes.foregroundColor && !attributes.font)
            attributes = titleTextAttributesForState(ControlStateHighlighted);
        TextAttributes normal = titleTextAttributesForState(ControlStateNormal);
        // A selected title without its own font borrows the normal one, but it never borrows the
        // normal colour, which could vanish against the tint fill.
        Font font = attributes.font.value_or(normal.font.value_or(Font::systemFont(13)));
        // A translucent background is made opaque here so that the title stays solid on the fill.
        Color fallback = backgroundColor().isClear() ? Color::whiteColor() : backgroundColor().withAlpha(1);
        Color colour = attributes.foregroundColor.value_or(selected ? fallback : normal.foregroundColor.value_or(tint));
        const auto& segment = _segments[static_cast<std::size_t>(i)];
        // Scales the colour's own alpha: 0.5 becomes 0.2.
        if (!segment.enabled) colour = colour.withAlpha(colour.alpha * 0.4);
        if (segment.image) {
            const Size size = segment.image->size();
            // Confines the dimming to this image; otherwise it would carry over to the divider and
            // the segments after it.
            context.saveGState();
            if (!segment.enabled) context.setAlpha(0.4);
            context.drawImage(*segment.image, {r.midX() - size.width * 0.5, r.midY() - size.height * 0.5, size.width,
                                               size.height});
            context.restoreGState();
            // Drawn here as well because the continue below skips the title's divider. It
            // straddles the boundary, from 99.5 to 100.5 for one at 100. The first segment has the
            // border on its left instead.
            if (i > 0) {
                context.setFillColor(tint);
                context.fillRect({r.x() - 0.5, r.y(), 1, r.height()});
            }
            continue;
        }
        TextLayout layout(segment.title, font);
        layout.setLineBreakMode(LineBreakMode::TruncateTail);
        // Leaves 4 points on either side, so 100 points give 92 for the title. The width is set
        // before size() is read, so the height used for centring belongs to the truncated text.
        layout.setWidth(std::max(0.0, r.width() - 8));
        layout.setAlignment(TextAlignment::Center);
        Size s = layout.size();
        layout.draw(context, {r.x() + 4, r.midY() - s.height * 0.5}, colour);
        if (i > 0) {
            context.setFillColor(tint);
            context.fillRect({r.x() - 0.5, r.y(), 1, r.height()});
        }
    }
    // Stroked last so that the fill of the selected segment doesn't cover the border.
    context.setStrokeColor(tint);
    context.setLineWidth(1);
    context.strokeRect(b);
}

bool SegmentedControl::applyAppearanceAttribute(const std::string& attribute, const AppearanceValue& value) {
    // Matches on the prefix, and names other than the two tested below count as normal. A value of
    // another type goes on to Control.
    if (attribute.rfind("titleTextAttributes[", 0) == 0 && std::holds_alternative<TextAttributes>(value)) {
        unsigned state = attribute == "titleTextAttributes[highlighted]" ? ControlStateHighlighted
                         : attribute == "titleTextAttributes[selected]"  ? ControlStateSelected
                                                                         : ControlStateNormal;
        setTitleTextAttributes(std::get<TextAttributes>(value), state);
        return true;
    }
    return Control::applyAppearanceAttribute(attribute, value);
}

bool SegmentedControl::isKindOfClassNamed(std::string_view name) const {
    return name == "SegmentedControl" || Control::isKindOfClassNamed(name);
}

}  // namespace ui
