#pragma once
// Untyped values and dictionaries: workflow actions, operation results, parameters, user info, property lists.
//
// The kinds stay apart: the text "true" is not a boolean and the integer 1 is not the double 1.0 (the numeric
// getters convert between integer, double and bool; the text getter does not stringify numbers).
// Dictionary iteration follows insertion order, so output built from it is reproducible.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/base/Data.h"

namespace base {

class Object;
class Value;

// Seconds since 1970-01-01 00:00:00 UTC.
struct Date {
    double timeIntervalSince1970 = 0;
    bool operator==(const Date&) const = default;
    auto operator<=>(const Date&) const = default;
};

// A URL kept as its text; net::URL parses it.
struct URLValue {
    std::string absoluteString;
    bool operator==(const URLValue&) const = default;
};

using Array = std::vector<Value>;

class Dictionary {
public:
    using Entry = std::pair<std::string, Value>;

    Dictionary() = default;
    Dictionary(std::initializer_list<Entry> entries);

    // nullptr when absent.
    const Value* find(const std::string& key) const;
    Value* find(const std::string& key);
    bool contains(const std::string& key) const { return find(key) != nullptr; }
    // The value or null.
    const Value& operator[](const std::string& key) const;
    // Sets (replacing in place, keeping the first insertion's position).
    void set(const std::string& key, Value value);
    // Appends without looking for the key, for a reader that knows it is new: set() looks through every entry.
    void append(std::string key, Value value);
    bool remove(const std::string& key);
    void clear();

    std::size_t size() const;
    bool empty() const;
    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;
    std::vector<std::string> keys() const;

    bool operator==(const Dictionary& other) const;

private:
    std::vector<Entry> _entries;
};

class Value {
public:
    enum class Kind { Null, Bool, Integer, Double, Text, Data, Date, URL, Array, Dictionary, Object };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : _v(b) {}
    Value(int i) : _v(static_cast<std::int64_t>(i)) {}
    Value(long i) : _v(static_cast<std::int64_t>(i)) {}
    Value(long long i) : _v(static_cast<std::int64_t>(i)) {}
    Value(unsigned i) : _v(static_cast<std::int64_t>(i)) {}
    Value(unsigned long i) : _v(static_cast<std::int64_t>(i)) {}
    Value(unsigned long long i) : _v(static_cast<std::int64_t>(i)) {}
    Value(double d) : _v(d) {}
    Value(const char* s) : _v(std::string(s)) {}
    Value(std::string s) : _v(std::move(s)) {}
    Value(std::string_view s) : _v(std::string(s)) {}
    Value(base::Data d) : _v(std::move(d)) {}
    Value(base::Date d) : _v(d) {}
    Value(URLValue u) : _v(std::move(u)) {}
    Value(base::Array a) : _v(std::make_shared<base::Array>(std::move(a))) {}
    Value(base::Dictionary d) : _v(std::make_shared<base::Dictionary>(std::move(d))) {}
    Value(std::shared_ptr<base::Object> o) : _v(std::move(o)) {}
    template <class T, class = std::enable_if_t<std::is_base_of_v<base::Object, T>>>
    Value(std::shared_ptr<T> o) : _v(std::static_pointer_cast<base::Object>(std::move(o))) {}

    Kind kind() const { return static_cast<Kind>(_v.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isInteger() const { return kind() == Kind::Integer; }
    bool isDouble() const { return kind() == Kind::Double; }
    bool isNumber() const { return isBool() || isInteger() || isDouble(); }
    bool isText() const { return kind() == Kind::Text; }
    bool isData() const { return kind() == Kind::Data; }
    bool isDate() const { return kind() == Kind::Date; }
    bool isURL() const { return kind() == Kind::URL; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isDictionary() const { return kind() == Kind::Dictionary; }
    bool isObject() const { return kind() == Kind::Object; }

    // Numeric getters convert between bool, integer and double; other kinds give the fallback.
    bool boolValue(bool fallback = false) const;
    std::int64_t integerValue(std::int64_t fallback = 0) const;
    double doubleValue(double fallback = 0) const;
    // Text only; other kinds give nullopt.
    std::optional<std::string> text() const;
    // Text, or the fallback for any other kind.
    std::string textValue(const std::string& fallback = {}) const;

    const base::Data* data() const { return std::get_if<base::Data>(&_v); }
    const base::Date* date() const { return std::get_if<base::Date>(&_v); }
    const URLValue* url() const { return std::get_if<URLValue>(&_v); }
    const base::Array* array() const;
    const base::Dictionary* dictionary() const;
    base::Array* mutableArray();
    base::Dictionary* mutableDictionary();
    std::shared_ptr<base::Object> object() const;
    template <class T>
    std::shared_ptr<T> objectAs() const { return std::dynamic_pointer_cast<T>(object()); }

    // Deep equality for containers; identity-or-isEqual for objects.
    bool operator==(const Value& other) const;

    // A readable form for logs and tests.
    std::string description() const;

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, base::Data, base::Date, URLValue,
                 std::shared_ptr<base::Array>, std::shared_ptr<base::Dictionary>, std::shared_ptr<base::Object>>
        _v;
};

// Out of line: these need the complete Value (clang instantiates them where they are written).
inline void Dictionary::clear() { _entries.clear(); }
inline std::size_t Dictionary::size() const { return _entries.size(); }
inline bool Dictionary::empty() const { return _entries.empty(); }
inline std::vector<Dictionary::Entry>::const_iterator Dictionary::begin() const { return _entries.begin(); }
inline std::vector<Dictionary::Entry>::const_iterator Dictionary::end() const { return _entries.end(); }

}  // namespace base
