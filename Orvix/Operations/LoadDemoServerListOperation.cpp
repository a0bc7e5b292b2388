/*
 * Downloads an XML list of servers, turns each "server" element into an entry and reports the
 * accumulated list. A single completion logs, parses and reports in that order, and stops after
 * logging when there is no body.
 */
#include "Orvix/Operations/LoadDemoServerListOperation.h"

#include "Orvix/Operations/OrvixRequestFailureLog.h"
#include "Orvix/Servers/ServerEntry.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/net/HTTPClient.h"

namespace orvix {

using namespace zentile;

LoadDemoServerListOperation::Ref LoadDemoServerListOperation::create(
    std::string demoServerUrl, std::shared_ptr<OrvixOperationServiceClientProtocol> operationRequester) {
    auto operation = Ref(new LoadDemoServerListOperation());
    operation->_demoServerUrl = std::move(demoServerUrl);
    operation->_operationRequester = std::move(operationRequester);
    return operation;
}

void LoadDemoServerListOperation::getDemoServerList() {
    auto self = std::static_pointer_cast<LoadDemoServerListOperation>(shared_from_this());
    const auto url = net::URL::parse(_demoServerUrl);
    net::HTTPClient::shared()->GET(url, {}, {}, [self, url](const net::HTTPResult& result) {
        logOrvixRequestFailure("The demonstration server list", url, result);
        if (!result.body || result.body->empty()) return;
        self->processDemoServerListData(*result.body);
        if (self->_operationRequester)
            self->_operationRequester->processOperationResult({{DemoServerListResultKey, self->_demoServerList}});
    });
}

// Entries are added to the list already held, so reading a document of two servers twice leaves
// four. Unparsable data or another root adds nothing, and the completion still reports the list.
void LoadDemoServerListOperation::processDemoServerListData(const base::Data& data) {
    auto root = ZTXmlElement::elementWithXMLString(data.view());
    if (!root || root->name() != "servers") return;
    auto attribute = [](const ZTXmlElement::Ref& element, const char* name) -> std::optional<std::string> {
        auto node = element->attributeForName(name);
        return node ? node->stringValue() : std::nullopt;
    };
    for (const auto& server : root->elementsForName("server")) {
        auto entry = ServerEntry::create();
        entry->setServerName(attribute(server, "name"));
        entry->setServerAddress(attribute(server, "address"));
        // Only the exact text "true" counts: a missing attribute is an empty optional, which
        // compares unequal, and "TRUE" or "1" give false as well.
        entry->setIsSecureConnection(attribute(server, "secureConnection") == "true");
        entry->setIsDefaultServer(false);
        _demoServerList.push_back(entry);
    }
}

}  // namespace orvix
