// The two chained requests of the audio-video information operation against the reference server: a new
// collaboration and its credentials, an existing one, every scripted failure of either answer as the results the
// requester receives in order, identifiers that would change the request's path, and the map reader and the
// details address on their own.
#include <gtest/gtest.h>

#include <httplib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AudioVideo/AudioVideoTestSupport.h"
#include "Orvix/Operations/LoadAVInfoOperation.h"
#include "support/LogCapture.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest {
namespace {

// The values go in as they are, without XML escaping, so a caller may pass only text that is valid
// as element content. The name is there for the human eye: the reader goes by position.
std::string entry(const std::string& name, const std::string& value) {
    return "<entry><string>" + name + "</string><string>" + value + "</string></entry>";
}
std::string map(const std::string& entries) { return "<map>" + entries + "</map>"; }

class AVInfoTest : public AudioVideoOperationTest {
protected:
    // Runs the audio-video information operation for the endpoint and waits until its requests are over.
    std::vector<base::Dictionary> run(const std::string& endpointPath, std::size_t expectedResults) {
        // The counter has to exist before the request starts, or an early completion could be
        // missed.
        CompletionCounter completions;
        // Endpoint is the first request's address; the second is built from BaseEndpoint and the
        // identifier found in the first answer.
        auto requester = perform(
            {{OperationTypeKey, 21u}, {"Endpoint", url(endpointPath).value()}, {"BaseEndpoint", baseURL().value()}});
        EXPECT_TRUE(requester->waitForResults(expectedResults));
        // One completion is expected for each result. Waiting for these too keeps a request from
        // still running when the caller looks at the recorded targets or changes the script.
        EXPECT_TRUE(completions.waitFor(static_cast<int>(expectedResults)));
        EXPECT_TRUE(requester->allOnMainThread);
        std::vector<base::Dictionary> results;
        for (const auto& result : requester->results) results.push_back(unstamped(result));
        EXPECT_EQ(results.size(), expectedResults);
        return results;
    }
    // The server's own credentials for a collaboration, read through its details route.
    std::vector<std::string> serverDetails(const std::string& id) {
        // This client is separate from the operation, so the expected values do not come through
        // the requests being tested. It sends the session cookie that the app's cookie store holds
        // for the server, and thus asks within the same session.
        httplib::Client http("127.0.0.1", server->port());
        std::string cookie;
        for (const auto& c : net::CookieStore::shared()->cookiesForURL(baseURL()))
            if (c.name == "JSESSIONID") cookie = "JSESSIONID=" + c.value;
        auto answer = http.Get("/zentile/av/collaboration/" + id, {{"Cookie", cookie}});
        std::vector<std::string> values;
        if (!answer || answer->status != 200) return values;
        // Four entries are read by position: identifier, token, session and key. A missing value
        // becomes (none), so that it cannot be taken for an empty one.
        for (const auto& value : LoadAVInfoOperation::mapEntryValues(base::Data(answer->body), 4))
            values.push_back(value.value_or("(none)"));
        return values;
    }
    LogCapture log;
};

// The first result holds nothing but the identifier, and the second nothing but the credentials.
// The expected credentials start at details[1], since position 0 repeats the identifier.
TEST_F(AVInfoTest, ANewCollaborationGivesItsIdThenItsCredentials) {
    const auto results = run("/zentile/av/collaborations", 2);
    ASSERT_EQ(results.size(), 2u);
    const std::string id = results[0]["CollaborationId"].textValue();
    ASSERT_FALSE(id.empty()) << show(results[0]);
    EXPECT_EQ(results[0].size(), 1u) << show(results[0]);
    EXPECT_EQ(targets("avcollaborations"), std::vector<std::string>{"/zentile/av/collaborations"});
    EXPECT_EQ(targets("avcollaboration"), std::vector<std::string>{"/zentile/av/collaboration/" + id});

    const auto details = serverDetails(id);
    ASSERT_EQ(details.size(), 4u);
    const base::Dictionary expected = {{"Token", details[1]}, {"SessionId", details[2]}, {"ApiKey", details[3]}};
    EXPECT_EQ(results[1], expected) << show(results[1]);
    for (const auto& line : log.lines())
        for (const auto& secret : {details[1], details[2], details[3]})
            EXPECT_EQ(line.find(secret), std::string::npos) << "a credential reached the log: " << line;
}

// Although the endpoint already names the collaboration, the operation treats it like any first
// request: it reads the identifier from the answer's first entry and goes on to ask for the
// details, which is the same address again.
TEST_F(AVInfoTest, AnExistingCollaborationsDetailsAreAskedForTwice) {
    const std::string id = run("/zentile/av/collaborations", 2)[0]["CollaborationId"].textValue();
    // Drops the requests of the first run, so that the targets below are those of the second
    // alone.
    ASSERT_NO_FATAL_FAILURE(configure("clear=true"));
    const auto results = run("/zentile/av/collaboration/" + id, 2);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], (base::Dictionary{{"CollaborationId", id}}));
    EXPECT_EQ(targets("avcollaboration"),
              (std::vector<std::string>{"/zentile/av/collaboration/" + id, "/zentile/av/collaboration/" + id}));
    EXPECT_EQ(results[1]["Token"].textValue(), serverDetails(id)[1]);
}

