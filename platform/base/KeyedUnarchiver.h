#pragma once
// Reads keyed archives: the layout KeyedArchiver writes, binary or XML, as the platform's keyed archiver writes it.
//
// Texts, bools, integers, doubles and data read as themselves; "NSArray" and "NSMutableArray" as arrays;
// "NSDictionary" and "NSMutableDictionary" as base::Dictionary when every key is a text and as ObjectDictionary
// otherwise (an empty one is a base::Dictionary); "NSURL" without a base as a URL; "NSString" and
// "NSMutableString" as texts; "$null" as null; any other class through the decoder registered for its name
// (KeyedArchiveRegistry). An object referred to twice is made once.
//
// Damaged input never crashes: data that is no property list, a root that is no keyed archive, an unknown class,
// a reference cycle, an object index out of range, a reference where a key's value belongs (or the other way
// round), nesting deeper than KeyedArchiveMaximumDepth, and a decoder that fails or throws all refuse the whole
// archive with an error of NSCocoaErrorDomain, code NSCoderReadCorruptError, saying what was wrong.
//
// An unarchiver exists for the length of one unarchiving call; the decode operations are for decoders, and read
// the keys of the object being decoded. A missing key reads as none, NO or 0. Safe on any thread (the registry is
// locked; each call has its own unarchiver).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Data.h"
#include "platform/base/Exception.h"
#include "platform/base/Value.h"

namespace base {

// The name of the failure that refuses an archive while it is being read.
inline constexpr const char* NSInvalidUnarchiveOperationException = "NSInvalidUnarchiveOperationException";

class KeyedUnarchiver {
public:
    static std::optional<Value> unarchiveObjectWithData(const Data& data, Error* error = nullptr);
    // A file that cannot be read gives NSFileReadNoSuchFileError or NSFileReadUnknownError.
    static std::optional<Value> unarchiveObjectWithFile(const std::string& path, Error* error = nullptr);

    bool containsValueForKey(const std::string& key) const;
    // Null when missing.
    Value decodeObjectForKey(const std::string& key);
    // None when missing or null; a value of another kind refuses the archive.
    std::optional<std::string> decodeTextForKey(const std::string& key);
    // Values of another kind, and integers out of the 32-bit range, refuse the archive.
    bool decodeBoolForKey(const std::string& key);
    std::int32_t decodeInt32ForKey(const std::string& key);
    std::int64_t decodeIntegerForKey(const std::string& key);

    // Refuses the archive being read, with the reason in the error's text.
    [[noreturn]] void failWithReason(const std::string& reason) const;

    KeyedUnarchiver(const KeyedUnarchiver&) = delete;
    KeyedUnarchiver& operator=(const KeyedUnarchiver&) = delete;

private:
    explicit KeyedUnarchiver(const Array& objects);
    Value decodeReference(const Value& reference, const std::string& where);
    Value decodeObjectAtIndex(std::uint64_t index);
    Value decodeInstance(const Dictionary& keys, std::uint64_t index);
    std::string classNameOf(const Dictionary& keys, std::uint64_t index);
    Value decodeArray(const Dictionary& keys);
    Value decodeDictionary(const Dictionary& keys);
    Value decodeURL(const Dictionary& keys);
    Array decodeReferences(const Dictionary& keys, const std::string& key);
    // The inline number under the key; nullopt when missing.
    std::optional<Value> number(const std::string& key);

    enum class State : std::uint8_t { unread, reading, read };

    const Array& _objects;
    std::vector<State> _states;
    std::vector<Value> _decoded;
    // The keys of the objects being decoded, innermost last.
    std::vector<const Dictionary*> _decoding;
    int _depth = 0;
};

}  // namespace base
