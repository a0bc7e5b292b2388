/*
 * Profiling entry that holds its renderer weakly and forwards profilerInfo() to it while it is
 * alive.
 */
#include "Views/ZTViewRendererProfilerEntry.h"

#include "Renderers/ZTViewRenderer.h"
#include "Xml/ZTXmlElement.h"

std::shared_ptr<ZTViewRendererProfilerEntry> ZTViewRendererProfilerEntry::create(
    const std::shared_ptr<ZTViewRenderer>& renderer) {
    auto entry = std::shared_ptr<ZTViewRendererProfilerEntry>(new ZTViewRendererProfilerEntry);
    entry->_renderer = renderer;
    return entry;
}

std::shared_ptr<ZTXmlElement> ZTViewRendererProfilerEntry::profilerInfo() {
    // The locked pointer keeps the renderer alive during the call; afterwards a bare element is
    // returned.
    if (auto renderer = _renderer.lock()) return renderer->profilerInfo();
    return ZTXmlElement::elementWithName("ViewRenderer");
}
