// The call screen over the real video-call kit, against the reference server's video service, with the other
// participant a process of its own: its picture comes into the remote window, its death clears that window, and a
// service that goes away and comes back fails the session and sees the screen connect again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "Orvix/AudioVideo/TovAudioVideoViewController.h"
#include "CallMembers.h"
#include "CallScreenTestSupport.h"
#include "platform/base/RunLoop.h"
#include "platform/kits/VideoKitEngine.h"
#include "platform/kits/VideoPictureView.h"
#include "platform/graphics/Image.h"

using namespace orvix;

namespace orvixtest {
namespace {

// A sanitized build takes its time to start GStreamer and to encode.
constexpr double kBound = 45;

class CallScreenRealKitTest : public CallScreenFixture {
protected:
    CallScreenRealKitTest() : CallScreenFixture("Host Tablet") {}
    void SetUp() override {
        ::setenv("ZT_VIDEO_TEST_SOURCES", "1", 1);
        ::setenv("ZT_VIDEO_SOUND", "0", 1);
        kits::VideoKitEngine::shared().resetPacing();
        calltest::transcriptWanted = [] { return ::testing::Test::HasFailure(); };
        CallScreenFixture::SetUp();
    }
    void TearDown() override {
        calltest::transcriptWanted = nullptr;
        CallScreenFixture::TearDown();
        ::unsetenv("ZT_VIDEO_TEST_SOURCES");
        ::unsetenv("ZT_VIDEO_SOUND");
    }
    // The host's call screen over the viewer, connecting with the call's credentials.
    void startHostCall() { showCallScreen(true, call.apiKey, call.sessionId, call.token); }
    bool waitUntil(const std::function<bool()>& condition, double seconds = kBound) {
        return base::RunLoop::main().runUntil(condition, seconds);
    }
    bool showsRemotePictures() const {
        return screen->subscriber() && !screen->collaboratorView()->isHidden() &&
               screen->subscriber()->view()->framesShown() > 5;
    }
    bool connected() const {
        return screen->session() && screen->session()->state() == kits::VideoSession::State::Connected;
    }

    refserver::ReferenceServerProcess server{{ZT_REFERENCE_SERVER_BINARY, {}, "demo", "demo"}};
    calltest::Credentials call = calltest::newCall(server.port());
};

TEST_F(CallScreenRealKitTest, ShowsTheParticipantsPictureAndClearsItsWindowWhenTheParticipantDies) {
    startHostCall();
    auto participant = std::make_unique<calltest::Member>(ZT_VIDEO_CALL_MEMBER_BINARY, call, calltest::Member::Sources{6, 1000});
    ASSERT_TRUE(waitUntil([&] { return showsRemotePictures(); }));
    ASSERT_TRUE(waitUntil([&] { return screen->publisher()->view()->framesShown() > 5; })) << "the local camera shows";
    // The participant's blue, in the middle of the picture the remote window shows.
    const auto picture = screen->subscriber()->view()->picture();
    const std::uint32_t pixel = picture->pixelAt(picture->width() / 2, picture->height() / 3);
    EXPECT_GT(pixel & 0xff, 180u);
    EXPECT_LT((pixel >> 16) & 0xff, 70u);
    EXPECT_TRUE(participant->waitForLine("subscribed", kBound)) << "the participant receives the host";

    participant->kill();
    EXPECT_TRUE(waitUntil([&] { return !screen->subscriber() && screen->collaboratorView()->isHidden(); }, 10))
        << "the dead participant's window is cleared within seconds";
    EXPECT_TRUE(connected()) << "the call itself goes on";
    EXPECT_TRUE(services->callsNamed("showModalAlert").empty()) << "a participant who leaves is no error";
}

// Without a camera (and without the test sources) the local window shows a card that says so, grey enough to be
// seen over the viewer's black: where the window lies shows.
TEST_F(CallScreenRealKitTest, WithoutACameraTheLocalWindowShowsAGreyCardTheViewersBlackSetsOff) {
    std::error_code ignored;
    for (int index = 0; index < 64; ++index)
        if (std::filesystem::exists("/dev/video" + std::to_string(index), ignored))
            GTEST_SKIP() << "this machine has a camera";
    ::unsetenv("ZT_VIDEO_TEST_SOURCES");
    startHostCall();
    ASSERT_TRUE(waitUntil([&] { return screen->publisher() && screen->publisher()->view()->framesShown() > 3; }))
        << "the local window shows";
    const auto picture = screen->publisher()->view()->picture();
    ASSERT_TRUE(picture);
    // A corner of the card, clear of its words.
    const std::uint32_t corner = picture->pixelAt(4, 4);
    for (const int shift : {0, 8, 16}) {
        const unsigned channel = (corner >> shift) & 0xffu;
        EXPECT_GE(channel, 0x30u) << std::hex << corner << ": too dark to tell from the viewer's black";
        EXPECT_LE(channel, 0x80u) << std::hex << corner << ": no dark card";
    }
    // The words in the middle are light.
    unsigned lightest = 0;
    for (int x = 0; x < picture->width(); ++x)
        lightest = std::max(lightest, picture->pixelAt(x, picture->height() / 2) & 0xffu);
    EXPECT_GT(lightest, 0xC0u) << "the card says nothing";
}

TEST_F(CallScreenRealKitTest, AServiceThatGoesAwayFailsTheSessionAndTheScreenConnectsAgainOnceItIsBack) {
    startHostCall();
    ASSERT_TRUE(waitUntil([&] { return connected(); }));

    ASSERT_TRUE(calltest::control(server.port(), "stop"));
    ASSERT_TRUE(waitUntil([&] { return screen->consecutiveFailures() > 0; }, 15)) << "the session fails";
    ASSERT_TRUE(calltest::control(server.port(), "start"));
    EXPECT_TRUE(waitUntil([&] { return connected() && screen->consecutiveFailures() == 0; }))
        << "the screen's reconnection joins the call again";
    auto participant = std::make_unique<calltest::Member>(ZT_VIDEO_CALL_MEMBER_BINARY, call, calltest::Member::Sources{6, 1000});
    EXPECT_TRUE(waitUntil([&] { return showsRemotePictures(); })) << "and the call works as before";
}

}  // namespace
}  // namespace orvixtest
