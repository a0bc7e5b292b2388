#pragma once
// The base of the viewer's components that read and write values of the session's application-state tree. It
// refers to the session's framework weakly, owns nothing and keeps no copy of any value: every read goes to the
// state tree. Once the framework has gone, reads give their defaults and writes are dropped.
//
// Main thread only; the state tree's own lock makes each read and write atomic.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Object.h"

namespace zentile {

class ZTFramework;

}  // namespace zentile

namespace orvix {

class ClientEngineBaseModel : public base::Object {
public:
    // initWithFramework:
    static std::shared_ptr<ClientEngineBaseModel> create(const std::shared_ptr<zentile::ZTFramework>& framework);

    std::shared_ptr<zentile::ZTFramework> framework() const { return _framework.lock(); }

    // boolForAppStatePath:withDefault: the default when the path has no value or an empty text, else the text read
    // by the platform's truth rule.
    bool boolForAppStatePath(const std::string& path, bool withDefault) const;
    // Writes the text into the client's tree, then asks the web client to send the change. Without a path or a
    // value it logs an error line and writes nothing.
    void setAppStatePathWithValue(const std::optional<std::string>& path, const std::optional<std::string>& value);

    // The text at the path in the client's tree; nullopt when the element is missing or the framework has gone.
    std::optional<std::string> valueForAppStatePath(const std::string& path) const;
    // The leading decimal integer of the text at the path; the fallback when there is no text, 0 when the text has
    // no integer (or one beyond 64 bits).
    std::int64_t integerForAppStatePath(const std::string& path, std::int64_t fallback = 0) const;

protected:
    ClientEngineBaseModel() = default;
    // The designated initialiser of every derived model.
    void initWithFramework(const std::shared_ptr<zentile::ZTFramework>& framework);

private:
    std::weak_ptr<zentile::ZTFramework> _framework;
};

}  // namespace orvix
