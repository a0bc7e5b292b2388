/*
 * The implicit animation holds no state; running it only hands the key to the layer passed in.
 */
#include "platform/ui/Action.h"

#include "platform/ui/Layer.h"

namespace ui {

std::shared_ptr<ImplicitAnimation> ImplicitAnimation::create() {
    return std::shared_ptr<ImplicitAnimation>(new ImplicitAnimation);
}

void ImplicitAnimation::runActionForKey(const std::string& key, Layer& layer) { layer.addAnimationKey(key); }

}  // namespace ui
