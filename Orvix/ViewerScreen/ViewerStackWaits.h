#pragma once
// The viewer's waits for the image stacks of loaded series: one per cell. A cell's new wait replaces its old one
// (and its timer); a wait whose timer runs out stays pending, so stacks listed later are still selected, and the
// waits that run out in one pass of the run loop are reported together in the next. Main thread; the lock keeps
// the readers of other threads (tests, diagnostics) consistent.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace base {
class Timer;
}  // namespace base

namespace orvix {

class ViewerStackWaits : public std::enable_shared_from_this<ViewerStackWaits> {
public:
    // Told the cells (GUID texts) whose waits ran out together.
    using ExpiryHandler = std::function<void(const std::vector<std::string>& cellKeys)>;

    static std::shared_ptr<ViewerStackWaits> create(double interval, ExpiryHandler onExpired);
    ViewerStackWaits(const ViewerStackWaits&) = delete;
    ViewerStackWaits& operator=(const ViewerStackWaits&) = delete;
    ~ViewerStackWaits();

    // The cell waits for the stacks of that series, for the interval from now.
    void wait(const std::string& cellKey, const std::string& seriesInstanceUID);
    // The cell's wait ends: its stacks were found.
    void release(const std::string& cellKey);
    // The waits in the order they began: cell GUID text → series instance UID.
    std::vector<std::pair<std::string, std::string>> pending() const;
    // Whether any of these cells still waits.
    bool isAnyPending(const std::vector<std::string>& cellKeys) const;
    // The running timer of a cell's wait, or none.
    std::shared_ptr<base::Timer> timerForCell(const std::string& cellKey) const;
    // Every timer stops and no expiry is reported any more; the waits stay.
    void stopTimers();
    // Every wait ends.
    void clearPending();

private:
    ViewerStackWaits(double interval, ExpiryHandler onExpired);
    void expired(const std::string& cellKey);

    const double _interval;
    const ExpiryHandler _onExpired;
    mutable std::recursive_mutex _lock;
    // In insertion order, as the study manager's update walks them.
    std::vector<std::pair<std::string, std::string>> _viewsPendingVolumeSelection;
    // One wait timer per waiting cell.
    std::map<std::string, std::shared_ptr<base::Timer>> _volumeLoadingTimers;
    // The cells whose waits expired in this pass of the run loop, reported together in the next.
    std::vector<std::string> _expiredWaits;
};

}  // namespace orvix
