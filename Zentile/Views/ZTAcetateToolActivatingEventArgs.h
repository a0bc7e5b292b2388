#pragma once
// What the toolset's activating event carries: the tool about to be activated, and whether the activation may go
// on. A subscriber refuses it by setting allowActivation to false.
#include <memory>

#include "platform/base/Object.h"

namespace zentile {

class ZTAcetateToolDelegate;

class ZTAcetateToolActivatingEventArgs : public base::Object {
public:
    // initWithTool:; a null tool raises "ArgumentNullException" "initWithTool: Empty Tool".
    static std::shared_ptr<ZTAcetateToolActivatingEventArgs> create(const std::shared_ptr<ZTAcetateToolDelegate>& tool);

    std::shared_ptr<ZTAcetateToolDelegate> tool() const { return _tool.lock(); }
    bool allowActivation() const { return _allowActivation; }
    void setAllowActivation(bool allow) { _allowActivation = allow; }

private:
    ZTAcetateToolActivatingEventArgs() = default;

    std::weak_ptr<ZTAcetateToolDelegate> _tool;
    bool _allowActivation = true;
};

}  // namespace zentile
