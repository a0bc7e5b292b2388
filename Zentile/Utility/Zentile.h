#pragma once
// The framework's version record. Every answer is a constant of the build.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/Object.h"

namespace zentile {

class Zentile : public base::Object {
public:
    static std::shared_ptr<Zentile> create() { return std::shared_ptr<Zentile>(new Zentile); }

    std::uintptr_t major() const { return 4; }
    std::uintptr_t minor() const { return 1; }
    std::uintptr_t build() const { return 0; }
    std::uintptr_t revision() const { return 0; }
    // The source revision's hash; named apart from Object::hash(), which is the object's hash value.
    std::string versionHash() const { return "xxxxxxxx"; }
    std::string label() const { return ""; }

private:
    Zentile() = default;
};

}  // namespace zentile
