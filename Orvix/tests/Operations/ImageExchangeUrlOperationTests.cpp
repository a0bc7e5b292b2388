// The address of an image-exchange page, asked of the reference server through the operation service (the
// image-exchange URL operation): the request's path and its seven query pairs as the server received them, the answers
// that give an address and those that give the empty text, two quick requests, and a log that never holds the patient's
// data.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "ListOperationTestSupport.h"
#include "Orvix/Models/Study.h"
#include "Orvix/Operations/LoadImageExchangeUrlOperation.h"
#include "support/LogCapture.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest {
namespace {

// Runs operation 19 through the shared service and checks both ends of it. A test scripts the
// server with configure where it needs a special answer, sends a study and an action id with
// request, and reads the delivered text with address, which waits for the result. targets then
// asks the server which address requests it received, so what was sent can be checked as well as
// what came back. That record grows within a test, so its expected size depends on the steps
// before.
std::shared_ptr<Study> janeDoe() {
    auto study = Study::create();
    study->setPatientName("Doe^Jane");
    // The space and the ampersand need escaping in the query. Sent bare, the ampersand would end
    // the pair early, and queryOf would return eight pairs, with "PID 7" and a stray "8".
    study->setPatientID("PID 7&8");
    study->setPatientBirthDate("19700101");
    study->setPatientSex("F");
    study->setStudyInstanceUID(catalogue::kChestStudy);
    study->setRepositoryName("ARCHIVE");
    return study;  // no accession number
}

class ImageExchangeUrlTest : public ListOperationTest {
protected:
    void configure(const std::string& query, const std::string& body = {}) {
        auto answer = server->control("POST", "/_control/configuration?" + query, body, "text/plain");
        ASSERT_EQ(answer.status, 200) << answer.body;
    }
    std::shared_ptr<RecordingRequester> request(const std::string& actionId, std::shared_ptr<Study> study = janeDoe()) {
        return perform({{OperationTypeKey, 19}, {ImageExchangeActionIdKey, actionId},
                        {ImageExchangeStudyParametersKey, std::move(study)}});
    }
    // The single text of the only result.
    std::string address(const std::shared_ptr<RecordingRequester>& requester) {
        EXPECT_TRUE(requester->waitForResults(1));
        // ASSERT macros don't compile in a function that returns a value, so a missing result
        // gives a marker text. It equals neither an address nor the empty text, so the caller's
        // comparison fails too.
        if (requester->results.size() != 1) return "(no single result)";
        const auto& result = requester->last();
        EXPECT_FALSE(result.find(OperationStatusKey)) << "no status: the empty text stands for a failure";
        EXPECT_TRUE(result[ImageExchangeUrlResultKey].isText());
        return result[ImageExchangeUrlResultKey].textValue();
    }
    // The targets of the address route, in order.
    std::vector<std::string> targets() {
        std::vector<std::string> out;
        const std::string document = server->control("GET", "/_control/configuration").body;
        // The raw string has the delimiter re because the pattern contains a parenthesis followed
        // by a quote, which would end a plain raw string.
        static const std::regex kRequest(R"re(<request route="imageexchangeurl"[^>]* target="([^"]*)")re");
        for (std::sregex_iterator it(document.begin(), document.end(), kRequest), end; it != end; ++it) {
            std::string target = (*it)[1];
            // The search resumes after the restored ampersand, so an entity is undone once:
            // "&amp;amp;" becomes "&amp;" and not "&".
            for (std::size_t at = target.find("&amp;"); at != std::string::npos; at = target.find("&amp;", at + 1))
                target.replace(at, 5, "&");
            out.push_back(target);
        }
        return out;
    }
    LogCapture log;
};

TEST_F(ImageExchangeUrlTest, SendsTheIdAsOneSegmentWithTheSevenPairsAndGetsThePagesAddress) {
    EXPECT_EQ(address(request("share-with-patient")),
              server->baseURL() + "/exchange/share-with-patient?study=" + catalogue::kChestStudy);
    ASSERT_EQ(targets().size(), 1u);
    const std::string target = targets().front();
    EXPECT_EQ(pathOf(target), "/zentile/imageexchange/share-with-patient");
    auto query = queryOf(target);
    // Sorting makes the comparison independent of the order sent, so expected has to be written in
    // alphabetical order. The study's missing accession number must still arrive, as a pair with
    // an empty value.
    std::sort(query.begin(), query.end());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"AccessionNumber", ""},         {"DicomRepository", "ARCHIVE"}, {"PatientBirthDate", "19700101"},
        {"PatientID", "PID 7&8"},        {"PatientName", "Doe^Jane"},    {"PatientSex", "F"},
        {"StudyInstanceUID", catalogue::kChestStudy},
    };
    EXPECT_EQ(query, expected);

