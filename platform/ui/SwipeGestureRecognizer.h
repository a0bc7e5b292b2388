#pragma once
// A discrete swipe: numberOfTouchesRequired fingers whose centroid travels at least kMinimumDistance points along
// one of the allowed directions within kMaximumDuration seconds of the first finger coming down, moving at most
// half as far across it. Too slow, too many fingers, or lifting before that fails it. Directions are the
// platform's bits: right 1, left 2, up 4, down 8 (up is towards the top of the view).
#include "platform/ui/GestureRecognizer.h"

namespace ui {

enum SwipeGestureRecognizerDirection : unsigned {
    SwipeGestureRecognizerDirectionRight = 1u << 0,
    SwipeGestureRecognizerDirectionLeft = 1u << 1,
    SwipeGestureRecognizerDirectionUp = 1u << 2,
    SwipeGestureRecognizerDirectionDown = 1u << 3,
};

class SwipeGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kMinimumDistance = 50;  // points along the direction
    static constexpr double kMaximumDuration = 0.5;  // seconds

    static std::shared_ptr<SwipeGestureRecognizer> create(std::weak_ptr<base::Object> target = {},
                                                          base::Selector action = {});

    // The allowed directions (right by default).
    unsigned direction() const { return _direction; }
    void setDirection(unsigned direction) { _direction = direction; }
    unsigned numberOfTouchesRequired() const { return _numberOfTouchesRequired; }
    void setNumberOfTouchesRequired(unsigned touches) { _numberOfTouchesRequired = touches == 0 ? 1 : touches; }

    bool isDiscrete() const override { return true; }

protected:
    SwipeGestureRecognizer() = default;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    unsigned _direction = SwipeGestureRecognizerDirectionRight;
    unsigned _numberOfTouchesRequired = 1;
    double _startTime = 0;
    Point _start;  // window coordinates, once the required fingers are down
    bool _started = false;
};

}  // namespace ui
