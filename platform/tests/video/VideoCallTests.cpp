// Calls between processes through the real kit: the reference server's video service, WebRTC on loopback.
#include <gtest/gtest.h>

#include <cmath>

#include "CallMembers.h"

namespace {

using calltest::Member;

// A sanitized build takes its time to start GStreamer and to encode; every wait has this bound.
constexpr double kBound = 45;

class VideoCallTest : public ::testing::Test {
protected:
    refserver::ReferenceServerProcess server{{ZT_REFERENCE_SERVER_BINARY, {}, "demo", "demo"}};
    std::unique_ptr<Member> member(const calltest::Credentials& call, Member::Sources sources = {}) {
        return std::make_unique<Member>(ZT_VIDEO_CALL_MEMBER_BINARY, call, sources);
    }
    // The status line that shows a member receiving pictures and sound for a while.
    static std::optional<calltest::Status> receiving(Member& who) {
        std::optional<calltest::Status> seen;
        who.waitFor(
            [&](const std::string& line) {
                auto status = calltest::parseStatus(line);
                if (!status || status->frames < 20 || status->level < 0.02) return false;
                seen = status;
                return true;
            },
            kBound);
        return seen;
    }
};

TEST_F(VideoCallTest, TwoMembersSeeEachOthersPatternAndHearEachOthersTone) {
    const auto call = calltest::newCall(server.port());
    // Red at 440 Hz on one side, blue at 1000 Hz on the other (videotestsrc's patterns 4 and 6).
    auto red = member(call, {4, 440});
    auto blue = member(call, {6, 1000});
    auto atRed = receiving(*red);
    auto atBlue = receiving(*blue);
    ASSERT_TRUE(atRed) << "the red member received nothing";
    ASSERT_TRUE(atBlue) << "the blue member received nothing";
    EXPECT_GT(atRed->b, 180);
    EXPECT_LT(atRed->r, 70);
    EXPECT_GT(atBlue->r, 180);
    EXPECT_LT(atBlue->b, 70);
    EXPECT_NEAR(atRed->tone, 1000, 60);
    EXPECT_NEAR(atBlue->tone, 440, 40);
    EXPECT_GE(atRed->delay, 0) << "the test pictures carry their capture time";
}

TEST_F(VideoCallTest, CredentialsTheServiceDidNotHandOutAreRefused) {
    const auto call = calltest::newCall(server.port());
    const std::string address = call.apiKey.substr(call.apiKey.find('@'));
    const struct {
        const char* what;
        calltest::Credentials credentials;
    } cases[] = {
        {"a wrong token", {call.apiKey, call.sessionId, call.token + "x"}},
        {"another session's id", {call.apiKey, call.sessionId + "x", call.token}},
        {"a wrong key", {"avkey-00000000" + address, call.sessionId, call.token}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto refused = member(c.credentials);
        const auto outcome = refused->waitFor([](const std::string& l) { return l == "connected" || l.rfind("failed", 0) == 0; },
                                              kBound);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(*outcome, "failed 2") << "an authorization failure";
    }
}

TEST_F(VideoCallTest, AMemberThatDiesIsReportedGoneAndAStoppedServiceFailsTheSession) {
    const auto call = calltest::newCall(server.port());
    auto first = member(call, {4, 440});
    auto second = member(call, {6, 1000});
    ASSERT_TRUE(first->waitForLine("subscribed", kBound));
    ASSERT_TRUE(second->waitForLine("subscribed", kBound));
    second->kill();
    EXPECT_TRUE(first->waitForLine("streamgone", 10)) << "the dead member's stream ends within seconds";
    EXPECT_TRUE(first->waitForLine("gone connection-", 10));

    ASSERT_TRUE(calltest::control(server.port(), "stop"));
    const auto failed = first->waitForLine("failed", 10);
    ASSERT_TRUE(failed);
    EXPECT_EQ(*failed, "failed 7") << "the connection was dropped";
}

}  // namespace
