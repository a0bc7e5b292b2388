// The picture formats beyond JPEG and PNG (TIFF through libtiff, BMP through libavcodec), the PDF page class, and
// the document view's video playback on a stepped display link and a virtual clock.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "support/PixelTestSupport.h"
#include "ui/UiTestSupport.h"
#include "platform/base/Files.h"
#include "support/TemporaryDirectory.h"
#include "support/VideoClips.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/DocumentView.h"
#include "platform/graphics/Image.h"
#include "platform/documents/PdfDocument.h"
#include "platform/documents/VideoPlayer.h"

using uitest::ARGB;
using testsupport::TemporaryDirectory;
using uitest::near;

namespace {

// Low byte first, the byte order both the "II" TIFF header and the BMP header below are written
// in; bits above the sixteenth are dropped.
void put16(std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
// The low half goes first, so the value stays little-endian as a whole: 100000 (0x000186A0) comes
// out as A0 86 01 00.
void put32(std::string& out, unsigned value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// Left half red, right half blue, and a green top row: a swapped channel, a flipped row order or a mirrored
// picture all show.
ARGB colourAt(int x, int y, int width) {
    // The top row is tested before the halves, so it is green over the full width. Below it, at
    // width 24, x 0 to 11 is red and 12 to 23 is blue.
    if (y == 0) return {255, 0, 255, 0};
    return x < width / 2 ? ARGB{255, 255, 0, 0} : ARGB{255, 0, 0, 255};
}

// A TIFF written by libtiff itself: RGB, or RGBA with straight alpha of 128 on the right half.
base::Data tiffPicture(const TemporaryDirectory& dir, int width, int height, bool alpha, uint16_t compression) {
    const std::string path = dir.file(alpha ? "alpha.tif" : "rgb.tif");
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    const int channels = alpha ? 4 : 3;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, channels);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    // Ten rows at four to a strip make strips of 4, 4 and 2 rows, so a reader has to join several
    // strips and cope with a short last one.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 4);
    if (alpha) {
        // This names the fourth sample as alpha that is not multiplied into the colours. The
        // decoder needs it to know that it has to premultiply them itself.
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    std::vector<uint8_t> row(static_cast<size_t>(width) * channels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            ARGB c = colourAt(x, y, width);
            uint8_t* p = &row[static_cast<size_t>(x) * channels];
            p[0] = static_cast<uint8_t>(c.r);
            p[1] = static_cast<uint8_t>(c.g);
            p[2] = static_cast<uint8_t>(c.b);
            if (alpha) p[3] = x < width / 2 ? 255 : 128;
        }
        TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0);
    }
    // Closing writes out the last strip and the directory, so it has to come before the file is
    // read back. The RGB cases share one file name, and each call reads its bytes before the next
    // call overwrites them.
    TIFFClose(tiff);
    return *base::readFile(path);
}

// A minimal TIFF header whose one directory claims the size (no pixels behind it).
base::Data tiffClaiming(unsigned width, unsigned height) {
    std::string out = "II";
    put16(out, 42);
    put32(out, 8);
    put16(out, 6);
    // Each entry is tag, type and value, with the tags in rising order as TIFF asks. Type 3 is a
    // 16-bit value and type 4 a 32-bit one; the first two entries carry the claimed width and
    // height.
    const unsigned entries[][3] = {{256, 4, width}, {257, 4, height}, {258, 3, 8}, {262, 3, 1}, {273, 4, 200}, {279, 4, 1}};
    for (const auto& e : entries) {
        put16(out, e[0]);
        put16(out, e[1]);
        put32(out, 1);
        // The value field is four bytes wide whatever the type. A 16-bit value fills its first two
        // bytes and zeros fill the rest, which keeps each entry at 12 bytes.
        if (e[1] == 3) {
            put16(out, e[2]);
            put16(out, 0);
        } else {
            put32(out, e[2]);
        }
    }
    // A next-directory offset of zero ends the chain. The directory ends at byte 86 (8 + 2 + 6 x
    // 12 + 4), and padding to 220 keeps the strip offset of 200 inside the file, so the claimed
    // size is what stands out.
    put32(out, 0);
    out.resize(220, '\0');
    return base::Data(std::string_view(out));
}

// A 24-bit BMP; rows from the bottom, or from the top when the height is written negative.
base::Data bmpPicture(int width, int height, bool topDown) {
    // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and become 16, while
    // 24 pixels take 72 and need no padding.
    const unsigned rowSize = (static_cast<unsigned>(width) * 3 + 3) & ~3u;
    std::string out = "BM";
    put32(out, 54 + rowSize * height);
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, static_cast<unsigned>(width));
    // The sign of the height carries the row order. A height of -10 is written in two's complement
    // as 0xFFFFFFF6.
    put32(out, topDown ? static_cast<unsigned>(-height) : static_cast<unsigned>(height));
    put16(out, 1);
    put16(out, 24);
    // These six zero fields complete the 40-byte info header, so the pixels start at byte 54, as
    // the offset written above says. The first of them is the compression, where zero means plain
    // pixels.
    for (int i = 0; i < 6; ++i) put32(out, 0);
    for (int i = 0; i < height; ++i) {
        // With 10 rows stored from the bottom, the first row written is y = 9, the last row of the
        // picture. The picture itself is the same in both orders, so both must decode alike.
        const int y = topDown ? i : height - 1 - i;
        std::string row;
        for (int x = 0; x < width; ++x) {
            ARGB c = colourAt(x, y, width);
            row += static_cast<char>(c.b);
            row += static_cast<char>(c.g);
            row += static_cast<char>(c.r);
        }
        row.resize(rowSize, '\0');
        out += row;
    }
    return base::Data(std::string_view(out));
}

