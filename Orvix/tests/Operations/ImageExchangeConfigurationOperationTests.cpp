// The server's image-exchange actions, read from the reference server through the operation service (the image-exchange
// configuration operation): the array's elements reach the requester unchanged and in order; every kind of failure
// gives the empty list.
#include <gtest/gtest.h>

#include <string>

#include "ListOperationTestSupport.h"
#include "Orvix/Operations/LoadImageExchangeConfigurationOperation.h"
#include "support/LogCapture.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest {
namespace {

// Looks a key up in an entry that may be no object at all. For a text or a number it returns the
// shared default value, which is static so that the reference stays valid; any other reference
// lives only as long as the entry.
const base::Value& member(const base::Value& entry, const char* key) {
    static const base::Value none;
    const base::Dictionary* object = entry.dictionary();
    return object ? (*object)[key] : none;
}

class ImageExchangeConfigurationTest : public ListOperationTest {
protected:
    // ASSERT_EQ needs a function returning void, and on failure it leaves this helper, not the
    // calling test.
    void configure(const std::string& query, const std::string& body = {}) {
        auto answer = server->control("POST", "/_control/configuration?" + query, body, "text/plain");
        ASSERT_EQ(answer.status, 200) << answer.body;
    }
    // Checks what holds for success and failure alike: the list is present and the status key is
    // not, so a requester cannot tell a failure from a server without actions. The list is copied
    // out, because the pointer leads into the requester's results.
    base::Array load() {
        auto requester = perform({{OperationTypeKey, 18}});
        EXPECT_TRUE(requester->waitForResults(1));
        if (requester->results.empty()) return {};
        const auto& result = requester->results.front();
        EXPECT_FALSE(result.find(OperationStatusKey)) << "no status: the empty list stands for a failure";
        const base::Array* list = result[ImageExchangeConfigResultKey].array();
        EXPECT_TRUE(list) << "the list is always there";
        return list ? *list : base::Array{};
    }
    LogCapture log;
};

TEST_F(ImageExchangeConfigurationTest, TheServersTwoActionsArriveInTheirOrder) {
    const base::Array actions = load();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(member(actions[0], "id").textValue(), "share-with-patient");
    EXPECT_EQ(member(actions[0], "name").textValue(), "Share with patient");
    EXPECT_EQ(member(actions[1], "id").textValue(), "send-to-colleague");
    EXPECT_EQ(member(actions[1], "name").textValue(), "Send to colleague");
}

// Nothing is filtered or converted: the bare text and the entry without an id keep their places,
// so X is still at index 3, and the id 7 stays an integer.
TEST_F(ImageExchangeConfigurationTest, ElementsOfAnyShapeArePassedOnUnchanged) {
    configure("body.imageexchange=body", R"([{"id":7,"name":"Seven"},"text",{"name":"No id"},{"id":"x","name":"X"}])");
    const base::Array actions = load();
    ASSERT_EQ(actions.size(), 4u);
    EXPECT_TRUE(member(actions[0], "id").isInteger());
    EXPECT_EQ(actions[1].textValue(), "text");
    EXPECT_EQ(member(actions[3], "name").textValue(), "X");
}

// Far deeper than the stack would survive if each level were followed by a recursion.
const std::string deepNesting = std::string(100000, '[') + std::string(100000, ']');

struct FailureCase {
    const char* name;
    const char* query;
    // A bare pointer, so the text must outlive the test run; the literals do, and so does
    // deepNesting at namespace scope.
    const char* body;
};

class ImageExchangeFailureTest : public ImageExchangeConfigurationTest,
                                 public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ImageExchangeFailureTest, GivesTheEmptyList) {
    const FailureCase& c = GetParam();
    configure(c.query, c.body);
    EXPECT_TRUE(load().empty());
}

// The 404 case gives up a body that came with it, because the status decides. An empty array is no
// failure, yet it looks the same to the requester.
INSTANTIATE_TEST_SUITE_P(
    Answers, ImageExchangeFailureTest,
    ::testing::Values(FailureCase{"not_found_with_a_JSON_body", "status.imageexchange=404", ""},
                      FailureCase{"server_error", "fail.imageexchange=500", ""},
                      FailureCase{"empty_body", "body.imageexchange=body", ""},
                      FailureCase{"malformed_JSON", "body.imageexchange=body", R"([{"id":"a","name":)"},
                      FailureCase{"an_object", "body.imageexchange=body", R"({"id":"a","name":"A"})"},
                      FailureCase{"an_empty_array", "body.imageexchange=body", "[]"},
                      FailureCase{"nested_too_deep", "body.imageexchange=body", deepNesting.c_str()}),
    [](const auto& info) { return std::string(info.param.name); });

// A quoted text is valid JSON, so it is refused for its type and not for its syntax; the log line
// tells this apart from an empty list.
TEST_F(ImageExchangeConfigurationTest, ADocumentThatIsNoListIsLogged) {
    configure("body.imageexchange=body", R"("just text")");
    EXPECT_TRUE(load().empty());
    EXPECT_TRUE(log.contains("INFO The image exchange configuration is not a list; no image exchange actions"));
}

// The bound counts the outer brackets: 255 inner levels and the outer one make 256 and are kept,
// while 256 inside make 257 and give no value. The body reader is called directly because load
// would show a refusal only as an empty list.
TEST(ImageExchangeConfigurationBody, NestingWithinTheBoundIsKept) {
    const std::string nested = "[" + std::string(255, '[') + std::string(255, ']') + "]";
    const base::Data body(nested.data(), nested.size());
    const auto info = LoadImageExchangeConfigurationOperation::imageExchangeInfoFromBody(&body);
    ASSERT_TRUE(info);
    ASSERT_EQ(info->size(), 1u);
    const std::string tooDeep = "[" + std::string(256, '[') + std::string(256, ']') + "]";
    const base::Data deeper(tooDeep.data(), tooDeep.size());
    EXPECT_FALSE(LoadImageExchangeConfigurationOperation::imageExchangeInfoFromBody(&deeper));
}

}  // namespace
}  // namespace orvixtest
