/*
 * Implements an insertion-ordered dictionary on a plain vector, and the operations of a value that
 * holds one of several kinds in a variant. Lookups scan the vector from the front, so they suit
 * small dictionaries. Arrays and dictionaries sit behind shared pointers: copying a value is
 * cheap, and the mutable accessors clone the container first if it is shared. Comparison and
 * description recurse through nested containers.
 */
#include "platform/base/Value.h"

#include <cstdio>

#include "platform/base/Object.h"

namespace base {

namespace {
const Value& nullValue() {
    // One null for the whole process, so that operator[] has something lasting to refer to when a
    // key is absent.
    static const Value v;
    return v;
}
}  // namespace

Dictionary::Dictionary(std::initializer_list<Entry> entries) {
    // Going through set() settles repeated keys: {a: 1, b: 2, a: 3} becomes a = 3, b = 2, in that
    // order.
    for (const auto& e : entries) set(e.first, e.second);
}

// The result points into the vector: adding or removing entries can leave it dangling, so use it
// before changing the dictionary.
const Value* Dictionary::find(const std::string& key) const {
    for (const auto& e : _entries)
        if (e.first == key) return &e.second;
    return nullptr;
}

Value* Dictionary::find(const std::string& key) {
    for (auto& e : _entries)
        if (e.first == key) return &e.second;
    return nullptr;
}

const Value& Dictionary::operator[](const std::string& key) const {
    const Value* v = find(key);
    return v ? *v : nullValue();
}

void Dictionary::set(const std::string& key, Value value) {
    if (Value* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    _entries.emplace_back(key, std::move(value));
}

// The key must be new. A second entry with the same key would be iterated and counted, but find()
// would stop at the first.
void Dictionary::append(std::string key, Value value) { _entries.emplace_back(std::move(key), std::move(value)); }

bool Dictionary::remove(const std::string& key) {
    auto before = _entries.size();
    std::erase_if(_entries, [&](const Entry& e) { return e.first == key; });
    return _entries.size() != before;
}

std::vector<std::string> Dictionary::keys() const {
    std::vector<std::string> keys;
    keys.reserve(_entries.size());
    for (const auto& e : _entries) keys.push_back(e.first);
    return keys;
}

// Order does not matter: {a: 1, b: 2} equals {b: 2, a: 1}. Equal sizes plus a match for each entry
// are enough because keys are unique. The cost grows with the square of the size.
bool Dictionary::operator==(const Dictionary& other) const {
    if (size() != other.size()) return false;
    for (const auto& e : _entries) {
        const Value* v = other.find(e.first);
        if (!v || !(*v == e.second)) return false;
    }
    return true;
}

bool Value::boolValue(bool fallback) const {
    // kind() is the variant's index cast to the enum, so the enumerators must keep the order of
    // the variant's types. Otherwise std::get would throw for a kind that seems to match.
    switch (kind()) {
        case Kind::Bool: return std::get<bool>(_v);
        case Kind::Integer: return std::get<std::int64_t>(_v) != 0;
        case Kind::Double: return std::get<double>(_v) != 0;
        default: return fallback;
    }
}

std::int64_t Value::integerValue(std::int64_t fallback) const {
    switch (kind()) {
        case Kind::Bool: return std::get<bool>(_v) ? 1 : 0;
        case Kind::Integer: return std::get<std::int64_t>(_v);
        // The fraction is dropped: 2.9 gives 2 and -2.9 gives -2. So 0.5 gives 0 here, although
        // boolValue() calls it true.
        case Kind::Double: return static_cast<std::int64_t>(std::get<double>(_v));
        default: return fallback;
    }
}

double Value::doubleValue(double fallback) const {
    switch (kind()) {
        case Kind::Bool: return std::get<bool>(_v) ? 1 : 0;
        // Integers beyond 2^53 in size may be rounded, as a double cannot hold all of them.
        case Kind::Integer: return static_cast<double>(std::get<std::int64_t>(_v));
        case Kind::Double: return std::get<double>(_v);
        default: return fallback;
    }
}

std::optional<std::string> Value::text() const {
    if (auto s = std::get_if<std::string>(&_v)) return *s;
    return std::nullopt;
}

std::string Value::textValue(const std::string& fallback) const {
    if (auto s = std::get_if<std::string>(&_v)) return *s;
    return fallback;
}

// The pointer is borrowed: it is good only while this value, or a copy sharing the array, still
// holds it.
const Array* Value::array() const {
    auto p = std::get_if<std::shared_ptr<Array>>(&_v);
    return p ? p->get() : nullptr;
}

const Dictionary* Value::dictionary() const {
    auto p = std::get_if<std::shared_ptr<Dictionary>>(&_v);
    return p ? p->get() : nullptr;
}

// Containers are shared between copies until one of them is changed.
Array* Value::mutableArray() {
    auto p = std::get_if<std::shared_ptr<Array>>(&_v);
    if (!p) return nullptr;
    // After b = a, both share one array; b.mutableArray() gives b its own, and a stays as it was.
    // The clone is one level deep, so nested containers remain shared until their own mutable
    // accessor is called. Fetch the pointer again after copying the value, because writes through
    // an older one would show in the copy.
    if (p->use_count() > 1) *p = std::make_shared<Array>(**p);
    return p->get();
}

Dictionary* Value::mutableDictionary() {
    auto p = std::get_if<std::shared_ptr<Dictionary>>(&_v);
    if (!p) return nullptr;
    // Same rule as for arrays: clone only when another value shares the dictionary.
    if (p->use_count() > 1) *p = std::make_shared<Dictionary>(**p);
    return p->get();
}

std::shared_ptr<Object> Value::object() const {
    auto p = std::get_if<std::shared_ptr<Object>>(&_v);
    // nullptr means either another kind or an object value holding a null pointer; isObject()
    // tells them apart.
    return p ? *p : nullptr;
}

bool Value::operator==(const Value& other) const {
    // Besides keeping kinds apart, this makes each std::get on other below valid.
    if (kind() != other.kind()) return false;
    switch (kind()) {
        case Kind::Null: return true;
        case Kind::Bool: return std::get<bool>(_v) == std::get<bool>(other._v);
        case Kind::Integer: return std::get<std::int64_t>(_v) == std::get<std::int64_t>(other._v);
        case Kind::Double: return std::get<double>(_v) == std::get<double>(other._v);
        case Kind::Text: return std::get<std::string>(_v) == std::get<std::string>(other._v);
        case Kind::Data: return std::get<Data>(_v) == std::get<Data>(other._v);
        case Kind::Date: return std::get<Date>(_v) == std::get<Date>(other._v);
        case Kind::URL: return std::get<URLValue>(_v) == std::get<URLValue>(other._v);
        // Arrays compare element by element in order, each through this operator again.
        case Kind::Array: return *array() == *other.array();
        case Kind::Dictionary: return *dictionary() == *other.dictionary();
        case Kind::Object: {
            auto a = object(), b = other.object();
            // Covers the same object and two null pointers. After that both must be non-null, and
            // the left object's isEqual decides.
            if (a == b) return true;
            return a && b && a->isEqual(b.get());
        }
    }
    return false;
}

std::string Value::description() const {
    switch (kind()) {
        case Kind::Null: return "null";
        case Kind::Bool: return std::get<bool>(_v) ? "true" : "false";
        case Kind::Integer: return std::to_string(std::get<std::int64_t>(_v));
        case Kind::Double: {
            char buffer[32];
            // %g keeps six significant digits: 0.1234567 shows as 0.123457, and 3.0 as 3, just
            // like an integer. The text is for reading, not for restoring the value.
            std::snprintf(buffer, sizeof buffer, "%g", std::get<double>(_v));
            return buffer;
        }
        case Kind::Text: return "\"" + std::get<std::string>(_v) + "\"";
        // Only the length is shown, so the bytes themselves stay out of the output.
        case Kind::Data: return "<" + std::to_string(std::get<Data>(_v).length()) + " bytes>";
        case Kind::Date: return "date(" + std::to_string(std::get<Date>(_v).timeIntervalSince1970) + ")";
        case Kind::URL: return std::get<URLValue>(_v).absoluteString;
        case Kind::Array: {
            // Elements are described recursively, giving (1, "a") for two elements and () for
            // none.
            std::string out = "(";
            bool first = true;
            for (const auto& v : *array()) {
                if (!first) out += ", ";
                first = false;
                out += v.description();
            }
            return out + ")";
        }
        case Kind::Dictionary: {
            // Entries appear in insertion order, as in {a = 1; b = "x"}; keys are not quoted, text
            // values are.
            std::string out = "{";
            bool first = true;
            for (const auto& [k, v] : *dictionary()) {
                if (!first) out += "; ";
                first = false;
                out += k + " = " + v.description();
            }
            return out + "}";
        }
        case Kind::Object: {
            auto o = object();
            return o ? o->description() : "null";
        }
    }
    return {};
}

}  // namespace base
