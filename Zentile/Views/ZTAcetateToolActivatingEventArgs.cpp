/*
 * Builds the activating event's arguments around a tool that must not be null and is held weakly,
 * so tool() answers null once it is gone.
 */
#include "Zentile/Views/ZTAcetateToolActivatingEventArgs.h"

#include "platform/base/Exception.h"

namespace zentile {

std::shared_ptr<ZTAcetateToolActivatingEventArgs> ZTAcetateToolActivatingEventArgs::create(
    const std::shared_ptr<ZTAcetateToolDelegate>& tool) {
    if (!tool) throw base::Exception("ArgumentNullException", "initWithTool: Empty Tool");
    auto args = std::shared_ptr<ZTAcetateToolActivatingEventArgs>(new ZTAcetateToolActivatingEventArgs());
    args->_tool = tool;
    return args;
}

}  // namespace zentile
