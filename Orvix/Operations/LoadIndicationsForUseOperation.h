#pragma once
// Fetches the intended-use text that the Intended Use help page shows, and hands it to the requester as
// {"IfuTextToDisplay": text} (no "Status"): the server's body for an answer of any status, the localised
// "Indications for Use" when no answer arrived. Made by the operation service for the indications-for-use operation,
// against the address of the configured intended-use template.
//
// The body is read in the charset its "Content-Type" names, as UTF-8 when it names none (or one nobody knows);
// sequences that do not decode become U+FFFD, so a damaged answer still shows as text.
//
// The request runs on the HTTP client's threads; the result goes to the requester on the main thread. The HTTP
// client's completion holds the operation, and the operation its requester, until then.
#include <memory>
#include <optional>
#include <string>

#include "Orvix/OperationRequests/OrvixOperationServiceClientProtocol.h"
#include "platform/base/Data.h"
#include "platform/base/Object.h"
#include "platform/net/URL.h"

namespace orvix {

inline constexpr const char* IfuTextToDisplayKey = "IfuTextToDisplay";

class LoadIndicationsForUseOperation : public base::Object {
public:
    using Ref = std::shared_ptr<LoadIndicationsForUseOperation>;

    // Plain initialisation is not offered: it raises.
    static Ref create();
    // initWithUrl:operationRequester:; the text starts as the localised "Indications for Use". A missing URL
    // (a template that makes none) fails like an unreachable server.
    static Ref create(std::optional<net::URL> url, std::shared_ptr<OrvixOperationServiceClientProtocol> operationRequester);

    void getIndicationsForUse();

    const std::optional<net::URL>& url() const { return _url; }
    void setUrl(std::optional<net::URL> url) { _url = std::move(url); }
    const std::string& textToDisplay() const { return _textToDisplay; }
    void setTextToDisplay(std::string text) { _textToDisplay = std::move(text); }
    const std::shared_ptr<OrvixOperationServiceClientProtocol>& operationRequester() const { return _operationRequester; }
    void setOperationRequester(std::shared_ptr<OrvixOperationServiceClientProtocol> requester) {
        _operationRequester = std::move(requester);
    }

    // The body as UTF-8 text, decoded from the named charset (UTF-8 when none or an unknown one).
    static std::string textOfBody(const base::Data& body, const std::optional<std::string>& charset);

private:
    LoadIndicationsForUseOperation() = default;
    void sendResult();

    std::optional<net::URL> _url;
    std::string _textToDisplay;
    std::shared_ptr<OrvixOperationServiceClientProtocol> _operationRequester;
};

// Registers the indications-for-use operation with the operation service: the address is the configured
// "IFUURLTemplate" made into a text with URLStringWithPathNameFromTemplate.
void registerIndicationsForUseOperationKind();

}  // namespace orvix
