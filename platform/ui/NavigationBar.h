#pragma once
// A navigation bar: a stack of navigation items of which it shows the top one: its title (or title view) in the
// middle, its left items (or a back button to the item below, unless hidden) and its right items as buttons.
// It follows changes of the shown item and of its bar button items. 44 points high.
//
// The background is the bar tint colour, else white (black for the black style), at 85 % when translucent.
// Title text: bold 17 points, black (white for the black style), unless the title text attributes say otherwise.
// A tap on the back button asks the delegate (the navigation controller) whether to pop.
//
// Appearance attributes: "barTintColor", "titleTextAttributes", besides View's. Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/BarStyle.h"
#include "platform/graphics/TextAttributes.h"
#include "platform/ui/View.h"

namespace ui {

class BarButtonItem;
class BarItemButton;
class Button;
class Label;
class NavigationBar;
class NavigationItem;

class NavigationBarDelegate {
public:
    virtual ~NavigationBarDelegate() = default;
    // The back button was tapped; answer whether the bar pops the item itself.
    virtual bool navigationBarShouldPopItem(NavigationBar& bar, NavigationItem& item) = 0;
};

class NavigationBar : public View {
public:
    static constexpr double kHeight = 44;
    static std::shared_ptr<NavigationBar> create(const Rect& frame = {});
    ~NavigationBar() override;

    const std::vector<std::shared_ptr<NavigationItem>>& items() const { return _items; }
    std::shared_ptr<NavigationItem> topItem() const { return _items.empty() ? nullptr : _items.back(); }
    std::shared_ptr<NavigationItem> backItem() const;
    void pushNavigationItem(std::shared_ptr<NavigationItem> item, bool animated);
    std::shared_ptr<NavigationItem> popNavigationItemAnimated(bool animated);
    void setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool animated);

    BarStyle barStyle() const { return _barStyle; }
    void setBarStyle(BarStyle style);
    bool isTranslucent() const { return _translucent; }
    void setTranslucent(bool translucent);
    std::optional<Color> barTintColor() const { return _barTintColor; }
    void setBarTintColor(std::optional<Color> color);
    const TextAttributes& titleTextAttributes() const { return _titleTextAttributes; }
    void setTitleTextAttributes(TextAttributes attributes);

    std::shared_ptr<NavigationBarDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<NavigationBarDelegate> delegate) { _delegate = std::move(delegate); }

    // What is shown now.
    std::shared_ptr<Label> titleLabel() const { return _titleLabel; }
    std::shared_ptr<Button> buttonForItem(const BarButtonItem* item) const;
    std::shared_ptr<Button> backButton() const;
    // The item of the back button shown now (its title the arrow and the title of the item below), else none.
    std::shared_ptr<BarButtonItem> backBarButtonItem() const { return _back ? _backItem : nullptr; }
    // What a back button's title starts with.
    static constexpr const char* kBackArrow = "\u2039 ";

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    bool implementsDrawRect() const override { return true; }
    void drawRect(const Rect& rect, GraphicsContext& context) override;
    bool applyAppearanceAttribute(const std::string& attribute, const AppearanceValue& value) override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    NavigationBar() = default;
    void showTopItem();
    void updateBackground();
    void updateTitle();
    void backTapped();

    std::vector<std::shared_ptr<NavigationItem>> _items;
    std::weak_ptr<NavigationItem> _observed;
    BarStyle _barStyle = BarStyle::Default;
    bool _translucent = true;
    std::optional<Color> _barTintColor;
    TextAttributes _titleTextAttributes;
    std::weak_ptr<NavigationBarDelegate> _delegate;
    std::shared_ptr<Label> _titleLabel;
    std::shared_ptr<View> _titleView;
    std::shared_ptr<BarItemButton> _back;
    std::shared_ptr<BarButtonItem> _backItem;
    std::vector<std::shared_ptr<BarItemButton>> _left;
    std::vector<std::shared_ptr<BarItemButton>> _right;
};

}  // namespace ui
