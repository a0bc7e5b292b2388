/*
 * Stores one controller's bar content and wraps each replacement in a will-change and a did-change
 * call for the matching key, which is how a bar following the item learns of it. The setters for a
 * single button build a list and hand it to the list setters, so both ways in end in the same
 * store and the same notification.
 */
#include "platform/ui/NavigationItem.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/View.h"

namespace ui {

std::shared_ptr<NavigationItem> NavigationItem::create(const std::string& title) {
    auto item = std::shared_ptr<NavigationItem>(new NavigationItem);
    item->_title = title;
    return item;
}

void NavigationItem::setTitle(const std::string& title) {
    // Setting an equal title notifies nobody; the other setters here announce even an unchanged
    // value.
    if (title == _title) return;
    willChangeValueForKey("title");
    _title = title;
    didChangeValueForKey("title");
}

void NavigationItem::setTitleView(std::shared_ptr<View> view) {
    willChangeValueForKey("titleView");
    _titleView = std::move(view);
    didChangeValueForKey("titleView");
}

std::shared_ptr<BarButtonItem> NavigationItem::leftBarButtonItem() const { return _left.empty() ? nullptr : _left.front(); }

std::shared_ptr<BarButtonItem> NavigationItem::rightBarButtonItem() const {
    return _right.empty() ? nullptr : _right.front();
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated) {
    std::vector<std::shared_ptr<BarButtonItem>> items;
    // Replaces the whole side, not just its first button: a null item gives an empty list, which
    // clears the side.
    if (item) items.push_back(std::move(item));
    setLeftBarButtonItems(std::move(items), animated);
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated) {
    std::vector<std::shared_ptr<BarButtonItem>> items;
    if (item) items.push_back(std::move(item));
    setRightBarButtonItems(std::move(items), animated);
}

// The animated flag has no effect here; the new list is in place at once.
void NavigationItem::setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    willChangeValueForKey("leftBarButtonItems");
    _left = std::move(items);
    didChangeValueForKey("leftBarButtonItems");
}

void NavigationItem::setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    willChangeValueForKey("rightBarButtonItems");
    _right = std::move(items);
    didChangeValueForKey("rightBarButtonItems");
}

}  // namespace ui
