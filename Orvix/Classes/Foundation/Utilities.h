#pragma once
// The application's fixed identities: launch-URL schemes, protocol versions, the word that URL templates put in
// place of "{url_path_name}", the product name and the server plug-ins it works with. Pure functions of the
// configuration and the main bundle; safe on any thread. The address helpers resolve against the current server
// and belong to the main thread, where the session changes.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Object.h"
#include "base/Value.h"
#include "net/URL.h"

class Utilities : public base::Object {
public:
    static std::string urlScheme() { return "orvix"; }
    // The launch-URL scheme that asks for a secure connection to the server.
    static std::string urlSchemeSecure() { return "orvixs"; }
    // The oldest server protocol accepted.
    static std::string minimumProtocol() { return "2.3.0"; }
    // The protocol version of this client.
    static std::string clientProtocol() { return "4.1.0"; }
    static std::string getURLPathName() { return "orvix"; }
    // The main bundle's "CFBundleDisplayName"; absent when it has none.
    static std::optional<std::string> productName();
    // The configuration's "compatiblePluginNames" split at every "," without trimming: an empty setting gives one
    // empty name, an absent one (no configuration file) none.
    static std::vector<std::string> getCompatiblePluginNames();

    // The current server's address ("scheme://host:port"), for addresses that the server gives relative to
    // itself. The session installs the provider; until then there is no host address.
    using HostURLProvider = std::function<std::optional<std::string>()>;
    static void setHostURLProvider(HostURLProvider provider);
    static std::optional<std::string> hostURL();
    // A text that begins with "http" as the URL it is; any other resolved against hostURL. These texts come from
    // servers, so only web addresses come out: none when the result is no http or https URL ("file:..." or
    // "javascript:..." resolve to themselves), when no URL can be made, or when there is no host address.
    static std::optional<net::URL> validatedURLFromString(const std::string& string);
    // The identity key of a study named by its parameters (StudyExamGroupingUtil::hashedKeyUidForParams).
    static std::string identifierForStudyParams(const base::Dictionary& params);

private:
    Utilities() = default;
};