// Takes a real 4 x 4 BMP and overwrites only its width and height, the eight bytes from offset 18
// (the 14-byte file header plus the info header's own size field). The pixel data stays that of 4
// x 4, so the header claims far more than the file holds.
base::Data bmpClaiming(int width, int height) {
    auto bmp = bmpPicture(4, 4, false);
    std::string bytes(reinterpret_cast<const char*>(bmp.bytes()), bmp.length());
    std::string size;
    put32(size, static_cast<unsigned>(width));
    put32(size, static_cast<unsigned>(height));
    bytes.replace(18, 8, size);
    return base::Data(std::string_view(bytes));
}

// Three samples tell the layouts apart: a flipped picture loses the green at the top, a mirrored
// one swaps the two bottom samples, and swapped channels change red and blue. A missing image ends
// only this helper, so the caller's loop goes on to its next case.
void expectColours(const std::shared_ptr<ui::Image>& image, int width, int height, int tolerance) {
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), width);
    EXPECT_EQ(image->height(), height);
    EXPECT_TRUE(near(image->pixelAt(width / 2, 0), {255, 0, 255, 0}, tolerance));
    EXPECT_TRUE(near(image->pixelAt(1, height - 1), {255, 255, 0, 0}, tolerance));
    EXPECT_TRUE(near(image->pixelAt(width - 2, height - 1), {255, 0, 0, 255}, tolerance));
}

