// The media module as the platform loads it on first use: the decoders work through it, and when it is missing,
// is not a library, or is a library without the module's entry point, every kind of content it serves fails with
// an error that names the content and the reason, while the rest of the toolkit goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "ui/UiTestSupport.h"
#include "support/TemporaryDirectory.h"
#include "support/VideoClips.h"
#include "platform/ui/DocumentView.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/MediaModule.h"
#include "platform/documents/PdfDocument.h"
#include "platform/documents/VideoPlayer.h"

namespace {

// A 2 x 2 BMP of 24 bits, rows from the bottom.
base::Data smallBMP() {
    std::string out = "BM";
    auto put = [&](unsigned value, int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(54 + 16, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(2, 4);
    put(2, 4);
    put(1, 2);
    put(24, 2);
    for (int i = 0; i < 6; ++i) put(0, 4);
    for (int row = 0; row < 2; ++row) out += std::string("\x00\x00\xff\x00\x00\xff\x00\x00", 8);  // red, padded
    return base::Data(std::string_view(out));
}

// Every kind of content the module serves, opened once; the errors they gave (empty where one opened).
struct Outcome {
    std::string video, pdf, tiff, bmp;
};

Outcome openEachKind() {
    Outcome outcome;
    const std::string clip = testclips::encodeClip("mp4", 32, 24, 2, 12);
    auto player = ui::VideoPlayer::create(base::Data(std::string_view(clip)));
    EXPECT_TRUE(base::RunLoop::main().runUntil([&] { return player->firstFrame() || player->isFinished(); }, 20));
    if (!player->firstFrame()) outcome.video = player->error().value_or("(no error)");

    auto view = ui::DocumentView::create({0, 0, 100, 100});
    const std::string pdf = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
    if (!view->loadData(base::Data(std::string_view(pdf)), "application/pdf", &outcome.pdf) && outcome.pdf.empty())
        outcome.pdf = "(no error)";

    const std::string tiff("II*\0\x08\0\0\0\0\0\0\0\0\0\0\0", 16);
    ui::Image::imageWithData(base::Data(std::string_view(tiff)), &outcome.tiff);

    std::string bmpError;
    if (!ui::Image::imageWithData(smallBMP(), &bmpError)) outcome.bmp = bmpError.empty() ? "(no error)" : bmpError;
    return outcome;
}

class MediaModuleTest : public uitest::ToolkitTest {
protected:
    void TearDown() override {
        ui::media::setModulePathForTesting(std::nullopt);
        uitest::ToolkitTest::TearDown();
    }
};

TEST_F(MediaModuleTest, ItSitsBesideThePlatformAndServesEveryKindOfContent) {
    EXPECT_TRUE(std::filesystem::exists(ui::media::modulePath())) << ui::media::modulePath();
    std::string failure;
    ASSERT_TRUE(ui::media::codecs(&failure)) << failure;
    const Outcome outcome = openEachKind();
    EXPECT_EQ(outcome.video, "");
    EXPECT_EQ(outcome.bmp, "");
    // These two bytes strings are damaged: the module's own decoders say so (not the loader).
    EXPECT_NE(outcome.tiff.find("TIFF"), std::string::npos) << outcome.tiff;
    EXPECT_EQ(outcome.tiff.find("media module"), std::string::npos) << outcome.tiff;
    EXPECT_EQ(outcome.pdf.find("media module"), std::string::npos) << outcome.pdf;
}

TEST_F(MediaModuleTest, AModuleThatDoesNotLoadGivesEachContentAClearErrorAndNothingElseBreaks) {
    testsupport::TemporaryDirectory dir;
    dir.write("not-a-library.so", "these bytes are no shared object\n");
    const auto besidePlatform = std::filesystem::path(ui::media::modulePath()).parent_path();
    struct Case {
        const char* name;
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", dir.file("libplatform-media.so"), "does not load"},
        {"not a library", dir.file("not-a-library.so"), "does not load"},
        {"no entry point", (besidePlatform / "libplatform.so").string(), "has no entry point"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::media::setModulePathForTesting(c.path);
        std::string failure;
        EXPECT_EQ(ui::media::codecs(&failure), nullptr);
        EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;

        const Outcome outcome = openEachKind();
        const std::pair<const char*, const std::string*> reports[] = {
            {"video", &outcome.video}, {"PDF", &outcome.pdf}, {"TIFF", &outcome.tiff}, {"BMP", &outcome.bmp}};
        for (const auto& [kind, error] : reports) {
            EXPECT_NE(error->find(kind), std::string::npos) << *error;
            EXPECT_NE(error->find(c.reason), std::string::npos) << *error;
        }
        // The view that was asked for a clip stays empty and answers as a finished one.
        auto view = ui::DocumentView::create({0, 0, 64, 48});
        std::optional<std::string> ready;
        bool called = false;
        view->setVideoReadyHandler([&](const std::optional<std::string>& failure) {
            called = true;
            ready = failure;
        });
        EXPECT_TRUE(view->loadData(base::Data(std::string_view("any bytes")), "video/mp4"));
        ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return called; }, 20));
        ASSERT_TRUE(ready);
        EXPECT_NE(ready->find(c.reason), std::string::npos) << *ready;
        EXPECT_FALSE(view->firstFrameShown());

        // What never needed the module still works: PNG and JPEG pictures.
        auto png = ui::Image::create(2, 2, 8, std::make_unique<std::uint8_t[]>(16));
        ASSERT_TRUE(png);
        EXPECT_TRUE(ui::Image::imageWithData(png->pngData()));
    }
    // Put back, the module loads again and the same content opens.
    ui::media::setModulePathForTesting(std::nullopt);
    const Outcome outcome = openEachKind();
    EXPECT_EQ(outcome.video, "");
    EXPECT_EQ(outcome.bmp, "");
}

}  // namespace
