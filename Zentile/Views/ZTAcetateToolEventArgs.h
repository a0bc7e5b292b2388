#pragma once
// What the toolset's registration and activation events carry: the tool concerned (held weakly).
#include <memory>

#include "platform/base/Object.h"

namespace zentile {

class ZTAcetateToolDelegate;

class ZTAcetateToolEventArgs : public base::Object {
public:
    // initWithTool:; a null tool raises "ArgumentNullException" "initWithTool: Empty Tool".
    static std::shared_ptr<ZTAcetateToolEventArgs> create(const std::shared_ptr<ZTAcetateToolDelegate>& tool);

    std::shared_ptr<ZTAcetateToolDelegate> tool() const { return _tool.lock(); }

private:
    ZTAcetateToolEventArgs() = default;

    std::weak_ptr<ZTAcetateToolDelegate> _tool;
};

}  // namespace zentile
