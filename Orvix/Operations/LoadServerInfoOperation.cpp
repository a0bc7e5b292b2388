/*
 * Turns one GET of a server's about resource into a ServerInfo and hands it to the requester.
 * getServerInfo starts the request; its completion gives the JSON to processServerAbout or marks
 * the status as failed, and packageAndSendResponseForClient then reports in both cases.
 * processServerAboutResponseData is a second way in, for raw bytes, which fills the same
 * ServerInfo but sends nothing. ServerInfo and status are shared members, so reporting has to come
 * last.
 */
#include "Orvix/Operations/LoadServerInfoOperation.h"

#include "Orvix/Operations/OrvixOperationUrls.h"
#include "Orvix/Operations/OrvixRequestFailureLog.h"
#include "Orvix/Preferences/UserPreferences.h"
#include "platform/net/HTTPClient.h"

namespace orvix {

LoadServerInfoOperation::Ref LoadServerInfoOperation::create(
    const std::optional<net::URL>& baseURL, std::shared_ptr<OrvixOperationServiceClientProtocol> operationRequester) {
    auto operation = Ref(new LoadServerInfoOperation());
    operation->_baseURL = baseURL;
    operation->_operationRequester = std::move(operationRequester);
    return operation;
}

void LoadServerInfoOperation::getServerInfo() {
    _headers = base::Dictionary{{"Accept", "application/json"}};
    net::HTTPClient::Options options;
    options.handling = net::HTTPResponseHandling::JSON;
    // A server that takes the connection and never answers is reported after the user's time-out.
    options.timeoutInterval = UserPreferences::connectionTimeout();
    for (const auto& [name, value] : _headers) options.headers.set(name, value.textValue());
    // The completion holds this reference, so the operation lives until its answer is reported
    // even when its maker lets go of it. shared_from_this needs an object owned by a shared_ptr,
    // which create provides.
    auto self = std::static_pointer_cast<LoadServerInfoOperation>(shared_from_this());
    const auto url = OrvixOperationUrls(OrvixOperationUrls::ServerAbout).url(_baseURL);
    net::HTTPClient::shared()->GET(url, {},
                                   std::move(options), [self, url](const net::HTTPResult& result) {
                                       logOrvixRequestFailure("The server's information", url, result);
                                       // A good status without parsed JSON is a failure too, but
                                       // JSON without usable plug-ins still reports success, with
                                       // a ServerInfo that was not filled.
                                       if (!result.succeeded() || !result.json) {
                                           self->_status = TOVOperationStatus::Failure;
                                       } else {
                                           self->processServerAbout(*result.json);
                                       }
                                       self->packageAndSendResponseForClient();
                                   });
}

void LoadServerInfoOperation::processServerAboutResponseData(const base::Data& data) {
    // The last argument turns exceptions off: malformed text comes back as a discarded value.
    auto about = nlohmann::ordered_json::parse(data.view(), nullptr, false);
    if (about.is_discarded()) return;
    processServerAbout(about);
}

void LoadServerInfoOperation::processServerAbout(const nlohmann::ordered_json& about) {
    if (!about.is_object()) return;
    auto plugins = about.find(PLUGINS);
    // Reading ends here without a "plugins" object, so release and revision are not taken even
    // when the document has them.
    if (plugins == about.end() || !plugins->is_object()) return;
    for (const auto& [name, plugin] : plugins->items()) {
        _serverInfo->addPluginName(name);
        if (name == CLINICALAPPS || !plugin.is_object()) continue;
        // One member that is not text rules out the whole plug-in's protocol: {"protocol": "2.1",
        // "port": 80} is listed but leaves the version alone. The check also ensures that the get
        // below finds a string.
        bool allTexts = true;
        for (const auto& member : plugin) allTexts = allTexts && member.is_string();
        auto protocol = plugin.find(PROTOCOL);
        if (!allTexts || protocol == plugin.end()) continue;
        _serverInfo->setProtocolVersion(Version::versionFromString(protocol->get<std::string>()));
    }
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto member = about.find(key);
        if (member == about.end() || !member->is_string()) return std::nullopt;
        return member->get<std::string>();
    };
    _serverInfo->setReleaseString(text(RELEASE));
    _serverInfo->setRevision(text(REVISION));
}

void LoadServerInfoOperation::packageAndSendResponseForClient() {
    if (!_operationRequester) return;
    base::Dictionary inner{{ServerInfoInfoKey, _serverInfo},
                           {OperationStatusKey, static_cast<std::uint64_t>(_status)}};
    _operationRequester->processOperationResult({{ServerInfoResultKey, inner}});
}

}  // namespace orvix
