#include "platform/base/PropertyList.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/base/Files.h"

namespace base {

namespace {

// Seconds between 1970-01-01 and 2001-01-01, the origin of property-list dates.
constexpr double referenceDateOffset = 978307200.0;
// Nesting deeper than this is refused rather than followed into a stack overflow.
constexpr int maximumDepth = 512;

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

std::uint64_t bigEndian(const std::uint8_t* p, std::size_t size) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < size; ++i) v = v << 8 | p[i];
    return v;
}

// libplist 2.2 aborts (an assertion) when it hands out a text that holds a NUL character, which a damaged binary
// file easily does. Such files are found here first, by looking at every string object of the binary layout
// (header, objects, offset table, 32-byte trailer). Anything else odd is left for libplist to refuse.
bool binaryHoldsTextWithNul(const Data& data) {
    const std::uint8_t* bytes = data.bytes();
    const std::size_t size = data.length();
    if (size < 8 + 32 || std::memcmp(bytes, "bplist", 6) != 0) return false;
    const std::uint8_t* trailer = bytes + size - 32;
    std::size_t offsetSize = trailer[6];
    std::uint64_t objectCount = bigEndian(trailer + 8, 8);
    std::uint64_t tableOffset = bigEndian(trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || tableOffset >= size) return false;
    if (objectCount > (size - tableOffset) / offsetSize) return false;
    for (std::uint64_t i = 0; i < objectCount; ++i) {
        std::uint64_t offset = bigEndian(bytes + tableOffset + i * offsetSize, offsetSize);
        if (offset >= size) continue;
        std::uint8_t marker = bytes[offset];
        unsigned type = marker >> 4;
        if (type != 0x5 && type != 0x6) continue;
        std::uint64_t length = marker & 0x0F;
        std::uint64_t start = offset + 1;
        if (length == 0x0F) {
            if (start >= size || (bytes[start] >> 4) != 0x1) continue;
            std::size_t intSize = std::size_t{1} << (bytes[start] & 0x0F);
            if (intSize > 8 || start + 1 + intSize > size) continue;
            length = bigEndian(bytes + start + 1, intSize);
            start += 1 + intSize;
        }
        std::uint64_t unit = type == 0x6 ? 2 : 1;
        if (start > size || length > (size - start) / unit) continue;
        for (std::uint64_t c = 0; c < length; ++c) {
            const std::uint8_t* ch = bytes + start + c * unit;
            if (ch[0] == 0 && (unit == 1 || ch[1] == 0)) return true;
        }
    }
    return false;
}

// libplist reads both forms by recursion per level of nesting (and frees its tree the same way), and it rebuilds a
// binary object once for every reference to it, so a damaged file nested some ten thousand levels deep overflows the
// stack, and one whose objects refer to one another twice over expands without end. Both forms are measured here
// first, without recursion, and refused when they nest deeper than the reader follows or expand beyond any file the
// application writes.
constexpr std::uint64_t maximumExpandedNodes = 1 << 20;