// Both operations are started before either is waited for. The first must still make its second
// request after being replaced, and its results must not go to the other requester; differing
// identifiers and sessions show that the two stayed apart.
TEST_F(AVInfoTest, AReplacedOperationStillDeliversBothResultsToItsOwnRequester) {
    const base::Dictionary request = {
        {OperationTypeKey, 21u}, {"Endpoint", url("/zentile/av/collaborations").value()}, {"BaseEndpoint", baseURL().value()}};
    auto first = perform(request);
    auto second = perform(request);  // takes the first one's place in the service
    ASSERT_TRUE(first->waitForResults(2));
    ASSERT_TRUE(second->waitForResults(2));
    EXPECT_NE(first->results[0]["CollaborationId"], second->results[0]["CollaborationId"]);
    EXPECT_TRUE(first->last().find("Token"));
    EXPECT_TRUE(second->last().find("Token"));
    EXPECT_NE(first->last()["SessionId"], second->last()["SessionId"]) << "each collaboration is its own call";
}

struct AnswerCase {
    const char* name;
    std::string script;  // a query of /_control/configuration
    std::string body;    // the scripted body, when the script asks for one
    // The number of inner lists is also the number of results expected: {{}} is one result without
    // keys, not the absence of a result.
    std::vector<std::vector<std::string>> keys;  // the keys of each result, in order ("=text" pins a value)
};

