/*
 * Counts display changes in one atomic and calls an optional observer after each.
 */
#include "platform/ui/DisplayChanges.h"

#include <atomic>

namespace ui {

namespace {
std::atomic<std::uint64_t> changes{0};
std::atomic<DisplayChanges::Observer> observer{nullptr};
}  // namespace

void DisplayChanges::note() {
    changes.fetch_add(1, std::memory_order_relaxed);
    // The pointer is loaded once, so clearing it meanwhile cannot cause a null call.
    if (auto o = observer.load(std::memory_order_acquire)) o();
}

std::uint64_t DisplayChanges::count() { return changes.load(std::memory_order_relaxed); }

void DisplayChanges::setObserver(Observer o) { observer.store(o, std::memory_order_release); }

}  // namespace ui
