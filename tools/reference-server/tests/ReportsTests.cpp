// Report posting seen from outside: signed-in clients only, a JSON object of texts saved for a repository of the
// catalogue, any other body refused, the scripted statuses, and the record of every post as received.
#include "TestSupport.h"

#include <gtest/gtest.h>


using namespace refserver::test;

namespace {

// Posts reports to the server and checks the answer, the record kept under /_control/reports and
// the study's structured report list. The tests take a cookie from signedIn() and hand it to
// post(), which returns only the status; passing empty headers makes a post anonymous. Scripted
// statuses, records and saved reports live in the server, so they last from one post to the next
// within a test until clear=true drops them. Each test has its own fixture and so its own
// ServerProcess.
class ReportsTest : public ::testing::Test {
protected:
    ReportsTest() : server(std::vector<std::string>{}), http("127.0.0.1", server.port()) {}

    // A signed-in cookie header of the form login.
    httplib::Headers signedIn() {
        auto cookie = demoSignInCookie(http);
        EXPECT_TRUE(cookie) << "the demo user signs in";
        // A failed sign-in is reported above but does not stop the test; with empty headers its
        // later posts go out anonymous.
        return cookie.value_or(httplib::Headers{});
    }
    int post(const std::string& query, const std::string& body, const httplib::Headers& headers) {
        auto result = http.Post(("/zentile/data/submitreport" + query).c_str(), headers, body, "application/json");
        // -1 stands for no answer at all. It equals no HTTP status, so the caller's comparison
        // fails instead of a missing result being dereferenced.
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
    // An unknown repository and a missing one both give 404. With a known one, an empty object is
    // accepted, while a value that is not text, an array or broken JSON gives 400.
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
    // The record holds the body as a JSON string, hence the escaped quotes. The space after the
    // colon shows that it was not parsed and written out again.
    EXPECT_NE(record.find(R"(\"PatientID\": \"RS1001\")"), std::string::npos) << "the body as received";
}

TEST_F(ReportsTest, ScriptedStatusesAnswerSavedReportsUntilCleared) {
    const auto cookie = signedIn();
    for (int status : {201, 204, 500}) {
        ASSERT_EQ(http.Post(("/_control/reports?status=" + std::to_string(status)).c_str(), "", "text/plain")->status, 200);
        // Each pass replaces the status scripted by the one before, with no clear between them.
        EXPECT_EQ(post("?DicomRepository=ARCHIVE", "{}", cookie), status);
        EXPECT_EQ(post("?DicomRepository=ARCHIVE", "[]", cookie), 400) << "a bad body is still refused";
    }
    EXPECT_EQ(http.Post("/_control/reports?status=99", "", "text/plain")->status, 400);
    EXPECT_EQ(http.Post("/_control/reports?colour=red", "", "text/plain")->status, 400);
    ASSERT_EQ(http.Post("/_control/reports?clear=true", "", "text/plain")->status, 200);
    // Read before the next post, which would add a record. That post's 200 then shows that clear
    // dropped the scripted 500 as well.
    EXPECT_EQ(http.Get("/_control/reports")->body, "[]");
    EXPECT_EQ(post("?DicomRepository=ARCHIVE", "{}", cookie), 200);
}

// A saved report is one of its study's reports from then on; a refused one, a failed one or one still held is not.
TEST_F(ReportsTest, ASavedReportJoinsItsStudysReportList) {
    const auto cookie = signedIn();
    const std::string chest = "2.25.31415926535.1.1";
    auto list = [&] {
        auto result = http.Get(("/zentile/dicom/structuredreports?StudyInstanceUID=" + chest).c_str(), cookie);
        return result ? result->body : std::string();
    };
    auto count = [](const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    };
    // Counts are compared with this starting value, so the test does not depend on how many
    // reports the study already has.
    const std::size_t before = count(list(), "<StructuredReport>");
    const std::string report = R"({"StudyInstanceUID": ")" + chest + R"(", "Findings": "Lungs are clear", "Impressions": "Normal"})";
    ASSERT_EQ(http.Post("/_control/reports?status=500", "", "text/plain")->status, 200);
    EXPECT_EQ(post("?DicomRepository=ARCHIVE", report, cookie), 500);
    // The unknown repository still gives 404 while 500 is scripted, so the script does not hide
    // that refusal.
    EXPECT_EQ(post("?DicomRepository=OTHER", report, cookie), 404);
    EXPECT_EQ(count(list(), "<StructuredReport>"), before) << "nothing saved yet";

    // Needed before the next post, which would otherwise still get the scripted 500 and save
    // nothing.
    ASSERT_EQ(http.Post("/_control/reports?clear=true", "", "text/plain")->status, 200);
    EXPECT_EQ(post("?DicomRepository=ARCHIVE", report, cookie), 200);
    const std::string after = list();
    EXPECT_EQ(count(after, "<StructuredReport>"), before + 1) << after;
    EXPECT_EQ(count(after, "<SeriesDescription>Dictated report</SeriesDescription>"), 1u);
    EXPECT_EQ(count(after, "<Text>Lungs are clear</Text>"), 1u) << after;
    EXPECT_EQ(count(after, "<CodeMeaning>Impressions</CodeMeaning>"), 1u);
    // The report carried Findings and Impressions only, so no empty section may be made up for the
    // rest.
    EXPECT_EQ(count(after, "<CodeMeaning>Clinical History</CodeMeaning>"), 0u) << "only the sections it carried";
    const auto other = http.Get("/zentile/dicom/structuredreports?StudyInstanceUID=2.25.31415926535.1.3", cookie);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->body.find("Dictated report"), std::string::npos) << "another study's list";

    ASSERT_EQ(http.Post("/_control/reports?clear=true", "", "text/plain")->status, 200);
    EXPECT_EQ(count(list(), "<StructuredReport>"), before) << "forgotten with the records";
}

}  // namespace
