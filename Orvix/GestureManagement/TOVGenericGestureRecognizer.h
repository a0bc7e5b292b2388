#pragma once
// N fingers put down within a time window: maximumNumberOfTouches fingers must be down together, the last of them
// within maximumTimeIntervalForTouches seconds of the first. A one-shot timer on the main run loop fails the
// attempt when the window passes first, so that a recogniser waiting for this one's failure can go on. Once
// begun, every move of its touches is a change, until fewer than minimumNumberOfTouches stay down (ended).
//
// Main thread only.
#include <memory>
#include <optional>

#include "platform/ui/GestureRecognizer.h"

namespace base {
class Timer;
}

namespace orvix {

class TOVGenericGestureRecognizer : public ui::GestureRecognizer {
public:
    static std::shared_ptr<TOVGenericGestureRecognizer> create(std::weak_ptr<base::Object> target = {},
                                                               base::Selector action = {});
    ~TOVGenericGestureRecognizer() override;

    unsigned minimumNumberOfTouches() const { return _minimumNumberOfTouches; }
    void setMinimumNumberOfTouches(unsigned n) { _minimumNumberOfTouches = n; }
    unsigned maximumNumberOfTouches() const { return _maximumNumberOfTouches; }
    void setMaximumNumberOfTouches(unsigned n) { _maximumNumberOfTouches = n; }
    double maximumTimeIntervalForTouches() const { return _maximumTimeIntervalForTouches; }
    void setMaximumTimeIntervalForTouches(double seconds) { _maximumTimeIntervalForTouches = seconds; }
    // The monotonic time of the current attempt's first touch; none between attempts.
    std::optional<double> firstTouch() const { return _firstTouch; }
    const std::shared_ptr<base::Timer>& timeoutTimer() const { return _timeoutTimer; }

protected:
    TOVGenericGestureRecognizer() = default;
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) override;
    void reset() override;

private:
    bool windowHasPassed() const;
    void stopTimer();
    void timedOut();

    unsigned _minimumNumberOfTouches = 1;
    unsigned _maximumNumberOfTouches = 1;
    double _maximumTimeIntervalForTouches = 0.1;
    std::optional<double> _firstTouch;
    std::shared_ptr<base::Timer> _timeoutTimer;
};

}  // namespace orvix
