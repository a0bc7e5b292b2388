/*
 * Keeps one table from class names to decoders, guarded by a mutex, which registerClass fills and
 * decoderForClass reads. A fixed list of platform names is closed to registration.
 */
#include "platform/base/KeyedCoding.h"

#include <array>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "platform/base/Exception.h"

namespace base {

namespace {

constexpr std::array<std::string_view, 8> platformClasses = {
    "NSObject", "NSArray", "NSMutableArray", "NSDictionary", "NSMutableDictionary", "NSURL", "NSString",
    "NSMutableString"};

struct Registry {
    std::mutex lock;
    std::unordered_map<std::string, KeyedDecoder> decoders;
};

// Made on first use, so registrations from any library's static initialisers find it ready.
Registry& registry() {
    // Never deleted, so the table stays usable even while static destructors run at exit.
    static Registry* instance = new Registry;
    return *instance;
}

}  // namespace

bool KeyedArchiveRegistry::isPlatformClass(const std::string& className) {
    for (auto name : platformClasses)
        if (name == className) return true;
    return false;
}

void KeyedArchiveRegistry::registerClass(const std::string& className, KeyedDecoder decoder) {
    if (className.empty() || isPlatformClass(className) || !decoder)
        throw Exception(NSInvalidArgumentException, "cannot register a keyed-archive decoder for \"" + className + "\"");
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.decoders[className] = std::move(decoder);
}

KeyedDecoder KeyedArchiveRegistry::decoderForClass(const std::string& className) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.decoders.find(className);
    // The decoder is copied under the lock but called by the unarchiver after its release, so a
    // decoder that reads nested objects can come back here without deadlocking on the mutex.
    return it == r.decoders.end() ? KeyedDecoder() : it->second;
}

}  // namespace base
