/*
 * Turns a value tree into the flat object list of a keyed archive and hands the result to
 * PropertyList to be written as binary. reference walks the tree depth first: it appends what it
 * meets to _objects and returns a UID, the index of the entry, which the containing entry stores
 * in place of the value. Objects that adopt KeyedCoding are called back through encodeWithCoder,
 * and their encode calls fill the innermost dictionary of _encoding. A value that cannot be
 * archived sets _problem instead of throwing, and archive turns that into the caller's error once
 * the walk has unwound.
 */
#include "platform/base/KeyedArchiver.h"

#include "platform/base/Files.h"
#include "platform/base/KeyedCoding.h"
#include "platform/base/Object.h"
#include "platform/base/ObjectDictionary.h"
#include "platform/base/PropertyList.h"

namespace base {

namespace {

// Each list runs from the class itself up to NSObject, the order in which "$classes" records it.
const std::vector<std::string> arrayClasses = {"NSMutableArray", "NSArray", "NSObject"};
const std::vector<std::string> dictionaryClasses = {"NSMutableDictionary", "NSDictionary", "NSObject"};
const std::vector<std::string> urlClasses = {"NSURL", "NSObject"};

}  // namespace

std::optional<Data> KeyedArchiver::archivedDataWithRootObject(const Value& root, Error* error) {
    KeyedArchiver archiver;
    auto archive = archiver.archive(root, error);
    if (!archive) return std::nullopt;
    return PropertyList::write(*archive, PropertyListFormat::Binary, error);
}

bool KeyedArchiver::archiveRootObject(const Value& root, const std::string& path, Error* error) {
    auto data = archivedDataWithRootObject(root, error);
    if (!data) return false;
    // The file layer's own domain and code are replaced here, so callers see
    // PropertyListErrorDomain for a failed write as for a failed archive; just the description is
    // carried over.
    Error fileError;
    if (!writeFileAtomically(path, *data, &fileError)) {
        if (error)
            *error = Error{PropertyListErrorDomain, PropertyList::FileUnwritable, fileError.localizedDescription, {}};
        return false;
    }
    return true;
}

std::optional<Value> KeyedArchiver::archive(const Value& root, Error* error) {
    // Must be the first append: UID 0 stands for null everywhere else in the archiver, so index 0
    // has to be taken before the root is visited.
    _objects.push_back("$null");
    Value top = reference(root);
    if (_problem) {
        if (error) *error = Error{PropertyListErrorDomain, PropertyList::WriteInvalid, "Cannot archive " + *_problem, {}};
        return std::nullopt;
    }
    return Value(Dictionary{{"$version", 100000},
                            {"$archiver", "NSKeyedArchiver"},
                            {"$top", Dictionary{{"root", top}}},
                            {"$objects", std::move(_objects)}});
}

void KeyedArchiver::fail(const std::string& problem) {
    // Later problems are often consequences of the first, so the first one is kept for the
    // message.
    if (!_problem) _problem = problem;
}

std::uint64_t KeyedArchiver::append(Value object) {
    _objects.push_back(std::move(object));
    return _objects.size() - 1;
}

Value KeyedArchiver::referenceToClass(const std::string& className, const std::vector<std::string>& superclasses) {
    // A class already described is reused by name, and the superclasses passed this time are then
    // ignored.
    auto it = _classes.find(className);
    if (it != _classes.end()) return PropertyList::uid(it->second);
    Array chain;
    for (const auto& name : superclasses) chain.push_back(name);
    std::uint64_t index = append(Dictionary{{"$classes", std::move(chain)}, {"$classname", className}});
    _classes[className] = index;
    return PropertyList::uid(index);
}

template <class Entries>
Value KeyedArchiver::referenceToDictionary(const Entries& entries) {
    // The slot is reserved before the contents are visited, so the container gets the lower index.
    // For {"a": 5} as the root, the dictionary is 1, the key 2, the number 3 and the class
    // description 4, giving "NS.keys" [2] and "NS.objects" [3].
    std::uint64_t index = append(Value());
    Array keys, objects;
    for (const auto& [key, item] : entries) {
        keys.push_back(reference(Value(key)));
        objects.push_back(reference(item));
    }
    _objects[index] = Dictionary{{"$class", referenceToClass("NSMutableDictionary", dictionaryClasses)},
                                 {"NS.keys", std::move(keys)},
                                 {"NS.objects", std::move(objects)}};
    return PropertyList::uid(index);
}

Value KeyedArchiver::reference(const Value& object) {
    // Once something has failed, the rest of the tree is skipped; the UID returned is a filler,
    // since archive discards the result.
    if (_problem) return PropertyList::uid(0);
    switch (object.kind()) {
        case Value::Kind::Null: return PropertyList::uid(0);
        case Value::Kind::Bool:
        case Value::Kind::Integer:
        case Value::Kind::Double:
        case Value::Kind::Text:
        // Plain values are not shared: the array ["x", "x"] gets two separate text entries.
        case Value::Kind::Data: return PropertyList::uid(append(object));
        case Value::Kind::Date: fail("a date"); return PropertyList::uid(0);
        case Value::Kind::URL: {
            std::uint64_t index = append(Value());
            Value relative = PropertyList::uid(append(object.url()->absoluteString));
            _objects[index] = Dictionary{{"$class", referenceToClass("NSURL", urlClasses)},
                                         {"NS.base", PropertyList::uid(0)},
                                         {"NS.relative", relative}};
            return PropertyList::uid(index);
        }
        case Value::Kind::Array:
        case Value::Kind::Dictionary:
        case Value::Kind::Object: break;
    }
    // The depth counts the containers and objects around this one, so with a limit of 256 the
    // 256th level is still written and the 257th fails.
    if (_depth >= KeyedArchiveMaximumDepth) {
        fail("objects nested more than " + std::to_string(KeyedArchiveMaximumDepth) + " deep");
        return PropertyList::uid(0);
    }
    // Leaving by whichever return, or by an exception from encodeWithCoder, takes the level off
    // again.
    struct Nesting {
        int& depth;
        explicit Nesting(int& d) : depth(d) { ++depth; }
        ~Nesting() { --depth; }
    } nesting(_depth);

    if (const Array* array = object.array()) {
        std::uint64_t index = append(Value());
        Array references;
        references.reserve(array->size());
        for (const auto& item : *array) references.push_back(reference(item));
        // Visiting the items and the class may have reallocated _objects, so the slot is addressed
        // by index. The right side of the assignment is evaluated before _objects[index], as C++17
        // guarantees.
        _objects[index] =
            Dictionary{{"$class", referenceToClass("NSMutableArray", arrayClasses)}, {"NS.objects", std::move(references)}};
        return PropertyList::uid(index);
    }
    if (const Dictionary* dictionary = object.dictionary()) return referenceToDictionary(*dictionary);
    return referenceToObject(object.object());
}

Value KeyedArchiver::referenceToObject(const std::shared_ptr<Object>& object) {
    if (auto dictionary = std::dynamic_pointer_cast<ObjectDictionary>(object)) return referenceToDictionary(*dictionary);
    auto coding = dynamic_cast<const KeyedCoding*>(object.get());
    if (!coding) {
        fail("an object of class " + object->className() + ", which does not adopt keyed coding");
        return PropertyList::uid(0);
    }
    // Only finished objects are in this map. One that is still being encoded falls through to the
    // insertion below, which fails for it and so reveals the cycle.
    if (auto it = _archivedObjects.find(object.get()); it != _archivedObjects.end())
        return PropertyList::uid(it->second);
    if (!_inProgress.insert(object.get()).second) {
        fail("a reference cycle through an object of class " + object->className());
        return PropertyList::uid(0);
    }
    const std::string className = coding->classNameForKeyedArchiver();
    std::uint64_t index = append(Value());
    // Gives this object its own key dictionary on top of the stack; nested objects push and pop
    // theirs during encodeWithCoder, so this one is innermost again whenever they are done.
    _encoding.emplace_back();
    coding->encodeWithCoder(*this);
    Dictionary keys{{"$class", referenceToClass(className, {className, "NSObject"})}};
    // The coder's keys cannot overwrite "$class", because currentObject refuses keys that begin
    // with "$".
    for (auto& [key, value] : _encoding.back()) keys.set(key, value);
    _encoding.pop_back();
    _objects[index] = std::move(keys);
    _inProgress.erase(object.get());
    _archivedObjects[object.get()] = index;
    return PropertyList::uid(index);
}

Dictionary& KeyedArchiver::currentObject(const std::string& key) {
    if (!key.empty() && key[0] == '$')
        throw Exception(NSInvalidArgumentException, "the archive key \"" + key + "\" belongs to the archive's layout");
    if (_encoding.empty())
        throw Exception(NSInternalInconsistencyException, "keys are encoded only inside encodeWithCoder");
    return _encoding.back();
}

void KeyedArchiver::encodeObject(const Value& object, const std::string& key) {
    // Called here for its checks alone, so a bad key raises before the value is added to _objects.
    currentObject(key);
    // Encoding the value may encode nested objects, which grows the stack of objects in progress: the reference
    // to the current one is taken only afterwards.
    Value uid = reference(object);
    currentObject(key).set(key, std::move(uid));
}

void KeyedArchiver::encodeText(const std::optional<std::string>& text, const std::string& key) {
    encodeObject(text ? Value(*text) : Value(), key);
}

// Bools and integers are stored in the object's dictionary itself, not as UIDs, which is the form
// the unarchiver's number expects.
void KeyedArchiver::encodeBool(bool value, const std::string& key) { currentObject(key).set(key, value); }

void KeyedArchiver::encodeInt32(std::int32_t value, const std::string& key) { encodeInteger(value, key); }

void KeyedArchiver::encodeInteger(std::int64_t value, const std::string& key) {
    currentObject(key).set(key, Value(static_cast<long long>(value)));
}

}  // namespace base
