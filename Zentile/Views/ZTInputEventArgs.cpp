/*
 * Builds input records in two steps: a factory makes a bare object, then an init method stores the
 * view name and session. Derived records run the same init methods from their own factories.
 */
#include "Zentile/Views/ZTInputEventArgs.h"

namespace zentile {

std::shared_ptr<ZTInputEventArgs> ZTInputEventArgs::create(ZTGuid::Ref session, std::optional<std::string> viewName) {
    // The constructor is protected, so make_shared could not reach it.
    auto args = std::shared_ptr<ZTInputEventArgs>(new ZTInputEventArgs);
    args->initWithSession(session, std::move(viewName));
    return args;
}

std::shared_ptr<ZTInputEventArgs> ZTInputEventArgs::createWithViewName(std::optional<std::string> viewName) {
    auto args = std::shared_ptr<ZTInputEventArgs>(new ZTInputEventArgs);
    args->initWithViewName(std::move(viewName));
    return args;
}

void ZTInputEventArgs::initWithSession(ZTGuid::Ref session, std::optional<std::string> viewName) {
    setViewName(std::move(viewName));
    setSessionId(std::move(session));
}

void ZTInputEventArgs::initWithViewName(std::optional<std::string> viewName) {
    setViewName(std::move(viewName));
    _sessionId = ZTGuid::emptyGuid();
}

}  // namespace zentile
