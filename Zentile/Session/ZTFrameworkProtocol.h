#pragma once
// What the pieces of a session (the web client, the client state manager, the collaboration manager) ask of the
// facade that built them. The facade (ZTFramework) implements it; it sits above these pieces because it builds
// them, so they hold it through this interface, weakly, and never name the facade itself.
//
// Threads: as the facade's own accessors. commandFilter and state are read on the web client's posting queue;
// the rest on the main thread.
#include <memory>

namespace zentile {

class ZTApplicationState;
class ZTCommandFilterProtocol;
class ZTEventPublisher;
class ZTWebClient;

class ZTFrameworkProtocol {
public:
    virtual ~ZTFrameworkProtocol() = default;

    virtual const std::shared_ptr<ZTWebClient>& client() const = 0;
    // Null before the client state manager is made.
    virtual std::shared_ptr<ZTApplicationState> state() const = 0;
    virtual std::shared_ptr<ZTCommandFilterProtocol> commandFilter() const = 0;
    virtual bool isStateInitialized() const = 0;
    virtual const std::shared_ptr<ZTEventPublisher>& isStateInitializedChanged() const = 0;
};

}  // namespace zentile
