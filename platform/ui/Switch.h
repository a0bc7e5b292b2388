#pragma once
// An on-off switch, 51 x 31 points: a rounded track filled with the on tint when on and outlined with the tint
// when off, and a round thumb (white unless given). A tap toggles it and sends the value-changed actions;
// setOn does not send them.
//
// Appearance attributes: "onTintColor", "thumbTintColor", besides View's ("tintColor"). Main thread only.
#include <memory>
#include <optional>

#include "platform/ui/Control.h"

namespace ui {

class Switch : public Control {
public:
    static constexpr Size kSize{51, 31};
    static std::shared_ptr<Switch> create(const Rect& frame = {});

    bool isOn() const { return _on; }
    void setOn(bool on, bool animated = false);
    Color onTintColor() const { return _onTintColor.value_or(Color::rgba(0.3, 0.85, 0.39)); }
    void setOnTintColor(std::optional<Color> color);
    Color thumbTintColor() const { return _thumbTintColor.value_or(Color::whiteColor()); }
    void setThumbTintColor(std::optional<Color> color);

    Size sizeThatFits(Size) const override { return kSize; }
    void endTracking(Point location) override;
    void tintColorDidChange() override { setNeedsDisplay(); }
    bool implementsDrawRect() const override { return true; }
    void drawRect(const Rect& rect, GraphicsContext& context) override;
    bool applyAppearanceAttribute(const std::string& attribute, const AppearanceValue& value) override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    Switch() = default;

    bool _on = false;
    std::optional<Color> _onTintColor;
    std::optional<Color> _thumbTintColor;
};

}  // namespace ui
