/*
 * Keeps an optional name and password and turns them into a Basic authorization header on each
 * request handed in while both are present.
 */
#include "Zentile/Transport/ZTBasicAuthorizationInfo.h"

#include "Zentile/Transport/ZTHTTPRequest.h"
#include "Zentile/Utility/ZTUtility.h"

namespace zentile {

std::shared_ptr<ZTBasicAuthorizationInfo> ZTBasicAuthorizationInfo::create(std::optional<std::string> name,
                                                                           std::optional<std::string> password) {
    // The constructor is private, so std::make_shared could not reach it.
    auto info = std::shared_ptr<ZTBasicAuthorizationInfo>(new ZTBasicAuthorizationInfo());
    info->initWithName(std::move(name), std::move(password));
    return info;
}

void ZTBasicAuthorizationInfo::initWithName(std::optional<std::string> name, std::optional<std::string> password) {
    _name = std::move(name);
    _password = std::move(password);
}

void ZTBasicAuthorizationInfo::setAuthorizationHeader(ZTHTTPRequest& request) {
    if (!_name || !_password) return;
    // The colon is added even before an empty password: name "ann" with password "" encodes "ann:"
    // and sends "Basic YW5uOg==".
    request.addValue("Basic " + ZTUtility::base64Encode(*_name + ":" + *_password), "Authorization");
}

std::string ZTBasicAuthorizationInfo::description() const { return "<ZTBasicAuthorizationInfo>"; }

}  // namespace zentile
