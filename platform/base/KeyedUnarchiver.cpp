/*
 * Rebuilds a value tree from the flat object list of a keyed archive. unarchiveObjectWithData
 * checks the outer layout, then follows the root's UID; decodeObjectAtIndex resolves an index,
 * decodeInstance picks the reader for its class, and that reader follows further UIDs through
 * decodeReference. Registered decoders join the recursion by calling the decode operations, which
 * read the innermost entry of _decoding. Failures inside the recursion are thrown, and
 * unarchiveObjectWithData turns them into the caller's error.
 */
#include "platform/base/KeyedUnarchiver.h"

#include <cerrno>
#include <limits>

#include "platform/base/Files.h"
#include "platform/base/KeyedCoding.h"
#include "platform/base/Object.h"
#include "platform/base/ObjectDictionary.h"
#include "platform/base/PropertyList.h"

namespace base {

namespace {

// Reasons are clauses without a capital or a full stop, since they are set into this sentence: "it
// has no root object" becomes "The keyed archive could not be read: it has no root object."
Error corrupt(const std::string& reason) {
    std::string text = "The keyed archive could not be read: " + reason + ".";
    return Error{NSCocoaErrorDomain, NSCoderReadCorruptError, text, Dictionary{{NSLocalizedDescriptionKey, text}}};
}

std::string quoted(const std::string& key) { return "\"" + key + "\""; }

// Counts the objects being decoded inside one another for the length of one object's decoding.
class Nesting {
public:
    Nesting(int& depth, const KeyedUnarchiver& coder) : _depth(depth) {
        if (++_depth > KeyedArchiveMaximumDepth) {
            // The destructor does not run for an object whose constructor throws, so the count is
            // put back by hand.
            --_depth;
            coder.failWithReason("objects are nested more than " + std::to_string(KeyedArchiveMaximumDepth) + " deep");
        }
    }
    ~Nesting() { --_depth; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

private:
    int& _depth;
};

}  // namespace

std::optional<Value> KeyedUnarchiver::unarchiveObjectWithData(const Data& data, Error* error) {
    auto refuse = [&](const std::string& reason) -> std::optional<Value> {
        if (error) *error = corrupt(reason);
        return std::nullopt;
    };
    Error readError;
    auto plist = PropertyList::read(data, &readError);
    if (!plist) return refuse("it is no property list (" + readError.localizedDescription + ")");
    const Dictionary* archive = plist->dictionary();
    if (!archive || (*archive)["$archiver"].text() != std::optional<std::string>("NSKeyedArchiver"))
        return refuse("it is no keyed archive");
    const Array* objects = (*archive)["$objects"].array();
    const Dictionary* top = (*archive)["$top"].dictionary();
    if (!objects || !top) return refuse("it lacks its objects or its top");
    const Value* root = top->find("root");
    if (!root) return refuse("it has no root object");
    // The unarchiver keeps a reference to the object list inside plist, so plist has to outlive
    // it.
    KeyedUnarchiver unarchiver(*objects);
    // Registered decoders run inside this block too, so what they throw, as a base::Exception or
    // another std::exception, also ends up as the archive's error.
    try {
        return unarchiver.decodeReference(*root, "the root");
    } catch (const Exception& e) {
        return refuse(e.reason());
    } catch (const std::exception& e) {
        return refuse(e.what());
    }
}

std::optional<Value> KeyedUnarchiver::unarchiveObjectWithFile(const std::string& path, Error* error) {
    Error fileError;
    auto data = readFile(path, &fileError);
    if (!data) {
        if (error) {
            // The code from readFile is an errno value. ENOENT is singled out so that callers can
            // tell a file that does not exist yet from one that is there but unreadable; EACCES,
            // for instance, gives NSFileReadUnknownError.
            long long code = fileError.code == ENOENT ? NSFileReadNoSuchFileError : NSFileReadUnknownError;
            *error = Error{NSCocoaErrorDomain, code, fileError.localizedDescription,
                           Dictionary{{NSLocalizedDescriptionKey, fileError.localizedDescription}}};
        }
        return std::nullopt;
    }
    return unarchiveObjectWithData(*data, error);
}

// _states and _decoded have one slot for each entry of the object list and share its indexes, so
// the range check in decodeObjectAtIndex covers all three.
KeyedUnarchiver::KeyedUnarchiver(const Array& objects)
    : _objects(objects), _states(objects.size(), State::unread), _decoded(objects.size()) {}

void KeyedUnarchiver::failWithReason(const std::string& reason) const {
    throw Exception(NSInvalidUnarchiveOperationException, reason);
}

// The text in where begins the failure message, as in "the root is no reference to an object".
Value KeyedUnarchiver::decodeReference(const Value& reference, const std::string& where) {
    auto index = PropertyList::uidIndex(reference);
    if (!index) failWithReason(where + " is no reference to an object");
    return decodeObjectAtIndex(*index);
}

Value KeyedUnarchiver::decodeObjectAtIndex(std::uint64_t index) {
    if (index >= _objects.size())
        failWithReason("object " + std::to_string(index) + " is out of range (the archive holds " +
                       std::to_string(_objects.size()) + ")");
    // The first object is the archive's "$null".
    if (index == 0) return Value();
    const Value& object = _objects[index];
    // Plain values are returned straight from the list and need no state, as they refer to nothing
    // else. What goes on to the code below is a dictionary describing an instance.
    switch (object.kind()) {
        case Value::Kind::Text:
        case Value::Kind::Bool:
        case Value::Kind::Integer:
        case Value::Kind::Double:
        case Value::Kind::Data: return object;
        case Value::Kind::Dictionary:
            // A UID can itself appear as a dictionary value, so one standing directly in the
            // object list is recognised here and refused along with the other unexpected kinds.
            if (!PropertyList::uidIndex(object)) break;
            [[fallthrough]];
        default: failWithReason("object " + std::to_string(index) + " is of no kind an archive holds");
    }
    // An entry found in the reading state has been reached again from its own contents. If object
    // 1 is an array whose "NS.objects" refers to 1, the second visit finds it reading and refuses
    // the archive instead of recursing.
    switch (_states[index]) {
        case State::read: return _decoded[index];
        case State::reading: failWithReason("object " + std::to_string(index) + " is part of a reference cycle");
        case State::unread: break;
    }
    // Has to be set before the contents are decoded, or a cycle would go unnoticed until the depth
    // limit.
    _states[index] = State::reading;
    Value decoded;
    {
        Nesting nesting(_depth, *this);
        decoded = decodeInstance(*object.dictionary(), index);
    }
    // Stored for later references to the same index, which then get this result without running
    // the decoder again.
    _decoded[index] = decoded;
    _states[index] = State::read;
    return decoded;
}

std::string KeyedUnarchiver::classNameOf(const Dictionary& keys, std::uint64_t index) {
    const Value* reference = keys.find("$class");
    auto classIndex = reference ? PropertyList::uidIndex(*reference) : std::nullopt;
    // The description is read directly from the object list, not through decodeObjectAtIndex,
    // because it has no "$class" of its own and would be refused there. A missing or mistyped link
    // anywhere on the way leaves name empty.
    const Dictionary* description =
        classIndex && *classIndex < _objects.size() ? _objects[*classIndex].dictionary() : nullptr;
    auto name = description ? (*description)["$classname"].text() : std::nullopt;
    if (!name) failWithReason("object " + std::to_string(index) + " names no class");
    return *name;
}

Value KeyedUnarchiver::decodeInstance(const Dictionary& keys, std::uint64_t index) {
    const std::string className = classNameOf(keys, index);
    if (className == "NSArray" || className == "NSMutableArray") return decodeArray(keys);
    if (className == "NSDictionary" || className == "NSMutableDictionary") return decodeDictionary(keys);
    if (className == "NSURL") return decodeURL(keys);
    if (className == "NSString" || className == "NSMutableString") {
        // The text is stored in the string's own dictionary, unlike a URL's address, which is
        // reached through a reference.
        auto text = keys["NS.string"].text();
        if (!text) failWithReason("a string holds no text");
        return *text;
    }
    // Of the platform's names, only NSObject gets this far; it has no reader, so it is refused
    // like an unregistered class.
    KeyedDecoder decoder = KeyedArchiveRegistry::isPlatformClass(className)
                               ? KeyedDecoder()
                               : KeyedArchiveRegistry::decoderForClass(className);
    if (!decoder) failWithReason("the class " + quoted(className) + " is unknown");
    _decoding.push_back(&keys);
    // Restores the enclosing object's keys when the decoder returns or throws, so that the outer
    // decoder goes on reading its own.
    struct Pop {
        std::vector<const Dictionary*>& stack;
        ~Pop() { stack.pop_back(); }
    } pop{_decoding};
    std::shared_ptr<Object> decoded = decoder(*this);
    // A decoder that returns no object yields null and does not refuse the archive.
    return decoded ? Value(std::move(decoded)) : Value();
}

Array KeyedUnarchiver::decodeReferences(const Dictionary& keys, const std::string& key) {
    const Value* references = keys.find(key);
    // A missing list counts as empty, so an array without "NS.objects" reads as an array with no
    // items.
    if (!references) return {};
    const Array* array = references->array();
    if (!array) failWithReason(quoted(key) + " is no list of references");
    Array decoded;
    decoded.reserve(array->size());
    for (const auto& reference : *array) decoded.push_back(decodeReference(reference, "an entry of " + quoted(key)));
    return decoded;
}

Value KeyedUnarchiver::decodeArray(const Dictionary& keys) { return decodeReferences(keys, "NS.objects"); }

Value KeyedUnarchiver::decodeDictionary(const Dictionary& keys) {
    Array dictionaryKeys = decodeReferences(keys, "NS.keys");
    Array objects = decodeReferences(keys, "NS.objects");
    // Keys and values are paired by position, and the loops below index both lists by the size of
    // one.
    if (dictionaryKeys.size() != objects.size()) failWithReason("a dictionary has more keys than values or fewer");
    // Starts true so that a dictionary without keys takes the first branch. One key of another
    // kind, as in the keys "a" and 1, sends the whole dictionary to ObjectDictionary.
    bool allText = true;
    for (const auto& key : dictionaryKeys) {
        if (key.isNull()) failWithReason("a dictionary has a null key");
        allText = allText && key.isText();
    }
    if (allText) {
        Dictionary dictionary;
        for (std::size_t i = 0; i < objects.size(); ++i) dictionary.set(*dictionaryKeys[i].text(), std::move(objects[i]));
        return dictionary;
    }
    auto dictionary = ObjectDictionary::create();
    for (std::size_t i = 0; i < objects.size(); ++i) dictionary->set(std::move(dictionaryKeys[i]), std::move(objects[i]));
    return Value(dictionary);
}

Value KeyedUnarchiver::decodeURL(const Dictionary& keys) {
    // The archiver always writes "NS.base" as UID 0, which decodes to null and passes; a missing
    // base passes too.
    if (const Value* base = keys.find("NS.base"); base && !decodeReference(*base, "a URL's base").isNull())
        failWithReason("a URL relative to a base URL is not supported");
    const Value* relative = keys.find("NS.relative");
    auto text = relative ? decodeReference(*relative, "a URL's address").text() : std::nullopt;
    if (!text) failWithReason("a URL holds no address");
    return URLValue{*text};
}

// True also for a key that refers to "$null", which lets a decoder tell a null value from a
// missing one; decodeObjectForKey gives null for both.
bool KeyedUnarchiver::containsValueForKey(const std::string& key) const {
    if (_decoding.empty()) return false;
    return _decoding.back()->contains(key);
}

Value KeyedUnarchiver::decodeObjectForKey(const std::string& key) {
    if (_decoding.empty())
        throw Exception(NSInternalInconsistencyException, "keys are decoded only inside a registered decoder");
    const Value* reference = _decoding.back()->find(key);
    if (!reference) return Value();
    // Decoding may push and pop _decoding, but reference points into the archive's own dictionary
    // and not into that stack, so it stays valid.
    return decodeReference(*reference, "the value of " + quoted(key));
}

std::optional<std::string> KeyedUnarchiver::decodeTextForKey(const std::string& key) {
    Value value = decodeObjectForKey(key);
    if (value.isNull()) return std::nullopt;
    if (!value.isText()) failWithReason("the value of " + quoted(key) + " is no text");
    return value.text();
}

// Expects the value in the object's dictionary itself, so a UID under the key is refused, as is a
// double. Bools and integers both pass, whichever of the two the caller wants.
std::optional<Value> KeyedUnarchiver::number(const std::string& key) {
    if (_decoding.empty())
        throw Exception(NSInternalInconsistencyException, "keys are decoded only inside a registered decoder");
    const Value* value = _decoding.back()->find(key);
    if (!value) return std::nullopt;
    if (!value->isBool() && !value->isInteger()) failWithReason("the value of " + quoted(key) + " is no number");
    return *value;
}

bool KeyedUnarchiver::decodeBoolForKey(const std::string& key) {
    auto value = number(key);
    return value && value->boolValue();
}

std::int32_t KeyedUnarchiver::decodeInt32ForKey(const std::string& key) {
    std::int64_t value = decodeIntegerForKey(key);
    // Refuses instead of truncating: 2147483647 is returned, while 2147483648 would not survive
    // the cast below.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        failWithReason("the value of " + quoted(key) + " does not fit in 32 bits");
    return static_cast<std::int32_t>(value);
}

std::int64_t KeyedUnarchiver::decodeIntegerForKey(const std::string& key) {
    auto value = number(key);
    return value ? value->integerValue() : 0;
}

}  // namespace base
