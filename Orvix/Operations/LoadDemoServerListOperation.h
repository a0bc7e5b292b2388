#pragma once
// Fetches the list of demonstration servers from the address the configuration names and hands it to its
// requester as ServerEntry objects: {"DemoServerList": [entries in document order]}. The document is
// <servers><server name address secureConnection/>...</servers>; an answer that is not such a document gives an
// empty list, and an answer without a body (none arrived, or it was empty) reports nothing, so the requester keeps
// the list it had. Made by the operation service for the demonstration server list operation; main thread.
#include <memory>
#include <optional>
#include <string>

#include "Orvix/OperationRequests/OrvixOperationServiceClientProtocol.h"
#include "Orvix/Servers/ServerEntryList.h"
#include "platform/base/Data.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace orvix {

class LoadDemoServerListOperation : public base::Object {
public:
    using Ref = std::shared_ptr<LoadDemoServerListOperation>;

    // initWithDemoServerUrl:operationRequester:
    static Ref create(std::string demoServerUrl, std::shared_ptr<OrvixOperationServiceClientProtocol> operationRequester);

    void getDemoServerList();
    // Appends the entries of one answer's body to demoServerList.
    void processDemoServerListData(const base::Data& data);

    const base::Array& demoServerList() const { return _demoServerList; }
    void setDemoServerList(base::Array list) { _demoServerList = std::move(list); }
    const std::string& demoServerUrl() const { return _demoServerUrl; }
    void setDemoServerUrl(std::string url) { _demoServerUrl = std::move(url); }
    const std::shared_ptr<OrvixOperationServiceClientProtocol>& operationRequester() const { return _operationRequester; }
    void setOperationRequester(std::shared_ptr<OrvixOperationServiceClientProtocol> requester) {
        _operationRequester = std::move(requester);
    }

private:
    LoadDemoServerListOperation() = default;

    base::Array _demoServerList;
    std::string _demoServerUrl;
    std::shared_ptr<OrvixOperationServiceClientProtocol> _operationRequester;
};

}  // namespace orvix
