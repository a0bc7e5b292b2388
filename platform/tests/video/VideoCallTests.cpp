// Calls between processes through the real kit: the reference server's video service, WebRTC on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>

#include "CallMembers.h"
#include "platform/base/RunLoop.h"
#include "platform/kits/VideoKitEngine.h"
#include "platform/kits/VideoPictureView.h"
#include "platform/kits/VideoSession.h"

namespace {

using calltest::Member;

// A sanitized build takes its time to start GStreamer and to encode; every wait has this bound.
constexpr double kBound = 45;

class VideoCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        calltest::transcriptWanted = [] { return ::testing::Test::HasFailure(); };
    }
    void TearDown() override { calltest::transcriptWanted = nullptr; }
    refserver::ReferenceServerProcess server{{ZT_REFERENCE_SERVER_BINARY, {}, "demo", "demo"}};
    std::unique_ptr<Member> member(const calltest::Credentials& call, Member::Sources sources = {}) {
        return std::make_unique<Member>(ZT_VIDEO_CALL_MEMBER_BINARY, call, sources);
    }
    // The first status line in which a member shows what it is to receive. A call on a loaded machine takes its time
    // to come up and to settle its sound (a second of sound that began in silence, or was patched over while the
    // machine was busy, reads as another tone), so the wait is for what the member shows, within the bound, and not
    // for a count of pictures.
    static std::optional<calltest::Status> receiving(Member& who, const std::function<bool(const calltest::Status&)>& shows) {
        std::optional<calltest::Status> seen;
        who.waitFor(
            [&](const std::string& line) {
                auto status = calltest::parseStatus(line);
                if (!status || status->frames == 0 || !shows(*status)) return false;
                seen = status;
                return true;
            },
            kBound);
        return seen;
    }
    // The last status line a member said, to tell what it received instead.
    static std::string lastStatus(const Member& who) {
        const auto lines = who.lines();
        for (auto line = lines.rbegin(); line != lines.rend(); ++line)
            if (line->rfind("status ", 0) == 0) return *line;
        return "no status line";
    }
};

bool hears(const calltest::Status& status, double tone, double within) {
    return status.level >= 0.02 && std::fabs(status.tone - tone) <= within;
}

TEST_F(VideoCallTest, TwoMembersSeeEachOthersPatternAndHearEachOthersTone) {
    const auto call = calltest::newCall(server.port());
    // Red at 440 Hz on one side, blue at 1000 Hz on the other (videotestsrc's patterns 4 and 6).
    auto red = member(call, {4, 440});
    auto blue = member(call, {6, 1000});
    const auto atRed = receiving(*red, [](const calltest::Status& s) { return s.b > 180 && s.r < 70 && hears(s, 1000, 60); });
    const auto atBlue = receiving(*blue, [](const calltest::Status& s) { return s.r > 180 && s.b < 70 && hears(s, 440, 40); });
    ASSERT_TRUE(atRed) << "the red member did not see blue and hear 1000 Hz; its last status: " << lastStatus(*red);
    ASSERT_TRUE(atBlue) << "the blue member did not see red and hear 440 Hz; its last status: " << lastStatus(*blue);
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

// A count the service answers on its control endpoint ("members", "refusals").
int serviceCount(int port, const std::string& what) {
    httplib::Client client("127.0.0.1", port);
    auto answer = client.Get("/_control/video");
    std::smatch match;
    const std::regex count("\"" + what + "\":([0-9]+)");
    return answer && std::regex_search(answer->body, match, count) ? std::stoi(match[1]) : -1;
}
int membersOf(int port) { return serviceCount(port, "members"); }
int refusalsOf(int port) { return serviceCount(port, "refusals"); }

TEST_F(VideoCallTest, AFrozenMemberIsReportedGoneAndOnResumingFindsItsSessionFailedAndJoinsAgain) {
    const auto call = calltest::newCall(server.port());
    auto first = member(call, {4, 440});
    auto frozen = member(call, {6, 1000, true});
    ASSERT_TRUE(first->waitForLine("subscribed", kBound));
    ASSERT_TRUE(frozen->waitForLine("subscribed", kBound));
    ASSERT_EQ(membersOf(server.port()), 2);

    frozen->freeze();
    // Its TCP connection stays open; only its silence tells. The bound is that of a dead member's report with room
    // for a loaded machine.
    const auto frozenAt = std::chrono::steady_clock::now();
    EXPECT_TRUE(first->waitForLine("streamgone", 20)) << "the frozen member's stream ends";
    EXPECT_TRUE(first->waitForLine("gone connection-", 20)) << "the frozen member leaves the call";
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - frozenAt).count();
    EXPECT_GT(took, 3) << "a member is not taken for gone at its first late heartbeat";
    EXPECT_EQ(membersOf(server.port()), 1);

    frozen->thaw();
    const auto failed = frozen->waitForLine("failed", kBound);
    ASSERT_TRUE(failed) << "the resumed member's session has failed";
    EXPECT_EQ(*failed, "failed 7") << "as a dropped connection";
    EXPECT_TRUE(frozen->waitForLines("connected", 2, kBound)) << "it joins again";
    EXPECT_TRUE(first->waitForLines("subscribed", 2, kBound)) << "and its pictures come again";
    EXPECT_EQ(membersOf(server.port()), 2) << "the call counts it once, no ghost";
}

