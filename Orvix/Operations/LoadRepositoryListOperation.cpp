/*
 * Fetches the repository names a server offers, as JSON or as XML. One flag decides the Accept
 * header, the way the client handles the response and, on completion, the parser. Both parsers
 * append to the same list, which answerRequester sends whatever the outcome. processResponseData
 * runs the same parsers on a body handed in directly, without a request or an answer.
 */
#include "Orvix/Operations/LoadRepositoryListOperation.h"

#include <nlohmann/json.hpp>

#include "Orvix/Logging/Logger.h"
#include "Orvix/XMLReading/XMLParser.h"
#include "Orvix/Models/RepositoryList.h"
#include "platform/net/HTTPClient.h"
#include "platform/net/Redirect.h"

namespace orvix {

LoadRepositoryListOperation::Ref LoadRepositoryListOperation::create(
    std::optional<net::URL> url, std::shared_ptr<OrvixOperationServiceClientProtocol> operationRequester,
    bool serverSupportsNonDicomQueries) {
    Ref operation(new LoadRepositoryListOperation);
    operation->_url = std::move(url);
    operation->_operationRequester = std::move(operationRequester);
    operation->_serverSupportsNonDicomQueries = serverSupportsNonDicomQueries;
    return operation;
}

void LoadRepositoryListOperation::getRespositoryList() {
    net::HTTPClient::Options options;
    // Like every list of the session, it is read from the session's server only, never from where a redirect points.
    options.redirectHook = net::sameOriginRedirectHook();
    // The completion reads this flag again to choose the parser, so changing it while the request
    // runs would pair an XML answer with the JSON branch or the reverse.
    if (_serverSupportsNonDicomQueries) {
        _headers = base::Dictionary{{"Accept", "application/json"}};
        options.handling = net::HTTPResponseHandling::JSON;
    } else {
        // Older servers answer XML: asking for JSON there would refuse the very answer the parser reads.
        _headers = base::Dictionary{{"Accept", "application/xml, text/xml"}};
        options.handling = net::HTTPResponseHandling::RawChecked;
    }
    for (const auto& [name, value] : _headers) options.headers.set(name, value.textValue());
    // The completion holds this pointer, which keeps the operation alive until the answer is
    // delivered. shared_from_this needs an owning shared pointer, which create provides.
    auto self = std::static_pointer_cast<LoadRepositoryListOperation>(shared_from_this());
    net::HTTPClient::shared()->GET(_url, {}, std::move(options), [self](const net::HTTPResult& result) {
        if (!result.succeeded()) {
            Logger::logWarning("Repository list request failed: status " + std::to_string(result.statusCode()));
        } else if (self->_serverSupportsNonDicomQueries) {
            if (result.json) self->processJSON(*result.json);
        } else if (result.body && !result.body->empty()) {
            self->processXML(*result.body);
        }
        // Outside the branches, so a failed request or an unusable body also ends in an answer,
        // and the requester is not left waiting.
        self->answerRequester();
    });
}

void LoadRepositoryListOperation::processResponseData(const base::Data& data) {
    if (!_serverSupportsNonDicomQueries) {
        processXML(data);
        return;
    }
    // With exceptions turned off, malformed text yields a discarded value instead of a throw, and
    // the list stays as it was.
    auto document = nlohmann::ordered_json::parse(data.view(), nullptr, false);
    if (!document.is_discarded()) processJSON(document);
}

void LoadRepositoryListOperation::processJSON(const nlohmann::ordered_json& document) {
    if (!document.is_object()) return;
    auto repositories = document.find(REPOSITORIES);
    if (repositories == document.end() || !repositories->is_array()) return;
    for (const auto& element : *repositories) {
        if (!element.is_object()) continue;
        auto name = element.find(NAME);
        // The type test has to come before get_ref, which throws when the value is not a string.
        if (name == element.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) continue;
        // Selected unless the entry says otherwise: false, 0 and 0.0 deselect, 2 selects, and null
        // or the text "false" leaves the default of true.
        bool enabled = true;
        if (auto selected = element.find(DEFAULT_IS_SELECTED); selected != element.end()) {
            if (selected->is_boolean())
                enabled = selected->get<bool>();
            else if (selected->is_number())
                enabled = selected->get<double>() != 0.0;
        }
        _repositoryList.push_back(Repository::create(name->get<std::string>(), enabled));
    }
}

void LoadRepositoryListOperation::processXML(const base::Data& data) {
    auto root = XMLParser::create()->parseXMLFileWithData(&data);
    // Compares the text of the names, not pointers; a root without a name differs as well and adds
    // nothing.
    if (!root || root->key() != std::optional<std::string_view>(REPOSITORY_LIST)) return;
    for (const auto& child : root->allChildren(REPOSITORY)) {
        if (!child->leafvalue()) continue;
        _repositoryList.push_back(Repository::create(*child->leafvalue(), true));
    }
}

void LoadRepositoryListOperation::answerRequester() {
    if (!_operationRequester) return;
    _operationRequester->processOperationResult(
        {{RepositoryListResultKey, base::Array(_repositoryList.begin(), _repositoryList.end())}});
}

}  // namespace orvix
