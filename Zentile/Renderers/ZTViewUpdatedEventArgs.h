/*
 * Carries what a handler needs to know about one update, filled by one of two factories and read
 * through the accessors. The private constructor makes those factories the way to create an
 * instance.
 */
#pragma once
// One shown picture: its MIME type, the renderer that drew it and the part's content parameters (for example
// "EncodingQuality").
#include <memory>
#include <optional>
#include <string>

#include "Zentile/Events/ZTEventArgs.h"
#include "platform/base/Value.h"

namespace zentile {

class ZTViewRenderer;

class ZTViewUpdatedEventArgs : public ZTEventArgs {
public:
    static std::shared_ptr<ZTViewUpdatedEventArgs> eventArgsWithParameters(base::Dictionary parameters);
    static std::shared_ptr<ZTViewUpdatedEventArgs> eventArgsWithRenderer(const std::shared_ptr<ZTViewRenderer>& renderer,
                                                                        std::optional<std::string> mimeType,
                                                                        base::Dictionary parameters);

    const std::optional<std::string>& mimeType() const { return _mimeType; }
    void setMimeType(std::optional<std::string> mimeType) { _mimeType = std::move(mimeType); }
    // Returns null once the renderer has been destroyed, so a handler that keeps the arguments
    // must check the result.
    std::shared_ptr<ZTViewRenderer> renderer() const { return _renderer.lock(); }
    void setRenderer(const std::shared_ptr<ZTViewRenderer>& renderer) { _renderer = renderer; }
    const base::Dictionary& encodingParameters() const { return _encodingParameters; }

private:
    ZTViewUpdatedEventArgs() = default;

    std::optional<std::string> _mimeType;
    // Held weakly so that arguments stored by a handler do not prolong the renderer's life.
    std::weak_ptr<ZTViewRenderer> _renderer;
    base::Dictionary _encodingParameters;
};

}  // namespace zentile
