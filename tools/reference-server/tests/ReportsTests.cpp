// Report posting seen from outside: signed-in clients only, a JSON object of texts saved for a repository of the
// catalogue, any other body refused, the scripted statuses, and the record of every post as received.
#include "TestSupport.h"

#include <gtest/gtest.h>


using namespace refserver::test;

namespace {

class ReportsTest : public ::testing::Test {
protected:
    ReportsTest() : server(std::vector<std::string>{}), http("127.0.0.1", server.port()) {}

    // A signed-in cookie header of the form login.
    httplib::Headers signedIn() {
        auto cookie = demoSignInCookie(http);
        EXPECT_TRUE(cookie) << "the demo user signs in";
        return cookie.value_or(httplib::Headers{});
    }
    int post(const std::string& query, const std::string& body, const httplib::Headers& headers) {
        auto result = http.Post(("/zentile/data/submitreport" + query).c_str(), headers, body, "application/json");
        return result ? result->status : -1;
    }

    ServerProcess server;
    httplib::Client http;
};

TEST_F(ReportsTest, SavesObjectsOfTextsForTheCataloguesRepositoriesOnly) {
    const std::string report = R"({"Findings": "Clear", "PatientID": "RS1001"})";
    EXPECT_EQ(post("?DicomRepository=ARCHIVE", report, {}), 401) << "signed-in only";
    const auto cookie = signedIn();
    struct Case {
        const char* query;
        const char* body;
        int status;
    };
    const Case cases[] = {
        {"?DicomRepository=ARCHIVE", R"({"Findings": "Clear", "PatientID": "RS1001"})", 200},
        {"?DicomRepository=RESEARCH", "{}", 200},
        {"?DicomRepository=OTHER", R"({"Findings": "Clear"})", 404},
        {"", R"({"Findings": "Clear"})", 404},
        {"?DicomRepository=ARCHIVE", R"({"Findings": 7})", 400},
        {"?DicomRepository=ARCHIVE", R"(["Clear"])", 400},
        {"?DicomRepository=ARCHIVE", "not json", 400},
    };
    for (const Case& c : cases) EXPECT_EQ(post(c.query, c.body, cookie), c.status) << c.query << " " << c.body;

    const std::string record = http.Get("/_control/reports")->body;
    EXPECT_NE(record.find(R"("query":"DicomRepository=ARCHIVE")"), std::string::npos) << record;
    EXPECT_NE(record.find(R"("status":401)"), std::string::npos);
    EXPECT_NE(record.find(R"(\"PatientID\": \"RS1001\")"), std::string::npos) << "the body as received";
}

TEST_F(ReportsTest, ScriptedStatusesAnswerSavedReportsUntilCleared) {
    const auto cookie = signedIn();
    for (int status : {201, 204, 500}) {
        ASSERT_EQ(http.Post(("/_control/reports?status=" + std::to_string(status)).c_str(), "", "text/plain")->status, 200);
        EXPECT_EQ(post("?DicomRepository=ARCHIVE", "{}", cookie), status);
        EXPECT_EQ(post("?DicomRepository=ARCHIVE", "[]", cookie), 400) << "a bad body is still refused";
    }
    EXPECT_EQ(http.Post("/_control/reports?status=99", "", "text/plain")->status, 400);
    EXPECT_EQ(http.Post("/_control/reports?colour=red", "", "text/plain")->status, 400);
    ASSERT_EQ(http.Post("/_control/reports?clear=true", "", "text/plain")->status, 200);
    EXPECT_EQ(http.Get("/_control/reports")->body, "[]");
    EXPECT_EQ(post("?DicomRepository=ARCHIVE", "{}", cookie), 200);
}

}  // namespace
