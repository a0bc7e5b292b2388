/*
 * Builds the arguments of the other tool events, refusing a null tool before storing a weak
 * reference that does not prolong its life.
 */
#include "Zentile/Views/ZTAcetateToolEventArgs.h"

#include "platform/base/Exception.h"

namespace zentile {

std::shared_ptr<ZTAcetateToolEventArgs> ZTAcetateToolEventArgs::create(const std::shared_ptr<ZTAcetateToolDelegate>& tool) {
    if (!tool) throw base::Exception("ArgumentNullException", "initWithTool: Empty Tool");
    auto args = std::shared_ptr<ZTAcetateToolEventArgs>(new ZTAcetateToolEventArgs());
    args->_tool = tool;
    return args;
}

}  // namespace zentile