TEST(DocumentFormats, TiffAndBmpDecodeWithTheirRowsChannelsAndAlpha) {
    TemporaryDirectory dir;
    struct Case {
        const char* name;
        base::Data bytes;
    };
    const std::vector<Case> cases = {
        {"TIFF, uncompressed", tiffPicture(dir, 24, 10, false, COMPRESSION_NONE)},
        {"TIFF, LZW", tiffPicture(dir, 24, 10, false, COMPRESSION_LZW)},
        {"BMP, rows from the bottom", bmpPicture(24, 10, false)},
        {"BMP, rows from the top", bmpPicture(24, 10, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto image = ui::Image::imageWithData(c.bytes, &error);
        EXPECT_EQ(error, "");
        expectColours(image, 24, 10, 2);
    }
    // Straight alpha becomes premultiplied: blue at half opacity is 128, 0, 0, 128.
    auto alpha = ui::Image::imageWithData(tiffPicture(dir, 24, 10, true, COMPRESSION_NONE));
    ASSERT_TRUE(alpha);
    EXPECT_TRUE(near(alpha->pixelAt(1, 5), {255, 255, 0, 0}, 1));
    // Column 20 lies in the right half, where alpha is 128: blue 255 x 128 / 255 gives 128. Had
    // the decoder left the alpha straight, blue would still read 255.
    EXPECT_TRUE(near(alpha->pixelAt(20, 5), {128, 0, 0, 128}, 2));
}

// Each case names a word its error must contain: "refused" for a size that is turned down, the
// format's name for data that cannot be decoded. The 16385 x 1 case has few pixels, so a limit on
// area alone would not catch it; 62994 x 65284 is about 4.1 billion pixels, more than a signed
// 32-bit count holds. The BMP cut at 60 bytes keeps its header and just two pixels.
TEST(DocumentFormats, TiffAndBmpRefuseAbsurdSizesAndDamageWithAnError) {
    auto bmp = bmpPicture(24, 10, false);
    struct Case {
        const char* name;
        base::Data bytes;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"TIFF claiming 100000 x 100000", tiffClaiming(100000, 100000), "refused"},
        {"TIFF claiming 16385 x 1", tiffClaiming(16385, 1), "refused"},
        {"TIFF claiming 0 x 5", tiffClaiming(0, 5), "TIFF"},
        {"TIFF header only", base::Data(std::string_view("II*\0\x08\0\0\0", 8)), "TIFF"},
        {"BMP claiming 62994 x 65284", bmpClaiming(62994, 65284), "refused"},
        {"BMP claiming a negative width", bmpClaiming(-24, 10), "refused"},
        {"BMP cut short", bmp.subdata(0, 60), "BMP"},
        {"BMP signature only", base::Data(std::string_view("BM")), "BMP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(ui::Image::imageWithData(c.bytes, &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// A PDF of pages of 200 x 100 points, each with a black band across its top half.
base::Data pdfOfPages(int pages) {
    // Object number n sits at index n - 1. The second entry is held open for the page tree, whose
    // list of kids is known only after the loop.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (int i = 0; i < pages; ++i) {
        // Each page takes two object numbers, itself and then its content stream: page 0 is
        // objects 3 and 4, page 1 is 5 and 6.
        const int page = 3 + 2 * i;
        kids += std::to_string(page) + " 0 R ";
        // PDF's y axis points up, so a rectangle from y = 50 to 100 is the upper half of the page.
        const std::string stream = "0 g 0 50 200 50 re f";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents " +
                          std::to_string(page + 1) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, because the cross-reference table has
        // to point at the object's first byte.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[24];
        // A cross-reference entry is exactly 20 bytes, the space before the newline included,
        // since readers find entries by multiplying. With the terminator that makes 21, which fits
        // the buffer. The entry for object 0, the head of the free list, is written above, hence
        // the "+ 1" in the counts.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return base::Data(std::string_view(out));
}

// Adds nothing to the toolkit fixture; it groups the tests that need views, players and the main
// run loop, which the plain decoding tests above do without.
class DocumentViewTest : public uitest::ToolkitTest {};

TEST_F(DocumentViewTest, PdfPagesAreDrawnAtTheViewsWidthOnBlack) {
    auto pdf = ui::PdfDocument::documentWithData(pdfOfPages(2));
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->pageCount(), 2);
    EXPECT_EQ(pdf->pageSize(1), (ui::Size{200, 100}));
    // Page indexes start at zero, so 2 is one past the end and gives an empty size instead of an
    // error.
    EXPECT_EQ(pdf->pageSize(2), (ui::Size{0, 0}));
    // At a scale of 2 the 200 x 100 page becomes 400 x 200 pixels, its band covering rows 0 to 99;
    // row 40 falls inside the band and row 160 well below it.
    auto page = pdf->imageOfPage(0, 2);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->width(), 400);
    EXPECT_TRUE(near(page->pixelAt(200, 40), {255, 0, 0, 0}, 2));      // the band
    EXPECT_TRUE(near(page->pixelAt(200, 160), {255, 255, 255, 255}, 2));  // the white page

    // In a 400 x 500 view: page one at 0..200, page two at 200..400, black below.
    auto view = ui::DocumentView::create({0, 0, 400, 500});
    std::string error;
    ASSERT_TRUE(view->loadData(pdfOfPages(2), "application/pdf", &error)) << error;
    EXPECT_FALSE(view->isScrollEnabled());
    auto shot = view->snapshotImage(1);
    ASSERT_TRUE(shot);
    // Fitting 200 points to a width of 400 doubles each page to 200 rows, 100 of band and 100 of
    // white. The samples sit in the middle of each stretch, and 450 lies below both pages.
    const std::vector<std::pair<int, ARGB>> rows = {
        {50, {255, 0, 0, 0}}, {150, {255, 255, 255, 255}}, {250, {255, 0, 0, 0}}, {350, {255, 255, 255, 255}},
        {450, {255, 0, 0, 0}}};
    for (const auto& [y, colour] : rows) EXPECT_TRUE(near(shot->pixelAt(200, y), colour, 3)) << y;

    // The view still holds the good document when the first bad one arrives, so this also shows
    // that a failed load drops the old document. Empty data has to fail in the same way.
    for (const auto& bad : {base::Data(std::string_view("%PDF-1.4 nothing")), base::Data()}) {
        EXPECT_FALSE(view->loadData(bad, "application/pdf", &error));
        EXPECT_NE(error.find("PDF"), std::string::npos) << error;
        EXPECT_EQ(view->pdfDocument(), nullptr);
    }
}

TEST_F(DocumentViewTest, EachContainerShowsItsFirstFramePlaysOnItsClockAndStops) {
    auto clock = installVirtualClock();
    // This setting reaches beyond the view, so the test puts it back at its end. From here frames
    // move only when the test advances the clock and steps the display.
    ui::DisplayLink::setSteppedByHand(true);
    for (const char* container : {"mp4", "avi", "mov"}) {
        SCOPED_TRACE(container);
        const std::string clip = testclips::encodeClip(container, 64, 48, 12, 12);
        ASSERT_FALSE(clip.empty());
        auto view = ui::DocumentView::create({0, 0, 64, 48});
        // All three clips are loaded under the same type, so the AVI and MOV ones have to open
        // although the type says MP4.
        ASSERT_TRUE(view->loadData(base::Data(std::string_view(clip)), "video/mp4"));
        ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return view->firstFrameShown(); }, 20));
        // Frames are compared by pointer from here on: the same pointer means that no new frame
        // was shown, whatever the pixels look like.
        const auto first = view->displayedFrame();
        EXPECT_EQ(first->width(), 64);
        // Still until played, whatever the clock and the display do.
        advance(clock, 1);
        ui::DisplayLink::stepDisplay(5);
        EXPECT_EQ(view->displayedFrame(), first);
        EXPECT_FALSE(view->isPlaying());

        // Played: a frame later on the clock, another picture (the bar has moved).
        view->togglePlayback();
        ASSERT_TRUE(view->isPlaying());
        // The condition drives playback as well as testing it: each pass moves the clock by a
        // sixtieth of a second and steps the display once. The run loop between passes lets
        // decoded frames arrive from the decoder, so the number of passes is not fixed.
        ASSERT_TRUE(base::RunLoop::main().runUntil([&] {
            clock->advance(1.0 / 60);
            ui::DisplayLink::stepDisplay();
            return view->displayedFrame() != first;
        }, 20));
        EXPECT_NE(view->displayedFrame()->pixelAt(3, 40), first->pixelAt(3, 40));

        // Paused, the frame holds; the clock's time while paused is not played.
        view->togglePlayback();
        const auto held = view->displayedFrame();
        const double at = view->playbackTime();
        advance(clock, 5);
        ui::DisplayLink::stepDisplay(10);
        EXPECT_EQ(view->displayedFrame(), held);
        EXPECT_DOUBLE_EQ(view->playbackTime(), at);

        // To the end: the last frame stays.
        view->play();
        ASSERT_TRUE(base::RunLoop::main().runUntil([&] {
            clock->advance(0.1);
            ui::DisplayLink::stepDisplay();
            return view->reachedEnd();
        }, 20));
        EXPECT_FALSE(view->isPlaying());
        // Twelve is the whole clip: pausing and resuming neither skipped a frame nor decoded one
        // twice.
        EXPECT_EQ(view->videoPlayer()->decodedFrameCount(), 12u);
        EXPECT_TRUE(view->displayedFrame());
        // A link left active at the end would keep calling for frames that do not exist.
        EXPECT_EQ(ui::DisplayLink::activeLinkCount(), 0u);

        // The empty page stops and clears.
        view->loadHTMLString("");
        EXPECT_EQ(view->displayedFrame(), nullptr);
        EXPECT_EQ(view->videoPlayer(), nullptr);
    }
    ui::DisplayLink::setSteppedByHand(false);
}

