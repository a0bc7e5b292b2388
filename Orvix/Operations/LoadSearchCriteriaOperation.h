#pragma once
// Reads a server's rules on searches without any criterion from its study-browser configuration document
// (the search criteria operation): "Configuration/SearchCriteriaDefaults/AllowUnboundedSearch" and
// ".../WarnOnUnboundedSearch", each true when its text is "true" in any letter case.
//
// Any answer counts, whatever its status; only a request that got no answer fails. The requester is handed the
// rules themselves, {"AllowUnboundedSearch": bool, "WarnOnUnboundedSearch": bool}, without a status: after a
// failure an empty dictionary, and for an answer without both elements (an error page included) false and true.
//
// Main thread; see OrvixListOperation for the frame.
#include <memory>
#include <optional>

#include "Orvix/Operations/OrvixListOperation.h"

namespace orvix {

class LoadSearchCriteriaOperation : public OrvixListOperation {
public:
    using Ref = std::shared_ptr<LoadSearchCriteriaOperation>;

    // initWithUrl:operationRequester:
    static Ref create(std::optional<net::URL> url, std::shared_ptr<OrvixOperationServiceClientProtocol> operationRequester);

    void getSearchCriteria() { sendRequest(); }
    void processResponseData(const base::Data* body) override;
    // The answer has no result key: the rules are handed as they are.
    std::string resultKey() const override { return {}; }

    const base::Dictionary& searchCriteria() const { return _searchCriteria; }

private:
    using OrvixListOperation::OrvixListOperation;
    const char* operationName() const override { return "Search criteria"; }
    bool validatesResponse() const override { return false; }
    void requestCompleted(const net::HTTPResult& result) override;
    base::Dictionary answer() const override { return _searchCriteria; }

    base::Dictionary _searchCriteria;
};

}  // namespace orvix
