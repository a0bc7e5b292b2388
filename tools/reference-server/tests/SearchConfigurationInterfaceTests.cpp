// The repositories and the study-browser configuration document seen from outside: signed-in clients only, the
// JSON list only for servers of protocol 3.0 and later, and the scripts of /_control/configuration.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

using namespace refserver::test;

namespace {

// Gives each test its own server process and one HTTP client bound to that server's port, so
// scripts and recorded requests of one test cannot reach another.
class SearchConfigurationInterfaceTest : public ::testing::Test {
protected:
    SearchConfigurationInterfaceTest() : server(std::vector<std::string>{}), http("127.0.0.1", server.port()) {}

    // A signed-in cookie header of the form login.
    httplib::Headers signedIn() {
        // EXPECT is used because the ASSERT macros return without a value and do not compile here.
        // If the sign-in fails, the empty headers make later requests go out unsigned, so the
        // failures that follow are a consequence of this one.
        auto cookie = demoSignInCookie(http);
        EXPECT_TRUE(cookie) << "the demo user signs in";
        return cookie.value_or(httplib::Headers{});
    }
    // Sends one script to the control endpoint and returns the HTTP status. The query is appended
    // as it stands, so callers percent-encode special characters themselves; the body matters to
    // settings of the form body.route=body. A request that gets no answer returns -1, which equals
    // no HTTP status and so fails any comparison.
    int configure(const std::string& query, const std::string& body = {}) {
        auto result = http.Post("/_control/configuration?" + query, body, "text/plain");
        return result ? result->status : -1;
    }

