#pragma once
// What the web client runs on each command batch before posting it (while its filterCommands switch is on). The
// filter receives the batch's regular commands, in queue order, and may change the list in place; it runs on the
// client's posting queue "request", one batch at a time.
#include <memory>
#include <vector>

namespace zentile {

class ZTXmlElement;

class ZTCommandFilterProtocol {
public:
    virtual ~ZTCommandFilterProtocol() = default;
    virtual void filterCommands(std::vector<std::shared_ptr<ZTXmlElement>>& commands) = 0;
};

}  // namespace zentile
