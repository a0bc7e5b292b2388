#pragma once
// What a layer runs when one of its properties changes outside a transaction that disables actions.
//
// The headless layer animates nothing: the implicit animation only records, on the layer, that it would have
// animated that key (Layer::animationKeys), which is how tests see that a change was not made without animation.
#include <memory>
#include <string>

#include "platform/base/Object.h"

namespace ui {

class Layer;

class Action : public base::Object {
public:
    virtual void runActionForKey(const std::string& key, Layer& layer) = 0;

protected:
    Action() = default;
};

class ImplicitAnimation : public Action {
public:
    static std::shared_ptr<ImplicitAnimation> create();
    void runActionForKey(const std::string& key, Layer& layer) override;

private:
    ImplicitAnimation() = default;
};

}  // namespace ui
