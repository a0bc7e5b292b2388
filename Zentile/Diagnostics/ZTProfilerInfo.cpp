// The profilers' descriptions of their figures, in one place so that their element names and number formats can be
// read side by side. Numbers are written in the C locale whatever the process locale.
#include <fmt/format.h>

#include "Zentile/Diagnostics/ZTCumulativeAverageProfiler.h"
#include "Zentile/Diagnostics/ZTDurationTimerProfiler.h"
#include "Zentile/Diagnostics/ZTEventTimerProfiler.h"
#include "Zentile/Diagnostics/ZTFrequencyProfiler.h"
#include "Zentile/Diagnostics/ZTLazySimpleValueProfiler.h"
#include "Zentile/Diagnostics/ZTProfilerDelegate.h"
#include "Zentile/Diagnostics/ZTRateProfiler.h"
#include "Zentile/Diagnostics/ZTSimpleMovingAverageProfiler.h"
#include "Zentile/Diagnostics/ZTSimpleValueProfiler.h"
#include "Zentile/Diagnostics/ZTTimedEventProfiler.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/DateFormatter.h"

namespace zentile {

// Chooses the text by the value's kind. A kind without a case of its own falls back to the value's
// own description.
std::string ZTProfilerValueDescription(const base::Value& value) {
    switch (value.kind()) {
        case base::Value::Kind::Null: return "(null)";
        case base::Value::Kind::Text: return *value.text();
        case base::Value::Kind::Bool: return value.boolValue() ? "1" : "0";
        case base::Value::Kind::Integer: return std::to_string(value.integerValue());
        // Gives the shortest digits that read back as the same double, so 0.1 is written "0.1".
        case base::Value::Kind::Double: return fmt::format("{}", value.doubleValue());
        case base::Value::Kind::Date: {
            // Built at the first date and kept for the life of the process. The pointer is never
            // deleted, so the formatter still exists while other static objects are destroyed.
            static const auto* utc = new std::shared_ptr<base::DateFormatter>(
                base::DateFormatter::create("yyyy-MM-dd HH:mm:ss", base::TimeZone::utc()));
            // The pattern has no zone, so the offset is added as fixed text. It holds because the
            // formatter works in UTC; changing its zone would make the suffix false.
            return (*utc)->stringFromDate(*value.date()) + " +0000";
        }
        case base::Value::Kind::Object: {
            auto object = value.object();
            return object ? object->description() : "(null)";
        }
        default: return value.description();
    }
}

std::shared_ptr<ZTXmlElement> ZTCumulativeAverageProfiler::profilerInfo() {
    return ZTXmlElement::elementWithName("CumulativeAverage", fmt::format("{:.2f}", _value));
}

std::shared_ptr<ZTXmlElement> ZTSimpleMovingAverageProfiler::profilerInfo() {
    return ZTXmlElement::elementWithName("MovingAverage", fmt::format("{:.2f}", _value));
}

// The averages come from the inner profilers, not from the copied fields, so setMovingAverage and
// setCumulativeAverage don't affect this element. setLastValue does.
std::shared_ptr<ZTXmlElement> ZTDurationTimerProfiler::profilerInfo() {
    auto element = ZTXmlElement::elementWithName("DurationTimer");
    element->addChild(_movingAverage->profilerInfo());
    element->addChild(_cumulativeAverage->profilerInfo());
    element->addChild(ZTXmlElement::elementWithName("LastValue", fmt::format("{:.2f}", _lastValue)));
    return element;
}

std::shared_ptr<ZTXmlElement> ZTEventTimerProfiler::profilerInfo() {
    auto element = ZTXmlElement::elementWithName("EventTimer");
    // The getters take the lock separately, so a tick between the two calls can leave figures from
    // different intervals in one element.
    element->addChild(ZTXmlElement::elementWithName("Frequency", fmt::format("{:.1f}", frequency())));
    element->addChild(ZTXmlElement::elementWithName("DutyCycle", fmt::format("{:.3f}", dutyCycle())));
    return element;
}

// Writes the stored figure and drops no old ticks. After ticking stops it therefore keeps showing
// the last rate, while frequency() falls to 0.
std::shared_ptr<ZTXmlElement> ZTFrequencyProfiler::profilerInfo() {
    return ZTXmlElement::elementWithName("Frequency", fmt::format("{:.4f}", _frequency));
}

// Runs the callable on the thread that asks for the description, so its cost and side effects
// occur here. Without a callable the text is "(null)".
std::shared_ptr<ZTXmlElement> ZTLazySimpleValueProfiler::profilerInfo() {
    return ZTXmlElement::elementWithName("Value", ZTProfilerValueDescription(value()));
}

std::shared_ptr<ZTXmlElement> ZTRateProfiler::profilerInfo() {
    return ZTXmlElement::elementWithName("Rate", fmt::format("{:.2f}", _rate));
}

std::shared_ptr<ZTXmlElement> ZTSimpleValueProfiler::profilerInfo() {
    return ZTXmlElement::elementWithName("Value", ZTProfilerValueDescription(_value));
}

std::shared_ptr<ZTXmlElement> ZTTimedEventProfiler::profilerInfo() {
    // Read once, so the test and the printed number agree. A negative duration stands for an event
    // that has not ended; zero counts as complete and is written "0.000000".
    double d = duration();
    return ZTXmlElement::elementWithName("Duration", d >= 0 ? fmt::format("{:f}", d) : std::string("Incomplete"));
}

}  // namespace zentile
