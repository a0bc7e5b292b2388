/*
 * Answers profiler queries for a renderer it holds only weakly, so an entry never prolongs the
 * renderer's life.
 */
#include "Zentile/Views/ZTViewRendererProfilerEntry.h"

#include "Zentile/Renderers/ZTViewRenderer.h"
#include "Zentile/Xml/ZTXmlElement.h"

namespace zentile {

std::shared_ptr<ZTViewRendererProfilerEntry> ZTViewRendererProfilerEntry::create(
    const std::shared_ptr<ZTViewRenderer>& renderer) {
    auto entry = std::shared_ptr<ZTViewRendererProfilerEntry>(new ZTViewRendererProfilerEntry);
    entry->_renderer = renderer;
    return entry;
}

std::shared_ptr<ZTXmlElement> ZTViewRendererProfilerEntry::profilerInfo() {
    // The locked pointer keeps the renderer alive until its call returns.
    if (auto renderer = _renderer.lock()) return renderer->profilerInfo();
    // Reached when the renderer is gone or was null at creation.
    return ZTXmlElement::elementWithName("ViewRenderer");
}

}  // namespace zentile
