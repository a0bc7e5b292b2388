// The study catalogue seen from outside: only signed-in clients are answered, the data routes follow the protocol,
// searches honour their criteria, pictures come in the catalogue's formats, and tests can script every route.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace refserver::test;

namespace {

// Checks the catalogue's routes over HTTP against a server started for each test. The fixture
// signs the demo user in before the test body runs and keeps the cookie; get() sends it along,
// while direct calls on the client stay anonymous. Answers are compared by XPath, header or raw
// bytes with the study data the server comes with, so the expected identifiers and counts have to
// change together with that data. Control requests change the protocol version or script a route's
// answer, and they last until another control request changes them.
const std::string kChest = "2.25.31415926535.1.1";

class CatalogueTest : public ::testing::Test {
protected:
    explicit CatalogueTest(std::vector<std::string> arguments = {})
        : server(std::move(arguments)), http("127.0.0.1", server.port()) {}

    // A failed ASSERT in SetUp keeps the test body from running, so no test goes on with an empty
    // cookie.
    void SetUp() override {
        auto signedIn = demoSignInCookie(http);
        ASSERT_TRUE(signedIn) << "the demo user signs in";
        cookie = *signedIn;
    }
    httplib::Result get(const std::string& target) { return http.Get(target, cookie); }
    // Sent without the cookie: the control routes ask for no sign-in, so they can be used before
    // and after a logout.
    void control(const std::string& path, const std::string& body = {}) {
        auto result = http.Post(path, body, "text/plain");
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200) << result->body;
    }
    // The wildcard root lets this read both list forms, /Results and /StudyList. Being a set, the
    // result ignores order and would also hide a study listed twice.
    std::set<std::string> studies(const std::string& target) {
        auto result = get(target);
        EXPECT_TRUE(result);
        if (!result) return {};
        EXPECT_EQ(result->status, 200) << target << ": " << result->body;
        auto uids = xpathTexts(result->body, "/*/Study/StudyInstanceUID");
        return {uids.begin(), uids.end()};
    }

    ServerProcess server;
    httplib::Client http;
    httplib::Headers cookie;
};

// Two tests walk this table. An entry must answer a signed-in client with 200 and a body that is
// not empty, without any preparation, and its prefix decides whether it is expected to vanish
// under an old protocol. The first entry is also used by itself after the logout.
const char* kTargets[] = {
    "/zentile/data/search",
    "/zentile/data/relatedstudies?PatientID=RS1001",
    "/zentile/dicom/studies",
    "/zentile/dicom/relatestudies?PatientID=RS1001",
    "/zentile/dicom/series?StudyInstanceUID=2.25.31415926535.1.1",
    "/zentile/dicom/series/2.25.31415926535.2.1/thumbnail",
    "/zentile/data/folders/6f1c2d3e-4b5a-4c7d-8e9f-0a1b2c3d4e5f/documents",
    "/zentile/data/documents/2.25.31415926535.9.1/thumbnail",
    "/zentile/data/documents/2.25.31415926535.9.2",
    "/zentile/dicom/instances?StudyInstanceUID=2.25.31415926535.1.1",
    "/zentile/dicom/structuredreports?StudyInstanceUID=2.25.31415926535.1.1",
    "/zentile/data/reports/ris-1003",
    "/zentile/dicom/keyobjects?StudyInstanceUID=2.25.31415926535.1.1",
};

TEST_F(CatalogueTest, EveryRouteAnswersOnlyASignedInCookie) {
    for (const char* target : kTargets) {
        SCOPED_TRACE(target);
        auto anonymous = http.Get(target);
        ASSERT_TRUE(anonymous);
        EXPECT_EQ(anonymous->status, 401);
        auto forged = http.Get(target, {{"Cookie", "JSESSIONID=0123456789abcdef"}});
        // A made-up session value and correct Basic credentials both get 401 here; the data is
        // opened by the cookie of a real sign-in.
        EXPECT_EQ(forged->status, 401);
        auto basic = http.Get(target, {{"Authorization", "Basic ZGVtbzpkZW1v"}});  // demo:demo, not a sign-in
        EXPECT_EQ(basic->status, 401);
        auto signedIn = get(target);
        ASSERT_TRUE(signedIn);
        EXPECT_EQ(signedIn->status, 200) << signedIn->body;
        EXPECT_FALSE(signedIn->body.empty());
    }
    // Signed out again, the cookie opens nothing.
    http.Get("/logout", cookie);
    EXPECT_EQ(get(kTargets[0])->status, 401);
}

