#pragma once
// The base of a view's input records: the server view the event belongs to and the session it came from.
#include <memory>
#include <optional>
#include <string>

#include "Zentile/Utility/ZTGuid.h"
#include "platform/base/Object.h"

namespace zentile {

class ZTInputEventArgs : public base::Object {
public:
    static std::shared_ptr<ZTInputEventArgs> create(ZTGuid::Ref session, std::optional<std::string> viewName);
    // The session id is the empty guid.
    static std::shared_ptr<ZTInputEventArgs> createWithViewName(std::optional<std::string> viewName);

    // Nothing in the system reads or sets it.
    bool handled() const { return _handled; }
    void setHandled(bool handled) { _handled = handled; }
    const std::optional<std::string>& viewName() const { return _viewName; }
    void setViewName(std::optional<std::string> viewName) { _viewName = std::move(viewName); }
    const ZTGuid::Ref& sessionId() const { return _sessionId; }
    void setSessionId(ZTGuid::Ref sessionId) { _sessionId = std::move(sessionId); }

protected:
    ZTInputEventArgs() : _sessionId(ZTGuid::emptyGuid()) {}
    void initWithSession(ZTGuid::Ref session, std::optional<std::string> viewName);
    void initWithViewName(std::optional<std::string> viewName);

private:
    bool _handled = false;
    std::optional<std::string> _viewName;
    ZTGuid::Ref _sessionId;
};

}  // namespace zentile
