#pragma once
// A button of a navigation bar or toolbar: a title (or a system item's title), a style, enabled, a tint, and a
// target-action pair; or a custom view; or a flexible or fixed space of a toolbar.
//
// The bar shows the item through a button of its own and follows changes of title, enabled and tint (key-value
// observing of "title", "enabled", "tintColor"). A tap on that button calls the action on the target with the
// item as the argument; the target is held weakly. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Object.h"
#include "platform/base/Selector.h"
#include "platform/graphics/Color.h"

namespace ui {

class Image;
class View;

enum class BarButtonItemStyle : long { Plain = 0, Bordered = 1, Done = 2 };
enum class BarButtonSystemItem : long {
    Done = 0,
    Cancel = 1,
    Edit = 2,
    Save = 3,
    Add = 4,
    FlexibleSpace = 5,
    FixedSpace = 6,
    Search = 7,
    Trash = 16,
};

class BarButtonItem : public base::Object {
public:
    static std::shared_ptr<BarButtonItem> create(const std::string& title, BarButtonItemStyle style,
                                                 std::weak_ptr<base::Object> target = {}, base::Selector action = {});
    static std::shared_ptr<BarButtonItem> createWithSystemItem(BarButtonSystemItem item,
                                                               std::weak_ptr<base::Object> target = {},
                                                               base::Selector action = {});
    static std::shared_ptr<BarButtonItem> createWithCustomView(std::shared_ptr<View> view);
    // An item that shows an image instead of a title (initWithImage:style:target:action:).
    static std::shared_ptr<BarButtonItem> createWithImage(std::shared_ptr<Image> image, BarButtonItemStyle style,
                                                          std::weak_ptr<base::Object> target = {},
                                                          base::Selector action = {});

    const std::string& title() const { return _title; }
    void setTitle(const std::string& title);
    BarButtonItemStyle style() const { return _style; }
    void setStyle(BarButtonItemStyle style) { _style = style; }
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool enabled);
    std::optional<Color> tintColor() const { return _tintColor; }
    void setTintColor(std::optional<Color> color);
    std::optional<BarButtonSystemItem> systemItem() const { return _systemItem; }
    bool isSpace() const {
        return _systemItem == BarButtonSystemItem::FlexibleSpace || _systemItem == BarButtonSystemItem::FixedSpace;
    }
    // The width of a fixed space.
    double width() const { return _width; }
    void setWidth(double width) { _width = width; }
    const std::shared_ptr<View>& customView() const { return _customView; }
    const std::shared_ptr<Image>& image() const { return _image; }
    void setImage(std::shared_ptr<Image> image);
    int tag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }

    std::shared_ptr<base::Object> target() const { return _target.lock(); }
    const base::Selector& action() const { return _action; }
    void setTarget(std::weak_ptr<base::Object> target) { _target = std::move(target); }
    void setAction(base::Selector action) { _action = std::move(action); }

    // What a tap does: nothing while disabled.
    void performAction();

private:
    BarButtonItem() = default;

    std::string _title;
    BarButtonItemStyle _style = BarButtonItemStyle::Plain;
    bool _enabled = true;
    std::optional<Color> _tintColor;
    std::optional<BarButtonSystemItem> _systemItem;
    double _width = 0;
    std::shared_ptr<View> _customView;
    std::shared_ptr<Image> _image;
    int _tag = 0;
    std::weak_ptr<base::Object> _target;
    base::Selector _action;
};

}  // namespace ui
