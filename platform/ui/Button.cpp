/*
 * Keeps titles, title colours and images in maps keyed by control state, and shows the ones for
 * the current state through a label and an image view. Setters, state changes and tint changes all
 * end in update(), which picks the values again and asks for layout. layoutSubviews then centres
 * the image and title as one row, using the same measurements as sizeThatFits.
 */
#include "platform/ui/Button.h"

#include <algorithm>

#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace ui {

namespace {

constexpr double kImageTitleGap = 4;
constexpr double kMinimumHeight = 30;
// Shared by the title and the image, so that both fade alike.
constexpr double kDisabledAlpha = 0.35;

// Takes the state out of an attribute name. With the prefix "titleColor", "titleColor[disabled]"
// has 20 characters, so the name starts at 11 and is 20 - 10 - 2 = 8 long: "disabled". An empty
// attribute fails the prefix test first, so back() is not reached on it. An unknown state name
// gives nullopt.
std::optional<unsigned> stateNamed(const std::string& attribute, const std::string& prefix) {
    if (attribute.rfind(prefix + "[", 0) != 0 || attribute.back() != ']') return std::nullopt;
    std::string name = attribute.substr(prefix.size() + 1, attribute.size() - prefix.size() - 2);
    if (name == "normal") return ControlStateNormal;
    if (name == "highlighted") return ControlStateHighlighted;
    if (name == "disabled") return ControlStateDisabled;
    if (name == "selected") return ControlStateSelected;
    return std::nullopt;
}

}  // namespace

std::shared_ptr<Button> Button::create(ButtonType type, const Rect& frame) {
    auto button = std::shared_ptr<Button>(new Button);
    button->initButton(type, frame);
    return button;
}

void Button::initButton(ButtonType type, const Rect& frame) {
    initWithFrame(frame);
    _type = type;
    Appearance::DefaultsScope defaults;
    _titleLabel = Label::create();
    _titleLabel->setFont(Font::systemFont(15));
    _titleLabel->setTextAlignment(TextAlignment::Center);
    _imageView = ImageView::create();
    addSubview(_imageView);
    addSubview(_titleLabel);
    update();
}

// The result points into the map itself, so it must be used before that entry is erased. Null
// means that no entry fits, and each caller then supplies its own default.
template <class Map>
const typename Map::mapped_type* Button::lookup(const Map& map, unsigned state) {
    // The platform's order: the exact state, then disabled or highlighted alone, then normal.
    for (unsigned s : {state, state & ControlStateDisabled, state & ControlStateHighlighted, state & ControlStateSelected,
                       unsigned{ControlStateNormal}}) {
        auto it = map.find(s);
        if (it != map.end()) return &it->second;
    }
    return nullptr;
}

// nullopt removes the state's entry, so the fallback applies again. An empty string is different:
// it is stored as a title and hides the normal state's one.
void Button::setTitle(std::optional<std::string> title, unsigned state) {
    if (title)
        _titles[state] = *title;
    else
        _titles.erase(state);
    update();
}

std::optional<std::string> Button::titleForState(unsigned state) const {
    if (auto* t = lookup(_titles, state)) return *t;
    return std::nullopt;
}

void Button::setTitleColor(std::optional<Color> color, unsigned state) {
    // Spelled the way stateNamed reads it, so the noted name and the applied attribute agree.
    noteAppearanceAttributeSet("titleColor[" + std::string(state == ControlStateHighlighted ? "highlighted"
                                                           : state == ControlStateDisabled  ? "disabled"
                                                           : state == ControlStateSelected  ? "selected"
                                                                                            : "normal") +
                               "]");
    if (color)
        _titleColors[state] = *color;
    else
        _titleColors.erase(state);
    update();
}

