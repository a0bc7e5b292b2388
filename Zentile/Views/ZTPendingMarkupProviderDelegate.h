#pragma once

namespace zentile {
// A tool whose markup changes wait for the toolset's next tick: the tick asks it to write the latest one.
class ZTPendingMarkupProviderDelegate {
public:
    virtual ~ZTPendingMarkupProviderDelegate() = default;
    virtual void updatePendingMarkup() = 0;
};

}  // namespace zentile
