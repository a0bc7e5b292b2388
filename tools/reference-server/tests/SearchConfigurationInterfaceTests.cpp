// The repositories and the study-browser configuration document seen from outside: signed-in clients only, the
// JSON list only for servers of protocol 3.0 and later, and the scripts of /_control/configuration.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <regex>

using namespace refserver::test;

namespace {

class SearchConfigurationInterfaceTest : public ::testing::Test {
protected:
    SearchConfigurationInterfaceTest() : server(std::vector<std::string>{}), http("127.0.0.1", server.port()) {}

    // A signed-in cookie header of the form login.
    httplib::Headers signedIn() {
        auto login = http.Post("/login", httplib::Params{{"j_username", "demo"}, {"j_password", "demo"}});
        static const std::regex kField(R"(^JSESSIONID=([^;]*);)");
        std::smatch match;
        const std::string field = login ? login->get_header_value("Set-Cookie") : "";
        EXPECT_TRUE(std::regex_search(field, match, kField)) << field;
        return {{"Cookie", "JSESSIONID=" + match[1].str()}};
    }
    int configure(const std::string& query, const std::string& body = {}) {
        auto result = http.Post("/_control/configuration?" + query, body, "text/plain");
        return result ? result->status : -1;
    }

    ServerProcess server;
    httplib::Client http;
};

TEST_F(SearchConfigurationInterfaceTest, SignedInClientsGetTheRepositoriesAndTheDocument) {
    for (const char* path : {"/zentile/data/repositories", "/zentile/dicom/repositories", "/zentile/clinicalapps/studybrowser.xml"})
        EXPECT_EQ(http.Get(path)->status, 401) << path;

    const auto cookie = signedIn();
    auto json = http.Get("/zentile/data/repositories", cookie);
    EXPECT_EQ(json->get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(json->body, R"({"repositories":[{"name":"ARCHIVE","defaultIsSelected":true},)"
                          R"({"name":"RESEARCH","defaultIsSelected":false}]})");
    auto xml = http.Get("/zentile/dicom/repositories", cookie);
    EXPECT_EQ(xpathTexts(xml->body, "/RepositoryList/Repository"), (std::vector<std::string>{"ARCHIVE", "RESEARCH"}));

    auto document = http.Get("/zentile/clinicalapps/studybrowser.xml", cookie);
    ASSERT_EQ(document->status, 200);
    for (const char* element : {"URLLaunch/RestrictedLaunchMode", "SupportedModalities/Modality", "SearchCriteriaDefaults/AllowUnboundedSearch",
                                "SearchCriteriaDefaults/WarnOnUnboundedSearch", "SearchCriteriaDefaults/ModalitiesInStudy",
                                "InactivityTimers/LogoutTimer", "DictationInformation/Type", "NusaDictationLicenses/LicenseGUID",
                                "ImageExchangeInformation/Type", "Kestine/Authenticate", "SearchFieldsVisibility/ShowPatientBirthDate",
                                "AudioVideoServerInfo/AudioVideoEnabled"})
        EXPECT_GE(xpathCount(document->body, std::string("/Configuration/") + element), 1) << element;

    auto read = http.Get("/_control/configuration")->body;
    EXPECT_EQ(xpathCount(read, "/requests/request[@signedIn='false']"), 3);
    EXPECT_EQ(xpathCount(read, "/requests/request[@signedIn='true']"), 3);
}

TEST_F(SearchConfigurationInterfaceTest, OlderServersHaveNoJsonList) {
    ASSERT_EQ(http.Post("/_control/application?protocol=2.9.0", "", "text/plain")->status, 200);
    const auto cookie = signedIn();
    EXPECT_EQ(http.Get("/zentile/data/repositories", cookie)->status, 404);
    EXPECT_EQ(http.Get("/zentile/dicom/repositories", cookie)->status, 200);
}

TEST_F(SearchConfigurationInterfaceTest, ScriptsChangeEachRoutesAnswer) {
    const auto cookie = signedIn();
    ASSERT_EQ(configure("fail.dicomrepositories=503&status.studybrowser=500&type.datarepositories=text/plain"), 200);
    EXPECT_EQ(http.Get("/zentile/dicom/repositories", cookie)->status, 503);
    auto document = http.Get("/zentile/clinicalapps/studybrowser.xml", cookie);
    EXPECT_EQ(document->status, 500);
    EXPECT_EQ(xpathCount(document->body, "/Configuration"), 1);
    EXPECT_EQ(http.Get("/zentile/data/repositories", cookie)->get_header_value("Content-Type"), "text/plain");

    ASSERT_EQ(configure("clear=true&body.studybrowser=body", "<Configuration/>"), 200);
    EXPECT_EQ(http.Get("/zentile/clinicalapps/studybrowser.xml", cookie)->body, "<Configuration/>");
    EXPECT_EQ(http.Get("/zentile/dicom/repositories", cookie)->status, 200);
    ASSERT_EQ(configure("body.studybrowser=default"), 200);
    EXPECT_EQ(xpathCount(http.Get("/zentile/clinicalapps/studybrowser.xml", cookie)->body, "/Configuration/SupportedModalities"), 1);

    EXPECT_EQ(configure("fail.nothing=500"), 400);
    EXPECT_EQ(configure("fail.studybrowser=99"), 400);
    EXPECT_EQ(configure("colour.studybrowser=1"), 400);
}

TEST_F(SearchConfigurationInterfaceTest, ImageExchangeActionsAreAJsonArrayAndScriptable) {
    const std::string path = "/zentile/configurator/app/imageexchange";
    EXPECT_EQ(http.Get(path)->status, 401);
    const auto cookie = signedIn();
    auto actions = http.Get(path, cookie);
    ASSERT_EQ(actions->status, 200);
    EXPECT_EQ(actions->get_header_value("Content-Type"), "application/json");
    // Exactly two objects, each with a string "id" and "name", in the order the client shows them.
    static const std::regex kAction(R"re(\{"id":"([^"]+)","name":"([^"]+)"\})re");
    static const std::regex kArray(R"re(^\[(\{"id":"[^"]+","name":"[^"]+"\}),(\{"id":"[^"]+","name":"[^"]+"\})\]$)re");
    EXPECT_TRUE(std::regex_match(actions->body, kArray)) << actions->body;
    std::vector<std::string> ids;
    for (std::sregex_iterator it(actions->body.begin(), actions->body.end(), kAction), end; it != end; ++it)
        ids.push_back((*it)[1].str());
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);

    // The answers a client must cope with: a failure, a replaced body of any type.
    struct Case {
        std::string query, body;
        int status;
        std::string answer, type;
    } cases[] = {
        {"fail.imageexchange=404", "", 404, "", ""},
        {"body.imageexchange=body", "", 200, "", "application/json"},
        {"body.imageexchange=body", "{\"id\":\"x\"}", 200, "{\"id\":\"x\"}", "application/json"},
        {"body.imageexchange=body&type.imageexchange=text/html", "[not json", 200, "[not json", "text/html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        ASSERT_EQ(configure("clear=true&" + c.query, c.body), 200);
        auto scripted = http.Get(path, cookie);
        EXPECT_EQ(scripted->status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(scripted->body, c.answer);
            EXPECT_EQ(scripted->get_header_value("Content-Type"), c.type);
        }
    }
    ASSERT_EQ(configure("body.imageexchange=default&type.imageexchange=default"), 200);
    EXPECT_EQ(http.Get(path, cookie)->body, actions->body);
    EXPECT_EQ(xpathCount(http.Get("/_control/configuration")->body, "/requests/request[@route='imageexchange']"), 2);
}

TEST_F(SearchConfigurationInterfaceTest, ImageExchangeAddressesLeadToTheServersOwnPage) {
    const std::string path = "/zentile/imageexchange/send-to-colleague?StudyInstanceUID=1.2.3&PatientName=Doe%5EJane";
    EXPECT_EQ(http.Get(path)->status, 401);
    const auto cookie = signedIn();
    auto answer = http.Get(path, cookie);
    ASSERT_EQ(answer->status, 200);
    EXPECT_EQ(answer->get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(answer->body, "\"http://127.0.0.1:" + std::to_string(server.port()) +
                                "/exchange/send-to-colleague?study=1.2.3\"");
    // Only the ids of the list in force have an address; the list grows to five on request.
    EXPECT_EQ(http.Get("/zentile/imageexchange/print-film?StudyInstanceUID=1", cookie)->status, 404);
    EXPECT_EQ(configure("count.imageexchange=6"), 400);
    ASSERT_EQ(configure("count.imageexchange=5"), 200);
    EXPECT_NE(http.Get("/zentile/configurator/app/imageexchange", cookie)->body.find("\"print-film\""), std::string::npos);
    EXPECT_EQ(http.Get("/zentile/imageexchange/print-film?StudyInstanceUID=1", cookie)->status, 200);
    // A scripted answer stands whatever the id.
    ASSERT_EQ(configure("body.imageexchangeurl=body", "{\"a\":1}"), 200);
    EXPECT_EQ(http.Get("/zentile/imageexchange/nobody", cookie)->body, "{\"a\":1}");

    // The page opens without a sign-in.
    auto page = http.Get("/exchange/send-to-colleague?study=1.2.3");
    ASSERT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("Send to colleague"), std::string::npos);
    EXPECT_NE(page->body.find("1.2.3"), std::string::npos);
    EXPECT_EQ(http.Get("/exchange/nobody?study=1.2.3")->status, 404);
    EXPECT_EQ(http.Get("/exchange/send-to-colleague")->status, 404);

    const auto read = http.Get("/_control/configuration")->body;
    EXPECT_NE(read.find("target=\"/zentile/imageexchange/send-to-colleague?StudyInstanceUID=1.2.3&amp;PatientName=Doe%5EJane\""),
              std::string::npos) << read;
}

}  // namespace
