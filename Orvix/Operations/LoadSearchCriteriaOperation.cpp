/*
 * Reads two Boolean search rules from the configuration document into one dictionary, which is
 * itself the answer. The completion parses whatever answer arrived and then calls answerRequester.
 * After a request without an answer the parse is skipped, and the dictionary goes out unchanged.
 */
#include "Orvix/Operations/LoadSearchCriteriaOperation.h"

#include "Orvix/Logging/Logger.h"
#include "Orvix/XMLReading/StudyBrowserDocument.h"
#include "Orvix/Models/SearchCriteriaDefaults.h"
#include "platform/net/HTTPClient.h"

namespace orvix {

namespace doc = studybrowserdocument;

LoadSearchCriteriaOperation::Ref LoadSearchCriteriaOperation::create(
    std::optional<net::URL> url, std::shared_ptr<OrvixOperationServiceClientProtocol> operationRequester) {
    return Ref(new LoadSearchCriteriaOperation(std::move(url), {}, std::move(operationRequester)));
}

void LoadSearchCriteriaOperation::requestCompleted(const net::HTTPResult& result) {
    if (!result.succeeded()) {
        Logger::logWarning("Search criteria request got no answer");
    } else {
        processResponseData(result.body && !result.body->empty() ? &*result.body : nullptr);
    }
    answerRequester();
}

void LoadSearchCriteriaOperation::processResponseData(const base::Data* body) {
    if (!body || body->empty()) return;
    auto configuration = doc::configurationElement(body);
    auto criteria = configuration ? doc::element(*configuration, "SearchCriteriaDefaults") : nullptr;
    auto allow = criteria ? doc::element(*criteria, AllowUnboundedSearchKey) : nullptr;
    auto warn = criteria ? doc::element(*criteria, WarnOnUnboundedSearchKey) : nullptr;
    // The two rules count only as a pair. If the document allows unbounded searches but has no
    // warning element, the result is false and true, and the allowance it did state is dropped.
    if (!allow || !warn) {
        _searchCriteria.set(AllowUnboundedSearchKey, false);
        _searchCriteria.set(WarnOnUnboundedSearchKey, true);
        return;
    }
    _searchCriteria.set(AllowUnboundedSearchKey, doc::isTrue(allow->leafvalue()));
    _searchCriteria.set(WarnOnUnboundedSearchKey, doc::isTrue(warn->leafvalue()));
}

}  // namespace orvix
