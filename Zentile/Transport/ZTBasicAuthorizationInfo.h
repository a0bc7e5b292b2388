#pragma once
// A name and password sent as "Authorization: Basic <base64 of name:password>". Both stay in memory only and
// never appear in a description or a log line.
#include <memory>
#include <optional>
#include <string>

#include "Zentile/Transport/ZTAuthorizationInfo.h"

namespace zentile {

class ZTBasicAuthorizationInfo : public ZTAuthorizationInfo {
public:
    static std::shared_ptr<ZTBasicAuthorizationInfo> create(std::optional<std::string> name,
                                                            std::optional<std::string> password);
    static std::shared_ptr<ZTBasicAuthorizationInfo> basicAuthorizationWithName(std::optional<std::string> name,
                                                                                std::optional<std::string> password) {
        return create(std::move(name), std::move(password));
    }

    const std::optional<std::string>& name() const { return _name; }
    void setName(std::optional<std::string> name) { _name = std::move(name); }
    const std::optional<std::string>& password() const { return _password; }
    void setPassword(std::optional<std::string> password) { _password = std::move(password); }

    // Adds the header when both name and password are set (an empty password still counts); otherwise the request
    // goes without authorization.
    void setAuthorizationHeader(ZTHTTPRequest& request) override;

    std::string description() const override;

private:
    ZTBasicAuthorizationInfo() = default;
    void initWithName(std::optional<std::string> name, std::optional<std::string> password);

    std::optional<std::string> _name;
    std::optional<std::string> _password;
};

}  // namespace zentile
