#pragma once
// Small helpers shared by the stream parser, the parts and the whole-buffer splitter.
#include <string>
#include <string_view>

namespace zentile {

namespace zt::mime {

inline constexpr std::string_view kCrLf{"\r\n", 2};
inline constexpr std::string_view kDashes{"--", 2};

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view bytes);
// ISO Latin 1 bytes as UTF-8 text.
std::string latin1ToUtf8(std::string_view bytes);

// A check that only a fault can break failed: reported through the framework's assertion channel, and the
// caller carries on.
void reportInternalError(const char* function, const char* file, int line, const std::string& title,
                         const std::string& message);

}  // namespace zt::mime

}  // namespace zentile
