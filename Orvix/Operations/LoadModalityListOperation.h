#pragma once
// Loads the modalities a server supports, with the ones shown by default, from its study-browser configuration
// document (the modality list operation, and every kind without one of its own). Every child of
// "Configuration/SupportedModalities", whatever its name, gives one option in document order: the code from its
// "Name" attribute (none when missing) and shown by default when "DefaultVisibility" is "true" in any letter case.
//
// The answer is {"SupportedModalities": [ModalityOption]}, without a status. When the request fails or the answer
// is not a document that lists modalities (no "Configuration" or no "SupportedModalities"), the value is null
// instead of a list, so the requester can tell "no list" from a server that lists none. Without a requester
// nobody is answered.
//
// Main thread; see OrvixListOperation for the frame.
#include <memory>
#include <optional>
#include <vector>

#include "Orvix/Models/ModalityOption.h"
#include "Orvix/Operations/OrvixListOperation.h"

namespace orvix {

class LoadModalityListOperation : public OrvixListOperation {
public:
    using Ref = std::shared_ptr<LoadModalityListOperation>;

    // initWithUrl:operationRequester:
    static Ref create(std::optional<net::URL> url, std::shared_ptr<OrvixOperationServiceClientProtocol> operationRequester);

    void getModalityList() { sendRequest(); }
    void processResponseData(const base::Data* body) override;
    std::string resultKey() const override;

    const std::vector<ModalityOption::Ref>& modalityList() const { return _modalityList; }
    // Whether an answer's document listed modalities (possibly none).
    bool documentListsModalities() const { return _documentListsModalities; }

private:
    using OrvixListOperation::OrvixListOperation;
    const char* operationName() const override { return "Modality list"; }
    void requestCompleted(const net::HTTPResult& result) override;
    base::Dictionary answer() const override;

    std::vector<ModalityOption::Ref> _modalityList;
    bool _documentListsModalities = false;
};

}  // namespace orvix