TEST_F(DocumentViewTest, AClipThatDoesNotOpenShowsNothingAndSaysWhy) {
    auto player = ui::VideoPlayer::create(base::Data(std::string_view("not a video at all, just text")));
    // A player counts as finished when it fails too, so this wait ends for a clip that never
    // yields a frame.
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return player->isFinished(); }, 20));
    EXPECT_EQ(player->firstFrame(), nullptr);
    ASSERT_TRUE(player->error());
    EXPECT_NE(player->error()->find("video"), std::string::npos);
    // A view of it stays empty and cannot play.
    auto view = ui::DocumentView::create({0, 0, 64, 48});
    // Loading succeeds here because a clip is opened later, off this call; the failure shows up in
    // the player, hence the wait that follows. An unsupported type, as with text/html below, is
    // refused at once.
    EXPECT_TRUE(view->loadData(base::Data(std::string_view("RIFF....AVI garbage")), "video/x-msvideo"));
    base::RunLoop::main().runUntil([&] { return view->videoPlayer()->isFinished(); }, 20);
    view->play();
    ui::DisplayLink::stepDisplay();
    EXPECT_FALSE(view->firstFrameShown());
    std::string error;
    EXPECT_FALSE(view->loadData(base::Data(std::string_view("x")), "text/html", &error));
    EXPECT_NE(error.find("text/html"), std::string::npos);
}

