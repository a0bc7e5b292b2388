/*
 * Builds the arguments of a view update; the fuller factory starts from the parameters-only one
 * and adds the renderer and MIME type.
 */
#include "Zentile/Renderers/ZTViewUpdatedEventArgs.h"

#include "Zentile/Renderers/ZTViewRenderer.h"

namespace zentile {

// Leaves the MIME type absent and the renderer empty, so renderer() returns null.
std::shared_ptr<ZTViewUpdatedEventArgs> ZTViewUpdatedEventArgs::eventArgsWithParameters(base::Dictionary parameters) {
    auto args = std::shared_ptr<ZTViewUpdatedEventArgs>(new ZTViewUpdatedEventArgs);
    args->_encodingParameters = std::move(parameters);
    return args;
}

std::shared_ptr<ZTViewUpdatedEventArgs> ZTViewUpdatedEventArgs::eventArgsWithRenderer(
    const std::shared_ptr<ZTViewRenderer>& renderer, std::optional<std::string> mimeType, base::Dictionary parameters) {
    auto args = eventArgsWithParameters(std::move(parameters));
    args->_renderer = renderer;
    args->_mimeType = std::move(mimeType);
    return args;
}

}  // namespace zentile
