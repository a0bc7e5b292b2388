#pragma once
// The button through which a navigation bar or toolbar shows one bar button item: its title (bold for the done
// style), enabled state and tint follow the item, and a tap performs the item's action. Main thread only.
#include <memory>

#include "platform/ui/Button.h"

namespace ui {

class BarButtonItem;

class BarItemButton : public Button {
public:
    static std::shared_ptr<BarItemButton> create(const std::shared_ptr<BarButtonItem>& item);
    ~BarItemButton() override;

    std::shared_ptr<BarButtonItem> item() const { return _item.lock(); }
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    BarItemButton() = default;
    void refresh();
    void tapped();

    std::weak_ptr<BarButtonItem> _item;
};

}  // namespace ui