    // An id that holds a slash or a query mark stays one segment of the route; the server knows no such action.
    EXPECT_EQ(address(request("a/b?c=d")), "");
    ASSERT_EQ(targets().size(), 2u);
    // The slash, query mark and equals sign become %2F, %3F and %3D. Left bare, the query mark
    // would end the path at a/b.
    EXPECT_EQ(pathOf(targets().back()), "/zentile/imageexchange/a%2Fb%3Fc%3Dd");
    EXPECT_EQ(queryOf(targets().back()).size(), 7u);
    // Dots are escaped too, so they never climb out of the route (the server refuses the segment outright).
    EXPECT_EQ(address(request("..")), "");
    // Here the operation is built directly and not performed, so its url shows the escaped path
    // before a server has seen it.
    EXPECT_EQ(LoadImageExchangeUrlOperation::create(net::URL::parse(server->baseURL() + "/zentile/imageexchange"), "..",
                                                    janeDoe(), RecordingRequester::create())
                  ->url()
                  ->path(),
              "/zentile/imageexchange/%2E%2E");
}

TEST_F(ImageExchangeUrlTest, OnlyASuccessfulBareJSONStringGivesAnAddress) {
    struct Case {
        const char* name;
        const char* query;
        const char* body;
        const char* expected;
    } cases[] = {
        {"a string with escapes", "body.imageexchangeurl=body", R"("http:\/\/x.test\/p?a=\"b\"&c=\u00e9")",
         "http://x.test/p?a=\"b\"&c=\xc3\xa9"},
        {"another 2xx", "status.imageexchangeurl=201&body.imageexchangeurl=body", R"("http://x.test/")",
         "http://x.test/"},
        {"an object holding the address", "body.imageexchangeurl=body", R"({"ImageExchangeUrl":"http://x.test/"})", ""},
        {"an empty string", "body.imageexchangeurl=body", R"("")", ""},
        {"an empty body", "body.imageexchangeurl=body", "", ""},
        {"no JSON", "body.imageexchangeurl=body", "http://x.test/", ""},
        {"a 500 with a string", "status.imageexchangeurl=500&body.imageexchangeurl=body", R"("http://x.test/")", ""},
        {"a scripted failure", "fail.imageexchangeurl=503", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // clear=true opens each query so that a status or failure scripted for one case doesn't
        // carry over into the next.
        configure(std::string("clear=true&") + c.query, c.body);
        EXPECT_EQ(address(request("share-with-patient")), c.expected);
    }
}

TEST_F(ImageExchangeUrlTest, TwoQuickRequestsGiveTwoResultsAndNothingOfThePatientIsLogged) {
    configure("count.imageexchange=5");
    auto requester = RecordingRequester::create();
    for (const char* id : {"burn-to-disc", "print-film"})
        OrvixOperationService::getSharedInstance()->performOperationWithParams(
            {{OperationTypeKey, 19}, {ImageExchangeActionIdKey, id}, {ImageExchangeStudyParametersKey, janeDoe()}},
            requester);
    ASSERT_TRUE(requester->waitForResults(2));
    // A set, because the two results may arrive in either order. Two equal addresses would
    // collapse into one entry and fail the comparison.
    std::set<std::string> addresses;
    for (const auto& result : requester->results) addresses.insert(result[ImageExchangeUrlResultKey].textValue());
    EXPECT_EQ(addresses, (std::set<std::string>{
                             server->baseURL() + "/exchange/burn-to-disc?study=" + catalogue::kChestStudy,
                             server->baseURL() + "/exchange/print-film?study=" + catalogue::kChestStudy}));
    EXPECT_TRUE(requester->allOnMainThread);
    for (const auto& line : log.lines()) {
        // Looking for "Doe" and not the whole name also finds it where the caret is
        // percent-encoded, as in a logged request address.
        EXPECT_EQ(line.find("Doe"), std::string::npos) << line;
        EXPECT_EQ(line.find("19700101"), std::string::npos) << line;
    }
}

TEST_F(ImageExchangeUrlTest, ARequestWithoutItsIdOrStudyIsRefused) {
    const auto before = targets().size();
    perform({{OperationTypeKey, 19}, {ImageExchangeStudyParametersKey, janeDoe()}});
    perform({{OperationTypeKey, 19}, {ImageExchangeActionIdKey, "share-with-patient"}});
    // An id that is a number and not a text counts as missing.
    perform({{OperationTypeKey, 19}, {ImageExchangeActionIdKey, 7}, {ImageExchangeStudyParametersKey, janeDoe()}});
    // Nothing is awaited first, so the three errors must be in the log once perform returns.
    EXPECT_EQ(log.linesStartingWith("ERROR Image exchange address request without an action id or a study").size(), 3u);
    EXPECT_EQ(targets().size(), before);
}

}  // namespace
}  // namespace orvixtest
