#pragma once
// What a navigation bar shows for one controller: a title (or a title view) and bar button items on the left and
// on the right. Bars follow changes through key-value observing ("title", "titleView", "leftBarButtonItems",
// "rightBarButtonItems"). Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Object.h"

namespace ui {

class BarButtonItem;
class View;

class NavigationItem : public base::Object {
public:
    static std::shared_ptr<NavigationItem> create(const std::string& title = {});

    const std::string& title() const { return _title; }
    void setTitle(const std::string& title);
    const std::shared_ptr<View>& titleView() const { return _titleView; }
    void setTitleView(std::shared_ptr<View> view);

    // The first of the lists, or nullptr.
    std::shared_ptr<BarButtonItem> leftBarButtonItem() const;
    std::shared_ptr<BarButtonItem> rightBarButtonItem() const;
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    // Outermost first.
    const std::vector<std::shared_ptr<BarButtonItem>>& leftBarButtonItems() const { return _left; }
    const std::vector<std::shared_ptr<BarButtonItem>>& rightBarButtonItems() const { return _right; }
    void setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    void setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    bool hidesBackButton() const { return _hidesBackButton; }
    void setHidesBackButton(bool hides) { _hidesBackButton = hides; }
    // The item whose title the back button shows while this item lies below the top one; its own target and
    // action are not used (the button always goes back). Without one the back button shows this item's title.
    const std::shared_ptr<BarButtonItem>& backBarButtonItem() const { return _backBarButtonItem; }
    void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) { _backBarButtonItem = std::move(item); }

private:
    NavigationItem() = default;

    std::string _title;
    std::shared_ptr<View> _titleView;
    std::vector<std::shared_ptr<BarButtonItem>> _left;
    std::vector<std::shared_ptr<BarButtonItem>> _right;
    bool _hidesBackButton = false;
    std::shared_ptr<BarButtonItem> _backBarButtonItem;
};

}  // namespace ui