// A clip that stands still costs its first frame; played, the frames waiting for the display stay within the
// queue's budget in bytes, however large each frame is.
TEST_F(DocumentViewTest, AStillClipDecodesOneFrameAndAPlayedOneKeepsItsQueueWithinItsBudget) {
    constexpr int kWidth = 640, kHeight = 360, kFrames = 24;
    constexpr std::size_t kFrameBytes = std::size_t{kWidth} * kHeight * 4;
    const std::string clip = testclips::encodeClip("mp4", kWidth, kHeight, kFrames, 24);
    ASSERT_FALSE(clip.empty());
    // The last argument is the queue's budget: two frames of 640 x 360 x 4 = 921600 bytes, 1843200
    // in all.
    auto player = ui::VideoPlayer::create(base::Data(std::string_view(clip)), {}, 2 * kFrameBytes);
    // Waiting for the idle decoder as well as the first frame matters: a decoder still at work
    // could raise the count just after it was checked.
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return player->firstFrame() && player->isDecoderIdle(); }, 20));
    EXPECT_EQ(player->decodedFrameCount(), 1u);
    EXPECT_EQ(player->queuedBytes(), kFrameBytes);

    player->setPlaying(true);
    double time = 0;
    // Each round lets the decoder fill the queue until it rests, checks the budget at that fullest
    // point, then takes the frame due, which makes room for more. Without the wait the check could
    // see a half-filled queue and prove little.
    while (!player->isFinished()) {
        ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return player->isDecoderIdle(); }, 20));
        EXPECT_LE(player->queuedBytes(), 2 * kFrameBytes);
        player->takeFrameDueAt(time += 1.0 / 24);
    }
    EXPECT_EQ(player->decodedFrameCount(), std::size_t{kFrames});
    EXPECT_EQ(player->queuedBytes(), 0u);
    EXPECT_FALSE(player->error());

    // Paused again after its first frame, a view's clip decodes nothing more.
    auto view = ui::DocumentView::create({0, 0, 64, 48});
    ASSERT_TRUE(view->loadData(base::Data(std::string_view(clip)), "video/mp4"));
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] { return view->firstFrameShown() && view->videoPlayer()->isDecoderIdle(); }, 20));
    EXPECT_EQ(view->videoPlayer()->decodedFrameCount(), 1u);
    // The view has taken the first frame to show it, so its queue is empty, whereas the bare
    // player above still held one frame.
    EXPECT_EQ(view->videoPlayer()->queuedBytes(), 0u);
}

