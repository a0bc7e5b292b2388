#pragma once
// Factories of errors in the framework's own domain. Service requests and resource fetches report their failures
// in this domain too, with the HTTP status as the code.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/Exception.h"
#include "platform/base/Object.h"

namespace zentile {

inline constexpr const char* ZTFrameworkErrorDomain = "ZTFrameworkErrorDomain";

class ZTError : public base::Object {
public:
    // Without a message the error has no description.
    static base::Error errorWithString(const std::optional<std::string>& message, std::uint16_t code);

private:
    ZTError() = default;
};

class ZTErrors : public base::Object {
public:
    static base::Error errorWithString(const std::optional<std::string>& message, std::intptr_t code);

private:
    ZTErrors() = default;
};

}  // namespace zentile
