#pragma once
// A diagnostic dump, to the platform's log, of which interface orientations controllers support. Main thread only.
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/base/Object.h"

namespace ui {
class ViewController;
}

namespace zentile {

class ZTUIUtility : public base::Object {
public:
    // The platform has no navigation or tab bar controller classes yet: these take the container's view controllers.
    static void supportedOrientationsForNavigationController(
        const std::vector<std::shared_ptr<ui::ViewController>>& viewControllers);
    static void supportedOrientationsForTabBarController(
        const std::vector<std::shared_ptr<ui::ViewController>>& viewControllers);
    // Five lines, each indented by 2 x depth blanks: the controller's description, then whether it supports
    // landscape left, landscape right, portrait and portrait upside down.
    static void queryOrientationSupport(const std::shared_ptr<ui::ViewController>& viewController, std::size_t depth);

private:
    ZTUIUtility() = default;
};

}  // namespace zentile
