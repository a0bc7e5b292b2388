#pragma once
// The fields that server XML may set on one model class, each with its explicit conversion from text. Built once
// per class (a function-local static) and only read afterwards, so lookups need no lock.
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "Models/ModelObject.h"

template <class T>
class KeyValueTable {
public:
    // Stores the converted text, or answers false (and stores nothing) when the text does not convert.
    using Setter = bool (*)(T& object, const std::optional<std::string>& value);

    KeyValueTable(std::initializer_list<std::pair<const char*, Setter>> entries) {
        for (const auto& [key, setter] : entries) _setters.emplace(key, setter);
    }

    ModelObject::KeyValueResult assign(T& object, std::string_view key, const std::optional<std::string>& value) const {
        auto found = _setters.find(key);
        if (found == _setters.end()) return ModelObject::KeyValueResult::UnknownKey;
        return found->second(object, value) ? ModelObject::KeyValueResult::Stored
                                            : ModelObject::KeyValueResult::Unconvertible;
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    std::unordered_map<std::string, Setter, Hash, std::equal_to<>> _setters;
};
