#pragma once
// The profiler figures of the image and tile renderers: "TileRenderer" holding "Decoding" and "Rendering", each
// with the event timer's "EventTimer" element (its frequency and duty cycle of the last tick).
#include <memory>

#include "Zentile/Diagnostics/ZTEventTimerProfiler.h"
#include "Zentile/Xml/ZTXmlElement.h"

namespace zentile {

ZTXmlElement::Ref ZTRendererTimingInfo(const std::shared_ptr<ZTEventTimerProfiler>& decodingTimer,
                                       const std::shared_ptr<ZTEventTimerProfiler>& renderingTimer);

}  // namespace zentile
