#pragma once
// Asks a server about itself ("/zentile/server/about", JSON) and fills a ServerInfo: its plug-ins, protocol
// version, release and revision. Reports {"ServerInfo": {"Info": ServerInfo, "Status": n}} once per completion,
// on the main thread. Made by the operation service for the server information operation.
//
// The plug-ins are read in the order of the document, so with several plug-ins that state a protocol, the last
// one in the document decides, whatever the server's hashing. A plug-in named "cilicalapps" is listed but its
// protocol is not used (the server's spelling); one whose members are all texts but which states no protocol is
// passed over.
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "Orvix/OperationRequests/OrvixOperation.h"
#include "Orvix/OperationRequests/OrvixOperationServiceClientProtocol.h"
#include "Orvix/Servers/ServerInfo.h"
#include "platform/base/Data.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"
#include "platform/net/URL.h"

namespace orvix {

inline constexpr const char* ServerInfoResultKey = "ServerInfo";
inline constexpr const char* ServerInfoInfoKey = "Info";

class LoadServerInfoOperation : public base::Object {
public:
    using Ref = std::shared_ptr<LoadServerInfoOperation>;

    static constexpr const char* PLUGINS = "plugins";
    static constexpr const char* CLINICALAPPS = "cilicalapps";
    static constexpr const char* PROTOCOL = "protocol";
    static constexpr const char* RELEASE = "release";
    static constexpr const char* REVISION = "revision";

    // initWithBaseURL:operationRequester:
    static Ref create(const std::optional<net::URL>& baseURL,
                      std::shared_ptr<OrvixOperationServiceClientProtocol> operationRequester);

    void getServerInfo();
    // Fills serverInfo from the answer's body; a body that is not a JSON object with "plugins" changes nothing.
    void processServerAboutResponseData(const base::Data& data);
    void processServerAbout(const nlohmann::ordered_json& about);
    void packageAndSendResponseForClient();

    const std::optional<net::URL>& baseURL() const { return _baseURL; }
    const ServerInfo::Ref& serverInfo() const { return _serverInfo; }
    const std::shared_ptr<OrvixOperationServiceClientProtocol>& operationRequester() const { return _operationRequester; }
    TOVOperationStatus status() const { return _status; }
    const base::Dictionary& headers() const { return _headers; }

private:
    LoadServerInfoOperation() = default;

    std::optional<net::URL> _baseURL;
    ServerInfo::Ref _serverInfo = ServerInfo::create();
    std::shared_ptr<OrvixOperationServiceClientProtocol> _operationRequester;
    TOVOperationStatus _status = TOVOperationStatus::Success;
    base::Dictionary _headers;
};

}  // namespace orvix
