#pragma once
// Loads the DICOM repositories a server offers (the repository list operation) and hands them to the requester as
// {"RepositoryList": [Repository]}, without a status; after a failure the list is empty.
//
// Servers that answer non-DICOM queries serve JSON at "/zentile/data/repositories":
// {"repositories": [{"name": text, "defaultIsSelected": bool}, ...]}. The request asks for JSON and takes only a
// 2xx answer of that content type whose body is JSON; an entry's choice is "defaultIsSelected" read as a number
// or Boolean (selected when missing or of another kind). Older servers serve XML at "/zentile/dicom/repositories":
// <RepositoryList><Repository>name</Repository>...</RepositoryList>, every repository selected; that request asks
// for XML and takes any 2xx answer, whose body the XML reader must accept. Entries without a name (or with an empty
// one) are passed over: a repository is known by its name, and a nameless one would join the search parameter
// as an empty name.
//
// Main thread: the request starts there and the completion, the parse and the answer run there. The completion
// holds the operation and the operation its requester.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Orvix/Models/Repository.h"
#include "Orvix/OperationRequests/OrvixOperationServiceClientProtocol.h"
#include "platform/base/Data.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"
#include "platform/net/URL.h"

namespace orvix {

class LoadRepositoryListOperation : public base::Object {
public:
    using Ref = std::shared_ptr<LoadRepositoryListOperation>;

    static constexpr const char* REPOSITORIES = "repositories";
    static constexpr const char* REPOSITORY = "Repository";
    static constexpr const char* REPOSITORY_LIST = "RepositoryList";
    static constexpr const char* NAME = "name";
    static constexpr const char* DEFAULT_IS_SELECTED = "defaultIsSelected";

    // initWithUrl:operationRequester:serverSupportsNonDicomQueries:
    static Ref create(std::optional<net::URL> url, std::shared_ptr<OrvixOperationServiceClientProtocol> operationRequester,
                      bool serverSupportsNonDicomQueries);

    // The spelling is the historical one.
    void getRespositoryList();
    // Parses a body with the parser of the gate and appends what it finds; it answers nobody.
    void processResponseData(const base::Data& data);

    const std::optional<net::URL>& url() const { return _url; }
    void setUrl(std::optional<net::URL> url) { _url = std::move(url); }
    const std::vector<Repository::Ref>& repositoryList() const { return _repositoryList; }
    const std::shared_ptr<OrvixOperationServiceClientProtocol>& operationRequester() const { return _operationRequester; }
    void setOperationRequester(std::shared_ptr<OrvixOperationServiceClientProtocol> requester) {
        _operationRequester = std::move(requester);
    }
    bool serverSupportsNonDicomQueries() const { return _serverSupportsNonDicomQueries; }
    void setServerSupportsNonDicomQueries(bool supports) { _serverSupportsNonDicomQueries = supports; }
    // The request's header fields; empty until the request starts.
    const base::Dictionary& headers() const { return _headers; }

private:
    LoadRepositoryListOperation() = default;
    void processJSON(const nlohmann::ordered_json& document);
    void processXML(const base::Data& data);
    void answerRequester();

    std::optional<net::URL> _url;
    std::vector<Repository::Ref> _repositoryList;
    std::shared_ptr<OrvixOperationServiceClientProtocol> _operationRequester;
    bool _serverSupportsNonDicomQueries = false;
    base::Dictionary _headers;
};

}  // namespace orvix
