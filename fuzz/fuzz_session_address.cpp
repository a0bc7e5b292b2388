// Addresses and locations from servers: how the web client classifies them, derives its channels from them, logs
// them, and follows an HTTP redirect to them.
//
// - Every operation accepts any text, of any length, without recursing per character.
// - The log form never holds a query or fragment (they may carry tokens).
// - A channel address differs from the session address only by the inserted "/in" or "/out".
// - A redirect from https never leads to http, and the credentials go only where the scope allows.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Zentile/Session/ZTAcquisitionRedirect.h"
#include "Zentile/Session/ZTCredentialScope.h"
#include "Zentile/Session/ZTSessionAddress.h"
#include "Zentile/Transport/ZTBasicAuthorizationInfo.h"
#include "Zentile/Transport/ZTHTTPRequest.h"

using namespace zentile;

namespace {

bool containsIgnoringCase(const std::string& text, const std::string& literal) {
    auto it = std::search(text.begin(), text.end(), literal.begin(), literal.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it != text.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const auto kind = ZTSessionAddress::classify(text);
    if ((kind == ZTSessionAddress::Kind::CompleteSession || kind == ZTSessionAddress::Kind::SessionLocation) &&
        !containsIgnoringCase(text, "app/"))
        std::abort();
    if (ZTSessionAddress::isSessionLocation(text) && !containsIgnoringCase(text, "/zentile/app/")) std::abort();
    if (ZTSessionAddress::isShareAddress(text) && !containsIgnoringCase(text, "/zentile/share/")) std::abort();
    if (ZTSessionAddress::extractConnectionId(text) != -1 && !containsIgnoringCase(text, "/app/")) std::abort();

    const std::string logged = ZTSessionAddress::forLog(text);
    if (logged.find_first_of("?#") != std::string::npos) std::abort();

    for (const auto& [suffix, channel] : {std::pair{std::string("/in"), ZTSessionAddress::commandChannelAddress(text)},
                                          std::pair{std::string("/out"), ZTSessionAddress::responseChannelAddress(text)}}) {
        if (channel == text) continue;
        if (channel.size() != text.size() + suffix.size()) std::abort();
        // The suffix went in at or just before the first place where the two differ.
        const auto differs = static_cast<std::size_t>(std::mismatch(text.begin(), text.end(), channel.begin()).first -
                                                      text.begin());
        bool inserted = false;
        for (std::size_t at = differs + 1; at-- > 0 && at + suffix.size() >= differs && !inserted;)
            inserted = channel == text.substr(0, at) + suffix + text.substr(at);
        if (!inserted) std::abort();
    }
    (void)ZTSessionAddress::queryParameters(text);
    (void)ZTSessionAddress::shareResolutionAddress(text);
    (void)ZTSessionAddress::resourceAddress(text, "id");

    static const auto authorization = ZTBasicAuthorizationInfo::create(std::string("user"), std::string("secret"));
    const std::string given = "https://h.example/zentile/app?name=v";
    ZTCredentialScope scope;
    scope.reset(given);
    auto answered = ZTHTTPRequest::requestWithURLString(given, authorization);
    answered->setHTTPMethod("POST");
    for (long status : {302L, 307L}) {
        const auto outcome = ZTAcquisitionRedirect::follow(*answered, status, text, scope, authorization);
        if (outcome.kind != ZTAcquisitionRedirect::Outcome::Kind::Follow) continue;
        const auto& url = *outcome.next->url();
        if (!url.isSecure()) std::abort();
        if (outcome.next->valueForHTTPHeaderField("Authorization") && !scope.allows(url.absoluteString())) std::abort();
    }
    return 0;
}
