#pragma once
// Asks the server for the address of the exchange page of one image-exchange action for one study (operation kind
// 19): a GET of "/zentile/imageexchange/<action id>" (the id escaped as one path segment) with the study's seven
// identifying fields as the query, a field without a value sent empty. The answer is usable when its status is
// 2xx and its body is a bare JSON string; the requester is then handed {"ImageExchangeUrl": that string}, and
// {"ImageExchangeUrl": ""} after any failure, always exactly once.
//
// The query and the received address carry the patient's name, ID, birth date and sex: neither is ever logged.
//
// Main thread only: the request starts there and its completion and the report run there. The HTTP client's
// completion holds the operation, and through it the requester, until it has reported; so two quick requests give
// two results, each when its own answer arrives.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Orvix/OperationRequests/OrvixOperationServiceClientProtocol.h"
#include "platform/base/Data.h"
#include "platform/base/Object.h"
#include "platform/net/URL.h"

namespace orvix {

class Study;

inline constexpr const char* ImageExchangeUrlResultKey = "ImageExchangeUrl";
inline constexpr const char* ImageExchangeActionIdKey = "ActionId";
inline constexpr const char* ImageExchangeStudyParametersKey = "StudyParameters";

class LoadImageExchangeUrlOperation : public base::Object {
public:
    using Ref = std::shared_ptr<LoadImageExchangeUrlOperation>;

    // initWithUrl:actionId:study:operationRequester:
    static Ref create(const std::optional<net::URL>& url, const std::string& actionId, std::shared_ptr<Study> study,
                      std::shared_ptr<OrvixOperationServiceClientProtocol> requester);

    // Sends the request; the result follows in a later pass of the main run loop.
    void getImageExchangeUrl();
    // The address a usable body holds: a bare JSON string; none otherwise.
    static std::optional<std::string> imageExchangeUrlFromBody(const base::Data* body);
    // The seven query pairs of a study.
    static std::map<std::string, std::string> paramsForStudy(const Study& study);

    const std::optional<net::URL>& url() const { return _url; }
    void setUrl(std::optional<net::URL> url) { _url = std::move(url); }
    const std::map<std::string, std::string>& params() const { return _params; }
    void setParams(std::map<std::string, std::string> params) { _params = std::move(params); }
    const std::shared_ptr<OrvixOperationServiceClientProtocol>& operationRequester() const { return _operationRequester; }
    void setOperationRequester(std::shared_ptr<OrvixOperationServiceClientProtocol> requester) {
        _operationRequester = std::move(requester);
    }
    const std::string& actionId() const { return _actionId; }
    void setActionId(std::string actionId) { _actionId = std::move(actionId); }
    const std::shared_ptr<Study>& study() const { return _study; }
    void setStudy(std::shared_ptr<Study> study) { _study = std::move(study); }
    const std::string& imageExchangeUrl() const { return _imageExchangeUrl; }
    void setImageExchangeUrl(std::string url) { _imageExchangeUrl = std::move(url); }

private:
    LoadImageExchangeUrlOperation() = default;
    void sendReport();

    std::optional<net::URL> _url;
    std::map<std::string, std::string> _params;
    std::shared_ptr<OrvixOperationServiceClientProtocol> _operationRequester;
    std::string _actionId;
    std::shared_ptr<Study> _study;
    std::string _imageExchangeUrl;
};

// Registers the image-exchange URL operation with the operation service.
void registerImageExchangeUrlOperationKind();

}  // namespace orvix
