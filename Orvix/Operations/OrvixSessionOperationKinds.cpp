/*
 * Starts the session's own requests. Each handler takes a Request, reads what it needs from the
 * request's parameters or address, builds the matching operation, hands it to request.keep and
 * only then starts it. A handler whose parameters are missing or of the wrong kind logs a line and
 * returns without building an operation. registerSessionOperationKinds ties the handlers to their
 * kinds in the operation service, which is how a request reaches them.
 */
#include "Orvix/Operations/OrvixSessionOperationKinds.h"

#include "Orvix/Logging/Logger.h"
#include "Orvix/Operations/LoadDemoServerListOperation.h"
#include "Orvix/Operations/LoadServerAuthCheckOperation.h"
#include "Orvix/Operations/LoadServerInfoOperation.h"
#include "Orvix/Operations/LogoutOperation.h"
#include "Orvix/Operations/OrvixAuthenticationOperation.h"
#include "Orvix/Operations/OrvixOAuthOperation.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "platform/net/URLCredential.h"

namespace orvix {

namespace {

using Request = OrvixOperationService::Request;

void logout(Request& request) {
    // No requester: a logout reports nothing.
    auto operation = LogoutOperation::create(OrvixURLByAppendingPathComponent(request.baseURL(), "logout"));
    request.keep(operation);
    operation->logout();
}

void authenticate(Request& request) {
    // Runs before the credentials are checked, so it also happens for a request that is then
    // refused.
    request.releaseKeptOperation();
    auto credentials = request.params()["Credentials"].objectAs<net::URLCredential>();
    if (!credentials) {
        Logger::logError("Login request without credentials");
        return;
    }
    // The credentials are moved into the operation, so the local pointer must not be used after
    // this line.
    auto operation = OrvixAuthenticationOperation::create(request.baseURL(), std::move(credentials), request.requester());
    request.keep(operation);
    operation->authenticate();
}

void authCheck(Request& request) {
    request.releaseKeptOperation();
    auto operation = LoadServerAuthCheckOperation::create(request.resourceURL(OrvixOperationUrls::AuthCheck));
    // The requester is not an argument of create here, so it has to be set before the check
    // starts.
    operation->setOperationRequester(request.requester());
    request.keep(operation);
    operation->performAuthCheck();
}

void serverInfo(Request& request) {
    auto operation = LoadServerInfoOperation::create(request.baseURL(), request.requester());
    request.keep(operation);
    operation->getServerInfo();
}

void demoServerList(Request& request) {
    auto url = request.params()["url"].text();
    if (!url) {
        // Only a missing address is refused here; the content of the text is not checked.
        Logger::logError("Demonstration server list request without an address");
        return;
    }
    auto operation = LoadDemoServerListOperation::create(*url, request.requester());
    request.keep(operation);
    operation->getDemoServerList();
}

void oAuth(Request& request) {
    const base::Value& value = request.params()["URL"];
    // The parameter must hold a URL value; an address given as plain text is refused, unlike in
    // demoServerList. The test also comes before value.url() is dereferenced below.
    if (!value.isURL()) {
        Logger::logError("OAuth request without an address");
        return;
    }
    auto operation = OrvixOAuthOperation::create(net::URL::fromValue(*value.url()));
    operation->setOperationRequester(request.requester());
    request.keep(operation);
    operation->performOAuth();
}

}  // namespace

// The handlers have internal linkage, so other code can reach them only through this registration.
void registerSessionOperationKinds() {
    OrvixOperationService::registerKind(OrvixOperation::Logout, logout);
    OrvixOperationService::registerKind(OrvixOperation::Authenticate, authenticate);
    OrvixOperationService::registerKind(OrvixOperation::AuthCheck, authCheck);
    OrvixOperationService::registerKind(OrvixOperation::ServerInfo, serverInfo);
    OrvixOperationService::registerKind(OrvixOperation::DemoServerList, demoServerList);
    OrvixOperationService::registerKind(OrvixOperation::OAuth, oAuth);
}

}  // namespace orvix
