/*
 * Builds and checks addresses relative to the current server and reads a few values from the
 * bundle and configuration. Two replaceable callbacks supply the server: hostURL asks the
 * installed provider first and falls back to the current server source, while the template helpers
 * go to that source directly, so a provider has no effect on them. validatedURLFromString resolves
 * against hostURL.
 */
#include "Orvix/Configuration/Utilities.h"

#include <mutex>

#include "Orvix/Configuration/AppConfiguration.h"
#include "platform/base/Bundle.h"
#include "platform/net/PercentEncoding.h"

namespace orvix {

using namespace zentile;

namespace {

// Guards both callbacks below. Readers copy the callback under the lock and call it after release:
// the mutex is not recursive, so a callback that came back into these helpers would otherwise
// deadlock.
std::mutex gHostLock;
// Built on first use, so a setter called during static initialisation finds it ready.
Utilities::HostURLProvider& hostURLProvider() {
    static Utilities::HostURLProvider provider;
    return provider;
}
Utilities::CurrentServerSource& currentServerSource() {
    static Utilities::CurrentServerSource source;
    return source;
}

constexpr std::string_view kPathNamePlaceholder = "{url_path_name}";

std::string withPathName(std::string text) {
    // The search resumes behind the inserted name, so replaced text is never scanned again:
    // "/{url_path_name}/help" gives "/orvix/help".
    const std::string name = Utilities::getURLPathName();
    for (std::size_t at = text.find(kPathNamePlaceholder); at != std::string::npos;
         at = text.find(kPathNamePlaceholder, at + name.size()))
        text.replace(at, kPathNamePlaceholder.size(), name);
    return text;
}

bool isAbsoluteWebText(const std::string& text) { return text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0; }

}  // namespace

std::optional<std::string> Utilities::productName() {
    return base::Bundle::mainBundle()->objectForInfoDictionaryKey("CFBundleDisplayName").text();
}

std::vector<std::string> Utilities::getCompatiblePluginNames() {
    const auto& setting = AppConfiguration::sharedAppConfiguration()->compatiblePluginNames();
    if (!setting) return {};
    std::vector<std::string> names;
    std::size_t start = 0;
    for (std::size_t comma = setting->find(','); comma != std::string::npos; comma = setting->find(',', start)) {
        names.push_back(setting->substr(start, comma - start));
        start = comma + 1;
    }
    // The rest after the last comma is added even when empty: "a,b," gives "a", "b" and "".
    names.push_back(setting->substr(start));
    return names;
}

std::optional<net::URL> Utilities::currentServerURL() {
    CurrentServerSource source;
    {
        std::lock_guard<std::mutex> guard(gHostLock);
        source = currentServerSource();
    }
    return source ? source().url : std::nullopt;
}

std::optional<bool> Utilities::currentServerSupportsNonDicomQueries() {
    CurrentServerSource source;
    {
        std::lock_guard<std::mutex> guard(gHostLock);
        source = currentServerSource();
    }
    return source ? source().supportsNonDicomQueries : std::nullopt;
}

void Utilities::setCurrentServerSource(CurrentServerSource source) {
    std::lock_guard<std::mutex> guard(gHostLock);
    currentServerSource() = std::move(source);
}

std::optional<std::string> Utilities::hostURLFromURL(const net::URL& url) {
    std::string text = url.scheme() + "://" + url.host();
    if (url.port()) text += ":" + std::to_string(*url.port());
    return net::removingPercentEncoding(text);
}

std::optional<net::URL> Utilities::URLWithPathNameFromTemplate(const std::string& urlTemplate) {
    const std::string text = withPathName(urlTemplate);
    if (isAbsoluteWebText(text)) return net::URL::parse(text);
    auto server = currentServerURL();
    return server ? net::URL::parse(text, *server) : std::nullopt;
}

std::optional<std::string> Utilities::URLStringWithPathNameFromTemplate(const std::string& urlTemplate) {
    const std::string text = withPathName(urlTemplate);
    if (isAbsoluteWebText(text)) return text;
    auto server = currentServerURL();
    if (!server) return std::nullopt;
    // The server's text goes right before the template's; where both bring a slash, one is enough (a doubled one
    // names another resource on most servers).
    std::string joined = server->absoluteString();
    if (!joined.empty() && joined.back() == '/' && text.starts_with('/')) joined.pop_back();
    return joined + text;
}

void Utilities::setHostURLProvider(HostURLProvider provider) {
    std::lock_guard<std::mutex> guard(gHostLock);
    hostURLProvider() = std::move(provider);
}

std::optional<std::string> Utilities::hostURL() {
    HostURLProvider provider;
    {
        std::lock_guard<std::mutex> guard(gHostLock);
        provider = hostURLProvider();
    }
    // The provider's answer is final: when it returns none, the current server is not tried.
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
    // Tested on the finished URL, because the "http" prefix above does not prove the scheme and a
    // text with its own scheme ignores the base.
    if (url && !url->isHTTP()) return std::nullopt;
    return url;
}

}  // namespace orvix
