#pragma once
// What every profiler (and anything else registered with the profiler manager) answers: an XML element describing
// its current figures. Adopted beside base::Object; find it on an object with dynamic_pointer_cast.
#include <memory>
#include <string>

#include "platform/base/Value.h"

namespace zentile {

class ZTXmlElement;

class ZTProfilerDelegate {
public:
    virtual ~ZTProfilerDelegate() = default;
    virtual std::shared_ptr<ZTXmlElement> profilerInfo() = 0;
};

// The platform's default text of a value: "(null)" for nothing, a date as "yyyy-MM-dd HH:mm:ss +0000" in UTC, a
// number as its shortest decimal form, an object as its description.
std::string ZTProfilerValueDescription(const base::Value& value);

}  // namespace zentile