// The binary layout's objects as a graph: the longest chain of containers from the top object and the nodes the
// tree would have, by a depth-first walk that remembers each object's result. A reference that leads back into the
// chain walked is damage as well; anything else odd is left for libplist to refuse.
bool binaryNestsWithinBounds(const Data& data) {
    const std::uint8_t* bytes = data.bytes();
    const std::size_t size = data.length();
    if (size < 8 + 32 || std::memcmp(bytes, "bplist", 6) != 0) return true;
    const std::uint8_t* trailer = bytes + size - 32;
    const std::size_t offsetSize = trailer[6], refSize = trailer[7];
    const std::uint64_t objectCount = bigEndian(trailer + 8, 8), top = bigEndian(trailer + 16, 8),
                        tableOffset = bigEndian(trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || tableOffset >= size) return true;
    if (objectCount > (size - tableOffset) / offsetSize || top >= objectCount) return true;

    // The references an object holds: where they start and how many (none for anything but a container).
    auto references = [&](std::uint64_t object, std::uint64_t& start, std::uint64_t& count) {
        count = 0;
        const std::uint64_t offset = bigEndian(bytes + tableOffset + object * offsetSize, offsetSize);
        if (offset >= size) return;
        const unsigned type = bytes[offset] >> 4;
        if (type != 0xA && type != 0xC && type != 0xD) return;
        std::uint64_t length = bytes[offset] & 0x0F;
        start = offset + 1;
        if (length == 0x0F) {
            if (start >= size || (bytes[start] >> 4) != 0x1) return;
            const std::size_t intSize = std::size_t{1} << (bytes[start] & 0x0F);
            if (intSize > 8 || start + 1 + intSize > size) return;
            length = bigEndian(bytes + start + 1, intSize);
            start += 1 + intSize;
        }
        if (length > size || start > size) return;
        const std::uint64_t total = type == 0xD ? 2 * length : length;
        if (total > (size - start) / refSize) return;
        count = total;
    };

    constexpr std::uint64_t walking = std::numeric_limits<std::uint64_t>::max();
    std::vector<std::uint64_t> expanded(objectCount, 0);  // 0: not yet walked
    struct Step {
        std::uint64_t object, start, count, next, nodes;
    };
    std::vector<Step> chain;
    auto enter = [&](std::uint64_t object) {
        Step step{object, 0, 0, 0, 1};
        references(object, step.start, step.count);
        expanded[object] = walking;
        chain.push_back(step);
        return chain.size() <= static_cast<std::size_t>(maximumDepth) + 1;
    };
    if (!enter(top)) return false;
    while (!chain.empty()) {
        Step& step = chain.back();
        if (step.next == step.count) {
            expanded[step.object] = step.nodes;
            const std::uint64_t nodes = step.nodes;
            chain.pop_back();
            if (!chain.empty() && (chain.back().nodes += nodes) > maximumExpandedNodes) return false;
            continue;
        }
        const std::uint64_t child = bigEndian(bytes + step.start + step.next * refSize, refSize);
        ++step.next;
        if (child >= objectCount) continue;
        if (expanded[child] == walking) return false;
        if (expanded[child] != 0) {
            if ((step.nodes += expanded[child]) > maximumExpandedNodes) return false;
            continue;
        }
        if (!enter(child)) return false;
    }
    return true;
}

// The XML form's containers, counted from its tags: an upper bound of the nesting libplist builds. libplist's XML
// reader is a scanner of its own, not a conforming parser, so this one follows its rules rather than XML's, since
// whatever it skips that libplist reads could hide nesting: a tag ends at the first '>' outside double quotes (a
// single quote quotes nothing), and a '/' just before that '>' makes it empty, so `<array a="/>">` opens an array;
// "<?" runs to "?>" outside double quotes; "<!--" runs to the next "-->" after it; "<![CDATA[" to "]]>";
// "<!DOCTYPE" to a '>' outside double quotes, or, once a '[' opens its internal subset, to "]>" outside them.
// Whatever libplist refuses outright (a '<' inside a tag, an unclosed quote) ends the count: it reads no further.
bool xmlNestsWithinBounds(const Data& data) {
    const std::string_view text(reinterpret_cast<const char*>(data.bytes()), data.length());
    const std::size_t npos = std::string_view::npos;
    // Where `end` first starts at or after `from` outside double quotes (npos when an opened quote never closes).
    auto findOutsideQuotes = [&](std::size_t from, std::string_view end) {
        for (std::size_t at = from; at < text.size(); ++at) {
            if (text[at] == '"') {
                at = text.find('"', at + 1);
                if (at == npos) return npos;
            } else if (text.compare(at, end.size(), end) == 0) {
                return at;
            }
        }
        return npos;
    };
    auto findPast = [&](std::size_t from, std::string_view end) {
        const std::size_t found = text.find(end, from);
        return found == npos ? npos : found + end.size();
    };
    auto isNameEnd = [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '<' || c == '>'; };
    int depth = 0;
    std::size_t at = 0;
    while (at < text.size() && (at = text.find('<', at)) != npos) {
        const std::string_view rest = text.substr(at);
        if (rest.starts_with("<?")) {
            const std::size_t end = findOutsideQuotes(at + 2, "?>");
            at = end == npos ? npos : end + 2;
        } else if (rest.starts_with("<!--")) {
            at = findPast(at + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            at = findPast(at + 9, "]]>");
        } else if (rest.starts_with("<!DOCTYPE")) {
            std::size_t end = at + 9;
            while (end < text.size() && text[end] != '>' && text[end] != '[') {
                if (text[end] == '"' && (end = text.find('"', end + 1)) == npos) break;
                ++end;
            }
            if (end == npos || end >= text.size()) return true;
            if (text[end] == '[') {
                end = findOutsideQuotes(end, "]>");
                at = end == npos ? npos : end + 2;
            } else {
                at = end + 1;
            }
        } else if (rest.starts_with("<!")) {
            return true;  // libplist knows no other declaration and stops here
        } else {
            std::size_t nameEnd = at + 1;
            while (nameEnd < text.size() && !isNameEnd(text[nameEnd])) ++nameEnd;
            std::size_t end = nameEnd;
            if (end < text.size() && text[end] != '>') {
                while (end < text.size() && text[end] != '>' && text[end] != '<') {
                    if (text[end] == '"' && (end = text.find('"', end + 1)) == npos) return true;
                    ++end;
                }
            }
            if (end >= text.size() || text[end] != '>') return true;
            const bool empty = text[end - 1] == '/';
            // An empty tag's name may end in its '/', as in "<array/>" (and libplist closes at "</array/>").
            std::string_view name = text.substr(at + 1, nameEnd - at - 1);
            if (empty && end == nameEnd && name.ends_with('/')) name.remove_suffix(1);
            if (!empty && (name == "array" || name == "dict")) {
                if (++depth > maximumDepth + 1) return false;
            } else if (name == "/array" || name == "/dict") {
                depth = std::max(0, depth - 1);
            }
            at = end + 1;
        }
    }
    return true;
}

// Texts are UTF-8 and hold no NUL: anything else (an "ASCII" string object with bytes above 0x7F, a lone UTF-16
// surrogate) could be read but never written again, so a file holding it is refused as damaged.
bool isWritableText(const char* text, std::size_t length) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t i = 0; i < length;) {
        const unsigned char c = p[i];
        if (c == 0) return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        std::uint32_t code = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        if (length - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            code = code << 6 | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF.
        if ((extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000) || (code >= 0xD800 && code <= 0xDFFF) ||
            code > 0x10FFFF)
            return false;
        i += extra + 1;
    }
    return true;
}

