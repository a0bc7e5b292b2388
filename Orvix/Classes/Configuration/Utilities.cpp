/*
 * Answers questions about the application's configuration: its display name, the compatible
 * plug-ins and the server address. hostURL prefers an installed provider and otherwise derives the
 * host from the current server URL; validatedURLFromString builds on it to complete relative
 * addresses. The provider is shared between threads under gHostLock.
 */
#include "Configuration/Utilities.h"

#include <mutex>

#include "Configuration/AppConfiguration.h"
#include "base/Bundle.h"

namespace {

std::mutex gHostLock;
Utilities::HostURLProvider& hostURLProvider() {
    static Utilities::HostURLProvider provider;
    return provider;
}

}  // namespace

std::optional<std::string> Utilities::productName() {
    return base::Bundle::mainBundle()->objectForInfoDictionaryKey("CFBundleDisplayName").text();
}

// Splits at commas without trimming, and empty parts are kept: "a,,b" gives "a", "" and "b". Only
// an absent setting gives an empty list.
std::vector<std::string> Utilities::getCompatiblePluginNames() {
    const auto& setting = AppConfiguration::sharedAppConfiguration()->compatiblePluginNames();
    if (!setting) return {};
    std::vector<std::string> names;
    std::size_t start = 0;
    for (std::size_t comma = setting->find(','); comma != std::string::npos; comma = setting->find(',', start)) {
        names.push_back(setting->substr(start, comma - start));
        start = comma + 1;
    }
    names.push_back(setting->substr(start));
    return names;
}

void Utilities::setHostURLProvider(HostURLProvider provider) {
    std::lock_guard<std::mutex> guard(gHostLock);
    hostURLProvider() = std::move(provider);
}

std::optional<std::string> Utilities::hostURL() {
    // The provider is copied under the lock but called outside it, so a provider may itself call
    // setHostURLProvider without deadlocking.
    HostURLProvider provider;
    {
        std::lock_guard<std::mutex> guard(gHostLock);
        provider = hostURLProvider();
    }
    if (provider) return provider();
    auto server = currentServerURL();
    return server ? hostURLFromURL(*server) : std::nullopt;
}

std::optional<net::URL> Utilities::validatedURLFromString(const std::string& string) {
    std::optional<net::URL> url;
    if (string.rfind("http", 0) == 0) {
        url = net::URL::parse(string);
    } else if (auto host = hostURL()) {
        if (auto base = net::URL::parse(*host)) url = net::URL::parse(string, *base);
    }
    // Applies to both branches: a URL that parses but is not HTTP is refused.
    if (url && !url->isHTTP()) return std::nullopt;
    return url;
}
