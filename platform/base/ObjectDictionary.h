#pragma once
// A dictionary whose keys may be values of any kind (URLs, numbers, texts), in insertion order: the form of a
// keyed archive's dictionary that is keyed by something other than text, such as a store keyed by server URL.
// Dictionaries keyed by text are base::Dictionary. Lookups are linear (such stores hold a handful of entries).
// Not locked: one thread at a time.
#include <memory>
#include <utility>
#include <vector>

#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace base {

class ObjectDictionary : public Object {
public:
    using Ref = std::shared_ptr<ObjectDictionary>;
    using Entry = std::pair<Value, Value>;

    static Ref create() { return Ref(new ObjectDictionary); }

    // nullptr when absent. Keys compare as values (a URL key matches the same URL, never its text).
    const Value* find(const Value& key) const;
    // Sets (replacing in place, keeping the first insertion's position).
    void set(Value key, Value value);
    bool remove(const Value& key);

    std::size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }
    std::vector<Entry>::const_iterator begin() const { return _entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return _entries.end(); }

    // The same entries in the same order.
    bool isEqual(const Object* other) const override;
    std::size_t hash() const override { return _entries.size(); }
    std::string description() const override;

private:
    ObjectDictionary() = default;

    std::vector<Entry> _entries;
};

}  // namespace base
