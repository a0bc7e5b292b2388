#pragma once
// A toolbar: bar button items laid out left to right as buttons, flexible spaces sharing the width left over and
// fixed spaces taking their width. It follows changes of its items. 44 points high. Background as for the
// navigation bar (bar tint, white or black by the bar style, 85 % when translucent).
//
// Appearance attributes: "barTintColor", besides View's. Main thread only.
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/BarStyle.h"
#include "platform/ui/View.h"

namespace ui {

class BarButtonItem;
class BarItemButton;
class Button;

class Toolbar : public View {
public:
    static constexpr double kHeight = 44;
    static std::shared_ptr<Toolbar> create(const Rect& frame = {});

    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return _items; }
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);

    BarStyle barStyle() const { return _barStyle; }
    void setBarStyle(BarStyle style);
    bool isTranslucent() const { return _translucent; }
    void setTranslucent(bool translucent);
    std::optional<Color> barTintColor() const { return _barTintColor; }
    void setBarTintColor(std::optional<Color> color);

    std::shared_ptr<Button> buttonForItem(const BarButtonItem* item) const;

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    bool applyAppearanceAttribute(const std::string& attribute, const AppearanceValue& value) override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    Toolbar() = default;
    void updateBackground();

    std::vector<std::shared_ptr<BarButtonItem>> _items;
    // One per item; nullptr for spaces.
    std::vector<std::shared_ptr<BarItemButton>> _buttons;
    BarStyle _barStyle = BarStyle::Default;
    bool _translucent = true;
    std::optional<Color> _barTintColor;
};

}  // namespace ui