    // Must stay declared before http: members are initialised in declaration order, and http needs
    // server.port(). Destruction runs the other way round, so the client goes before the process.
    ServerProcess server;
    httplib::Client http;
};

TEST_F(SearchConfigurationInterfaceTest, SignedInClientsGetTheRepositoriesAndTheDocument) {
    // These three unsigned requests are also the three that the request log is expected to show at
    // the end of the test.
    for (const char* path : {"/zentile/data/repositories", "/zentile/dicom/repositories", "/zentile/clinicalapps/studybrowser.xml"})
        EXPECT_EQ(http.Get(path)->status, 401) << path;

    const auto cookie = signedIn();
    auto json = http.Get("/zentile/data/repositories", cookie);
    EXPECT_EQ(json->get_header_value("Content-Type"), "application/json");
    // Compared byte for byte, so key order and the absence of spaces are part of what is checked.
    EXPECT_EQ(json->body, R"({"repositories":[{"name":"ARCHIVE","defaultIsSelected":true},)"
                          R"({"name":"RESEARCH","defaultIsSelected":false}]})");
    auto xml = http.Get("/zentile/dicom/repositories", cookie);
    EXPECT_EQ(xpathTexts(xml->body, "/RepositoryList/Repository"), (std::vector<std::string>{"ARCHIVE", "RESEARCH"}));

    auto document = http.Get("/zentile/clinicalapps/studybrowser.xml", cookie);
    ASSERT_EQ(document->status, 200);
    // At least one occurrence is required, not exactly one, because elements such as Modality may
    // repeat.
    for (const char* element : {"URLLaunch/RestrictedLaunchMode", "SupportedModalities/Modality", "SearchCriteriaDefaults/AllowUnboundedSearch",
                                "SearchCriteriaDefaults/WarnOnUnboundedSearch", "SearchCriteriaDefaults/ModalitiesInStudy",
                                "InactivityTimers/LogoutTimer", "DictationInformation/Type", "NusaDictationLicenses/LicenseGUID",
                                "ImageExchangeInformation/Type", "Kestine/Authenticate", "SearchFieldsVisibility/ShowPatientBirthDate",
                                "AudioVideoServerInfo/AudioVideoEnabled"})
        EXPECT_GE(xpathCount(document->body, std::string("/Configuration/") + element), 1) << element;

    auto read = http.Get("/_control/configuration")->body;
    // Three unsigned requests come from the loop and three signed ones from the calls after it.
    // The form login and the control calls are not in these counts, so an extra GET on one of the
    // three routes would change the numbers here.
    EXPECT_EQ(xpathCount(read, "/requests/request[@signedIn='false']"), 3);
    EXPECT_EQ(xpathCount(read, "/requests/request[@signedIn='true']"), 3);
}

TEST_F(SearchConfigurationInterfaceTest, OlderServersHaveNoJsonList) {
    ASSERT_EQ(http.Post("/_control/application?protocol=2.9.0", "", "text/plain")->status, 200);
    const auto cookie = signedIn();
    EXPECT_EQ(http.Get("/zentile/data/repositories", cookie)->status, 404);
    // The XML list still answers the same cookie, which shows that the 404 above belongs to the
    // JSON route and not to the sign-in.
    EXPECT_EQ(http.Get("/zentile/dicom/repositories", cookie)->status, 200);
}

TEST_F(SearchConfigurationInterfaceTest, ScriptsChangeEachRoutesAnswer) {
    const auto cookie = signedIn();
    // One query carries settings for three routes at once. The prefix says what changes and the
    // part after the dot names the route: fail and status set the code, type sets the
    // Content-Type.
    ASSERT_EQ(configure("fail.dicomrepositories=503&status.studybrowser=500&type.datarepositories=text/plain"), 200);
    EXPECT_EQ(http.Get("/zentile/dicom/repositories", cookie)->status, 503);
    auto document = http.Get("/zentile/clinicalapps/studybrowser.xml", cookie);
    EXPECT_EQ(document->status, 500);
    // A status setting changes only the code; the normal document still comes with the 500.
    EXPECT_EQ(xpathCount(document->body, "/Configuration"), 1);
    EXPECT_EQ(http.Get("/zentile/data/repositories", cookie)->get_header_value("Content-Type"), "text/plain");

    // clear=true drops the earlier rules but not the setting sent along with it: the document is
    // replaced by the posted body while the repositories route, scripted to 503 before, answers
    // 200 again.
    ASSERT_EQ(configure("clear=true&body.studybrowser=body", "<Configuration/>"), 200);
    EXPECT_EQ(http.Get("/zentile/clinicalapps/studybrowser.xml", cookie)->body, "<Configuration/>");
    EXPECT_EQ(http.Get("/zentile/dicom/repositories", cookie)->status, 200);
    ASSERT_EQ(configure("body.studybrowser=default"), 200);
    // The posted replacement has no SupportedModalities, so finding the element proves that the
    // built-in document is back.
    EXPECT_EQ(xpathCount(http.Get("/zentile/clinicalapps/studybrowser.xml", cookie)->body, "/Configuration/SupportedModalities"), 1);

    // Three kinds of refusal: a route that does not exist, a status below the lowest HTTP code of
    // 100, and a setting prefix that does not exist.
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
    // regex_match must cover the whole body, so white space between the tokens, a third object or
    // a line end after the bracket would fail.
    static const std::regex kArray(R"re(^\[(\{"id":"[^"]+","name":"[^"]+"\}),(\{"id":"[^"]+","name":"[^"]+"\})\]$)re");
    EXPECT_TRUE(std::regex_match(actions->body, kArray)) << actions->body;
    std::vector<std::string> ids;
    // The iterator refers to both the body and the regex, so both must outlive the loop; kAction
    // is therefore a named object and not a temporary. Group 1 is the id, group 2 the name.
    for (std::sregex_iterator it(actions->body.begin(), actions->body.end(), kAction), end; it != end; ++it)
        ids.push_back((*it)[1].str());
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);

    // The answers a client must cope with: a failure, a replaced body of any type.
    struct Case {
        // answer and type are read only for rows with status 200, so the 404 row leaves them
        // empty. The second row shows that an empty posted body is a valid replacement: the answer
        // is empty, yet keeps the normal content type.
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
        // Starting with clear=true keeps the rows independent; without it the 404 of the first row
        // could carry over into the second.
        ASSERT_EQ(configure("clear=true&" + c.query, c.body), 200);
        auto scripted = http.Get(path, cookie);
        EXPECT_EQ(scripted->status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(scripted->body, c.answer);
            EXPECT_EQ(scripted->get_header_value("Content-Type"), c.type);
        }
    }
    // The last row left both a body and a type in force, so both are set back by name. This is
    // done without clear=true, because the count below depends on the request log staying as it
    // is.
    ASSERT_EQ(configure("body.imageexchange=default&type.imageexchange=default"), 200);
    EXPECT_EQ(http.Get(path, cookie)->body, actions->body);
    // Clearing also empties the request log. The route was called seven times in this test, but
    // only two calls follow the last clear=true: the scripted answer of the fourth row and the
    // default one just above.
    EXPECT_EQ(xpathCount(http.Get("/_control/configuration")->body, "/requests/request[@route='imageexchange']"), 2);
}

