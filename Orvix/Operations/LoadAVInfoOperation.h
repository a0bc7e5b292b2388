#pragma once
// Talks to the server's audio-video collaboration resources (the audio-video information operation) in two chained
// GETs: the first, for the given endpoint, names a collaboration identifier; the second, for that collaboration's
// details address, carries the call credentials (a token, a session id and an API key). The requester is handed the
// result after each answer, so it receives up to two:
//   first request fails                          {}                        and nothing more
//   first answer without a body                  {"Status": 1}             and nothing more
//   first answer without an identifier           {}                        and nothing more
//   identifier read; second request fails        {"CollaborationId": id}   then {"CollaborationId": id}
//   identifier read; second answer without body  {"CollaborationId": id}   then {"CollaborationId": id, "Status": 1}
//   identifier read; second answer read          {"CollaborationId": id}   then the credentials found
// The second request is under way before the first result is delivered.
//
// Both answers are a "map" of "entry" elements taken by position; of each entry only the text of its second
// "string" child counts: the first answer's first entry is the identifier, the second answer's second, third and
// fourth entries are "Token", "SessionId" and "ApiKey". A missing entry or second "string" leaves its key out.
//
// The identifier becomes one percent-encoded path segment of the details address; "." and ".." form no address:
// the line "Could not create endpoint URL." is logged, the identifier is left out of the first result and no
// second request is made.
//
// The credentials are passed on in the results only: never logged, never written anywhere.
//
// Main thread only. The HTTP client's completion holds the operation, and the operation its requester, until each
// result is delivered, also after the operation service has replaced it with a newer one.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvix/OperationRequests/OrvixOperationServiceClientProtocol.h"
#include "platform/base/Data.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"
#include "platform/net/URL.h"

namespace orvix {

class LoadAVInfoOperation : public base::Object {
public:
    using Ref = std::shared_ptr<LoadAVInfoOperation>;

    static constexpr const char* kCollaborationDetailsRelativeURL = "zentile/av/collaboration/";
    static constexpr const char* collaborationIdProperty = "CollaborationId";
    static constexpr const char* tokenProperty = "Token";
    static constexpr const char* sessionIdProperty = "SessionId";
    static constexpr const char* apiKeyProperty = "ApiKey";
    static constexpr const char* statusProperty = "Status";

    // Plain init is not supported: it raises.
    static Ref create();
    // initWithEndpointURL:baseURL:operationRequester: url is the endpoint, avInfo is empty. A missing address
    // fails as a request that names no server.
    static Ref create(std::optional<net::URL> endpointURL, std::optional<net::URL> baseURL,
                      std::shared_ptr<OrvixOperationServiceClientProtocol> requester);

    // Sends the first request, for url.
    void getCollaborationId();
    // Sends the second request, for url.
    void getAVInfo();
    // Reads the identifier of the first answer (none, or an empty body, sets "Status" 1) and starts the second
    // request.
    void processCollaborationIdWithData(const base::Data* body);
    // Reads the credentials of the second answer (none, or an empty body, sets "Status" 1).
    void processResponseDataWithData(const base::Data* body);

    // The values of the first `count` entries of a "map" document, by position: the text of each entry's second
    // "string" child, none for an entry without one. Fewer when the map has fewer entries; nothing when the body
    // is no XML or its root is not "map". Any bytes; never raises.
    static std::vector<std::optional<std::string>> mapEntryValues(const base::Data& body, std::size_t count);
    // kCollaborationDetailsRelativeURL and the identifier as one percent-encoded path segment, resolved against
    // the base (RFC 3986); none for the empty base and for the identifiers "." and "..".
    static std::optional<net::URL> collaborationDetailsURL(const std::optional<net::URL>& baseURL,
                                                           const std::string& collaborationId);

    const base::Dictionary& avInfo() const { return _avInfo; }
    const std::optional<net::URL>& baseURL() const { return _baseURL; }
    const std::optional<net::URL>& url() const { return _url; }
    const std::shared_ptr<OrvixOperationServiceClientProtocol>& operationRequester() const { return _operationRequester; }

private:
    LoadAVInfoOperation() = default;
    using Step = void (LoadAVInfoOperation::*)(const base::Data* body);
    void send(const char* what, Step step);
    void deliver();

    base::Dictionary _avInfo;
    std::optional<net::URL> _baseURL;
    std::optional<net::URL> _url;
    std::shared_ptr<OrvixOperationServiceClientProtocol> _operationRequester;
};

// Registers the audio-video information operation with the operation service: "Endpoint" and "BaseEndpoint" are address
// objects.
void registerAVInfoOperationKind();

}  // namespace orvix