// What a call screen does with a failed session: a new session at once, without limit.
class EagerReconnector : public kits::VideoSessionDelegate, public std::enable_shared_from_this<EagerReconnector> {
public:
    EagerReconnector(calltest::Credentials call) : _call(std::move(call)) {}
    void start() {
        _session = kits::VideoSession::create(_call.apiKey, _call.sessionId, weak_from_this());
        base::Error error;
        if (!_session->connectWithToken(_call.token, &error)) immediate.push_back(error.code);
    }
    void sessionDidFailWithError(const std::shared_ptr<kits::VideoSession>&, const base::Error& error) override {
        failures.push_back({std::chrono::steady_clock::now(), error.code});
        start();
    }
    void sessionDidConnect(const std::shared_ptr<kits::VideoSession>&) override { connected = true; }
    void stop() {
        if (_session && _session->state() != kits::VideoSession::State::Disconnected) _session->disconnect();
        _session.reset();
    }
    std::vector<std::pair<std::chrono::steady_clock::time_point, long long>> failures;
    std::vector<long long> immediate;
    bool connected = false;

private:
    calltest::Credentials _call;
    std::shared_ptr<kits::VideoSession> _session;
};

TEST_F(VideoCallTest, ConnectAttemptsArePacedAndARefusedTokenIsGivenUpAfterAFewRefusals) {
    const auto call = calltest::newCall(server.port());
    const struct {
        const char* what;
        calltest::Credentials credentials;
        long long code;
    } cases[] = {
        {"a refused token", {call.apiKey, call.sessionId, call.token + "x"}, kits::VideoKitErrorAuthorizationFailure},
        // Nothing listens on port 1 of the loopback.
        {"an unreachable service", {"avkey-0@ws://127.0.0.1:1/video", call.sessionId, call.token},
         kits::VideoKitErrorConnectionDropped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& kit = kits::VideoKitEngine::shared();
        kit.resetPacing();
        const int refusalsBefore = refusalsOf(server.port());
        auto screen = std::make_shared<EagerReconnector>(c.credentials);
        screen->start();
        constexpr std::size_t kFailures = 5;
        ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return screen->failures.size() >= kFailures; }, kBound));
        screen->stop();
        EXPECT_TRUE(screen->immediate.empty());
        EXPECT_FALSE(screen->connected);
        for (const auto& failure : screen->failures) EXPECT_EQ(failure.second, c.code);
        // Each retry waits longer than the one before (0.5 s, 1 s, 2 s, ...), so a screen that retries at once
        // never makes the kit spin.
        auto gap = [&](std::size_t i) {
            return std::chrono::duration<double>(screen->failures[i + 1].first - screen->failures[i].first).count();
        };
        EXPECT_GT(gap(0), kits::VideoKitEngine::kFirstRetryDelay * 0.8);
        for (std::size_t i = 1; i + 1 < kFailures; ++i) EXPECT_GT(gap(i), gap(i - 1) * 1.5) << "retry " << i;
        if (c.code == kits::VideoKitErrorAuthorizationFailure) {
            EXPECT_EQ(refusalsOf(server.port()) - refusalsBefore, kits::VideoKitEngine::kRefusalsBeforeGivingUp)
                << "after a few refusals the service is not asked again";
            EXPECT_EQ(kits::VideoPictureView::kitNotice(), "The video service refused this call.");
        }
        kit.resetPacing();
    }
}

}  // namespace