TEST_F(SearchConfigurationInterfaceTest, ImageExchangeAddressesLeadToTheServersOwnPage) {
    const std::string path = "/zentile/imageexchange/send-to-colleague?StudyInstanceUID=1.2.3&PatientName=Doe%5EJane";
    EXPECT_EQ(http.Get(path)->status, 401);
    const auto cookie = signedIn();
    auto answer = http.Get(path, cookie);
    ASSERT_EQ(answer->status, 200);
    EXPECT_EQ(answer->get_header_value("Content-Type"), "application/json");
    // The body is a JSON string, so the quotes belong to it. Only the study UID is carried into
    // the address; the patient name of the request is left out.
    EXPECT_EQ(answer->body, "\"http://127.0.0.1:" + std::to_string(server.port()) +
                                "/exchange/send-to-colleague?study=1.2.3\"");
    // Only the ids of the list in force have an address; the list grows to five on request.
    EXPECT_EQ(http.Get("/zentile/imageexchange/print-film?StudyInstanceUID=1", cookie)->status, 404);
    // Six is one above the largest list the server offers. The refusal comes before the accepted
    // value of five, so it cannot hide behind an already extended list.
    EXPECT_EQ(configure("count.imageexchange=6"), 400);
    ASSERT_EQ(configure("count.imageexchange=5"), 200);
    EXPECT_NE(http.Get("/zentile/configurator/app/imageexchange", cookie)->body.find("\"print-film\""), std::string::npos);
    EXPECT_EQ(http.Get("/zentile/imageexchange/print-film?StudyInstanceUID=1", cookie)->status, 200);
    // A scripted answer stands whatever the id.
    ASSERT_EQ(configure("body.imageexchangeurl=body", "{\"a\":1}"), 200);
    // The id nobody is not in the list and would otherwise get 404, as print-film did before the
    // list grew.
    EXPECT_EQ(http.Get("/zentile/imageexchange/nobody", cookie)->body, "{\"a\":1}");

    // The page opens without a sign-in.
    auto page = http.Get("/exchange/send-to-colleague?study=1.2.3");
    ASSERT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("Send to colleague"), std::string::npos);
    EXPECT_NE(page->body.find("1.2.3"), std::string::npos);
    EXPECT_EQ(http.Get("/exchange/nobody?study=1.2.3")->status, 404);
    EXPECT_EQ(http.Get("/exchange/send-to-colleague")->status, 404);

    const auto read = http.Get("/_control/configuration")->body;
    // The raw text is searched, not an XPath value, so the ampersand appears in its XML-escaped
    // form. The %5E shows that the log keeps the target as it was sent, undecoded.
    EXPECT_NE(read.find("target=\"/zentile/imageexchange/send-to-colleague?StudyInstanceUID=1.2.3&amp;PatientName=Doe%5EJane\""),
              std::string::npos) << read;
}

}  // namespace

