#pragma once
// A three-part protocol version (major.minor.patch) parsed leniently from dotted text.
//
// Versions compare as their printed texts, not number by number: "4.10.0" counts as older than "4.2.0" and
// "10.0.0" as older than "9.0.0". Every threshold of the compatibility rules and feature gates is compared so;
// servers in the field are judged by this rule, so it stays. Not thread-safe while someone changes a field.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/Object.h"

namespace orvix {

class Version : public base::Object {
public:
    using Ref = std::shared_ptr<Version>;

    // 0.0.0
    static Ref create() { return create(0, 0, 0); }
    static Ref create(std::int64_t major, std::int64_t minor, std::int64_t patch);
    // Never fails: the text is split at every "."; each of the first three segments that is an optional sign and
    // decimal digits fitting 64 bits sets its field, any other segment leaves its field 0; later segments are ignored.
    static Ref versionFromString(const std::string& text);

    std::int64_t major() const { return _major; }
    std::int64_t minor() const { return _minor; }
    std::int64_t patch() const { return _patch; }
    void setMajor(std::int64_t value) { _major = value; }
    void setMinor(std::int64_t value) { _minor = value; }
    void setPatch(std::int64_t value) { _patch = value; }

    // "4.1.0"; a negative number keeps its sign.
    std::string toString() const;
    // The printed texts compared from the left by character code, letter case ignored, a prefix first: true when
    // this one's text is equal to the other's or sorts after it.
    bool isSameOrNewerThan(const Version& other) const;

    std::string description() const override { return toString(); }

private:
    Version(std::int64_t major, std::int64_t minor, std::int64_t patch) : _major(major), _minor(minor), _patch(patch) {}

    std::int64_t _major;
    std::int64_t _minor;
    std::int64_t _patch;
};

}  // namespace orvix