void setError(Error* error, long long code, const std::string& text) {
    if (error) *error = Error{PropertyListErrorDomain, code, text, {}};
}

// The date's seconds since 2001 as libplist holds them (a double). Its getter hands them out truncated to whole
// microseconds, so a date a hair below a whole microsecond would read one microsecond early and drift a
// microsecond each time it is saved and read again. The node alone in the binary form holds the double itself
// (a date object is 0x33 and eight big-endian bytes), so that is where it is read; the getter is the fallback.
// A date as libplist writes it: whole seconds since 2001 in 32 bits and the microseconds, rounded. Nothing for a
// date those cannot hold.
std::optional<std::pair<int32_t, int32_t>> dateParts(const Date& date) {
    const double seconds = date.timeIntervalSince1970 - referenceDateOffset;
    double whole = std::floor(seconds);
    double usec = std::round((seconds - whole) * 1e6);
    if (usec >= 1e6) {
        whole += 1;
        usec -= 1e6;
    }
    if (!(whole >= std::numeric_limits<int32_t>::min() && whole <= std::numeric_limits<int32_t>::max()))
        return std::nullopt;
    return std::pair{static_cast<int32_t>(whole), static_cast<int32_t>(usec)};
}

double dateSeconds(plist_t node) {
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes);
    std::optional<double> exact;
    if (p && length >= 8 + 9 + 32) {
        const std::uint8_t* trailer = p + length - 32;
        const std::size_t offsetSize = trailer[6];
        const std::uint64_t top = bigEndian(trailer + 16, 8), table = bigEndian(trailer + 24, 8);
        if (offsetSize >= 1 && offsetSize <= 8 && table + (top + 1) * offsetSize <= length) {
            const std::uint64_t at = bigEndian(p + table + top * offsetSize, offsetSize);
            if (at + 9 <= length && p[at] == 0x33) {
                const std::uint64_t bits = bigEndian(p + at + 1, 8);
                double value;
                std::memcpy(&value, &bits, sizeof value);
                exact = value;
            }
        }
    }
    if (bytes) plist_to_bin_free(bytes);
    if (exact) return *exact;
    int32_t sec = 0, usec = 0;
    plist_get_date_val(node, &sec, &usec);
    return sec + (sec < 0 ? -usec : usec) / 1e6;
}

