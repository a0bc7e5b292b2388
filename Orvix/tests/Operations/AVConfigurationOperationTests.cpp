// The audio-video entry of the study-browser configuration, read from the reference server through the operation
// service (the audio-video configuration operation): documents to results, the failures, and the server version below
// which nothing is asked.
#include <gtest/gtest.h>

#include <string>

#include "AudioVideo/AudioVideoTestSupport.h"
#include "Orvix/Operations/LoadAVConfigurationOperation.h"
#include "support/LogCapture.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest {
namespace {

// The result of a document without a usable entry, or of a failed answer: there is no ServerURL
// key at all.
base::Dictionary enabledOnly(bool enabled) { return {{"Enabled", enabled}}; }

// The URLLaunch sibling stands before the entry, so the reader has to pick its own element out.
std::string document(const std::string& inner) {
    return "<?xml version=\"1.0\"?><Configuration><URLLaunch/>" + inner + "</Configuration>";
}
std::string flag(const std::string& text) {
    return "<AudioVideoServerInfo><AudioVideoEnabled>" + text + "</AudioVideoEnabled></AudioVideoServerInfo>";
}

class AVConfigurationTest : public AudioVideoOperationTest {
protected:
    // Runs the operation once and hands back its result. On a timeout the failure is recorded and
    // an empty dictionary returned, which no expectation in these tests equals, so the caller
    // never reads a result that is not there.
    base::Dictionary load() {
        auto requester = perform({{OperationTypeKey, 4u}});
        EXPECT_TRUE(requester->waitForResults(1));
        EXPECT_TRUE(requester->allOnMainThread);
        return requester->results.empty() ? base::Dictionary{} : unstamped(requester->last());
    }
    // The address expected is the one the server is reached at; the documents scripted in these
    // tests never contain one.
    base::Dictionary withServerURL(bool enabled) const {
        return {{"Enabled", enabled}, {"ServerURL", baseURL().value()}};
    }
    LogCapture log;
};

TEST_F(AVConfigurationTest, TheBuiltInDocumentEnablesAudioVideoAtTheServersOwnAddress) {
    EXPECT_EQ(load(), withServerURL(true));
    EXPECT_EQ(targets("studybrowser"), std::vector<std::string>{"/zentile/clinicalapps/studybrowser.xml"});

    // A fatal failure inside configure only leaves that function. The wrapper stops the test as
    // well, which would otherwise go on against the old configuration.
    ASSERT_NO_FATAL_FAILURE(configure("audiovideo=off"));
    EXPECT_EQ(load(), withServerURL(false)) << "a flag that says false still names the address";
}

struct DocumentCase {
    const char* name;
    std::string body;
    int expected;  // 0: {"Enabled": false}; 1: false with "ServerURL"; 2: true with "ServerURL"
};

class AVConfigurationDocumentTest : public AVConfigurationTest, public ::testing::WithParamInterface<DocumentCase> {};

TEST_P(AVConfigurationDocumentTest, GivesItsResult) {
    const DocumentCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(configure("body.studybrowser=body", c.body));
    const auto result = load();
    // Code 1 makes the comparison with 2 false and code 2 makes it true, so both carry the
    // address. Code 0 must lack the key, and comparing whole dictionaries notices an extra one.
    const base::Dictionary expected = c.expected == 0 ? enabledOnly(false) : withServerURL(c.expected == 2);
    EXPECT_EQ(result, expected) << show(result);
}

// With exactly one flag in exactly one entry, its text decides: leading blanks are skipped, YES
// and true count, and so does +007, which has a digit other than 0 after the sign and zeros; an
// empty text, 0 and no are false. If the root, entry or flag is misnamed, misplaced or doubled, or
// the body has a doctype or is not XML, the result is 0, so even a doubled true enables nothing.
// The case names become test names, which may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Documents, AVConfigurationDocumentTest,
    ::testing::Values(
        DocumentCase{"true", document(flag("true")), 2},
        DocumentCase{"false", document(flag("false")), 1},
        DocumentCase{"an_empty_text", document(flag("")), 1},
        DocumentCase{"YES_with_leading_blanks", document(flag("  YES")), 2},
        DocumentCase{"a_signed_number_with_zeros", document(flag("+007")), 2},
        DocumentCase{"the_text_zero", document(flag("0")), 1},
        DocumentCase{"no", document(flag("no")), 1},
        DocumentCase{"another_root",
                     "<Settings>" + flag("true") + "</Settings>", 0},
        DocumentCase{"the_entry_twice",
                     document(flag("true") + flag("true")), 0},
        DocumentCase{"the_flag_twice",
                     document("<AudioVideoServerInfo><AudioVideoEnabled>true</AudioVideoEnabled>"
                                                   "<AudioVideoEnabled>true</AudioVideoEnabled></AudioVideoServerInfo>"),
                     0},
        DocumentCase{"names_in_another_case",
                     document("<audiovideoserverinfo><AudioVideoEnabled>true</AudioVideoEnabled>"
                                                   "</audiovideoserverinfo>"),
                     0},
        DocumentCase{"the_flag_outside_its_entry",
                     document("<AudioVideoEnabled>true</AudioVideoEnabled>"), 0},
        DocumentCase{"no_entry", document(""), 0},
        DocumentCase{"not_XML", "AudioVideoEnabled=true", 0},
        DocumentCase{"a_doctype", "<!DOCTYPE Configuration><Configuration>" + flag("true") +
                                      "</Configuration>", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Status 1 marks an answer that arrived without a body, be it a 200 or a 204. A failing status
// code gives no Status, even when a readable document comes with it.
TEST_F(AVConfigurationTest, FailedAnswersSayDisabledAndOnlyABodylessOneSaysStatus) {
    struct Case {
        const char* query;
        base::Dictionary expected;
    };
    const Case cases[] = {
        {"body.studybrowser=body", {{"Enabled", false}, {"Status", 1}}},  // 200 without a body
        {"status.studybrowser=404", enabledOnly(false)},                  // the document, with a failing status
        {"fail.studybrowser=500", enabledOnly(false)},
        {"status.studybrowser=204", {{"Enabled", false}, {"Status", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // Clearing first keeps one case's script from acting on the next.
        ASSERT_NO_FATAL_FAILURE(configure(std::string("clear=true&") + c.query));
        const auto result = load();
        EXPECT_EQ(result, c.expected) << show(result);
    }
}

TEST_F(AVConfigurationTest, AServerOlderThanFourAsksNothingAndDeliversNothing) {
    struct Case {
        const char* version;
        bool asks;
    };
    for (const Case& c : {Case{"3.9.9", false}, Case{"4.0.0", true}}) {
        SCOPED_TRACE(c.version);
        ASSERT_NO_FATAL_FAILURE(configure("clear=true"));
        // The version must be recorded before the request, as it decides whether the operation
        // asks the server at all.
        recordProtocol(c.version);
        CompletionCounter completions;
        auto requester = perform({{OperationTypeKey, 4u}});
        if (c.asks) {
            ASSERT_TRUE(requester->waitForResults(1));
            EXPECT_EQ(unstamped(requester->last()), withServerURL(true));
            EXPECT_EQ(targets("studybrowser").size(), 1u);
        } else {
            // Nothing was started: one pass of the loop shows that no answer is on its way.
            bool passed = false;
            base::RunLoop::main().post([&] { passed = true; });
            ASSERT_TRUE(pumpUntil([&] { return passed; }));
            EXPECT_EQ(completions.count(), 0);
            EXPECT_TRUE(requester->results.empty());
            EXPECT_TRUE(targets("studybrowser").empty());
            EXPECT_TRUE(log.contains("INFO Audio/Video is not supported with this server version"));
        }
    }
}

// The create function without arguments is closed off: it throws instead of giving an object.
TEST(AVConfigurationOperation, PlainInitialisationIsRefused) {
    EXPECT_THROW(LoadAVConfigurationOperation::create(), base::Exception);
}

}  // namespace
}  // namespace orvixtest
