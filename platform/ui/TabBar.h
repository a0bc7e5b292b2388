#pragma once
// A tab bar: one button per tab bar item, side by side in equal widths, the selected one marked (its button
// selected, in the bar's tint). It follows changes of its items' titles and images. 49 points high. Background as
// for the toolbar (bar tint, else white; 85 % when translucent).
//
// A tap on an item's button tells the delegate (the tab bar controller); the bar does not change its selection by
// itself. Appearance attributes: "barTintColor", besides View's. Main thread only.
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/View.h"

namespace ui {

class ImageView;
class Label;
class TabBar;
class TabBarItem;

// How a tab bar shows one item: its image (at most 30 points square) above its title (10 points); the selected
// one's title in the tint colour, the others' in grey with their image dimmed. Taps go to the bar.
class TabBarButton : public Control {
public:
    static std::shared_ptr<TabBarButton> create();

    const std::shared_ptr<ImageView>& imageView() const { return _imageView; }
    const std::shared_ptr<Label>& titleLabel() const { return _titleLabel; }
    void setSelected(bool selected) override;
    void layoutSubviews() override;
    void tintColorDidChange() override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    TabBarButton() = default;
    void refreshColours();

    std::shared_ptr<ImageView> _imageView;
    std::shared_ptr<Label> _titleLabel;
};

class TabBarDelegate {
public:
    virtual ~TabBarDelegate() = default;
    virtual void tabBarDidSelectItem(TabBar& bar, const std::shared_ptr<TabBarItem>& item) = 0;
};

class TabBar : public View {
public:
    static constexpr double kHeight = 49;
    static std::shared_ptr<TabBar> create(const Rect& frame = {});
    ~TabBar() override;

    const std::vector<std::shared_ptr<TabBarItem>>& items() const { return _items; }
    void setItems(std::vector<std::shared_ptr<TabBarItem>> items, bool animated = false);
    // One of the items, or none.
    std::shared_ptr<TabBarItem> selectedItem() const { return _selectedItem.lock(); }
    void setSelectedItem(const std::shared_ptr<TabBarItem>& item);

    std::shared_ptr<TabBarDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<TabBarDelegate> delegate) { _delegate = std::move(delegate); }
    bool isTranslucent() const { return _translucent; }
    void setTranslucent(bool translucent);
    std::optional<Color> barTintColor() const { return _barTintColor; }
    void setBarTintColor(std::optional<Color> color);

    std::shared_ptr<TabBarButton> buttonForItem(const TabBarItem* item) const;

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    bool applyAppearanceAttribute(const std::string& attribute, const AppearanceValue& value) override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    TabBar() = default;
    void updateBackground();
    void refreshButton(std::size_t index);
    void buttonTapped(const std::shared_ptr<TabBarButton>& button);

    std::vector<std::shared_ptr<TabBarItem>> _items;
    std::vector<std::shared_ptr<TabBarButton>> _buttons;  // one per item
    std::weak_ptr<TabBarItem> _selectedItem;
    std::weak_ptr<TabBarDelegate> _delegate;
    bool _translucent = true;
    std::optional<Color> _barTintColor;
};

}  // namespace ui
