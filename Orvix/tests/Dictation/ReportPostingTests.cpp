// The report's JSON form, and its posting through the operation service (the report posting operation) to the reference
// server: the address with its repository query, the two JSON headers, the pretty-printed body, and the answer's status
// as the one result; no answer at all is 500.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "Orvix/Dictation/DictationReport.h"
#include "Orvix/Models/Study.h"
#include "Operations/ListOperationTestSupport.h"
#include "Orvix/Operations/OrvixPostReportJSONOperation.h"
#include "support/LogCapture.h"
#include "support/ScopedReportTimeout.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest {
namespace {

using Json = nlohmann::json;

// Gives a value to each study field the report's JSON can carry, and to two more: the description,
// which only decides whether there is a title, and the repository name, which has no key in the
// JSON. Each call builds a new study, so a case can null a field without touching the others.
std::shared_ptr<Study> janeDoesStudy() {
    auto study = Study::create();
    study->setStudyInstanceUID("2.25.31415926535.1.1");
    study->setReferringPhysiciansName("Grey^Meredith");
    study->setPatientName("Doe^Jane");
    study->setPatientID("RS1001");
    study->setPatientBirthDate("19700412");
    study->setPatientSex("F");
    study->setStudyDate("20240105");
    study->setStudyTime("093000");
    study->setStudyDescription("CT Chest");
    study->setRepositoryName("ARCHIVE");
    return study;
}

// The keys come back in the dictionary's own order, so comparing them with a vector checks the
// order as well as the set.
std::vector<std::string> keysOf(const base::Dictionary& dictionary) { return dictionary.keys(); }

struct RepresentationCase {
    const char* name;
    // A function rather than a study, so the study is built while the case runs. A null function
    // stands for a report with no study.
    std::function<std::shared_ptr<Study>()> study;
    // Null and empty differ here: a null section must leave its key out, while an empty one must
    // still appear as an empty string.
    std::optional<std::string> clinicalHistory, findings, impressions;
    std::vector<std::string> keys;
};

class ReportRepresentationTest : public ::testing::TestWithParam<RepresentationCase> {};

TEST_P(ReportRepresentationTest, HasAKeyForEveryValueThatIsNotNull) {
    const RepresentationCase& c = GetParam();
    auto report = DictationReport::create();
    // The local pointer keeps the study alive until the dictionary is built. The report holds it
    // only weakly, so passing the new study straight to setStudy would lose the study's keys.
    auto study = c.study ? c.study() : nullptr;
    report->setStudy(study);
    report->setClinicalHistory(c.clinicalHistory);
    report->setFindings(c.findings);
    report->setImpressions(c.impressions);
    const base::Dictionary json = report->dictionaryRepresentation();
    EXPECT_EQ(keysOf(json), c.keys);
    for (const auto& [key, value] : json) EXPECT_TRUE(value.text()) << key << " is a text";
    // The title is the fixed word "Report", not the study's description, which here is "CT Chest"
    // or empty.
    if (json.contains("ReportTitle")) {
        EXPECT_EQ(json["ReportTitle"].textValue(), "Report");
    }
    if (json.contains("Findings")) {
        EXPECT_EQ(json["Findings"].textValue(), *c.findings);
    }
    if (json.contains("PatientBirthDate")) {
        EXPECT_EQ(json["PatientBirthDate"].textValue(), "19700412") << "as the server listed it";
    }
}

// The order matters: the keys are compared in sequence, and ReportTitle has to stay first because
// one case drops it by starting at begin() + 1.
const std::vector<std::string> kAllStudyKeys = {"ReportTitle", "StudyInstanceUID", "ReferringPhysiciansName",
                                                "PatientName", "PatientID", "PatientBirthDate", "PatientSex",
                                                "StudyDate", "StudyTime"};

// Takes the first list by value, so the shared constant stays as it is. The nine study keys plus
// three sections make the twelve keys of a full report.
std::vector<std::string> plus(std::vector<std::string> keys, const std::vector<std::string>& more) {
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}

// Each case changes one thing against the full report. With no study, "Cough", "" and null as
// sections leave just ClinicalHistory and Findings: the empty text keeps its key, the null one
// does not.
INSTANTIATE_TEST_SUITE_P(
    StudiesAndSections, ReportRepresentationTest,
    ::testing::Values(
        RepresentationCase{"full_study_and_sections", janeDoesStudy, "Cough", "Clear lungs", "Normal",
                           plus(kAllStudyKeys, {"ClinicalHistory", "Findings", "Impressions"})},
        RepresentationCase{"empty_sections_are_empty_strings", janeDoesStudy, "", "", "",
                           plus(kAllStudyKeys, {"ClinicalHistory", "Findings", "Impressions"})},
        RepresentationCase{"null_sections_left_out", janeDoesStudy, std::nullopt, "Clear lungs", std::nullopt,
                           plus(kAllStudyKeys, {"Findings"})},
        RepresentationCase{"null_study_field_left_out",
                           [] {
                               // Two null fields take two of the nine study keys away, and the
                               // three empty sections still add theirs, so ten keys are expected.
                               // The title stays because the description is still set.
                               auto study = janeDoesStudy();
                               study->setReferringPhysiciansName(std::nullopt);
                               study->setStudyTime(std::nullopt);
                               return study;
                           },
                           "", "", "",
                           {"ReportTitle", "StudyInstanceUID", "PatientName", "PatientID", "PatientBirthDate",
                            "PatientSex", "StudyDate", "ClinicalHistory", "Findings", "Impressions"}},
        RepresentationCase{"null_description_has_no_title",
                           [] {
                               // Only the title depends on the description, so the other eight
                               // study keys remain and the three sections make eleven.
                               auto study = janeDoesStudy();
                               study->setStudyDescription(std::nullopt);
                               return study;
                           },
                           "", "", "",
                           plus(std::vector<std::string>(kAllStudyKeys.begin() + 1, kAllStudyKeys.end()),
                                {"ClinicalHistory", "Findings", "Impressions"})},
        RepresentationCase{"empty_description_has_the_title",
                           [] {
                               // The title depends on the description being non-null, not on its
                               // having text. With all sections null, exactly the nine study keys
                               // are left.
                               auto study = janeDoesStudy();
                               study->setStudyDescription("");
                               return study;
                           },
                           std::nullopt, std::nullopt, std::nullopt, kAllStudyKeys},
        RepresentationCase{"no_study_only_sections", nullptr, "Cough", "", std::nullopt,
                           {"ClinicalHistory", "Findings"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Once the last strong pointer to the study is gone, the report acts as if it never had one and
// gives only its sections. The description is searched for "Clear", the start of the findings,
// because report text must not show up in it.
TEST(DictationReport, HoldsItsStudyWeaklyAndDescribesNoText) {
    auto report = DictationReport::create();
    auto study = janeDoesStudy();
    report->setStudy(study);
    report->setFindings("Clear lungs");
    const std::string description = report->description();
    EXPECT_EQ(description.find("Clear"), std::string::npos);
    study.reset();
    EXPECT_EQ(report->study(), nullptr);
    EXPECT_EQ(keysOf(report->dictionaryRepresentation()), std::vector<std::string>{"Findings"});
}

// What the server recorded of each post.
struct ReceivedReport {
    // The query is kept as it was sent, still percent-encoded, so the tests can check the encoding
    // itself.
    std::string query;
    Json headers;
    // The body stays raw text instead of parsed JSON, since parsing would lose the line breaks and
    // indentation that one test looks for.
    std::string body;
    int status = 0;
};

// The tests set the server's next behaviour through its control address, post either through the
// service or with an operation made directly, and then read back what the server recorded.
// Scripting has to come before the post it is meant for.
class ReportPostingTest : public ListOperationTest {
protected:
    void scriptStatus(int status) {
        auto answer = server->control("POST", "/_control/reports?status=" + std::to_string(status), {}, "text/plain");
        // This checks the answer to the control call, not the scripted status. A failed ASSERT
        // leaves only this helper, and the calling test goes on.
        ASSERT_EQ(answer.status, 200) << answer.body;
    }
    // Asks the server anew at each call, so a caller can poll it until a late report turns up.
    std::vector<ReceivedReport> received() const {
        std::vector<ReceivedReport> reports;
        const Json document = Json::parse(server->control("GET", "/_control/reports").body);
        for (const auto& item : document)
            reports.push_back({item["query"], item["headers"], item["body"], item["status"]});
        return reports;
    }
    // The repository is a Value and not a string so that a test can also pass an empty value and
    // see the request refused.
    base::Dictionary request(const base::Dictionary& report, base::Value repository) {
        return {{OperationTypeKey, 20}, {PostReportDictionaryKey, report}, {PostReportRepositoryKey, repository}};
    }
    // Posts through the service and answers the one status reported.
    long long post(const base::Dictionary& report, const std::string& repository) {
        auto requester = perform(request(report, repository));
        EXPECT_TRUE(requester->waitForResults(1));
        // The wait above is only an EXPECT, so a missing result has to be caught before last() is
        // used. The -1 matches no status a test expects, so the caller's comparison fails too.
        if (requester->results.empty()) return -1;
        EXPECT_TRUE(requester->allOnMainThread);
        const base::Value* status = requester->last().find(PostReportStatusCodeKey);
        EXPECT_TRUE(status && status->isInteger());
        return status ? status->integerValue() : -1;
    }
    base::Dictionary janeDoesReport() {
        // The study is stored in the fixture because the report does not own it; it must still
        // exist when the dictionary is made below. The returned dictionary has twelve keys: nine
        // from the study and three sections.
        study = janeDoesStudy();
        auto report = DictationReport::create();
        report->setStudy(study);
        report->setClinicalHistory("Cough for two weeks");
        report->setFindings("Lungs are clear");
        report->setImpressions("No acute finding");
        return report->dictionaryRepresentation();
    }
    std::shared_ptr<Study> study;
};

TEST_F(ReportPostingTest, PostsTheReportWithItsRepositoryHeadersAndPrettyBody) {
    // Created before the post, so that the log lines written during it are captured.
    LogCapture log;
    const base::Dictionary report = janeDoesReport();
    EXPECT_EQ(post(report, "ARCHIVE"), 200);
    const auto reports = received();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].query, "DicomRepository=ARCHIVE");
    EXPECT_EQ(reports[0].headers.value("Accept", ""), "application/json");
    EXPECT_EQ(reports[0].headers.value("Content-Type", ""), "application/json");
    const Json body = Json::parse(reports[0].body);
    ASSERT_TRUE(body.is_object());
    // Equal sizes together with the loop below show that the body has the same keys and texts as
    // the report and nothing more. A missing key reads as "?", which no value of the report
    // equals.
    EXPECT_EQ(body.size(), report.size());
    for (const auto& [key, value] : report) EXPECT_EQ(body.value(key, "?"), value.textValue()) << key;
    // The line break and two-space indent before the key appear only in indented output; compact
    // JSON would have neither.
    EXPECT_NE(reports[0].body.find("\n  \"ReportTitle\": \"Report\""), std::string::npos) << "pretty-printed";
    // The kept operation is the service's latest of its kind.
    auto kept = OrvixOperationService::getSharedInstance()->keptOperation<OrvixPostReportJSONOperation>(
        OrvixOperation::PostReportJSON);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->url()->absoluteString(), server->baseURL() + "/zentile/data/submitreport?DicomRepository=ARCHIVE");
    // Patient name, findings, patient ID and the query's name must all be absent from the log. The
    // last one also catches an address logged together with its query.
    for (const char* secret : {"Doe", "Lungs are clear", "RS1001", "DicomRepository"})
        for (const auto& line : log.lines()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

// Left unencoded, the & in "A&B C" would end the value after "A" and start a second parameter. The
// server records the post even though it answers 404.
TEST_F(ReportPostingTest, EncodesTheRepositoryNameAsOneQueryValue) {
    EXPECT_EQ(post(janeDoesReport(), "A&B C"), 404) << "no such repository in the catalogue";
    const auto reports = received();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].query, "DicomRepository=A%26B%20C");
}

TEST_F(ReportPostingTest, ReplacesAnEarlierQueryOfTheAddress) {
    auto requester = RecordingRequester::create();
    auto operation = OrvixPostReportJSONOperation::create(url("/zentile/data/submitreport?DicomRepository=OTHER&x=1"),
                                                          janeDoesReport(), "main", requester);
    // The address is complete as soon as the operation is created, before anything is sent. Both
    // OTHER and the unrelated x=1 are gone, so the old query is replaced as a whole and not
    // merged.
    EXPECT_EQ(operation->url()->absoluteString(), server->baseURL() + "/zentile/data/submitreport?DicomRepository=main");
    EXPECT_EQ(operation->headers(), (OrvixPostReportJSONOperation::TextDictionary{
                                        {"Accept", "application/json"}, {"Content-Type", "application/json"}}));
    operation->postReportJSON();
    ASSERT_TRUE(requester->waitForResults(1));
    EXPECT_EQ(requester->last()[PostReportStatusCodeKey].integerValue(), 404);
    ASSERT_EQ(received().size(), 1u);
    EXPECT_EQ(received()[0].query, "DicomRepository=main");
}

TEST_F(ReportPostingTest, ReportsTheAnswersStatusWhateverItIs) {
    // An error status is passed on like a success. A real 500 therefore has the same number as no
    // answer at all, and the no-answer key is what tells them apart.
    for (int status : {201, 204, 500, 200}) {
        SCOPED_TRACE(status);
        scriptStatus(status);
        EXPECT_EQ(post(janeDoesReport(), "RESEARCH"), status);
    }
    // Four rounds and four records: a 500 does not make the operation post again.
    EXPECT_EQ(received().size(), 4u);
}

TEST_F(ReportPostingTest, NoAnswerAtAllIs500) {
    // The address has to be taken while the server still exists, because the reset below destroys
    // it.
    const net::URL address = url("/zentile/data/submitreport");
    server.reset();  // the port is closed now
    auto requester = RecordingRequester::create();
    // The test keeps no pointer to the operation past this statement, and the result must arrive
    // all the same.
    OrvixPostReportJSONOperation::create(address, janeDoesReport(), "ARCHIVE", requester)->postReportJSON();
    ASSERT_TRUE(requester->waitForResults(1));
    EXPECT_EQ(requester->last()[PostReportStatusCodeKey].integerValue(), 500);
    EXPECT_TRUE(requester->last()[PostReportNoAnswerKey].boolValue());
    EXPECT_FALSE(requester->last()[PostReportMayHaveBeenSavedKey].boolValue()) << "no connection was ever made";
}

// A server whose form sign-in lapsed sends the post to its login page; that page's 200 is no saved report.
TEST_F(ReportPostingTest, ARedirectIsTheAnswerAndIsNotFollowed) {
    ASSERT_EQ(server->control("POST", "/_control/reports?redirect=/login", {}, "text/plain").status, 200);
    // Following the redirect would report the login page's status instead of 302, and the user
    // could take the report for saved.
    EXPECT_EQ(post(janeDoesReport(), "ARCHIVE"), 302);
    const auto reports = received();
    ASSERT_EQ(reports.size(), 1u) << "one post, no second hop";
    EXPECT_EQ(reports[0].status, 302);
}

// The post went out and the server stalled past the time limit: the report may be saved once the server resumes.
TEST_F(ReportPostingTest, AnAnswerThatNeverCameMayStillBeASavedReport) {
    ASSERT_EQ(server->control("POST", "/_control/reports?hang=true", {}, "text/plain").status, 200);
    // Must be in place before the post is made, so that the stalled request gives up soon.
    ScopedReportTimeout shortened(1);
    auto requester = perform(request(janeDoesReport(), "ARCHIVE"));
    ASSERT_TRUE(requester->waitForResults(1));
    EXPECT_EQ(requester->last()[PostReportStatusCodeKey].integerValue(), 500);
    EXPECT_TRUE(requester->last()[PostReportNoAnswerKey].boolValue());
    EXPECT_TRUE(requester->last()[PostReportMayHaveBeenSavedKey].boolValue());
    ASSERT_EQ(server->control("POST", "/_control/reports?release=true", {}, "text/plain").status, 200);
    // The size is tested first, so the first record is read only when there is one. Polling is
    // needed because the server finishes the held post some time after the release.
    ASSERT_TRUE(pumpUntil([&] { return received().size() == 1 && received()[0].status == 200; }))
        << "the server saved it when it resumed";
}

// A gateway in front of the archive answered: the archive behind it may have stored the report.
TEST_F(ReportPostingTest, AGatewaysAnswerSaysTheReportMayHaveBeenSaved) {
    struct Case {
        const char* script;
        int status;
        bool mayHaveBeenSaved;
    };
    // 502, 503 and 504 count as a gateway's answer by their number alone. A 500 counts only when
    // the script adds gateway=true, and a 404 does not count even then. The last row is an
    // ordinary saved post.
    const Case cases[] = {
        {"status=502", 502, true},          {"status=503", 503, true}, {"status=504", 504, true},
        {"status=500&gateway=true", 500, true}, {"status=500", 500, false}, {"status=404&gateway=true", 404, false},
        {"status=0", 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ASSERT_EQ(server->control("POST", "/_control/reports?clear=true&" + std::string(c.script), {}, "text/plain").status,
                  200);
        auto requester = perform(request(janeDoesReport(), "ARCHIVE"));
        ASSERT_TRUE(requester->waitForResults(1));
        EXPECT_EQ(requester->last()[PostReportStatusCodeKey].integerValue(), c.status);
        EXPECT_FALSE(requester->last()[PostReportNoAnswerKey].boolValue(false)) << "answered";
        EXPECT_EQ(requester->last()[PostReportMayHaveBeenSavedKey].boolValue(false), c.mayHaveBeenSaved);
    }
}

TEST_F(ReportPostingTest, TheServiceDropsARequestWithoutReportTextsOrRepository) {
    CompletionCounter completions;
    base::Dictionary withNumber = janeDoesReport();
    // Replaces the findings text with a number, so one value that is not text is enough to have
    // the whole report refused.
    withNumber.set("Findings", 7);
    for (const base::Dictionary& bad :
         {request(janeDoesReport(), base::Value()), request(withNumber, "ARCHIVE"),
          base::Dictionary{{OperationTypeKey, 20}, {PostReportDictionaryKey, "text"}, {PostReportRepositoryKey, "ARCHIVE"}}}) {
        auto requester = perform(bad);
        // A dropped request gives no result to wait for. The marker is posted after the request,
        // so once it has run, work queued earlier on the main loop has had its turn and a result
        // from it would be seen.
        bool drained = false;
        base::RunLoop::main().post([&] { drained = true; });
        ASSERT_TRUE(pumpUntil([&] { return drained; }));
        EXPECT_TRUE(requester->results.empty());
    }
    // A refused request must leave no trace: no completion is signalled and no post reaches the
    // server.
    EXPECT_EQ(completions.count(), 0);
    EXPECT_TRUE(received().empty());
}

// An operation without address, report and repository has nothing to post, so creating one with no
// arguments throws.
TEST(OrvixPostReportJSONOperation, PlainInitIsNotAvailable) {
    EXPECT_THROW(OrvixPostReportJSONOperation::create(), base::Exception);
}

}  // namespace
}  // namespace orvixtest
