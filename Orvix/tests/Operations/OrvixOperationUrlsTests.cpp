#include <gtest/gtest.h>

#include "Orvix/Operations/OrvixOperationUrls.h"
#include "support/LogCapture.h"

using namespace orvix;

namespace {

net::URL url(const std::string& text) { return *net::URL::parse(text); }

TEST(OrvixOperationUrls, EveryCaseCarriesItsPathExactly) {
    const std::pair<OrvixOperationUrls::Case, const char*> table[] = {
        {OrvixOperationUrls::AuthCheck, "/zentile/server/authcheck"},
        {OrvixOperationUrls::DataRepositories, "/zentile/data/repositories"},
        {OrvixOperationUrls::DicomKeyObjects, "/zentile/dicom/keyobjects"},
        {OrvixOperationUrls::DicomRepositories, "/zentile/dicom/repositories"},
        {OrvixOperationUrls::ImageExchangeInfo, "/zentile/configurator/app/imageexchange"},
        {OrvixOperationUrls::ImageExchangeUrl, "/zentile/imageexchange"},
        {OrvixOperationUrls::InstanceList, "/zentile/dicom/instances"},
        {OrvixOperationUrls::PostReportJSON, "/zentile/data/submitreport"},
        {OrvixOperationUrls::RelatedSearchResults, "/zentile/data/relatedstudies"},
        {OrvixOperationUrls::RelatedStudies, "/zentile/dicom/relatestudies"},
        {OrvixOperationUrls::SearchResults, "/zentile/data/search"},
        {OrvixOperationUrls::Series, "/zentile/dicom/series"},
        {OrvixOperationUrls::ServerAbout, "/zentile/server/about"},
        {OrvixOperationUrls::StructuredReports, "/zentile/dicom/structuredreports"},
        {OrvixOperationUrls::StudyBrowser, "/zentile/clinicalapps/studybrowser.xml"},
        {OrvixOperationUrls::StudyList, "/zentile/dicom/studies"},
    };
    ASSERT_EQ(OrvixOperationUrls::allCases().size(), std::size(table));
    for (const auto& [value, path] : table) {
        OrvixOperationUrls resource(value);
        EXPECT_EQ(resource.rawValue(), path);
        auto back = OrvixOperationUrls::fromRawValue(path);
        ASSERT_TRUE(back) << path;
        EXPECT_EQ(back->ordinal(), value);
        EXPECT_EQ(resource.url(url("https://pacs.example:8443"))->absoluteString(),
                  std::string("https://pacs.example:8443") + path);
    }
    EXPECT_FALSE(OrvixOperationUrls::fromRawValue("/zentile/dicom/relatedstudies"));
    EXPECT_FALSE(OrvixOperationUrls::fromRawValue("/zentile/server/about/"));
    EXPECT_FALSE(OrvixOperationUrls::fromRawValue(""));
    EXPECT_TRUE(OrvixOperationUrls(OrvixOperationUrls::Series) == OrvixOperationUrls(OrvixOperationUrls::Series));
    EXPECT_FALSE(OrvixOperationUrls(OrvixOperationUrls::Series) == OrvixOperationUrls(OrvixOperationUrls::StudyList));
}

TEST(OrvixOperationUrls, ResolvesAgainstTheBaseKeepingOnlyItsOrigin) {
    orvixtest::LogCapture log;
    const OrvixOperationUrls check(OrvixOperationUrls::AuthCheck);
    EXPECT_EQ(check.url(url("http://host:8080/some/path?query=1"))->absoluteString(),
              "http://host:8080/zentile/server/authcheck");
    EXPECT_EQ(check.url(url("http://host"))->absoluteString(), "http://host/zentile/server/authcheck");
    // The empty base (a service before any session) names no server.
    EXPECT_FALSE(check.url(std::nullopt));
    EXPECT_TRUE(log.lines().empty());
}

TEST(OrvixOperationUrls, AppendsAPathComponentToTheBase) {
    const std::pair<const char*, const char*> table[] = {
        {"http://host:8080", "http://host:8080/login"},
        {"http://host:8080/", "http://host:8080/login"},
        {"https://host/prefix", "https://host/prefix/login"},
        {"https://host/prefix/", "https://host/prefix/login"},
    };
    for (const auto& [base, expected] : table)
        EXPECT_EQ(OrvixURLByAppendingPathComponent(url(base), "login")->absoluteString(), expected) << base;
    EXPECT_FALSE(OrvixURLByAppendingPathComponent(std::nullopt, "login"));
}

}  // namespace
