#include "net/HTTPURLResponse.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace net {

namespace {
std::string trim(std::string_view s) {
    auto b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}
}  // namespace

std::optional<std::string> HTTPURLResponse::MIMEType() const {
    auto type = _headers.value("Content-Type");
    if (!type) return std::nullopt;
    auto t = lower(trim(std::string_view(*type).substr(0, type->find(';'))));
    if (t.empty()) return std::nullopt;
    return t;
}

std::optional<std::string> HTTPURLResponse::textEncodingName() const {
    auto type = _headers.value("Content-Type");
    if (!type) return std::nullopt;
    std::string_view rest(*type);
    for (auto semicolon = rest.find(';'); semicolon != std::string_view::npos; semicolon = rest.find(';')) {
        rest.remove_prefix(semicolon + 1);
        auto parameter = trim(rest.substr(0, rest.find(';')));
        auto equals = parameter.find('=');
        if (equals == std::string::npos || lower(trim(parameter.substr(0, equals))) != "charset") continue;
        auto value = trim(parameter.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        return lower(value);
    }
    return std::nullopt;
}

std::int64_t HTTPURLResponse::expectedContentLength() const {
    auto length = _headers.value("Content-Length");
    if (!length || length->empty()) return -1;
    char* end = nullptr;
    long long n = std::strtoll(length->c_str(), &end, 10);
    if (end == length->c_str() || *end != '\0' || n < 0) return -1;
    return n;
}

}  // namespace net
