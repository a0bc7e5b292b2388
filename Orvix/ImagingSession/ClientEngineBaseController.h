#pragma once
// The base of the viewer's components that send commands to the server-side imaging application. It refers to the
// session's framework weakly and owns nothing: once the framework has gone, commands are dropped.
//
// Main thread only, like the web client's callers in the viewer. Queuing never sends at once: posting the batch is
// the web client's business.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace zentile {

class ZTFramework;

}  // namespace zentile

namespace orvix {

class ClientEngineBaseController : public base::Object {
public:
    // initWithFramework:
    static std::shared_ptr<ClientEngineBaseController> create(const std::shared_ptr<zentile::ZTFramework>& framework);

    std::shared_ptr<zentile::ZTFramework> framework() const { return _framework.lock(); }

    // Hands the command and its parameters unchanged to the framework's web client: a text value becomes one
    // element named after its key, a ZTXmlElement value is added whole, other values are dropped there.
    void queueCommand(const std::string& command, const std::optional<base::Dictionary>& parameters);
    // Posts on the default notification centre, synchronously on the calling thread, with no user information.
    void postNotificationName(const std::string& name, const std::shared_ptr<base::Object>& object);

protected:
    ClientEngineBaseController() = default;
    // The designated initialiser of every derived controller.
    void initWithFramework(const std::shared_ptr<zentile::ZTFramework>& framework);

private:
    std::weak_ptr<zentile::ZTFramework> _framework;
};

}  // namespace orvix
