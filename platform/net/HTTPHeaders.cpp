/*
 * Looks up and edits an ordered list of name and value pairs by scanning it from the front,
 * comparing names without letter case. Reading joins repeated fields, set() folds them into one,
 * and append() keeps them apart. appendToLastValue() works on whichever field stands last, so it
 * must directly follow the append() of the line it continues.
 */
#include "platform/net/HTTPHeaders.h"
#include "platform/base/TextValues.h"

#include <algorithm>
#include <cctype>

namespace net {

std::optional<std::string> HTTPHeaders::value(std::string_view name) const {
    std::optional<std::string> joined;
    for (const auto& [n, v] : _fields) {
        if (!base::equalsIgnoringCase(n, name)) continue;
        // A field with an empty value still counts as present, so an empty one followed by "b"
        // joins to ", b".
        if (joined)
            *joined += ", " + v;
        else
            joined = v;
    }
    return joined;
}

std::vector<std::string> HTTPHeaders::values(std::string_view name) const {
    std::vector<std::string> all;
    for (const auto& [n, v] : _fields)
        if (base::equalsIgnoringCase(n, name)) all.push_back(v);
    return all;
}

bool HTTPHeaders::contains(std::string_view name) const {
    return std::any_of(_fields.begin(), _fields.end(), [&](const Field& f) { return base::equalsIgnoringCase(f.first, name); });
}

void HTTPHeaders::set(std::string_view name, std::string value) {
    auto it = std::find_if(_fields.begin(), _fields.end(), [&](const Field& f) { return base::equalsIgnoringCase(f.first, name); });
    if (it == _fields.end()) {
        _fields.emplace_back(std::string(name), std::move(value));
        return;
    }
    // The first field keeps its place and its stored spelling of the name; the later ones go, so
    // value() returns just this text.
    it->second = std::move(value);
    _fields.erase(std::remove_if(std::next(it), _fields.end(), [&](const Field& f) { return base::equalsIgnoringCase(f.first, name); }),
                  _fields.end());
}

void HTTPHeaders::add(std::string_view name, const std::string& value) {
    auto it = std::find_if(_fields.begin(), _fields.end(), [&](const Field& f) { return base::equalsIgnoringCase(f.first, name); });
    // Among repeated fields the first is the one extended.
    if (it == _fields.end())
        _fields.emplace_back(std::string(name), value);
    else
        it->second += ", " + value;
}

void HTTPHeaders::append(std::string name, std::string value) { _fields.emplace_back(std::move(name), std::move(value)); }

void HTTPHeaders::appendToLastValue(const std::string& text) {
    if (_fields.empty()) return;
    // One space stands for the line fold, so "a" continued by "b" reads "a b"; an empty value gets
    // no leading space.
    if (!_fields.back().second.empty()) _fields.back().second += " ";
    _fields.back().second += text;
}

void HTTPHeaders::remove(std::string_view name) {
    std::erase_if(_fields, [&](const Field& f) { return base::equalsIgnoringCase(f.first, name); });
}

}  // namespace net
