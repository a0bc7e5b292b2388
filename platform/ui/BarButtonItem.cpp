/*
 * Builds bar items from a title, an image, a system item or a view, all through the first create,
 * and reports changes to observers. BarItemButton observes the title, image, enabled and tintColor
 * keys and refreshes itself from the item on each report; a tap on it comes back here through
 * performAction.
 */
#include "platform/ui/BarButtonItem.h"

#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

namespace ui {

std::shared_ptr<BarButtonItem> BarButtonItem::create(const std::string& title, BarButtonItemStyle style,
                                                     std::weak_ptr<base::Object> target, base::Selector action) {
    // The constructor is private, so items made here are owned by a shared_ptr from the start,
    // which shared_from_this in performAction relies on.
    auto item = std::shared_ptr<BarButtonItem>(new BarButtonItem);
    item->_title = title;
    item->_style = style;
    item->_target = std::move(target);
    item->_action = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::createWithImage(std::shared_ptr<Image> image, BarButtonItemStyle style,
                                                              std::weak_ptr<base::Object> target,
                                                              base::Selector action) {
    auto item = create({}, style, std::move(target), std::move(action));
    // Set directly, without a change report, as nobody can observe the item yet.
    item->_image = std::move(image);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::createWithSystemItem(BarButtonSystemItem system,
                                                                   std::weak_ptr<base::Object> target,
                                                                   base::Selector action) {
    const char* title = "";
    BarButtonItemStyle style = BarButtonItemStyle::Plain;
    switch (system) {
        // Done and Save take the Done style, which BarItemButton draws in bold; the other system
        // items stay Plain.
        case BarButtonSystemItem::Done: title = "Done", style = BarButtonItemStyle::Done; break;
        case BarButtonSystemItem::Cancel: title = "Cancel"; break;
        case BarButtonSystemItem::Edit: title = "Edit"; break;
        case BarButtonSystemItem::Save: title = "Save", style = BarButtonItemStyle::Done; break;
        case BarButtonSystemItem::Add: title = "+"; break;
        case BarButtonSystemItem::Search: title = "Search"; break;
        case BarButtonSystemItem::Trash: title = "Delete"; break;
        // Spaces keep the empty title; isSpace() knows them by the system item stored below.
        case BarButtonSystemItem::FlexibleSpace:
        case BarButtonSystemItem::FixedSpace: break;
    }
    auto item = create(title, style, std::move(target), std::move(action));
    item->_systemItem = system;
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::createWithCustomView(std::shared_ptr<View> view) {
    auto item = create("", BarButtonItemStyle::Plain);
    item->_customView = std::move(view);
    return item;
}

void BarButtonItem::setTitle(const std::string& title) {
    // An equal value returns before any report, so observers do not refresh for nothing.
    if (title == _title) return;
    willChangeValueForKey("title");
    _title = title;
    didChangeValueForKey("title");
}

void BarButtonItem::setImage(std::shared_ptr<Image> image) {
    // Compares pointers, not pixels: another object with the same picture counts as a change.
    if (image == _image) return;
    willChangeValueForKey("image");
    _image = std::move(image);
    didChangeValueForKey("image");
}

void BarButtonItem::setEnabled(bool enabled) {
    if (enabled == _enabled) return;
    willChangeValueForKey("enabled");
    _enabled = enabled;
    didChangeValueForKey("enabled");
}

void BarButtonItem::setTintColor(std::optional<Color> color) {
    if (color == _tintColor) return;
    willChangeValueForKey("tintColor");
    _tintColor = color;
    didChangeValueForKey("tintColor");
}

void BarButtonItem::performAction() {
    if (!_enabled || _action.isNull()) return;
    // Keeps the item alive through the call, since the action may drop the last other reference to
    // it, for example by replacing the bar's items.
    auto keep = shared_from_this();
    // The locked target likewise lives until the action returns; if it is already gone, the tap
    // does nothing.
    if (auto target = _target.lock()) _action.perform(*target, base::Value(keep));
}

}  // namespace ui