class AVInfoAnswerTest : public AVInfoTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AVInfoAnswerTest, GiveTheirResultsInOrder) {
    const AnswerCase& c = GetParam();
    if (!c.script.empty()) {
        ASSERT_NO_FATAL_FAILURE(configure(c.script, c.body));
    }
    const auto results = run("/zentile/av/collaborations", c.keys.size());
    ASSERT_EQ(results.size(), c.keys.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE("result " + std::to_string(i + 1) + ": " + show(results[i]));
        std::vector<std::string> keys;
        for (const auto& [key, value] : results[i]) keys.push_back(key);
        std::vector<std::string> expected;
        for (const auto& key : c.keys[i]) {
            // For "Token=" the sign is at 5, so the key is Token and the pinned value is empty.
            // For a bare CollaborationId nothing is found, substr takes the whole text, and the
            // value is left open.
            const auto equals = key.find('=');
            expected.push_back(key.substr(0, equals));
            if (equals != std::string::npos) {
                EXPECT_EQ(results[i][key.substr(0, equals)].textValue(), key.substr(equals + 1));
            }
        }
        // Sorted on both sides, since only the set of keys counts; a key too many fails just as
        // one too few does.
        std::sort(keys.begin(), keys.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(keys, expected);
        if (results[i].find("Status")) {
            EXPECT_EQ(results[i]["Status"].integerValue(), 1);
        }
    }
}

// A failed or unusable first answer ends the chain with one result. When the second request fails
// or has no body, its result repeats the identifier, whereas a body that was read gives only the
// values found, perhaps none. Credentials go by position: two entries give the Token, three add
// the SessionId. In only_the_second_string_counts both answers are the same one-entry map: abc
// serves as the identifier, and the second reading finds no entry after it, hence an empty result.
INSTANTIATE_TEST_SUITE_P(
    Answers, AVInfoAnswerTest,
    ::testing::Values(
        AnswerCase{"first_fails", "fail.avcollaborations=500", "", {{}}},
        AnswerCase{"first_is_404_with_its_map", "status.avcollaborations=404", "", {{}}},
        AnswerCase{"first_without_a_body", "body.avcollaborations=body", "", {{"Status"}}},
        AnswerCase{"first_without_entries", "count.avcollaborations=0", "", {{}}},
        AnswerCase{"first_under_another_root", "root.avcollaborations=list", "", {{}}},
        AnswerCase{"first_entry_with_one_string", "body.avcollaborations=body", map("<entry><string>x</string></entry>"), {{}}},
        AnswerCase{"only_the_second_string_counts", "body.avcollaborations=body&body.avcollaboration=body",
                   map(entry("anything at all", "abc")), {{"CollaborationId=abc"}, {}}},
        AnswerCase{"second_fails", "fail.avcollaboration=503", "", {{"CollaborationId"}, {"CollaborationId"}}},
        AnswerCase{"second_without_a_body", "body.avcollaboration=body", "",
                   {{"CollaborationId"}, {"CollaborationId", "Status"}}},
        AnswerCase{"second_with_two_entries", "count.avcollaboration=2", "", {{"CollaborationId"}, {"Token"}}},
        AnswerCase{"second_with_three_entries", "count.avcollaboration=3", "",
                   {{"CollaborationId"}, {"Token", "SessionId"}}},
        AnswerCase{"second_read_but_empty", "count.avcollaboration=0", "", {{"CollaborationId"}, {}}},
        AnswerCase{"second_under_another_root", "root.avcollaboration=list", "", {{"CollaborationId"}, {}}},
        AnswerCase{"an_empty_token_is_a_token", "body.avcollaboration=body",
                   map(entry("id", "x") + entry("token", "") + entry("sessionId", "s") + entry("apiKey", "k")),
                   {{"CollaborationId"}, {"Token=", "SessionId=s", "ApiKey=k"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The scripted answer supplies the identifier. A slash, question mark or hash is percent-encoded,
// so it cannot begin another path segment, a query or a fragment. An identifier of one or two dots
// forms no address, so the second request is never made.
TEST_F(AVInfoTest, AnIdentifierIsOnePathSegmentAndDotSegmentsFormNoAddress) {
    struct Case {
        const char* id;
        const char* target;  // the details request, none when no address is formed
    };
    const Case cases[] = {
        {"a/b", "/zentile/av/collaboration/a%2Fb"},
        {"a?b", "/zentile/av/collaboration/a%3Fb"},
        {"x#y z", "/zentile/av/collaboration/x%23y%20z"},
        {"..", nullptr},
        {".", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_NO_FATAL_FAILURE(configure("clear=true&body.avcollaborations=body", map(entry("id", c.id))));
        const auto results = run("/zentile/av/collaborations", c.target ? 2 : 1);
        if (c.target) {
            EXPECT_EQ(targets("avcollaboration"), std::vector<std::string>{c.target});
            ASSERT_EQ(results.size(), 2u);
            // The result carries the identifier as received; only the address has the encoded
            // form.
            EXPECT_EQ(results[0], (base::Dictionary{{"CollaborationId", c.id}}));
            EXPECT_EQ(results[1], (base::Dictionary{{"CollaborationId", c.id}})) << "the server knows no such id";
        } else {
            EXPECT_TRUE(targets("avcollaboration").empty());
            ASSERT_EQ(results.size(), 1u);
            EXPECT_TRUE(results[0].empty()) << show(results[0]);
            EXPECT_TRUE(log.contains("ERROR Could not create endpoint URL."));
        }
    }
}

// The list has one place for each entry read, up to the limit of 3. An entry without a second
// string keeps its place as nullopt, so later values do not move up and a session is not taken for
// a token; an empty second element gives an empty text instead. A body with another root, with a
// doctype or without XML gives no places at all.
TEST(AVInfoMapReader, ReadsTheSecondStringOfEachEntryByPosition) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::optional<std::string>> values;
    };
    const Case cases[] = {
        {"four entries, only three asked for", map(entry("a", "1") + entry("b", "2") + entry("c", "3") + entry("d", "4")),
         {"1", "2", "3"}},
        {"an entry without a second string", map("<entry><string>a</string></entry>" + entry("b", "2")),
         {std::nullopt, "2"}},
        {"a third string is not read", map("<entry><string>a</string><string>1</string><string>x</string></entry>"), {"1"}},
        {"an empty second string", map("<entry><string>a</string><string/></entry>"), {""}},
        {"text between the entries", map("  " + entry("a", "1") + " text "), {"1"}},
        {"attributes are not read", map("<entry key=\"k\"><string value=\"v\">a</string><string>1</string></entry>"), {"1"}},
        {"another root", "<list>" + entry("a", "1") + "</list>", {}},
        {"other children of the map", map("<item><string>a</string><string>0</string></item>" + entry("a", "1")), {"1"}},
        {"not XML", "collaborationId=1", {}},
        {"a doctype", "<!DOCTYPE map>" + map(entry("a", "1")), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadAVInfoOperation::mapEntryValues(base::Data(c.body), 3), c.values);
    }
}

TEST(AVInfoDetailsAddress, IsResolvedAgainstTheBaseWithTheIdentifierAsOneSegment) {
    struct Case {
        const char* base;
        const char* id;
        const char* address;  // none when no address can be formed
    };
    // The base follows the usual rules for relative URLs: with a final slash app stays, without it
    // the last segment is replaced. A percent sign in the identifier is encoded again, so %2e%2e
    // becomes %252e%252e and one round of decoding does not turn it into two dots.
    const Case cases[] = {
        {"http://h:8080/", "avc-12ab", "http://h:8080/zentile/av/collaboration/avc-12ab"},
        {"http://h:8080/app/", "avc-12ab", "http://h:8080/app/zentile/av/collaboration/avc-12ab"},
        {"http://h:8080/app", "avc-12ab", "http://h:8080/zentile/av/collaboration/avc-12ab"},
        {"http://h:8080/", "", "http://h:8080/zentile/av/collaboration/"},
        {"http://h:8080/", "a/../../x", "http://h:8080/zentile/av/collaboration/a%2F..%2F..%2Fx"},
        {"http://h:8080/", "%2e%2e", "http://h:8080/zentile/av/collaboration/%252e%252e"},
        {"http://h:8080/", "..", nullptr},
        {"http://h:8080/", ".", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.id);
        const auto address = LoadAVInfoOperation::collaborationDetailsURL(net::URL::parse(c.base), c.id);
        if (!c.address) {
            EXPECT_FALSE(address);
            continue;
        }
        // Ends the test on a missing address, which the next line would dereference.
        ASSERT_TRUE(address);
        EXPECT_EQ(address->absoluteString(), c.address);
    }
    EXPECT_FALSE(LoadAVInfoOperation::collaborationDetailsURL(std::nullopt, "avc-1")) << "the empty base";
}

// As with the configuration operation, create without arguments must throw.
TEST(AVInfoOperation, PlainInitialisationIsRefused) { EXPECT_THROW(LoadAVInfoOperation::create(), base::Exception); }

}  // namespace
}  // namespace orvixtest
