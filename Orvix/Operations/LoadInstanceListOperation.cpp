/*
 * Turns an XML answer into a list of instance models and stores it in the result with the series
 * the caller handed in. The base class sends the request, and processResponseData decides between
 * storeFailure and storeSuccess. An absent or refused body is a failure, while other unusable XML
 * counts as a successful, empty list.
 */
#include "Orvix/Operations/LoadInstanceListOperation.h"

#include "Orvix/Logging/Logger.h"
#include "Orvix/XMLReading/XMLParser.h"
#include "Orvix/Models/Instance.h"
#include "Orvix/Models/PopulateFromXmlElement.h"

namespace orvix {

using namespace zentile;

LoadInstanceListOperation::Ref LoadInstanceListOperation::create(
    std::optional<net::URL> url, base::Dictionary params, base::Array originalSeries,
    std::shared_ptr<OrvixOperationServiceClientProtocol> operationRequester) {
    auto operation =
        Ref(new LoadInstanceListOperation(std::move(url), std::move(params), std::move(operationRequester)));
    operation->_originalSeries = std::move(originalSeries);
    return operation;
}

void LoadInstanceListOperation::processResponseData(const base::Data* body) {
    if (!body || body->empty()) {
        Logger::logWarning("Instance list: the answer has no body");
        storeFailure();
        return;
    }
    base::Error error;
    auto root = XMLParser::create()->parseXMLFileWithData(body, &error);
    // This test must come before the plain test for a missing root, since both cases have no root
    // and only the error tells them apart. Swapped, a refused page would pass as an empty list.
    if (!root && XMLParserErrorIsRefusal(error)) {
        // What no instance list is (an HTML page, a document far too large or deep) means the request failed.
        Logger::logWarning("Instance list: the answer was refused (" + error.localizedDescription + ")");
        storeFailure();
        return;
    }
    if (!root) {
        Logger::logWarning("Instance list: the answer is not an XML document; no instances");
    } else if (root->key() != "InstanceList") {
        Logger::logWarning("Instance list: the answer is not an instance list; no instances");
    } else {
        // Only direct children count, and other names are skipped: Instance, Note, Instance gives
        // two entries.
        for (const auto& child : root->children())
            if (child->key() == "Instance") _instances.push_back(populateFromXmlElement<Instance>(*child));
    }
    auto& info = mutableResult();
    info.set("OriginalSeries", _originalSeries);
    info.set("Instances", base::Array(_instances.begin(), _instances.end()));
    storeSuccess();
}

}  // namespace orvix
