#pragma once
// The application's fixed identities: launch-URL schemes, protocol versions, the word that URL templates put in
// place of "{url_path_name}", the product name and the server plug-ins it works with. Pure functions of the
// configuration and the main bundle; safe on any thread.
#include <optional>
#include <string>
#include <vector>

#include "base/Object.h"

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

private:
    Utilities() = default;
};
