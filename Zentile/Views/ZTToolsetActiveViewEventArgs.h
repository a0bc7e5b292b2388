#pragma once
// What the toolset's active-view event carries: the view before and after the change (either may be null).
#include <memory>

#include "platform/base/Object.h"

namespace zentile {

class ZTView;

class ZTToolsetActiveViewEventArgs : public base::Object {
public:
    // initWithOldView:newView:
    static std::shared_ptr<ZTToolsetActiveViewEventArgs> create(std::shared_ptr<ZTView> oldView,
                                                                std::shared_ptr<ZTView> theNewView) {
        auto args = std::shared_ptr<ZTToolsetActiveViewEventArgs>(new ZTToolsetActiveViewEventArgs());
        args->_oldView = std::move(oldView);
        args->_theNewView = std::move(theNewView);
        return args;
    }

    const std::shared_ptr<ZTView>& oldView() const { return _oldView; }
    const std::shared_ptr<ZTView>& theNewView() const { return _theNewView; }

private:
    ZTToolsetActiveViewEventArgs() = default;

    std::shared_ptr<ZTView> _oldView;
    std::shared_ptr<ZTView> _theNewView;
};

}  // namespace zentile