// The main thread does not wait for a decoder when it lets its player go: the decoder ends on its own thread.
TEST_F(DocumentViewTest, ReleasingAPlayerDoesNotWaitForItsDecoder) {
    // Shared by the main thread and the decoder's thread, with the flags guarded by the lock.
    // releasedFirst records whether the main thread had got past its release before the decoder
    // was allowed to end.
    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        bool released = false;
        bool releasedFirst = false;
        bool ended = false;
    };
    auto gate = std::make_shared<Gate>();
    // Holds the decoder's end until the main thread reports that its release returned. If the
    // release waited for the decoder, the flag could not be set in time: the wait would run out
    // after 20 seconds, return false, and fail the last check. The shared pointer is captured by
    // value, so the gate lives as long as the handler.
    ui::VideoPlayer::setDecoderEndHandlerForTesting([gate] {
        std::unique_lock guard(gate->lock);
        gate->releasedFirst = gate->changed.wait_for(guard, std::chrono::seconds(20), [&] { return gate->released; });
        gate->ended = true;
        gate->changed.notify_all();
    });
    const std::string clip = testclips::encodeClip("mp4", 64, 48, 4, 12);
    auto player = ui::VideoPlayer::create(base::Data(std::string_view(clip)));
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return player->firstFrame() != nullptr; }, 20));
    player.reset();
    {
        std::lock_guard guard(gate->lock);
        gate->released = true;
    }
    gate->changed.notify_all();
    {
        std::unique_lock guard(gate->lock);
        EXPECT_TRUE(gate->changed.wait_for(guard, std::chrono::seconds(20), [&] { return gate->ended; }));
    }
    // The handler is set on the class, not on one player, so it would also run for later tests'
    // decoders. It is cleared only after the wait for this decoder's end.
    ui::VideoPlayer::setDecoderEndHandlerForTesting({});
    EXPECT_TRUE(gate->releasedFirst);
}

// A clip that is cut short or damaged before its first frame says so once, and shows nothing.
TEST_F(DocumentViewTest, AClipWithoutADecodableFrameReportsItsFailure) {
    const std::string clip = testclips::encodeClip("avi", 64, 48, 12, 12);
    ASSERT_FALSE(clip.empty());
    std::string damaged = clip;
    // Past the container's head, every byte of the frames overwritten.
    const std::size_t movie = damaged.find("movi");
    ASSERT_NE(movie, std::string::npos);
    // Starting four bytes on keeps the "movi" tag itself, so the container still reads as an AVI
    // and the failure comes from the frames.
    for (std::size_t i = movie + 4; i < damaged.size(); ++i) damaged[i] = static_cast<char>(0xAA);
    const std::vector<std::pair<std::string, std::string>> clips = {
        {"cut short", clip.substr(0, clip.size() / 3)}, {"damaged", damaged}, {"no video", "not a video at all"}};
    for (const auto& [name, bytes] : clips) {
        SCOPED_TRACE(name);
        auto view = ui::DocumentView::create({0, 0, 64, 48});
        std::vector<std::optional<std::string>> reports;
        // Set before loading so that no report can be missed; the reports go into a list so that a
        // second one would be noticed.
        view->setVideoReadyHandler([&](const std::optional<std::string>& failure) { reports.push_back(failure); });
        ASSERT_TRUE(view->loadData(base::Data(std::string_view(bytes)), "video/x-msvideo"));
        ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !reports.empty(); }, 20));
        // The first report may come before the player is done. Waiting for its end gives a
        // repeated report the chance to arrive before the count is checked.
        base::RunLoop::main().runUntil([&] { return view->videoPlayer()->isFinished(); }, 20);
        ASSERT_EQ(reports.size(), 1u);
        ASSERT_TRUE(reports[0]);
        EXPECT_NE(reports[0]->find("video"), std::string::npos) << *reports[0];
        EXPECT_FALSE(view->firstFrameShown());
    }
    // A whole clip reports that it shows.
    auto view = ui::DocumentView::create({0, 0, 64, 48});
    std::vector<std::optional<std::string>> reports;
    view->setVideoReadyHandler([&](const std::optional<std::string>& failure) { reports.push_back(failure); });
    ASSERT_TRUE(view->loadData(base::Data(std::string_view(clip)), "video/x-msvideo"));
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !reports.empty(); }, 20));
    // Success is a single report without a failure text, told apart from the cases above by the
    // empty optional.
    EXPECT_EQ(reports, std::vector<std::optional<std::string>>{std::nullopt});
    EXPECT_TRUE(view->firstFrameShown());
}

}  // namespace
