#pragma once
// The platform's lenient integer scanner, as paths and escaped element names read numbers.
#include <cstdint>
#include <optional>
#include <string_view>

namespace zentile {

namespace ztxml {

// Leading white space skipped, an optional sign, decimal digits, anything after them ignored; beyond the signed
// 32-bit range the nearest bound. nullopt when no digit follows.
std::optional<std::int32_t> scanInt32(std::string_view text);

}  // namespace ztxml

}  // namespace zentile
