// Property lists (binary or XML) and user defaults files from arbitrary bytes. Whatever the bytes, reading gives a
// value or an error, never a crash. What was read can always be written again, in both formats, and reads back
// as itself from then on (the first trip may settle details a file leaves open, such as a date's last
// microsecond). A user defaults file holds what it reads as, or, when it is damaged, is kept beside under its
// suffix with its bytes unchanged while the defaults start empty.
#include <spdlog/spdlog.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/base/Files.h"
#include "platform/base/PropertyList.h"
#include "platform/base/UserDefaults.h"

namespace {

// Value equality, but a number that is not a number equals another one: a file can hold NaN.
bool same(const base::Value& a, const base::Value& b) {
    if (a.kind() != b.kind()) return false;
    if (a.isDouble()) return a.doubleValue() == b.doubleValue() || (std::isnan(a.doubleValue()) && std::isnan(b.doubleValue()));
    if (const auto* array = a.array()) {
        const auto* other = b.array();
        if (array->size() != other->size()) return false;
        for (std::size_t i = 0; i < array->size(); ++i)
            if (!same((*array)[i], (*other)[i])) return false;
        return true;
    }
    if (const auto* dictionary = a.dictionary()) {
        const auto* other = b.dictionary();
        if (dictionary->size() != other->size()) return false;
        for (const auto& [key, value] : *dictionary) {
            const base::Value* found = other->find(key);
            if (!found || !same(value, *found)) return false;
        }
        return true;
    }
    return a == b;
}

void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "property list promise broken: %s\n", what);
    __builtin_trap();
}

// Written in the format and read again; the value must survive it.
base::Value trip(const base::Value& value, base::PropertyListFormat format) {
    auto written = base::PropertyList::write(value, format);
    check(written.has_value(), "a value that was read can be written");
    auto read = base::PropertyList::read(*written);
    check(read.has_value(), "what was written reads back");
    return *read;
}

const std::string& scratchDirectory() {
    static const std::string directory = [] {
        char pattern[] = "/tmp/fuzz_property_list.XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made) std::abort();
        std::string path = made;
        static std::string removeAtExit = path;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(removeAtExit, ec);
        });
        spdlog::set_level(spdlog::level::off);  // a damaged file is logged every time
        return path;
    }();
    return directory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const base::Data bytes(data, size);
    auto value = base::PropertyList::read(bytes);
    if (value) {
        for (auto format : {base::PropertyListFormat::Binary, base::PropertyListFormat::XML}) {
            const base::Value settled = trip(*value, format);
            check(same(trip(settled, format), settled), "a value written and read is itself again");
        }
    }

    const std::string path = scratchDirectory() + "/preferences.plist";
    std::error_code ec;
    std::filesystem::remove(path + ".damaged", ec);
    check(base::writeFileAtomically(path, bytes), "the scratch file is written");
    auto defaults = base::UserDefaults::createWithFile(path);
    if (value && value->isDictionary()) {
        check(same(base::Value(defaults->persistentDomain()), *value), "the defaults hold what the file holds");
        check(!std::filesystem::exists(path + ".damaged"), "a readable file stays where it is");
    } else {
        check(defaults->persistentDomain().empty(), "a damaged file gives empty defaults");
        auto kept = base::readFile(path + ".damaged");
        check(kept && *kept == bytes, "a damaged file is kept beside with its bytes");
        check(!std::filesystem::exists(path), "a damaged file is moved, not copied");
    }
    return 0;
}