namespace {

TEST_F(SearchConfigurationInterfaceTest, AudioVideoCollaborationsAreMadeAndDescribedToSignedInClients) {
    EXPECT_EQ(http.Get("/zentile/av/collaborations")->status, 401);
    const auto cookie = signedIn();
    auto made = http.Get("/zentile/av/collaborations", cookie);
    ASSERT_EQ(made->status, 200);
    // Takes the second string of each map entry, that is the value beside its key, so the size of
    // the result is the number of entries: one here, four for the details below.
    const auto first = xpathTexts(made->body, "/map/entry/string[2]");
    ASSERT_EQ(first.size(), 1u) << made->body;
    const std::string id = first[0];
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(id.rfind("avc-", 0), 0u) << id;

    auto details = http.Get("/zentile/av/collaboration/" + id, cookie);
    ASSERT_EQ(details->status, 200);
    const auto values = xpathTexts(details->body, "/map/entry/string[2]");
    ASSERT_EQ(values.size(), 4u) << details->body;
    // The entries are read by position: id, token, session, key. Reordering them on the server
    // would break these checks even with the same keys.
    EXPECT_EQ(values[0], id);
    EXPECT_EQ(values[1].rfind("avtoken-", 0), 0u);
    EXPECT_EQ(values[2].rfind("avsession-", 0), 0u);
    EXPECT_EQ(values[3].rfind("avkey-", 0), 0u);
    // Each collaboration has its own call; the API key is the server's.
    const auto other = xpathTexts(http.Get("/zentile/av/collaborations", cookie)->body, "/map/entry/string[2]");
    // Each signed-in GET of the list address makes a new collaboration, so this id belongs to a
    // second call.
    ASSERT_EQ(other.size(), 1u);
    const auto otherValues = xpathTexts(http.Get("/zentile/av/collaboration/" + other[0], cookie)->body, "/map/entry/string[2]");
    ASSERT_EQ(otherValues.size(), 4u);
    EXPECT_NE(otherValues[2], values[2]);
    EXPECT_EQ(otherValues[3], values[3]);
    EXPECT_EQ(http.Get("/zentile/av/collaboration/avc-unknown", cookie)->status, 404);
    EXPECT_EQ(http.Get("/zentile/av/collaboration/" + id)->status, 401);

    const auto read = http.Get("/_control/configuration")->body;
    // Three is the refused request plus the two that made collaborations. For the details only the
    // first id is counted: once signed in, once without a cookie.
    EXPECT_EQ(xpathCount(read, "/requests/request[@route='avcollaborations']"), 3);
    EXPECT_EQ(xpathCount(read, "/requests/request[@route='avcollaboration'][@target='/zentile/av/collaboration/" + id + "']"), 2);
}

TEST_F(SearchConfigurationInterfaceTest, AudioVideoAnswersAreScriptable) {
    const auto cookie = signedIn();
    // Made once, before the table: the clear=true of each row drops scripts but keeps
    // collaborations, so the address stays valid. at(0) throws when there is no entry, which fails
    // the test instead of reading past the end.
    const std::string id =
        xpathTexts(http.Get("/zentile/av/collaborations", cookie)->body, "/map/entry/string[2]").at(0);
    const std::string details = "/zentile/av/collaboration/" + id;
    // Each row is a script, the address it affects and the expected shape of the answer. Note that
    // a 404 set by status still carries all four entries, and that a scripted body answers even
    // for an unknown id.
    struct Case {
        std::string query;
        std::string path;
        int status;
        std::string root;
        int entries;  // -1: the body is empty
    } cases[] = {
        {"count.avcollaboration=2", details, 200, "map", 2},
        {"count.avcollaborations=0", "/zentile/av/collaborations", 200, "map", 0},
        {"root.avcollaboration=list", details, 200, "list", 4},
        {"status.avcollaboration=404", details, 404, "map", 4},
        {"body.avcollaborations=body", "/zentile/av/collaborations", 200, "", -1},
        {"body.avcollaboration=body", "/zentile/av/collaboration/nobody", 200, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        ASSERT_EQ(configure("clear=true&" + c.query), 200);
        auto answer = http.Get(c.path, cookie);
        EXPECT_EQ(answer->status, c.status);
        // An empty body is not XML, so such a row stops here and never reaches the XPath checks.
        if (c.entries < 0) {
            EXPECT_TRUE(answer->body.empty()) << answer->body;
            continue;
        }
        EXPECT_EQ(xpathCount(answer->body, "/" + c.root), 1) << answer->body;
        EXPECT_EQ(xpathCount(answer->body, "/" + c.root + "/entry"), c.entries) << answer->body;
    }
    // Refused in turn: a count above the four entries, a negative count, a root that decodes to a
    // name XML does not allow, an empty root, a switch value other than those known, and a root
    // for a route that does not take one.
    for (const char* refused : {"count.avcollaboration=5", "count.avcollaboration=-1", "root.avcollaboration=a%3Cb",
                                "root.avcollaboration=", "audiovideo=maybe", "root.studybrowser=x"})
        EXPECT_EQ(configure(refused), 400) << refused;

    // The switch shows up as text in the study-browser document. Clearing returns it to true, the
    // default.
    ASSERT_EQ(configure("clear=true&audiovideo=off"), 200);
    const std::string flag = "/Configuration/AudioVideoServerInfo/AudioVideoEnabled";
    EXPECT_EQ(xpathTexts(http.Get("/zentile/clinicalapps/studybrowser.xml", cookie)->body, flag),
              std::vector<std::string>{"false"});
    ASSERT_EQ(configure("clear=true"), 200);
    EXPECT_EQ(xpathTexts(http.Get("/zentile/clinicalapps/studybrowser.xml", cookie)->body, flag),
              std::vector<std::string>{"true"});
}

}  // namespace

namespace {

// Two servers, many calls each: every credential is new, of its documented length and alphabet, and none follows
// from another (a counter, a clock or a seed shared by two servers would show here).
TEST(AudioVideoCredentials, AreUnpredictable) {
    struct Made {
        std::string id, token, session, key;
    };
    std::vector<std::vector<Made>> servers;
    // The two processes run one after the other, since each is stopped at the end of its
    // iteration; the values are therefore copied into servers.
    for (int run = 0; run < 2; ++run) {
        ServerProcess server(std::vector<std::string>{});
        httplib::Client http("127.0.0.1", server.port());
        const auto cookie = demoSignInCookie(http);
        ASSERT_TRUE(cookie);
        std::vector<Made> calls;
        // Twelve calls on two servers give 24 collaborations, and with three numbers from each, 72
        // numbers for the distance check.
        for (int i = 0; i < 12; ++i) {
            const auto id = xpathTexts(http.Get("/zentile/av/collaborations", *cookie)->body, "/map/entry/string[2]");
            ASSERT_EQ(id.size(), 1u);
            const auto values = xpathTexts(http.Get("/zentile/av/collaboration/" + id[0], *cookie)->body, "/map/entry/string[2]");
            ASSERT_EQ(values.size(), 4u);
            calls.push_back({values[0], values[1], values[2], values[3]});
        }
        servers.push_back(calls);
    }
    const std::regex id("avc-[0-9a-f]{12}"), token("avtoken-[0-9a-f]{32}"), session("avsession-[0-9a-f]{16}"),
        key("avkey-[0-9a-f]{8}@ws://127\\.0\\.0\\.1:[0-9]+/video");
    std::set<std::string> seen;
    std::vector<unsigned long long> numbers;
    for (const auto& calls : servers)
        for (const Made& call : calls) {
            EXPECT_TRUE(std::regex_match(call.id, id)) << call.id;
            EXPECT_TRUE(std::regex_match(call.token, token));
            EXPECT_TRUE(std::regex_match(call.session, session));
            EXPECT_TRUE(std::regex_match(call.key, key));
            // The key is left out of the set because the calls of one server share it.
            for (const std::string* value : {&call.id, &call.token, &call.session})
                EXPECT_TRUE(seen.insert(*value).second) << "a credential came twice";
            // The offsets skip the prefixes: 4 characters for avc-, 10 for avsession- and 8 for
            // avtoken-. Twelve hex digits are taken from each, so all numbers have 48 bits and can
            // be compared with one another.
            numbers.push_back(std::stoull(call.id.substr(4), nullptr, 16));
            numbers.push_back(std::stoull(call.session.substr(10, 12), nullptr, 16));
            numbers.push_back(std::stoull(call.token.substr(8, 12), nullptr, 16));
        }
    EXPECT_NE(servers[0][0].key, servers[1][0].key) << "two servers share a key";
    // 48 random bits each: two of these within a million of each other would take a counter, or a miracle.
    std::sort(numbers.begin(), numbers.end());
    // After sorting, the closest pair is a pair of neighbours, so 71 differences cover every pair,
    // and the unsigned subtraction cannot wrap. For evenly spread random values a gap this small
    // turns up in about one run in fifty thousand.
    for (std::size_t i = 1; i < numbers.size(); ++i) EXPECT_GT(numbers[i] - numbers[i - 1], 1ull << 20) << i;
}

}  // namespace
