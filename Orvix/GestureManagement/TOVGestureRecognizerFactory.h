#pragma once
// Makes the recogniser of a gesture kind, with its target and action and the kind's settings:
//   Tap (0): the platform's tap, taps required = requiredTaps, touches required = requiredTouches;
//   Pan (1): the platform's pan, minimum and maximum touches = requiredTouches;
//   Pinch (2): the platform's pinch;
//   Swipe (3): the platform's swipe, direction = requiredDirection, touches required = requiredTouches;
//   TapAndPan (4): TOVTapAndPanGestureRecognizer, numRequiredTaps = requiredTaps, minimum and maximum touches =
//   requiredTouches;
//   Generic (5): TOVGenericGestureRecognizer, minimum and maximum touches = requiredTouches.
// Any other kind makes none.
#include <cstdint>
#include <memory>

#include "platform/base/Object.h"
#include "platform/base/Selector.h"

namespace ui {
class GestureRecognizer;
}

namespace orvix {

enum TovGestureType : std::uint64_t {
    TovGestureTypeTap = 0,
    TovGestureTypePan = 1,
    TovGestureTypePinch = 2,
    TovGestureTypeSwipe = 3,
    TovGestureTypeTapAndPan = 4,
    TovGestureTypeGeneric = 5,
};

class TOVGestureRecognizerFactory : public base::Object {
public:
    using Ref = std::shared_ptr<TOVGestureRecognizerFactory>;

    static Ref create();

    std::shared_ptr<ui::GestureRecognizer> newGestureRecognizer(std::uint64_t kind, unsigned requiredTouches,
                                                                unsigned requiredTaps, unsigned requiredDirection,
                                                                std::weak_ptr<base::Object> target,
                                                                base::Selector action);

private:
    TOVGestureRecognizerFactory() = default;
};

}  // namespace orvix
