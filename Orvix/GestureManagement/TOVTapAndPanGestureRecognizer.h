#pragma once
// A tap followed by a touch that stays down and drags: it begins as the touch of tap numRequiredTaps + 1 comes
// down (by the touches' tap count), changes with every move and ends when the touch lifts. A touch with a higher
// count, or too few or too many fingers, cancels the attempt; a touch with a lower count waits.
//
// Main thread only.
#include <memory>

#include "platform/ui/GestureRecognizer.h"

namespace orvix {

class TOVTapAndPanGestureRecognizer : public ui::GestureRecognizer {
public:
    static std::shared_ptr<TOVTapAndPanGestureRecognizer> create(std::weak_ptr<base::Object> target = {},
                                                                 base::Selector action = {});

    unsigned minimumNumberOfTouches() const { return _minimumNumberOfTouches; }
    void setMinimumNumberOfTouches(unsigned n) { _minimumNumberOfTouches = n; }
    unsigned maximumNumberOfTouches() const { return _maximumNumberOfTouches; }
    void setMaximumNumberOfTouches(unsigned n) { _maximumNumberOfTouches = n; }
    unsigned numRequiredTaps() const { return _numRequiredTaps; }
    void setNumRequiredTaps(unsigned n) { _numRequiredTaps = n; }
    bool tapsComplete() const { return _tapsComplete; }

protected:
    TOVTapAndPanGestureRecognizer() = default;
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) override;
    void reset() override;

private:
    unsigned _minimumNumberOfTouches = 1;
    unsigned _maximumNumberOfTouches = 1;
    unsigned _numRequiredTaps = 1;
    bool _tapsComplete = false;
};

}  // namespace orvix