std::optional<Value> fromNode(plist_t node, int depth, std::string& problem) {
    if (depth > maximumDepth) {
        problem = "nesting too deep";
        return std::nullopt;
    }
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return Value(b != 0);
        }
        case PLIST_UINT: {
            uint64_t u = 0;
            plist_get_uint_val(node, &u);
            // libplist keeps signed 64-bit values in this node type.
            return Value(static_cast<long long>(u));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return Value(d);
        }
        case PLIST_STRING: {
            uint64_t length = 0;
            const char* s = plist_get_string_ptr(node, &length);
            if (s && !isWritableText(s, length)) {
                problem = "a text that is not UTF-8";
                return std::nullopt;
            }
            return Value(std::string(s ? s : "", s ? length : 0));
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const char* bytes = plist_get_data_ptr(node, &length);
            return Value(Data(bytes, bytes ? length : 0));
        }
        case PLIST_DATE: {
            // A date that could not be saved again (beyond 32 bits of whole seconds, or not a number) is damage.
            const Date date{referenceDateOffset + dateSeconds(node)};
            if (!dateParts(date)) {
                problem = "a date out of range";
                return std::nullopt;
            }
            return Value(date);
        }
        case PLIST_UID: {
            uint64_t uid = 0;
            plist_get_uid_val(node, &uid);
            return PropertyList::uid(uid);
        }
        case PLIST_ARRAY: {
            // Walked with an iterator: libplist finds an item by its index from the front each time.
            Array array;
            array.reserve(plist_array_get_size(node));
            plist_array_iter it = nullptr;
            plist_array_new_iter(node, &it);
            if (!it) return Value(std::move(array));
            const std::unique_ptr<void, decltype(&std::free)> iterator(it, &std::free);
            for (;;) {
                plist_t item = nullptr;
                plist_array_next_item(node, it, &item);
                if (!item) break;
                auto v = fromNode(item, depth + 1, problem);
                if (!v) return std::nullopt;
                array.push_back(std::move(*v));
            }
            return Value(std::move(array));
        }
        case PLIST_DICT: {
            // Keys are looked up here rather than by Dictionary::set, which walks every entry: a long dictionary
            // would read in quadratic time. A key met twice keeps its first place and its last value, as set() does.
            Dictionary dictionary;
            std::unordered_set<std::string> keys;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            if (!it) return Value(std::move(dictionary));
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &key, &item);
                if (!item) {
                    std::free(key);
                    break;
                }
                std::string k = key ? key : "";
                std::free(key);
                if (!isWritableText(k.data(), k.size())) {
                    problem = "a key that is not UTF-8";
                    std::free(it);
                    return std::nullopt;
                }
                auto v = fromNode(item, depth + 1, problem);
                if (!v) {
                    std::free(it);
                    return std::nullopt;
                }
                if (keys.insert(k).second)
                    dictionary.append(std::move(k), std::move(*v));
                else
                    dictionary.set(k, std::move(*v));
            }
            std::free(it);
            return Value(std::move(dictionary));
        }
        default:
            problem = "an unsupported node";
            return std::nullopt;
    }
}


plist_t toNode(const Value& value, const std::string& path, int depth, std::string& problem) {
    if (depth > maximumDepth) {
        problem = "nesting too deep at " + path;
        return nullptr;
    }
    switch (value.kind()) {
        case Value::Kind::Bool: return plist_new_bool(value.boolValue() ? 1 : 0);
        case Value::Kind::Integer: return plist_new_uint(static_cast<uint64_t>(value.integerValue()));
        case Value::Kind::Double: return plist_new_real(value.doubleValue());
        case Value::Kind::Text: return plist_new_string(value.textValue().c_str());
        case Value::Kind::Data: {
            const Data* d = value.data();
            return plist_new_data(reinterpret_cast<const char*>(d->bytes()), d->length());
        }
        case Value::Kind::Date: {
            auto parts = dateParts(*value.date());
            if (!parts) {
                problem = "a date out of range at " + path;
                return nullptr;
            }
            return plist_new_date(parts->first, parts->second);
        }
        case Value::Kind::Array: {
            plist_t array = plist_new_array();
            std::size_t index = 0;
            for (const auto& item : *value.array()) {
                plist_t node = toNode(item, path + "/" + std::to_string(index++), depth + 1, problem);
                if (!node) {
                    plist_free(array);
                    return nullptr;
                }
                plist_array_append_item(array, node);
            }
            return array;
        }
        case Value::Kind::Dictionary: {
            const Dictionary& d = *value.dictionary();
            if (auto index = PropertyList::uidIndex(value)) return plist_new_uid(*index);
            plist_t dict = plist_new_dict();
            for (const auto& [key, item] : d) {
                plist_t node = toNode(item, path + "/" + key, depth + 1, problem);
                if (!node) {
                    plist_free(dict);
                    return nullptr;
                }
                plist_dict_set_item(dict, key.c_str(), node);
            }
            return dict;
        }
        case Value::Kind::Null: problem = "a null value at " + path; return nullptr;
        case Value::Kind::URL: problem = "a URL at " + path; return nullptr;
        case Value::Kind::Object: problem = "an object at " + path; return nullptr;
    }
    problem = "an unknown value at " + path;
    return nullptr;
}

}  // namespace

