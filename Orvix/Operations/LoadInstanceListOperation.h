#pragma once
// Loads a list of DICOM instances of one study, filtered by the requester's query parameters (the instance list
// operation), answered as {"InstanceList": {"Status": 0, "OriginalSeries": the requester's series, handed back,
// "Instances": [Instance]}}, or {"InstanceList": {"Status": 1}} after a failure (no answer, not 2xx, no body).
//
// The instances are the "Instance" children of a document element "InstanceList", in document order. A body
// that is no XML document, or whose document element has another name, lists nothing: "Status" 0 with no
// instances (and a log line).
//
// Main thread; see OrvixListOperation for the frame.
#include <memory>
#include <optional>
#include <vector>

#include "Orvix/Operations/OrvixListOperation.h"

namespace orvix {

class Instance;

inline constexpr const char* InstanceListResultKey = "InstanceList";

class LoadInstanceListOperation : public OrvixListOperation {
public:
    using Ref = std::shared_ptr<LoadInstanceListOperation>;

    // initWithUrl:params:originalSeries:operationRequester:
    static Ref create(std::optional<net::URL> url, base::Dictionary params, base::Array originalSeries,
                      std::shared_ptr<OrvixOperationServiceClientProtocol> operationRequester);

    void getInstanceList() { sendRequest(); }
    void processResponseData(const base::Data* body) override;
    std::string resultKey() const override { return InstanceListResultKey; }

    const base::Array& originalSeries() const { return _originalSeries; }
    void setOriginalSeries(base::Array series) { _originalSeries = std::move(series); }
    const std::vector<std::shared_ptr<Instance>>& instances() const { return _instances; }
    const base::Dictionary& instanceListInfo() const { return result(); }

private:
    using OrvixListOperation::OrvixListOperation;
    const char* operationName() const override { return "Instance list"; }

    base::Array _originalSeries;
    std::vector<std::shared_ptr<Instance>> _instances;
};

}  // namespace orvix
