/*
 * Renders a window to an image, saves it as a PNG and returns the image for further checks.
 */
#include "support/WindowScreenshot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/ui/Transaction.h"

namespace orvixtest {

std::shared_ptr<ui::Image> writeWindowScreenshot(ui::Window& window, const std::string& name) {
    // Pending changes and layout are settled first, so the picture shows the window's current
    // state.
    ui::Transaction::flush();
    window.layoutIfNeeded();
    auto shot = window.snapshotImage(2);
    // ASSERT_TRUE compiles only in functions returning void, so the failure is noted here and the
    // null case returns separately. A failed PNG write also fails the test, but the image is still
    // returned.
    EXPECT_TRUE(shot);
    if (!shot) return nullptr;
    const char* dir = std::getenv("ZT_SCREENSHOT_DIR");
    auto path = (dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path()) / (name + ".png");
    EXPECT_TRUE(shot->writePNG(path.string())) << path;
    ::testing::Test::RecordProperty("screenshot", std::filesystem::absolute(path).string());
    std::printf("screenshot: %s\n", std::filesystem::absolute(path).string().c_str());
    return shot;
}

}  // namespace orvixtest
