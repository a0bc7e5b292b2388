// The call kit's engine is a module of its own: a program maps none of GStreamer, libnice or libsoup until its first
// call, and maps them once a publisher starts capturing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/RunLoop.h"
#include "platform/kits/VideoPictureView.h"
#include "platform/kits/VideoPublisher.h"
#include "platform/kits/VideoSession.h"

namespace {

bool mapped(const std::string& library) {
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    return text.find(library) != std::string::npos;
}

// Exits with 0 when nothing was mapped before the first capture and everything after it.
[[noreturn]] void mapsOnlyOnFirstUse() {
    const char* const libraries[] = {"libgstreamer-1.0", "libnice", "libsoup-3.0", "libplatform-video"};
    for (const char* library : libraries)
        if (mapped(library)) std::_Exit(10);
    // A session made (not connected) needs none of them either.
    auto session = kits::VideoSession::create("key@ws://127.0.0.1:1/video", "session", {});
    if (mapped("libgstreamer-1.0")) std::_Exit(11);
    ::setenv("ZT_VIDEO_TEST_SOURCES", "1", 1);
    auto publisher = kits::VideoPublisher::create({}, "camera");
    const bool captured = base::RunLoop::main().runUntil([&] { return publisher->view()->framesShown() > 0; }, 30);
    for (const char* library : libraries)
        if (!mapped(library)) std::_Exit(12);
    std::_Exit(captured ? 0 : 13);
}

TEST(VideoModuleTest, TheMediaLibrariesAreMappedOnlyOnceACallNeedsThem) {
    // A fresh process of this program, whatever the tests before this one loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(mapsOnlyOnFirstUse(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
