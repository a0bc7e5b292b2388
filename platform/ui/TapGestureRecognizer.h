#pragma once
// A discrete tap: the required number of fingers come down and lift without moving more than kMaximumMovement
// points. Taps are counted by the touches' tap count (a finger or click that comes down soon after and near the
// last lift is its next tap, see PointerTouches): the recogniser recognises when its fingers lift with a tap count
// that is a multiple of numberOfTapsRequired (so a one-tap recogniser takes every tap of a double tap, and a
// two-tap one every second tap). More fingers than required fail it.
#include "platform/ui/GestureRecognizer.h"

namespace ui {

class TapGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kMaximumMovement = 10;  // points from where each finger came down

    static std::shared_ptr<TapGestureRecognizer> create(std::weak_ptr<base::Object> target = {},
                                                        base::Selector action = {});

    unsigned numberOfTapsRequired() const { return _numberOfTapsRequired; }
    void setNumberOfTapsRequired(unsigned taps) { _numberOfTapsRequired = taps == 0 ? 1 : taps; }
    unsigned numberOfTouchesRequired() const { return _numberOfTouchesRequired; }
    void setNumberOfTouchesRequired(unsigned touches) { _numberOfTouchesRequired = touches == 0 ? 1 : touches; }

    bool isDiscrete() const override { return true; }

protected:
    TapGestureRecognizer() = default;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    unsigned _numberOfTapsRequired = 1;
    unsigned _numberOfTouchesRequired = 1;
    std::vector<std::pair<std::weak_ptr<Touch>, Point>> _starts;  // window coordinates
    std::size_t _maximumDown = 0;
    int _tapCount = 0;
};

}  // namespace ui
