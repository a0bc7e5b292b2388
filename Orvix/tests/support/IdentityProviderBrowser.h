#pragma once
// What a browser does with the reference server's identity-provider page in the sign-in tests: signs in there
// and answers the address the provider sends it back to (on the application's scheme).
#include <httplib.h>

#include <string>

#include "platform/net/URL.h"

namespace orvixtest {

inline std::string signInAtIdentityProvider(const net::URL& page, const std::string& user, const std::string& password) {
    httplib::Client browser(page.host(), page.port().value_or(80));
    auto toForm = browser.Get(page.pathAndQuery());
    if (!toForm) return {};
    const std::string form = toForm->get_header_value("Location");
    auto back = browser.Post("/login", httplib::Params{{"username", user},
                                                       {"password", password},
                                                       {"request", form.substr(form.find('=') + 1)}});
    return back ? back->get_header_value("Location") : std::string();
}

// The text with the first `from` replaced by `to` (a forged return address, say).
inline std::string replacedOnce(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

}  // namespace orvixtest
