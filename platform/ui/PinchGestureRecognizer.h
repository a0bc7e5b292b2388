#pragma once
// A continuous two-finger pinch: it begins once the distance between the first two fingers has changed by more
// than kBeginSpread points since both were down; each later move is a change, and it ends when fewer than two
// fingers stay down. The scale is the distance now over the distance when both came down.
#include "platform/ui/GestureRecognizer.h"

namespace ui {

class PinchGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kBeginSpread = 10;  // points

    static std::shared_ptr<PinchGestureRecognizer> create(std::weak_ptr<base::Object> target = {},
                                                          base::Selector action = {});

    double scale() const { return _scale; }
    void setScale(double scale);

protected:
    PinchGestureRecognizer() = default;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    double separation() const;

    double _initialSeparation = 0;
    double _scale = 1;
};

}  // namespace ui
