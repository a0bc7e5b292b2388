#pragma once
// Property lists (binary and XML) to and from Value trees, over libplist.
//
// Kinds: dictionary, array, text, integer (signed 64-bit), double, bool, data and date map one to one. A keyed
// archive's reference (a plist UID) reads as the dictionary {"CF$UID": n}, and that one-entry dictionary with an
// integer is written back as a UID, the form such references take in XML archives. Null, URL and object values
// have no property-list form: writing a tree that holds one fails with an error naming its key path.
// XML keeps dates to the second; binary keeps microseconds. Damaged input gives an error, never a crash; so does a
// text or key that is not UTF-8, since it could not be written again.
// Stateless: safe on any thread.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/Data.h"
#include "platform/base/Exception.h"
#include "platform/base/Value.h"

namespace base {

inline constexpr const char* PropertyListErrorDomain = "PropertyListErrorDomain";
// The key of a keyed archive's reference in its dictionary form.
inline constexpr const char* PropertyListUIDKey = "CF$UID";

enum class PropertyListFormat { Binary, XML };

class PropertyList {
public:
    enum ErrorCode { ReadCorrupt = 1, WriteInvalid = 2, FileUnreadable = 3, FileUnwritable = 4 };

    // Either format, told apart by the content.
    static std::optional<Value> read(const Data& data, Error* error = nullptr);
    static std::optional<Data> write(const Value& value, PropertyListFormat format, Error* error = nullptr);

    // A keyed archive's reference to an object index, in its dictionary form, and back (nullopt for any value
    // that is not such a reference).
    static Value uid(std::uint64_t index);
    static std::optional<std::uint64_t> uidIndex(const Value& value);

    static std::optional<Value> readFile(const std::string& path, Error* error = nullptr);
    // Writes through a temporary file that is renamed over the old one.
    static bool writeFile(const Value& value, const std::string& path, PropertyListFormat format,
                          Error* error = nullptr);
};

}  // namespace base
