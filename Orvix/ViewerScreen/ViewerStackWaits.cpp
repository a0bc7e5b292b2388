/*
 * Keeps one pending wait and one timer per cell, and gathers expiries into shared reports.
 * Starting a wait sets or replaces both, releasing it removes both, and a timer that runs out
 * removes only itself. Expired cells collect in a list; the first one queues a block on the main
 * queue, which takes the whole list and hands it to the handler.
 */
#include "Orvix/ViewerScreen/ViewerStackWaits.h"

#include <algorithm>

#include "platform/base/DispatchQueue.h"
#include "platform/base/Timer.h"

namespace orvix {

// The private constructor makes this the way to get an instance, already owned by a shared_ptr as
// weak_from_this requires. std::make_shared could not reach that constructor.
std::shared_ptr<ViewerStackWaits> ViewerStackWaits::create(double interval, ExpiryHandler onExpired) {
    return std::shared_ptr<ViewerStackWaits>(new ViewerStackWaits(interval, std::move(onExpired)));
}

ViewerStackWaits::ViewerStackWaits(double interval, ExpiryHandler onExpired)
    : _interval(interval), _onExpired(std::move(onExpired)) {}

ViewerStackWaits::~ViewerStackWaits() { stopTimers(); }

void ViewerStackWaits::wait(const std::string& cellKey, const std::string& seriesInstanceUID) {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    auto entry = std::find_if(_viewsPendingVolumeSelection.begin(), _viewsPendingVolumeSelection.end(),
                              [&](const auto& pending) { return pending.first == cellKey; });
    // A cell already listed keeps its place and only its series changes: with (A, 1), (B, 2), a
    // wait of A for 3 gives (A, 3), (B, 2).
    if (entry != _viewsPendingVolumeSelection.end()) {
        entry->second = seriesInstanceUID;
    } else {
        _viewsPendingVolumeSelection.emplace_back(cellKey, seriesInstanceUID);
    }
    // Without this the old timer could still fire and expire the new wait early.
    if (auto old = _volumeLoadingTimers.find(cellKey); old != _volumeLoadingTimers.end()) old->second->invalidate();
    std::weak_ptr<ViewerStackWaits> weak = weak_from_this();
    _volumeLoadingTimers[cellKey] = base::Timer::scheduledTimer(_interval, false, [weak, cellKey](base::Timer&) {
        if (auto strong = weak.lock()) strong->expired(cellKey);
    });
}

void ViewerStackWaits::release(const std::string& cellKey) {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    std::erase_if(_viewsPendingVolumeSelection, [&](const auto& entry) { return entry.first == cellKey; });
    if (auto timer = _volumeLoadingTimers.find(cellKey); timer != _volumeLoadingTimers.end()) {
        timer->second->invalidate();
        _volumeLoadingTimers.erase(timer);
    }
}

std::vector<std::pair<std::string, std::string>> ViewerStackWaits::pending() const {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    return _viewsPendingVolumeSelection;
}

bool ViewerStackWaits::isAnyPending(const std::vector<std::string>& cellKeys) const {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    return std::any_of(cellKeys.begin(), cellKeys.end(), [&](const std::string& cellKey) {
        return std::any_of(_viewsPendingVolumeSelection.begin(), _viewsPendingVolumeSelection.end(),
                           [&](const auto& pending) { return pending.first == cellKey; });
    });
}

std::shared_ptr<base::Timer> ViewerStackWaits::timerForCell(const std::string& cellKey) const {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    const auto found = _volumeLoadingTimers.find(cellKey);
    return found == _volumeLoadingTimers.end() ? nullptr : found->second;
}

void ViewerStackWaits::stopTimers() {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    for (auto& [cell, timer] : _volumeLoadingTimers) timer->invalidate();
    _volumeLoadingTimers.clear();
    _expiredWaits.clear();
}

void ViewerStackWaits::clearPending() {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    _viewsPendingVolumeSelection.clear();
}

void ViewerStackWaits::expired(const std::string& cellKey) {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    _volumeLoadingTimers.erase(cellKey);
    _expiredWaits.push_back(cellKey);
    // Only the cell that makes the list non-empty queues a block. If A, B and C expire before it
    // runs, the sizes 1, 2 and 3 lead to one block and one report of three cells.
    if (_expiredWaits.size() > 1) return;
    // The waits that expire in this pass of the run loop share the report of the next.
    std::weak_ptr<ViewerStackWaits> weak = weak_from_this();
    base::DispatchQueue::main()->async([weak] {
        auto strong = weak.lock();
        if (!strong) return;
        std::vector<std::string> expired;
        {
            // The swap empties the shared list for the next batch. The lock ends with this scope,
            // so the handler runs without holding it.
            std::lock_guard<std::recursive_mutex> guard(strong->_lock);
            expired.swap(strong->_expiredWaits);
        }
        // Nothing to report once the timers were stopped before this pass.
        if (!expired.empty() && strong->_onExpired) strong->_onExpired(expired);
    });
}

}  // namespace orvix
