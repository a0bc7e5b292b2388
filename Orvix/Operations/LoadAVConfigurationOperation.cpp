/*
 * Fetches the study-browser document and turns its audio-video flag into a result dictionary for
 * the requester. The registered handler creates the operation, hands it to the request to keep and
 * starts it. The completion reads the body on success or logs the failure, and delivers in both
 * cases. The dictionary is filled step by step, so whatever an early return leaves in it is what
 * the requester gets.
 */
#include "Orvix/Operations/LoadAVConfigurationOperation.h"

#include "Orvix/Logging/Logger.h"
#include "Orvix/XMLReading/XMLParser.h"
#include "Orvix/OperationRequests/OrvixOperation.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Orvix/Operations/OrvixOperationUrls.h"
#include "Orvix/Operations/OrvixRequestFailureLog.h"
#include "Orvix/Servers/OrvixVersionCompatibility.h"
#include "platform/base/Exception.h"
#include "platform/base/TextValues.h"
#include "platform/net/HTTPClient.h"

namespace orvix {

LoadAVConfigurationOperation::Ref LoadAVConfigurationOperation::create() {
    throw base::Exception(base::NSInternalInconsistencyException,
                          "-[LoadAVConfigurationOperation init] not supported. Use initWithBaseURL:operationRequester: instead!");
}

LoadAVConfigurationOperation::Ref LoadAVConfigurationOperation::create(
    std::optional<net::URL> baseURL, std::shared_ptr<OrvixOperationServiceClientProtocol> requester) {
    auto operation = Ref(new LoadAVConfigurationOperation());
    // Set up front so that a failed request, an empty body or a document without the flag still
    // delivers an explicit false.
    operation->_avConfiguration.set(enabledProperty, false);
    // The document address has to be derived before the next line moves baseURL away.
    operation->_studyBrowserXMLURL = OrvixOperationUrls(OrvixOperationUrls::StudyBrowser).url(baseURL);
    operation->_baseURL = std::move(baseURL);
    operation->_operationRequester = std::move(requester);
    return operation;
}

TreeNode::Ref LoadAVConfigurationOperation::soleChild(const TreeNode& node, const char* name) {
    auto children = node.allChildren(name);
    // Two children of one name give null just as none does, so a repeated element is never settled
    // by taking the first.
    return children.size() == 1 ? children.front() : nullptr;
}

std::optional<std::string> LoadAVConfigurationOperation::audioVideoEnabledText(const base::Data& body) {
    const auto root = XMLParser::create()->parseXMLFileWithData(&body);
    if (!root || root->key() != std::string_view(configurationElement)) return std::nullopt;
    const auto info = soleChild(*root, audioVideoServerInfoElement);
    const auto flag = info ? soleChild(*info, audioVideoEnabledElement) : nullptr;
    if (!flag) return std::nullopt;
    // A flag element without text gives an empty string, not none, so processResponseData still
    // counts the flag as present and sets the server address.
    return flag->leafvalue().value_or(std::string());
}

void LoadAVConfigurationOperation::getAVConfiguration() {
    if (!OrvixVersionCompatibility::serverSupportsAudioVideo()) {
        Logger::logInfo("Audio/Video is not supported with this server version");
        return;
    }
    net::HTTPClient::Options options;
    options.handling = net::HTTPResponseHandling::RawChecked;
    // shared_from_this needs an operation already owned by a shared_ptr, which the private
    // constructor and create ensure.
    auto self = std::static_pointer_cast<LoadAVConfigurationOperation>(shared_from_this());
    const auto url = _studyBrowserXMLURL;
    net::HTTPClient::shared()->GET(url, {}, std::move(options), [self, url](const net::HTTPResult& result) {
        if (result.succeeded()) self->processResponseData(result.body ? &*result.body : nullptr);
        else logOrvixRequestFailure("The audio-video configuration", url, result);
        self->deliver();
    });
}

void LoadAVConfigurationOperation::processResponseData(const base::Data* body) {
    if (!body || body->empty()) {
        _avConfiguration.set(statusProperty, static_cast<unsigned long long>(TOVOperationStatus::Failure));
        return;
    }
    const auto text = audioVideoEnabledText(*body);
    if (!text) return;
    // Reached only once the flag was found; without a base URL the key is left out rather than set
    // to an empty value.
    if (_baseURL) _avConfiguration.set(serverURLProperty, _baseURL->value());
    _avConfiguration.set(enabledProperty, base::textBoolValue(*text));
}

void LoadAVConfigurationOperation::deliver() {
    if (_operationRequester) _operationRequester->processOperationResult(_avConfiguration);
}

namespace {

void audioVideoConfiguration(OrvixOperationService::Request& request) {
    auto operation = LoadAVConfigurationOperation::create(request.baseURL(), request.requester());
    request.keep(operation);
    operation->getAVConfiguration();
}

}  // namespace

void registerAVConfigurationOperationKind() {
    OrvixOperationService::registerKind(OrvixOperation::AudioVideoConfiguration, audioVideoConfiguration);
}

}  // namespace orvix
