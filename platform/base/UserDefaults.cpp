/*
 * Keeps settings in two in-memory dictionaries and saves the persistent one as a whole property
 * list after each change. The constructor loads the file once; reads after that are served from
 * memory. Typed getters go through objectForKey, which copies the value out under the instance's
 * lock, and convert the copy afterwards. Changes update memory and write the file under the same
 * lock, so saves of one instance cannot overlap. The shared standard instance has a separate lock
 * and is built on first use.
 */
#include "platform/base/UserDefaults.h"

#include <spdlog/spdlog.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "platform/base/Files.h"
#include "platform/base/PropertyList.h"

namespace base {

namespace {

constexpr const char* fileName = "preferences.plist";

struct Standard {
    std::mutex lock;
    std::string directory;  // empty: userDataDirectory()
    std::shared_ptr<UserDefaults> instance;
};

Standard& standard() {
    // Allocated and not deleted, so code that runs during static destruction can still reach the
    // lock and the instance.
    static auto* s = new Standard;  // lives as long as the process
    return *s;
}

// The platform's reading of a text as a boolean.
bool textBool(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    // Nothing is left of an empty text, of blanks or of "000", so they are false. "-007" stops at
    // the 7 and is true; "0.5" stops at the point and is false.
    if (i >= text.size()) return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::string numberText(const Value& v) {
    // A boolean counts as a number here and becomes a digit, not a word; textBool reads "1" and
    // "0" back as the same booleans.
    if (v.isBool()) return v.boolValue() ? "1" : "0";
    if (v.isInteger()) return std::to_string(v.integerValue());
    return fmt::format("{}", v.doubleValue());  // shortest form that reads back the same
}

}  // namespace

std::shared_ptr<UserDefaults> UserDefaults::standardUserDefaults() {
    auto& s = standard();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.instance) {
        std::string directory = s.directory.empty() ? userDataDirectory() : s.directory;
        // Created while the lock is held, so threads asking at the same time get one instance and
        // the file is loaded once.
        s.instance = createWithFile(directory + "/" + fileName);
    }
    return s.instance;
}

void UserDefaults::setStorageDirectory(const std::string& directory) {
    auto& s = standard();
    std::lock_guard<std::mutex> guard(s.lock);
    s.directory = directory;
    // Code that still holds the old instance keeps it alive, and that instance goes on writing to
    // its old path. The new one is made by the next standardUserDefaults() call.
    s.instance.reset();
}

std::string UserDefaults::storageDirectory() {
    auto& s = standard();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.directory.empty() ? userDataDirectory() : s.directory;
}

std::shared_ptr<UserDefaults> UserDefaults::createWithFile(const std::string& path) {
    // std::make_shared cannot reach the private constructor, hence the plain new.
    return std::shared_ptr<UserDefaults>(new UserDefaults(path));
}

UserDefaults::UserDefaults(std::string filePath) : _filePath(std::move(filePath)) {
    std::error_code ec;
    // A missing file is the normal first start: both domains are empty, and no file appears until
    // something is written.
    if (!std::filesystem::exists(_filePath, ec)) return;
    Error error;
    auto value = PropertyList::readFile(_filePath, &error);
    if (value && value->isDictionary()) {
        _persistent = *value->dictionary();
        return;
    }
    // The next change would write over the file: it moves aside first, so the user's settings can still be
    // recovered from it.
    const std::string reason = value ? "not a dictionary" : error.localizedDescription;
    std::string kept;
    Error keepError;
    if (keepDamagedFile(_filePath, &kept, &keepError))
        spdlog::warn("User defaults: {} is unreadable or damaged ({}); kept as {}, starting empty", _filePath, reason,
                     kept);
    else
        spdlog::error("User defaults: {} is unreadable or damaged ({}) and could not be kept aside ({}); starting "
                      "empty, the next change replaces it",
                      _filePath, reason, keepError.localizedDescription);
}

void UserDefaults::registerDefaults(const Dictionary& defaults) {
    std::lock_guard<std::mutex> guard(_lock);
    // Registering again adds to the earlier defaults and replaces those with the same key. Nothing
    // here reaches the file.
    for (const auto& [key, value] : defaults) _registered.set(key, value);
}

Value UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard<std::mutex> guard(_lock);
    if (const Value* v = _persistent.find(key)) return *v;
    if (const Value* v = _registered.find(key)) return *v;
    return {};
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    Value v = objectForKey(key);
    if (v.isText()) return v.text();
    if (v.isNumber()) return numberText(v);
    return std::nullopt;
}

