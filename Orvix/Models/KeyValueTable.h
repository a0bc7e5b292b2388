#pragma once
// The fields that server XML may set on one model class, each with its explicit conversion from text: the class's
// own entries over those of its base class, so one lookup finds any field. Built once per class (a function-local
// static) and only read afterwards, so lookups need no lock.
#include <concepts>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <type_traits>
#include <utility>

#include "Orvix/Models/ModelObject.h"

namespace orvix {

class KeyValueTable {
public:
    // Stores the converted text, or answers false (and stores nothing) when the text does not convert. The object
    // is of the class that declared the entry, or of one derived from it.
    using Setter = bool (*)(ModelObject& object, const std::optional<std::string>& value);

    KeyValueTable(std::initializer_list<std::pair<const char*, Setter>> entries) : KeyValueTable(nullptr, entries) {}
    KeyValueTable(const KeyValueTable* base, std::initializer_list<std::pair<const char*, Setter>> entries) {
        if (base) _setters = base->_setters;
        for (const auto& [key, setter] : entries) _setters.insert_or_assign(key, setter);
    }
    // The entries of several tables (a base class's, those of the field groups the class carries), each over
    // those before it, then the class's own over them all.
    KeyValueTable(std::initializer_list<const KeyValueTable*> bases,
                  std::initializer_list<std::pair<const char*, Setter>> entries) {
        for (const auto* base : bases)
            for (const auto& [key, setter] : base->_setters) _setters.insert_or_assign(key, setter);
        for (const auto& [key, setter] : entries) _setters.insert_or_assign(key, setter);
    }

    ModelObject::KeyValueResult assign(ModelObject& object, std::string_view key,
                                       const std::optional<std::string>& value) const {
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

// An entry's setter for the class T: the lambda takes T& and the text.
template <class T, class F>
KeyValueTable::Setter keyValueSetter(F) {
    static_assert(std::is_empty_v<F>, "a setter captures nothing");
    return [](ModelObject& object, const std::optional<std::string>& value) {
        return F{}(static_cast<T&>(object), value);
    };
}

// The setter of a plain text field of T (declared by T or by a base of T, such as a field group): the text (or
// its absence) is stored as it is.
template <class T, auto Set>
    requires std::invocable<decltype(Set), T&, std::optional<std::string>>
bool setTextField(ModelObject& object, const std::optional<std::string>& value) {
    (static_cast<T&>(object).*Set)(value);
    return true;
}

}  // namespace orvix