// A colour set for exactly this state wins for both button types. After that a system button
// derives its colour from the normal one or the tint, while a custom button uses the stored
// colours and then white.
Color Button::titleColorForState(unsigned state) const {
    if (auto it = _titleColors.find(state); it != _titleColors.end()) return it->second;
    if (_type == ButtonType::System) {
        // Tested before highlighted, so a system button that is both looks disabled.
        if (state & ControlStateDisabled) {
            if (auto it = _titleColors.find(ControlStateDisabled); it != _titleColors.end()) return it->second;
            return Color::white(0.56);
        }
        Color normal = _titleColors.count(ControlStateNormal) ? _titleColors.at(ControlStateNormal) : tintColor();
        if (state & ControlStateHighlighted) {
            if (auto it = _titleColors.find(ControlStateHighlighted); it != _titleColors.end()) return it->second;
            // Scales the colour's own alpha instead of replacing it: 1.0 becomes 0.2, and a
            // half-transparent 0.5 becomes 0.1.
            return normal.withAlpha(normal.alpha * 0.2);
        }
        return normal;
    }
    if (auto* c = lookup(_titleColors, state)) {
        // Without a colour of its own for it, a disabled button's title is its usual one, faded.
        if ((state & ControlStateDisabled) && !_titleColors.count(state) && !_titleColors.count(ControlStateDisabled))
            return c->withAlpha(c->alpha * kDisabledAlpha);
        return *c;
    }
    return (state & ControlStateDisabled) ? Color::whiteColor().withAlpha(kDisabledAlpha) : Color::whiteColor();
}

void Button::setImage(std::shared_ptr<Image> image, unsigned state) {
    if (image)
        _images[state] = std::move(image);
    else
        _images.erase(state);
    update();
}

std::shared_ptr<Image> Button::imageForState(unsigned state) const {
    if (auto* i = lookup(_images, state)) return *i;
    return nullptr;
}

std::string Button::currentTitle() const { return titleForState(state()).value_or(""); }

void Button::update() {
    // The state and tint hooks lead here too, and may run before initButton has made the label;
    // there is nothing to show until then.
    if (!_titleLabel) return;
    unsigned s = state();
    _titleLabel->setText(currentTitle());
    _titleLabel->setTextColor(titleColorForState(s));
    _imageView->setImage(imageForState(s));
    // A disabled button without an image of its own for that state shows its usual one faded, as its title is.
    const bool ownDisabledImage = _images.count(s) || _images.count(ControlStateDisabled);
    // Sets 1.0 explicitly in the other case, so that a button enabled again loses its fade.
    _imageView->setAlpha((s & ControlStateDisabled) && !ownDisabledImage ? kDisabledAlpha : 1.0);
    // A new title or image can have another size, which moves both views.
    setNeedsLayout();
}

void Button::stateDidChange() {
    Control::stateDidChange();
    update();
}

// A system button without a normal title colour takes it from the tint, so the label's colour has
// to be worked out again.
void Button::tintColorDidChange() {
    Control::tintColorDidChange();
    update();
}

// Ignores the offered size and answers the natural one. A 40 x 18 title beside a 20 x 20 image
// gives 40 + 20 + 4 = 64 wide and 30 high, the minimum. An empty title or a missing image takes no
// width and no gap.
Size Button::sizeThatFits(Size) const {
    Size title = _titleLabel->text().empty() ? Size{} : _titleLabel->sizeThatFits({});
    Size image = _imageView->image() ? _imageView->image()->size() : Size{};
    double gap = title.width > 0 && image.width > 0 ? kImageTitleGap : 0;
    return {title.width + image.width + gap, std::max({kMinimumHeight, title.height, image.height})};
}

void Button::layoutSubviews() {
    Control::layoutSubviews();
    Rect b = bounds();
    Size title = _titleLabel->text().empty() ? Size{} : _titleLabel->sizeThatFits({});
    title.width = std::min(title.width, b.width());
    Size image = _imageView->image() ? _imageView->image()->size() : Size{};
    double gap = title.width > 0 && image.width > 0 ? kImageTitleGap : 0;
    // Centres the row: in bounds 100 wide starting at 0, a 40 wide title and a 20 wide image leave
    // 36, so the image starts at 18 and the title at 18 + 20 + 4 = 42. When the row is wider than
    // the bounds, it starts at their left edge instead of before it.
    double x = b.x() + std::max(0.0, (b.width() - title.width - image.width - gap) * 0.5);
    _imageView->setFrame({x, b.midY() - image.height * 0.5, image.width, image.height});
    _titleLabel->setFrame({x + image.width + gap, b.midY() - title.height * 0.5, title.width, title.height});
}

bool Button::applyAppearanceAttribute(const std::string& attribute, const AppearanceValue& value) {
    // Takes the attribute only when both the state name and the value's type fit; anything else
    // goes on to Control.
    if (auto state = stateNamed(attribute, "titleColor"); state && std::holds_alternative<Color>(value)) {
        setTitleColor(std::get<Color>(value), *state);
        return true;
    }
    return Control::applyAppearanceAttribute(attribute, value);
}

bool Button::isKindOfClassNamed(std::string_view name) const { return name == "Button" || Control::isKindOfClassNamed(name); }

}  // namespace ui