Value PropertyList::uid(std::uint64_t index) {
    return Value(Dictionary{{PropertyListUIDKey, Value(static_cast<long long>(index))}});
}

std::optional<std::uint64_t> PropertyList::uidIndex(const Value& value) {
    const Dictionary* d = value.dictionary();
    if (!d || d->size() != 1) return std::nullopt;
    const Value* v = d->find(PropertyListUIDKey);
    if (!v || !v->isInteger() || v->integerValue() < 0) return std::nullopt;
    return static_cast<std::uint64_t>(v->integerValue());
}

std::optional<Value> PropertyList::read(const Data& data, Error* error) {
    if (data.empty() || data.length() > std::numeric_limits<uint32_t>::max()) {
        setError(error, ReadCorrupt, data.empty() ? "The property list is empty" : "The property list is too large");
        return std::nullopt;
    }
    if (binaryHoldsTextWithNul(data)) {
        setError(error, ReadCorrupt, "The property list holds a text with a NUL character");
        return std::nullopt;
    }
    const bool binary = data.length() >= 6 && std::memcmp(data.bytes(), "bplist", 6) == 0;
    if (binary ? !binaryNestsWithinBounds(data) : !xmlNestsWithinBounds(data)) {
        setError(error, ReadCorrupt, "The property list nests too deeply or expands too far");
        return std::nullopt;
    }
    plist_t root = nullptr;
    // plist_from_memory reports failure only by leaving the result unset.
    plist_from_memory(reinterpret_cast<const char*>(data.bytes()), static_cast<uint32_t>(data.length()), &root);
    if (!root) {
        setError(error, ReadCorrupt, "The data is not a property list");
        return std::nullopt;
    }
    PlistPtr owner(root);
    std::string problem;
    auto value = fromNode(root, 0, problem);
    if (!value) setError(error, ReadCorrupt, "The property list holds " + problem);
    return value;
}

std::optional<Data> PropertyList::write(const Value& value, PropertyListFormat format, Error* error) {
    std::string problem;
    plist_t root = toNode(value, "", 0, problem);
    if (!root) {
        setError(error, WriteInvalid, "A property list cannot hold " + problem);
        return std::nullopt;
    }
    PlistPtr owner(root);
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == PropertyListFormat::XML) {
        plist_to_xml(root, &bytes, &length);
    } else {
        plist_to_bin(root, &bytes, &length);
    }
    if (!bytes) {
        setError(error, WriteInvalid, "The property list could not be encoded");
        return std::nullopt;
    }
    Data out(bytes, length);
    if (format == PropertyListFormat::XML)
        plist_to_xml_free(bytes);
    else
        plist_to_bin_free(bytes);
    return out;
}

std::optional<Value> PropertyList::readFile(const std::string& path, Error* error) {
    Error fileError;
    auto data = base::readFile(path, &fileError);
    if (!data) {
        if (error) *error = Error{PropertyListErrorDomain, FileUnreadable, fileError.localizedDescription, {}};
        return std::nullopt;
    }
    return read(*data, error);
}

bool PropertyList::writeFile(const Value& value, const std::string& path, PropertyListFormat format, Error* error) {
    auto data = write(value, format, error);
    if (!data) return false;
    Error fileError;
    if (!writeFileAtomically(path, *data, &fileError)) {
        if (error) *error = Error{PropertyListErrorDomain, FileUnwritable, fileError.localizedDescription, {}};
        return false;
    }
    return true;
}

}  // namespace base
