#pragma once
// The server's HTTP resource paths outside the rendering session, each case carrying its path as its raw value,
// resolved against a server's base URL. A value type, safe on any thread.
//
// The base URL of a service that has no server yet is the empty URL; our URL type cannot hold the relative URL a
// path resolves to against it, so that resolution answers nullopt, and a request for it fails as a request that
// names no server.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/URL.h"

namespace orvix {

class OrvixOperationUrls {
public:
    // Ordinal 7 is not used.
    enum Case : int {
        AuthCheck = 0,
        DataRepositories = 1,
        DicomKeyObjects = 2,
        DicomRepositories = 3,
        ImageExchangeInfo = 4,
        ImageExchangeUrl = 5,
        InstanceList = 6,
        PostReportJSON = 8,
        RelatedSearchResults = 9,
        RelatedStudies = 10,
        SearchResults = 11,
        Series = 12,
        ServerAbout = 13,
        StructuredReports = 14,
        StudyBrowser = 15,
        StudyList = 16,
    };

    constexpr OrvixOperationUrls(Case value) : _case(value) {}

    // The case whose path is exactly the text.
    static std::optional<OrvixOperationUrls> fromRawValue(std::string_view rawValue);
    static const std::vector<OrvixOperationUrls>& allCases();

    Case ordinal() const { return _case; }
    const std::string& rawValue() const;
    // The path resolved against the base: its scheme, host and port with the path in place of the base's path and
    // query. A path that does not resolve logs an error and answers the base itself.
    std::optional<net::URL> url(const std::optional<net::URL>& relativeTo) const;

    bool operator==(const OrvixOperationUrls& other) const { return rawValue() == other.rawValue(); }

private:
    Case _case;
};

// The base with one more path component ("http://h:1" and "login" give "http://h:1/login"), as the operations
// that take the base URL itself make their address. nullopt for the empty base.
std::optional<net::URL> OrvixURLByAppendingPathComponent(const std::optional<net::URL>& base, const std::string& component);

}  // namespace orvix
