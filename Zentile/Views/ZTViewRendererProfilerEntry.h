#pragma once
// What a view registers with the profiler manager under "/View-<name>/Renderer": its active renderer's figures.
// The manager holds what it is given, and the view's renderer table is the only owner of a renderer, so the entry
// holds the renderer weakly; once the renderer has gone it describes an empty "ViewRenderer".
#include <memory>

#include "Zentile/Diagnostics/ZTProfilerDelegate.h"
#include "platform/base/Object.h"

namespace zentile {

class ZTViewRenderer;

class ZTViewRendererProfilerEntry : public base::Object, public ZTProfilerDelegate {
public:
    static std::shared_ptr<ZTViewRendererProfilerEntry> create(const std::shared_ptr<ZTViewRenderer>& renderer);

    std::shared_ptr<ZTXmlElement> profilerInfo() override;
    // The renderer it stands for, or nullptr once that has gone.
    std::shared_ptr<ZTViewRenderer> renderer() const { return _renderer.lock(); }

private:
    ZTViewRendererProfilerEntry() = default;
    std::weak_ptr<ZTViewRenderer> _renderer;
};

}  // namespace zentile
