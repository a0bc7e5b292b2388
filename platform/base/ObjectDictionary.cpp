/*
 * Stores the pairs in one vector that find, set and remove scan from the front with Value's ==, so
 * set replaces a match and never adds a second entry for a key.
 */
#include "platform/base/ObjectDictionary.h"

#include <algorithm>

namespace base {

// The pointer leads into the vector, so a later set or remove can leave it dangling.
const Value* ObjectDictionary::find(const Value& key) const {
    for (const auto& entry : _entries)
        if (entry.first == key) return &entry.second;
    return nullptr;
}

void ObjectDictionary::set(Value key, Value value) {
    for (auto& entry : _entries) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    _entries.emplace_back(std::move(key), std::move(value));
}

bool ObjectDictionary::remove(const Value& key) {
    auto it = std::find_if(_entries.begin(), _entries.end(), [&](const Entry& e) { return e.first == key; });
    if (it == _entries.end()) return false;
    _entries.erase(it);
    return true;
}

bool ObjectDictionary::isEqual(const Object* other) const {
    // Null or an object of another class gives a null cast and so compares unequal.
    auto o = dynamic_cast<const ObjectDictionary*>(other);
    return o && o->_entries == _entries;
}

std::string ObjectDictionary::description() const {
    std::string s = "{";
    for (const auto& [key, value] : _entries) {
        if (s.size() > 1) s += ", ";
        s += key.description() + " = " + value.description();
    }
    return s + "}";
}

}  // namespace base