bool UserDefaults::boolForKey(const std::string& key) const {
    Value v = objectForKey(key);
    if (v.isText()) return textBool(v.textValue());
    return v.boolValue(false);
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const {
    Value v = objectForKey(key);
    // Reads the leading number and ignores what follows: "12abc" gives 12, "abc" gives 0. A number
    // out of range gives the nearest limit of the type.
    if (v.isText()) return std::strtoll(v.textValue().c_str(), nullptr, 10);
    return v.integerValue(0);
}

double UserDefaults::doubleForKey(const std::string& key) const {
    Value v = objectForKey(key);
    if (v.isText()) return std::strtod(v.textValue().c_str(), nullptr);
    return v.doubleValue(0);
}

std::optional<Array> UserDefaults::arrayForKey(const std::string& key) const {
    Value v = objectForKey(key);
    // The pointer leads into storage that v helps to own, so the array is copied out before v goes
    // away.
    if (auto a = v.array()) return *a;
    return std::nullopt;
}

std::optional<Dictionary> UserDefaults::dictionaryForKey(const std::string& key) const {
    Value v = objectForKey(key);
    if (auto d = v.dictionary()) return *d;
    return std::nullopt;
}

std::optional<Data> UserDefaults::dataForKey(const std::string& key) const {
    Value v = objectForKey(key);
    if (auto d = v.data()) return *d;
    return std::nullopt;
}

void UserDefaults::setObject(const Value& value, const std::string& key) {
    if (value.isNull()) {
        // Called before this method takes the lock: removeObjectForKey locks for itself, and
        // std::mutex must not be locked twice by one thread.
        removeObjectForKey(key);
        return;
    }
    Error error;
    // A trial run on a dictionary with just this entry, its output thrown away. Since each save
    // writes the whole domain, one value that cannot be written would make later saves fail too.
    if (!PropertyList::write(Value(Dictionary{{key, value}}), PropertyListFormat::Binary, &error)) {
        // The value itself stays out of the log: settings may hold user names and the like.
        spdlog::warn("User defaults: refused a value for \"{}\": {}", key, error.localizedDescription);
        return;
    }
    std::lock_guard<std::mutex> guard(_lock);
    // Memory changes before the file. If the save fails, the value still stands for readers, and
    // the next successful write includes it.
    _persistent.set(key, value);
    writeLocked();
}

void UserDefaults::removeObjectForKey(const std::string& key) {
    std::lock_guard<std::mutex> guard(_lock);
    // The file is rewritten only if the key was there. A registered default for the key becomes
    // visible again.
    if (_persistent.remove(key)) writeLocked();
}

bool UserDefaults::synchronize() {
    std::lock_guard<std::mutex> guard(_lock);
    return writeLocked();
}

// The caller must hold _lock, since the whole persistent domain is read here.
bool UserDefaults::writeLocked() const {
    Error error;
    if (!PropertyList::writeFile(Value(_persistent), _filePath, PropertyListFormat::Binary, &error)) {
        spdlog::warn("User defaults: could not save {}: {}", _filePath, error.localizedDescription);
        return false;
    }
    return true;
}

Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard<std::mutex> guard(_lock);
    // Starting from the registered defaults lets persistent values replace them. Registered keys
    // keep their places, and keys found only in the persistent domain follow.
    Dictionary all = _registered;
    for (const auto& [key, value] : _persistent) all.set(key, value);
    return all;
}

Dictionary UserDefaults::persistentDomain() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _persistent;
}

}  // namespace base
