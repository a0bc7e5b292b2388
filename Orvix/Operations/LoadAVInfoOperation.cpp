/*
 * Runs two chained GETs through one send helper, which takes the method that reads the answer as a
 * parameter. The first step replaces _url with the collaboration's details address and starts the
 * second request from inside the first completion. Both steps write to the same _avInfo, and each
 * completion delivers it as it stands at that moment. The chain has to begin with
 * getCollaborationId, because getAVInfo merely requests whatever _url holds.
 */
#include "Orvix/Operations/LoadAVInfoOperation.h"

#include "Orvix/Logging/Logger.h"
#include "Orvix/XMLReading/XMLParser.h"
#include "Orvix/OperationRequests/OrvixOperation.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Orvix/Operations/OrvixRequestFailureLog.h"
#include "platform/base/Exception.h"
#include "platform/net/HTTPClient.h"
#include "platform/net/PercentEncoding.h"

namespace orvix {

namespace {

constexpr const char* kMapElement = "map";
constexpr const char* kEntryElement = "entry";
constexpr const char* kStringElement = "string";

// RFC 3986's unreserved characters: everything else of an identifier is encoded, "/", "?", "#" and "%" included.
bool isUnreserved(unsigned char c) {
    // Plain ASCII ranges keep the result independent of the locale; bytes from 0x80 up, as in
    // UTF-8 text, match none of them and are encoded.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

}  // namespace

LoadAVInfoOperation::Ref LoadAVInfoOperation::create() {
    throw base::Exception(base::NSInternalInconsistencyException,
                          "-[LoadAVInfoOperation init] not supported. Use initWithEndpointURL:baseURL:operationRequester: instead!");
}

LoadAVInfoOperation::Ref LoadAVInfoOperation::create(std::optional<net::URL> endpointURL,
                                                     std::optional<net::URL> baseURL,
                                                     std::shared_ptr<OrvixOperationServiceClientProtocol> requester) {
    auto operation = Ref(new LoadAVInfoOperation());
    operation->_url = std::move(endpointURL);
    operation->_baseURL = std::move(baseURL);
    operation->_operationRequester = std::move(requester);
    return operation;
}

std::vector<std::optional<std::string>> LoadAVInfoOperation::mapEntryValues(const base::Data& body,
                                                                             std::size_t count) {
    std::vector<std::optional<std::string>> values;
    const auto root = XMLParser::create()->parseXMLFileWithData(&body);
    if (!root || root->key() != std::string_view(kMapElement)) return values;
    root->enumerateChildElements(kEntryElement, [&](const TreeNode::Ref& entry, bool& stop) {
        // Tested before reading, so with count 1 the first entry is stored and a second one only
        // ends the enumeration.
        if (values.size() >= count) {
            stop = true;
            return;
        }
        // The index is zero-based, so 1 is the second "string" child. An entry without one still
        // pushes a placeholder, which keeps later entries at their positions.
        const auto second = entry->objectForKeyAt(kStringElement, 1);
        values.push_back(second ? std::optional<std::string>(second->leafvalue().value_or(std::string()))
                                : std::nullopt);
    });
    return values;
}

std::optional<net::URL> LoadAVInfoOperation::collaborationDetailsURL(const std::optional<net::URL>& baseURL,
                                                                     const std::string& collaborationId) {
    // A dot segment would climb out of the collaborations' path once resolved.
    if (!baseURL || collaborationId == "." || collaborationId == "..") return std::nullopt;
    // The identifier "a/b" becomes "zentile/av/collaboration/a%2Fb". Against a base path of
    // "/app/" that resolves below "/app/", whereas "/app" without the final slash loses its last
    // segment.
    return net::URL::parse(kCollaborationDetailsRelativeURL + net::addingPercentEncoding(collaborationId, isUnreserved),
                           *baseURL);
}

void LoadAVInfoOperation::getCollaborationId() {
    send("The audio-video collaboration request", &LoadAVInfoOperation::processCollaborationIdWithData);
}

void LoadAVInfoOperation::getAVInfo() {
    send("The audio-video collaboration details request", &LoadAVInfoOperation::processResponseDataWithData);
}

void LoadAVInfoOperation::send(const char* what, Step step) {
    net::HTTPClient::Options options;
    options.handling = net::HTTPResponseHandling::RawChecked;
    auto self = std::static_pointer_cast<LoadAVInfoOperation>(shared_from_this());
    // Copied because the first step overwrites _url; the failure log must name the address this
    // request was sent to.
    const auto url = _url;
    const std::string name = what;
    net::HTTPClient::shared()->GET(url, {}, std::move(options), [self, url, name, step](const net::HTTPResult& result) {
        // The step runs before deliver, so the values it sets are part of the result delivered for
        // this same answer.
        if (result.succeeded()) ((*self).*step)(result.body ? &*result.body : nullptr);
        else logOrvixRequestFailure(name, url, result);
        self->deliver();
    });
}

void LoadAVInfoOperation::processCollaborationIdWithData(const base::Data* body) {
    if (!body || body->empty()) {
        _avInfo.set(statusProperty, static_cast<unsigned long long>(TOVOperationStatus::Failure));
        return;
    }
    const auto values = mapEntryValues(*body, 1);
    // Either there was no entry at all or the first one had no second "string"; both leave _avInfo
    // without an identifier and end the chain.
    if (values.empty() || !values.front()) return;
    const std::string& collaborationId = *values.front();
    auto details = collaborationDetailsURL(_baseURL, collaborationId);
    if (!details) {
        Logger::logError("Could not create endpoint URL.");
        return;
    }
    // send reads _url when it is called, so the new address must be in place before getAVInfo;
    // otherwise the endpoint would be requested again.
    _url = std::move(details);
    _avInfo.set(collaborationIdProperty, collaborationId);
    getAVInfo();
}

void LoadAVInfoOperation::processResponseDataWithData(const base::Data* body) {
    if (!body || body->empty()) {
        _avInfo.set(statusProperty, static_cast<unsigned long long>(TOVOperationStatus::Failure));
        return;
    }
    // Comes after the empty-body check on purpose: an empty second answer keeps the identifier
    // beside "Status", while one with a body drops it so that only the credentials found remain.
    _avInfo.remove(collaborationIdProperty);
    const auto values = mapEntryValues(*body, 4);
    const char* keys[] = {tokenProperty, sessionIdProperty, apiKeyProperty};
    // Entry 0 is skipped: i = 0 reads values[1] for the token and i = 2 reads values[3] for the
    // API key. A map of two entries passes the size test only for i = 0, so it yields just the
    // token.
    for (std::size_t i = 0; i < 3; ++i)
        if (i + 1 < values.size() && values[i + 1]) _avInfo.set(keys[i], *values[i + 1]);
}

void LoadAVInfoOperation::deliver() {
    if (_operationRequester) _operationRequester->processOperationResult(_avInfo);
}

namespace {

// A missing key and a value that holds no address object both give none.
std::optional<net::URL> addressOf(const base::Dictionary& params, const char* key) {
    const base::Value* value = params.find(key);
    const base::URLValue* url = value ? value->url() : nullptr;
    return url ? net::URL::fromValue(*url) : std::nullopt;
}

void audioVideoInfo(OrvixOperationService::Request& request) {
    // Without an endpoint the request names no server and fails as such.
    auto operation = LoadAVInfoOperation::create(addressOf(request.params(), "Endpoint"),
                                                 addressOf(request.params(), "BaseEndpoint"), request.requester());
    request.keep(operation);
    operation->getCollaborationId();
}

}  // namespace

void registerAVInfoOperationKind() {
    OrvixOperationService::registerKind(OrvixOperation::AudioVideoInfo, audioVideoInfo);
}

}  // namespace orvix
