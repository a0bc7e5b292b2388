/*
 * Builds tab bar items and announces title and image changes through key-value observing; create
 * fills the fields directly and sends no notices.
 */
#include "platform/ui/TabBarItem.h"

#include "platform/graphics/Image.h"

namespace ui {

std::shared_ptr<TabBarItem> TabBarItem::create(const std::string& title, std::shared_ptr<Image> image, int tag) {
    auto item = std::shared_ptr<TabBarItem>(new TabBarItem);
    item->_title = title;
    item->_image = std::move(image);
    item->_tag = tag;
    return item;
}

void TabBarItem::setTitle(const std::string& title) {
    // An equal title returns before the notices, whereas setImage announces even the same image.
    if (title == _title) return;
    willChangeValueForKey("title");
    _title = title;
    didChangeValueForKey("title");
}

void TabBarItem::setImage(std::shared_ptr<Image> image) {
    willChangeValueForKey("image");
    _image = std::move(image);
    didChangeValueForKey("image");
}

}  // namespace ui
