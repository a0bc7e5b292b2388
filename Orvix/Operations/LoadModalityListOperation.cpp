/*
 * Turns the study-browser configuration document into a list of modality options. A completed
 * request is parsed by processResponseData, which fills the list and sets a flag once the list
 * element is found. The requester is then answered from those two fields, so parsing has to come
 * before answerRequester.
 */
#include "Orvix/Operations/LoadModalityListOperation.h"

#include "Orvix/Logging/Logger.h"
#include "Orvix/XMLReading/StudyBrowserDocument.h"
#include "Orvix/Models/ModalityList.h"
#include "platform/net/HTTPClient.h"

namespace orvix {

namespace doc = studybrowserdocument;

LoadModalityListOperation::Ref LoadModalityListOperation::create(
    std::optional<net::URL> url, std::shared_ptr<OrvixOperationServiceClientProtocol> operationRequester) {
    return Ref(new LoadModalityListOperation(std::move(url), {}, std::move(operationRequester)));
}

std::string LoadModalityListOperation::resultKey() const { return SupportedModalitiesResultKey; }

void LoadModalityListOperation::requestCompleted(const net::HTTPResult& result) {
    if (!result.succeeded()) {
        Logger::logWarning("Modality list request failed: status " + std::to_string(result.statusCode()));
    } else {
        // An empty body is handed on as null, so the parse step meets only one form of a missing
        // document.
        processResponseData(result.body && !result.body->empty() ? &*result.body : nullptr);
    }
    answerRequester();
}

void LoadModalityListOperation::processResponseData(const base::Data* body) {
    auto configuration = doc::configurationElement(body);
    auto supported = configuration ? doc::element(*configuration, "SupportedModalities") : nullptr;
    if (!supported) return;
    // Set before the loop, so an element without children still answers with an empty array
    // instead of null.
    _documentListsModalities = true;
    for (const auto& child : supported->children()) {
        std::optional<std::string> name;
        std::optional<std::string> visibility;
        // A child without attributes still gives an option, with neither name nor visibility.
        if (const TreeNode::Attributes* attributes = child->attributes()) {
            if (auto found = attributes->find("Name"); found != attributes->end()) name = found->second;
            if (auto found = attributes->find("DefaultVisibility"); found != attributes->end()) visibility = found->second;
        }
        _modalityList.push_back(ModalityOption::create(std::move(name), doc::isTrue(visibility)));
    }
}

base::Dictionary LoadModalityListOperation::answer() const {
    if (!_documentListsModalities) return {{resultKey(), base::Value()}};
    return {{resultKey(), base::Array(_modalityList.begin(), _modalityList.end())}};
}

}  // namespace orvix
