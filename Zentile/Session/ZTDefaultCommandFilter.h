#pragma once
// The framework's command filter: thins a batch in place before it is posted.
//
// Rules, applied in this order when their flag is set:
//   4: repeated "Ping" commands after the first are dropped;
//   1: a run of "MouseMove" (or "MouseWheel") input events of one view keeps only its last event, a wheel event
//      carrying the sum of the run's deltas; another kind of input event or a "Ping" ends a run, other commands
//      do not;
//   2: of the "ResizeView" commands of one view only the last stays.
// A dropped command is replaced at its place by one shared empty element named "command", so the batch keeps its
// length and order.
//
// Keeps no state between calls apart from the flags (atomic, readable and settable from any thread).
#include <atomic>
#include <cstdint>
#include <memory>

#include "Zentile/Session/ZTCommandFilterProtocol.h"
#include "platform/base/Object.h"

namespace zentile {

class ZTDefaultCommandFilter : public base::Object, public ZTCommandFilterProtocol {
public:
    static constexpr std::uint64_t kMergeMouseEvents = 1;
    static constexpr std::uint64_t kLastResizeOnly = 2;
    static constexpr std::uint64_t kSinglePing = 4;

    static std::shared_ptr<ZTDefaultCommandFilter> create();

    void filterCommands(std::vector<std::shared_ptr<ZTXmlElement>>& commands) override;

    std::uint64_t CommandFilterFlags() const { return _commandFilterFlags.load(); }
    void setCommandFilterFlags(std::uint64_t flags) { _commandFilterFlags.store(flags); }

private:
    ZTDefaultCommandFilter() = default;

    std::atomic<std::uint64_t> _commandFilterFlags{7};
};

}  // namespace zentile
