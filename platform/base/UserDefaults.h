#pragma once
// The user's settings: a persistent domain kept in a property list file, over a volatile domain of registered
// defaults. A read looks in the persistent domain first, then in the registered defaults.
//
// Every change is written through to the file at once (atomically: a temporary file renamed over the old one);
// synchronize() writes again and reports whether the file is up to date. The file is
// <storage directory>/preferences.plist, the storage directory being userDataDirectory() unless set. A file
// that does not read as a dictionary is renamed beside itself ("<file>.damaged", or "<file>.damaged-N" when
// that name is taken) and logged, and the defaults start empty: the next change writes a new file but the old
// settings are not lost. Safe on any thread.
//
// Typed getters convert like the platform's: numbers and booleans into each other, and texts into numbers
// ("12" -> 12) and booleans (a text starting with Y, y, T, t or a digit 1-9, after blanks, a sign and zeros, is
// true); stringForKey gives texts, and numbers as their text.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace base {

class UserDefaults : public Object {
public:
    static std::shared_ptr<UserDefaults> standardUserDefaults();
    // Tests point the storage elsewhere; this replaces the standard instance by a fresh one reading from there
    // (registered defaults start empty). An empty directory restores the default.
    static void setStorageDirectory(const std::string& directory);
    static std::string storageDirectory();
    // An instance on a file of its own.
    static std::shared_ptr<UserDefaults> createWithFile(const std::string& path);

    void registerDefaults(const Dictionary& defaults);

    // Null when no domain has the key.
    Value objectForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;
    std::int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    std::optional<Array> arrayForKey(const std::string& key) const;
    std::optional<Dictionary> dictionaryForKey(const std::string& key) const;
    std::optional<Data> dataForKey(const std::string& key) const;

    // A null value removes the key. A value that a property list cannot hold (null inside a container, a URL, an
    // object) is refused and logged; nothing changes.
    void setObject(const Value& value, const std::string& key);
    void setBool(bool value, const std::string& key) { setObject(Value(value), key); }
    void setInteger(std::int64_t value, const std::string& key) { setObject(Value(static_cast<long long>(value)), key); }
    void setDouble(double value, const std::string& key) { setObject(Value(value), key); }
    void removeObjectForKey(const std::string& key);
    bool synchronize();

    // The registered defaults overlaid with the persistent domain.
    Dictionary dictionaryRepresentation() const;
    Dictionary persistentDomain() const;
    const std::string& filePath() const { return _filePath; }

private:
    explicit UserDefaults(std::string filePath);
    bool writeLocked() const;

    const std::string _filePath;
    mutable std::mutex _lock;
    Dictionary _persistent;
    Dictionary _registered;
};

}  // namespace base
