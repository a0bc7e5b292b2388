#pragma once
// Fetches the server's image-exchange configuration (the image-exchange configuration operation): a GET of
// "/zentile/configurator/app/imageexchange" whose body is a JSON array of actions, each an object with a string "id"
// and a string "name". The requester is handed {"ImageExchangeConfig": the array's elements, in document order},
// unchanged (entries of any shape are passed on; the reader picks the usable ones). There is no "Status": every
// failure (no answer, a status outside 200-299, an empty body, a body that is not JSON) gives the empty list, and so
// does a JSON document that is not an array, or one nested more than 256 levels deep; both are logged.
//
// Main thread only: the request starts there and its completion and the report run there. The HTTP client's
// completion holds the operation, which holds its requester, until it has reported once.
#include <memory>
#include <optional>

#include "Orvix/OperationRequests/OrvixOperationServiceClientProtocol.h"
#include "platform/base/Data.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"
#include "platform/net/URL.h"

namespace orvix {

inline constexpr const char* ImageExchangeConfigResultKey = "ImageExchangeConfig";

class LoadImageExchangeConfigurationOperation : public base::Object {
public:
    using Ref = std::shared_ptr<LoadImageExchangeConfigurationOperation>;

    // initWithUrl:operationRequester:
    static Ref create(std::optional<net::URL> url, std::shared_ptr<OrvixOperationServiceClientProtocol> requester);

    // Sends the request; the result follows in a later pass of the main run loop.
    void getImageExchangeInfo();
    // The elements of a usable body's top-level array; none when the body is absent, empty, not JSON or not an
    // array.
    static std::optional<base::Array> imageExchangeInfoFromBody(const base::Data* body);

    const std::optional<net::URL>& url() const { return _url; }
    void setUrl(std::optional<net::URL> url) { _url = std::move(url); }
    const std::shared_ptr<OrvixOperationServiceClientProtocol>& operationRequester() const { return _operationRequester; }
    void setOperationRequester(std::shared_ptr<OrvixOperationServiceClientProtocol> requester) {
        _operationRequester = std::move(requester);
    }
    const base::Array& imageExchangeInfo() const { return _imageExchangeInfo; }
    void setImageExchangeInfo(base::Array info) { _imageExchangeInfo = std::move(info); }

private:
    LoadImageExchangeConfigurationOperation() = default;
    void sendReport();

    std::optional<net::URL> _url;
    std::shared_ptr<OrvixOperationServiceClientProtocol> _operationRequester;
    base::Array _imageExchangeInfo;
};

// Registers the image-exchange configuration operation with the operation service.
void registerImageExchangeConfigurationOperationKind();

}  // namespace orvix
