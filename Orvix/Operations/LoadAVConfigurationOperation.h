#pragma once
// Reads the audio-video entry of the server's study-browser configuration document (the audio-video configuration
// operation): whether audio-video is enabled, and the base address its resources are asked for, which is the
// operation's own base URL (the document names none). The requester is handed, once:
//   {"Enabled": false}                                  the request failed, the document has no flag, or is no XML
//   {"Enabled": false, "Status": 1}                     a 2xx answer without a body
//   {"Enabled": the flag's truth, "ServerURL": base}    the document holds the flag
// A server whose recorded protocol is older than 4.0.0 gets no request, and nothing is delivered.
//
// The flag is "Configuration" / "AudioVideoServerInfo" / "AudioVideoEnabled", each name occurring exactly once under
// its parent (a missing or repeated name finds nothing); its text reads as a truth value by base::textBoolValue.
//
// Main thread only: the request starts there and the answer is handled there. The HTTP client's completion holds
// the operation, and the operation its requester, until the result is delivered, also after the operation service
// has replaced the operation with a newer one.
#include <memory>
#include <optional>
#include <string>

#include "Orvix/OperationRequests/OrvixOperationServiceClientProtocol.h"
#include "Orvix/XMLReading/TreeNode.h"
#include "platform/base/Data.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"
#include "platform/net/URL.h"

namespace orvix {

class LoadAVConfigurationOperation : public base::Object {
public:
    using Ref = std::shared_ptr<LoadAVConfigurationOperation>;

    static constexpr const char* configurationElement = "Configuration";
    static constexpr const char* audioVideoServerInfoElement = "AudioVideoServerInfo";
    static constexpr const char* audioVideoEnabledElement = "AudioVideoEnabled";
    static constexpr const char* serverURLProperty = "ServerURL";
    static constexpr const char* enabledProperty = "Enabled";
    static constexpr const char* statusProperty = "Status";

    // Plain init is not supported: it raises.
    static Ref create();
    // initWithBaseURL:operationRequester: the document's address is the study-browser path against the base.
    static Ref create(std::optional<net::URL> baseURL, std::shared_ptr<OrvixOperationServiceClientProtocol> requester);

    // Checks the server version, requests the document and delivers the result in a later pass.
    void getAVConfiguration();
    // Reads the audio-video entry of the body (none, or an empty body, sets "Status" 1) into avConfiguration.
    void processResponseData(const base::Data* body);

    // The text of the enabled flag (empty when it has none), when the body is a document that holds the flag
    // under names that each occur once; none otherwise. Any bytes; never raises.
    static std::optional<std::string> audioVideoEnabledText(const base::Data& body);
    // The only child of that name, none when the name is missing or repeated.
    static TreeNode::Ref soleChild(const TreeNode& node, const char* name);

    const base::Dictionary& avConfiguration() const { return _avConfiguration; }
    const std::optional<net::URL>& baseURL() const { return _baseURL; }
    const std::optional<net::URL>& studyBrowserXMLURL() const { return _studyBrowserXMLURL; }
    const std::shared_ptr<OrvixOperationServiceClientProtocol>& operationRequester() const { return _operationRequester; }

private:
    LoadAVConfigurationOperation() = default;
    void deliver();

    base::Dictionary _avConfiguration;
    std::optional<net::URL> _baseURL;
    std::optional<net::URL> _studyBrowserXMLURL;
    std::shared_ptr<OrvixOperationServiceClientProtocol> _operationRequester;
};

// Registers the audio-video configuration operation with the operation service.
void registerAVConfigurationOperationKind();

}  // namespace orvix
