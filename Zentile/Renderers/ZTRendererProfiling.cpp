/*
 * Builds the timing report of a renderer as a small XML tree, with the decoding and rendering
 * branches made by the same helper so that both have the same shape.
 */
#include "Zentile/Renderers/ZTRendererProfiling.h"

#include <fmt/format.h>

namespace zentile {

namespace {

// A null timer is reported as "0.0" and "0.000" instead of being left out, so a reader of the
// report finds both children either way.
ZTXmlElement::Ref eventTimerInfo(const std::shared_ptr<ZTEventTimerProfiler>& timer) {
    auto info = ZTXmlElement::elementWithName("EventTimer");
    info->addChild(ZTXmlElement::elementWithName("Frequency", fmt::format("{:.1f}", timer ? timer->frequency() : 0.0)));
    info->addChild(ZTXmlElement::elementWithName("DutyCycle", fmt::format("{:.3f}", timer ? timer->dutyCycle() : 0.0)));
    return info;
}

}  // namespace

ZTXmlElement::Ref ZTRendererTimingInfo(const std::shared_ptr<ZTEventTimerProfiler>& decodingTimer,
                                       const std::shared_ptr<ZTEventTimerProfiler>& renderingTimer) {
    auto info = ZTXmlElement::elementWithName("TileRenderer");
    auto decoding = ZTXmlElement::elementWithName("Decoding");
    decoding->addChild(eventTimerInfo(decodingTimer));
    auto rendering = ZTXmlElement::elementWithName("Rendering");
    rendering->addChild(eventTimerInfo(renderingTimer));
    info->addChild(decoding);
    info->addChild(rendering);
    return info;
}

}  // namespace zentile