TEST_F(CatalogueTest, DataRoutesExistFromProtocolThreeOn) {
    control("/_control/application?protocol=2.4.0");
    for (const char* target : kTargets) {
        SCOPED_TRACE(target);
        // Only paths under /zentile/data/ depend on the protocol version. With 2.4.0 they answer
        // 404, while the /zentile/dicom/ routes go on with 200.
        const bool dataRoute = std::string(target).rfind("/zentile/data/", 0) == 0;
        EXPECT_EQ(get(target)->status, dataRoute ? 404 : 200);
    }
    // 3.0.0 is the lowest version that has the data routes, so this checks the boundary itself.
    control("/_control/application?protocol=3.0.0");
    EXPECT_EQ(get("/zentile/data/search")->status, 200);
}

TEST_F(CatalogueTest, SearchesHonourTheirCriteria) {
    const std::string chest = kChest, angio = "2.25.31415926535.1.2", head = "2.25.31415926535.1.3",
                      brain = "2.25.31415926535.1.4", knee = "2.25.31415926535.1.5";
    struct Case {
        std::string query;
        std::set<std::string> studies;
    };
    // The values are percent-encoded: %5E is "^", %5C a backslash and %C3%9C the UTF-8 form of
    // "Ü". Names match without regard to case, with "?" for one character and "*" for any run, so
    // "d?e^jane" finds the same three studies as "Doe, Jane". Lists may be separated by a comma or
    // a backslash and match on one common entry: KO\PT finds the chest study by its KO series.
    // "20240201-" is a range with an open end. An unknown criterion is ignored and leaves all five
    // studies.
    const Case cases[] = {
        {"PatientName=d%3Fe%5Ejane", {chest, angio, head}},  // "?" sent encoded: this server's parser refuses a bare one
        {"PatientName=Doe,%20Jane", {chest, angio, head}},
        {"PatientName=M%C3%9CLLER*", {knee}},
        {"PatientID=RS100*", {chest, angio, head, brain, knee}},
        {"PatientID=rs1001", {}},  // identifiers keep their case
        {"IssuerOfPatientID=OTHER", {}},
        {"AccessionNumber=ACC1002", {head}},
        {"StudyDate=20240105", {chest, angio}},
        {"StudyDate=20240201-", {brain}},
        {"ModalitiesInStudy=SR,MR", {chest, head, knee}},
        {"ModalitiesInStudy=KO%5CPT", {chest}},
        {"PatientBirthDate=19700101-19891231", {chest, angio, head, knee}},
        {"DicomRepository=ARCHIVE,RESEARCH&PatientSex=F", {chest, angio, head, knee}},
        {"StudyDescription=*head*&ReferringPhysiciansName=wilson*", {brain}},
        {"Unknown=1", {chest, angio, head, brain, knee}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(studies("/zentile/dicom/studies?" + c.query), c.studies);
    }
    // Malformed dates are refused, not treated as matching nothing: a year alone, a range without
    // either end, and a date written with dashes.
    for (const char* bad : {"StudyDate=2024", "StudyDate=-", "PatientBirthDate=1970-01-01"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(get(std::string("/zentile/dicom/studies?") + bad)->status, 400);
    }
}

TEST_F(CatalogueTest, TheDataFormListsFoldersAndRelatedSearchesNeedAPatient) {
    auto results = get("/zentile/data/search?PatientID=RS1002");
    EXPECT_EQ(xpathCount(results->body, "/Results/Study"), 1);
    EXPECT_EQ(xpathText(results->body, "/Results/Folder/FolderUUID"), "6f1c2d3e-4b5a-4c7d-8e9f-0a1b2c3d4e5f");
    // The folder's link is absolute and carries the server's own address, so it depends on the
    // port of this run.
    EXPECT_EQ(xpathText(results->body, "/Results/Folder/SeriesURL"),
              server.baseUrl() + "/zentile/data/folders/6f1c2d3e-4b5a-4c7d-8e9f-0a1b2c3d4e5f/documents");
    // The DICOM form for the same patient has a single child of any name, so the folder is not
    // listed there.
    EXPECT_EQ(xpathCount(get("/zentile/dicom/studies?PatientID=RS1002")->body, "/StudyList/*"), 1);
    // A related search that names no patient relates to nothing.
    EXPECT_TRUE(studies("/zentile/data/relatedstudies?PatientSex=F").empty());
    // A name is enough to identify the patient; a PatientID is not required.
    EXPECT_EQ(studies("/zentile/dicom/relatestudies?PatientName=SMITH%5EJOHN%5EA").size(), 1u);
}

TEST_F(CatalogueTest, TheListsOfAStudy) {
    // The modalities are compared as a vector, so the order of the five series matters here,
    // unlike in the study searches.
    auto series = get("/zentile/dicom/series?StudyInstanceUID=" + kChest + "&DicomRepository=ARCHIVE");
    EXPECT_EQ(xpathTexts(series->body, "/SeriesList/Series/Modality"),
              (std::vector<std::string>{"CT", "CT", "KO", "SR", "DOC"}));
    EXPECT_EQ(xpathCount(get("/zentile/dicom/series?StudyInstanceUID=" + kChest + "&DicomRepository=RESEARCH")->body,
                         "/SeriesList/*"),
              0);
    // Leaving out the study is an error, whereas the repository that does not hold it, just above,
    // gives an empty list.
    EXPECT_EQ(get("/zentile/dicom/series")->status, 400);

    auto all = get("/zentile/dicom/instances?StudyInstanceUID=" + kChest);
    EXPECT_EQ(xpathCount(all->body, "/InstanceList/Instance"), 128 + 128 + 3);
    // This SOP class is Encapsulated PDF, which narrows the 259 instances to one. Tags names the
    // attributes to return, separated by "|" (%7C), so SeriesDescription is present and SeriesDate
    // is not.
    auto pdf = get("/zentile/dicom/instances?StudyInstanceUID=" + kChest +
                   "&SopClassUID=1.2.840.10008.5.1.4.1.1.104.1&Tags=SeriesDescription%7CInstitutionName");
    EXPECT_EQ(xpathTexts(pdf->body, "/InstanceList/Instance/SeriesDescription"), std::vector<std::string>{"Referral letter"});
    EXPECT_EQ(xpathCount(pdf->body, "/InstanceList/Instance/SeriesDate"), 0);  // not asked for

    auto reports = get("/zentile/dicom/structuredreports?StudyInstanceUID=" + kChest);
    EXPECT_EQ(xpathCount(reports->body, "/StructuredReportList/StructuredReport/ContentSequence/ContentSequenceEntry"), 2);
    auto ris = get("/zentile/dicom/structuredreports?StudyInstanceUID=2.25.31415926535.1.3");
    // The report's link is a path without a host, unlike the folder's SeriesURL, and the next
    // request uses it as it stands.
    EXPECT_EQ(xpathText(ris->body, "/StructuredReportList/StructuredReport/ReportURL"), "/zentile/data/reports/ris-1003");
    EXPECT_EQ(get("/zentile/data/reports/ris-1003")->get_header_value("Content-Type"), "text/html");

    auto keyObjects = get("/zentile/dicom/keyobjects?StudyInstanceUID=" + kChest);
    EXPECT_EQ(keyObjects->get_header_value("Content-Type"), "application/json");
    // The count is a JSON string, so the quotes around 3 are part of what is checked.
    EXPECT_NE(keyObjects->body.find("\"NumberReferencedInstances\":\"3\""), std::string::npos);
    // A study without key objects gets an empty list in the usual wrapper, not a 404.
    EXPECT_EQ(get("/zentile/dicom/keyobjects?StudyInstanceUID=2.25.31415926535.1.4")->body, "{\"KeyObjectList\":[]}");
}

TEST_F(CatalogueTest, PicturesComeInTheCatalogueFormatsAndSizes) {
    struct Case {
        std::string target;
        int status;
        std::string type;
    };
    // The checks after the loop pick entries 0 and 10 by position, so a new case belongs at the
    // end. A size outside the allowed range, such as 0 rows or 513 columns, is refused with 400
    // and not clamped; a series without pictures, or one looked for in the wrong repository, gives
    // 404.
    const Case cases[] = {
        {"/zentile/dicom/series/2.25.31415926535.2.1/thumbnail?rows=32&columns=48&imageQuality=50", 200, "image/jpeg"},
        {"/zentile/dicom/series/2.25.31415926535.2.2/thumbnail", 200, "image/png"},
        {"/zentile/dicom/series/2.25.31415926535.2.4/thumbnail", 404, "text/plain"},  // a report has no pictures
        {"/zentile/dicom/series/2.25.31415926535.2.1/thumbnail?rows=0", 400, "text/plain"},
        {"/zentile/dicom/series/2.25.31415926535.2.1/thumbnail?columns=513", 400, "text/plain"},
        {"/zentile/dicom/series/2.25.31415926535.2.1/thumbnail?DicomRepository=RESEARCH", 404, "text/plain"},
        // A UID is one path segment: an encoded "/" does not split it.
        {"/zentile/dicom/series/2.25.31415926535.2.1%2Fx/thumbnail", 404, "text/plain"},
        {"/zentile/data/documents/2.25.31415926535.9.1/thumbnail", 200, "image/png"},
        {"/zentile/data/documents/2.25.31415926535.9.2/thumbnail", 200, "image/jpeg"},
        {"/zentile/data/documents/2.25.31415926535.9.1", 200, "image/png"},
        {"/zentile/data/documents/2.25.31415926535.9.2", 200, "application/pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        auto result = get(c.target);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        EXPECT_EQ(result->get_header_value("Content-Type"), c.type);
    }
    auto jpeg = get(cases[0].target)->body;
    ASSERT_GT(jpeg.size(), 200u);
    // The frame header (SOF0) states 32 rows and 48 columns.
    auto sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    // After the two marker bytes come two bytes of length and one of precision, so the height is
    // at offsets 5 and 6 and the width at 7 and 8, high byte first: 0x00 0x20 gives 32. The casts
    // keep bytes from 0x80 up from turning negative where char is signed.
    EXPECT_EQ((static_cast<unsigned char>(jpeg[sof + 5]) << 8) | static_cast<unsigned char>(jpeg[sof + 6]), 32);
    EXPECT_EQ((static_cast<unsigned char>(jpeg[sof + 7]) << 8) | static_cast<unsigned char>(jpeg[sof + 8]), 48);
    EXPECT_EQ(get(cases[10].target)->body.rfind("%PDF-1.4", 0), 0u);
}

TEST_F(CatalogueTest, ScriptsReplaceARoutesAnswerAndTheRequestsAreRecorded) {
    control("/_control/catalogue?fail.series=503");
    EXPECT_EQ(get("/zentile/dicom/series?StudyInstanceUID=" + kChest)->status, 503);
    // One call lifts the failure, takes the posted text as the answer and sets its content type.
    // Had fail.series kept its 503, the replaced body could not be seen with status 200.
    control("/_control/catalogue?fail.series=0&body.series=body&type.series=application/xml", "<Other/>");
    auto replaced = get("/zentile/dicom/series?StudyInstanceUID=" + kChest);
    EXPECT_EQ(replaced->status, 200);
    EXPECT_EQ(replaced->body, "<Other/>");
    EXPECT_EQ(replaced->get_header_value("Content-Type"), "application/xml");
    // An empty scripted body is still a script, so the client gets 200 with nothing in it and not
    // the real series list.
    control("/_control/catalogue?body.series=body", "");
    auto empty = get("/zentile/dicom/series?StudyInstanceUID=" + kChest);
    EXPECT_EQ(empty->status, 200);
    EXPECT_TRUE(empty->body.empty());
    // Scripts answer signed-in clients only, like the routes.
    EXPECT_EQ(http.Get("/zentile/dicom/series?StudyInstanceUID=" + kChest)->status, 401);

    auto recorded = http.Get("/_control/catalogue")->body;
    // The four are the scripted 503, the replaced body, the empty body and the anonymous request.
    // Refused requests are recorded too, in order of arrival, and the control calls in between are
    // not counted.
    EXPECT_EQ(xpathCount(recorded, "/requests/request[@route='series']"), 4);
    EXPECT_EQ(xpathText(recorded, "/requests/request[1]/@target"), "/zentile/dicom/series?StudyInstanceUID=" + kChest);
    EXPECT_EQ(xpathText(recorded, "/requests/request[4]/@signedIn"), "false");

    // Clearing drops the record and the scripts together: the count falls to 0, and the next
    // request gets the real list of five series again.
    control("/_control/catalogue?clear=true");
    EXPECT_EQ(xpathCount(http.Get("/_control/catalogue")->body, "/requests/request"), 0);
    EXPECT_EQ(xpathCount(get("/zentile/dicom/series?StudyInstanceUID=" + kChest)->body, "/SeriesList/Series"), 5);
    // An unknown route, a status that is out of range and an unknown setting are each refused, so
    // a misspelt script shows up at once instead of having no effect.
    for (const char* bad : {"fail.nothing=500", "fail.series=99", "colour.series=red"}) {
        auto refused = http.Post(std::string("/_control/catalogue?") + bad, "", "text/plain");
        EXPECT_EQ(refused->status, 400) << bad;
    }
}

} // namespace
