#pragma once
// Writes a value tree as a keyed archive: a binary property list in the platform's keyed-archiver layout
// ("$archiver" "NSKeyedArchiver", "$version" 100000, "$top" holding the root under "root", and "$objects",
// whose first entry is "$null"; references between objects are UIDs), so the files follow the platform's
// conventions.
//
// Texts, bools, integers, doubles and data are archived as themselves; arrays as "NSMutableArray"
// ("NS.objects"); dictionaries, base::Dictionary and ObjectDictionary alike, as "NSMutableDictionary" ("NS.keys"
// and "NS.objects"); URLs as "NSURL" (no "NS.base", the whole address as "NS.relative"); objects that adopt
// KeyedCoding under their own class name, with the keys their encodeWithCoder writes. Null is "$null". Each
// class is described once and an object that occurs twice is archived once. Dates, objects that do not adopt
// KeyedCoding, reference cycles and nesting deeper than the unarchiver reads fail with an error
// (PropertyListErrorDomain, WriteInvalid) naming the first problem.
//
// An archiver exists for the length of one archiving call; the encode operations are for encodeWithCoder.
// Stateless between calls: safe on any thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/base/Data.h"
#include "platform/base/Exception.h"
#include "platform/base/Value.h"

namespace base {

class Object;

class KeyedArchiver {
public:
    static std::optional<Data> archivedDataWithRootObject(const Value& root, Error* error = nullptr);
    // Writes through a temporary file that is renamed over the old one.
    static bool archiveRootObject(const Value& root, const std::string& path, Error* error = nullptr);

    // Keys are the class's own; a key may be written once per object (a second write replaces the first). Keys
    // beginning with "$" belong to the layout and raise NSInvalidArgumentException.
    void encodeObject(const Value& object, const std::string& key);
    // None is archived as "$null".
    void encodeText(const std::optional<std::string>& text, const std::string& key);
    void encodeBool(bool value, const std::string& key);
    void encodeInt32(std::int32_t value, const std::string& key);
    void encodeInteger(std::int64_t value, const std::string& key);

    KeyedArchiver(const KeyedArchiver&) = delete;
    KeyedArchiver& operator=(const KeyedArchiver&) = delete;

private:
    KeyedArchiver() = default;
    std::optional<Value> archive(const Value& root, Error* error);
    // The UID value referring to the archived object.
    Value reference(const Value& object);
    Value referenceToObject(const std::shared_ptr<Object>& object);
    Value referenceToClass(const std::string& className, const std::vector<std::string>& superclasses);
    template <class Entries>
    Value referenceToDictionary(const Entries& entries);
    std::uint64_t append(Value object);
    void fail(const std::string& problem);
    // The keys of the object being encoded; raises for a key of the layout or outside encodeWithCoder.
    Dictionary& currentObject(const std::string& key);

    Array _objects;
    std::unordered_map<std::string, std::uint64_t> _classes;
    std::unordered_map<const Object*, std::uint64_t> _archivedObjects;
    std::unordered_set<const Object*> _inProgress;
    // The keys of the objects being encoded, innermost last.
    std::vector<Dictionary> _encoding;
    int _depth = 0;
    std::optional<std::string> _problem;
};

}  // namespace base
