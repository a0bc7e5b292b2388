/*
 * Feeds binary tile batches to the tile loader and checks which are accepted, what each tile then
 * holds and how refusals and odd headers are reported. A batch is six little-endian 32-bit words
 * (image size, scaled size, tile count, header length), the shared JPEG header, then per tile five
 * words (corner, size, data length) and its scan. Bad lengths, mismatched sizes and corners
 * outside the image refuse the whole batch, while a scan that does not decode costs just that tile
 * its picture. The log and the presented alerts are shared by the process, so tests that read them
 * mark or clear them first.
 */
#include <gtest/gtest.h>

#include "Zentile/Log/ZTLog.h"
#include "Zentile/Diagnostics/ZTTraceLogger.h"
#include "Zentile/Renderers/ZTTileLoader.h"
#include "TileBatchBuilder.h"
#include "platform/base/Exception.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/LogCapture.h"

#include <algorithm>
#include <cstring>

using namespace zentile;

namespace {

using tiletest::RGB;

// These return unsigned values, to match the unsigned limits they are compared with.
std::uint32_t red(const ui::Image& image, int x, int y) { return image.pixelAt(x, y) >> 16 & 0xFF; }
std::uint32_t green(const ui::Image& image, int x, int y) { return image.pixelAt(x, y) >> 8 & 0xFF; }
std::uint32_t blue(const ui::Image& image, int x, int y) { return image.pixelAt(x, y) & 0xFF; }

TEST(ZTTileLoader, ParsesEveryTileWithItsPlaceAndPicture) {
    // The third tile starts at row 32 and is 32 high, so it reaches row 64 of a 48-row image; that
    // is allowed, as its corner lies inside.
    auto batch = tiletest::solidTileBatch(64, 48, 32,
                                          {{{0, 0}, RGB{250, 0, 0}}, {{32, 0}, RGB{0, 250, 0}}, {{0, 32}, RGB{0, 0, 250}}});
    auto loader = ZTTileLoader::create();
    auto set = loader->loadTiles(batch);
    ASSERT_TRUE(set);
    ASSERT_EQ(set->tiles().size(), 3u);
    EXPECT_TRUE(set->encodingParameters().empty());
    struct Expect {
        std::uint64_t x, y;
        int channel;  // 0 red, 1 green, 2 blue
    } expect[] = {{0, 0, 0}, {32, 0, 1}, {0, 32, 2}};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& tile = set->tiles()[i];
        EXPECT_EQ(tile->tileX(), expect[i].x);
        EXPECT_EQ(tile->tileY(), expect[i].y);
        EXPECT_EQ(tile->tileWidth(), 32u);
        EXPECT_EQ(tile->tileHeight(), 32u);
        EXPECT_EQ(tile->imageWidth(), 64u);
        EXPECT_EQ(tile->imageHeight(), 48u);
        EXPECT_EQ(tile->scaleToWidth(), 64u);
        EXPECT_EQ(tile->scaleToHeight(), 48u);
        ASSERT_TRUE(tile->image()) << i;
        const ui::Image& image = *tile->image();
        EXPECT_EQ(image.width(), 32);
        // JPEG is lossy, so the middle pixel is held to limits (above 230, below 25) and not to
        // the exact 250 and 0.
        std::uint32_t channels[3] = {red(image, 16, 16), green(image, 16, 16), blue(image, 16, 16)};
        for (int c = 0; c < 3; ++c) {
            if (c == expect[i].channel)
                EXPECT_GT(channels[c], 230u) << i;
            else
                EXPECT_LT(channels[c], 25u) << i;
        }
    }
    // The sizes travel on the tiles; the loader's own width, height and resize count stay at zero
    // after a load.
    EXPECT_EQ(loader->width(), 0u);
    EXPECT_EQ(loader->resize()->count(), 0u);
    EXPECT_EQ(loader->height(), 0u);
}

TEST(ZTTileLoader, ABatchOfNoTilesIsAnEmptySetAndTrailingBytesAreIgnored) {
    auto header = tiletest::split(tiletest::solidJPEG(8, 8, {1, 2, 3})).aviHeader;
    // With no tiles the batch still carries its 24 bytes of counts and sizes and the shared
    // header.
    auto empty = tiletest::makeBatch(8, 8, 8, 8, header, {});
    auto set = ZTTileLoader::create()->loadTiles(empty);
    ASSERT_TRUE(set);
    EXPECT_TRUE(set->tiles().empty());
    auto batch = tiletest::solidTileBatch(8, 8, 8, {{{0, 0}, RGB{9, 9, 9}}});
    // The tile count says where reading ends, so bytes after the last counted tile do not matter.
    batch.append("extra", 5);
    set = ZTTileLoader::create()->loadTiles(batch);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->tiles().size(), 1u);
}

// Every cut of a valid batch, and batches whose lengths or counts lie, are refused without reading past the end
// (the address sanitizer watches each read).
TEST(ZTTileLoader, RefusesEveryPayloadShorterThanItClaims) {
    auto batch = tiletest::solidTileBatch(32, 16, 16, {{{0, 0}, RGB{250, 0, 0}}, {{16, 0}, RGB{0, 0, 250}}});
    auto loader = ZTTileLoader::create();
    // The loop stops one byte short of the full batch, which is valid; the last check of this test
    // confirms that.
    for (std::size_t cut = 0; cut < batch.length(); ++cut) {
        // Copy into a buffer of exactly that size so any over-read leaves the allocation.
        base::Data shorter(std::vector<std::uint8_t>(batch.bytes(), batch.bytes() + cut));
        EXPECT_FALSE(loader->loadTiles(shorter)) << "cut at " << cut;
    }

    // Overwrites one little-endian word in a copy, so the valid batch serves every case.
    auto patched = [&](std::size_t offset, std::uint32_t value) {
        base::Data copy = batch;
        for (int i = 0; i < 4; ++i) copy.mutableBytes()[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return copy;
    };
    // The header length is the sixth word, at byte 20. Its low two bytes are enough, since these
    // headers are far shorter than 65536 bytes.
    std::uint32_t headerLength = batch.bytes()[20] | batch.bytes()[21] << 8;
    // Six words of four bytes come before the header, hence 24. Within a record the data length is
    // the fifth word, at offset 16.
    std::size_t firstRecord = 24 + headerLength;
    // The first case also catches a sum that wraps: 0xFFFFFFF0 + 24 is 8 in 32 bits and would look
    // as if it fitted. The second asks for one byte more than the length - 24 that remain after
    // the fixed words.
    struct Case {
        const char* name;
        base::Data bytes;
    } cases[] = {
        {"header length past the end", patched(20, 0xFFFFFFF0u)},
        {"header length one too many", patched(20, static_cast<std::uint32_t>(batch.length() - 24 + 1))},
        {"tile count of four billion", patched(16, 0xFFFFFFFFu)},
        {"one tile more than present", patched(16, 3)},
        {"tile data length past the end", patched(firstRecord + 16, 0x7FFFFFFFu)},
    };
    for (const auto& c : cases) {
        // checkBatch returns a value when it refuses and nothing when the batch is acceptable.
        EXPECT_TRUE(ZTTileLoader::checkBatch(c.bytes).has_value()) << c.name;
        EXPECT_FALSE(loader->loadTiles(c.bytes)) << c.name;
    }
    EXPECT_FALSE(ZTTileLoader::checkBatch(batch).has_value());
}

// A tile's bitmap takes the size its stream's frame header gives, whatever its record says: a batch whose tiles
// disagree with their records, or start outside the image, is refused before anything is decoded (two records of
// 16 x 16 under a header of 8192 x 8192 would cost two 256 MiB bitmaps), with one line for the batch.
TEST(ZTTileLoader, RefusesTilesThatDisagreeWithTheirRecordsOrLieOutsideTheImage) {
    const LogCapture capture(ZTLog::logLevel());
    auto tile = tiletest::split(tiletest::solidJPEG(16, 16, {200, 10, 10}));
    // The scans still belong to 16 x 16 pictures; only the size in the shared frame header is
    // changed.
    auto huge = tiletest::withFrameSize(tile.aviHeader, 8192, 8192);
    // Just the corner decides whether a tile is outside: in an image 32 wide, x may be 0 to 31, so
    // 32 is refused. A tile 16 wide at x 16 of a 24-wide image ends at 32 and is accepted.
    struct Case {
        const char* name;
        base::Data batch;
        const char* reason;  // nullptr: accepted
    } cases[] = {
        {"a header of 8192 x 8192 over records of 16 x 16",
         tiletest::makeBatch(8192, 8192, 8192, 8192, huge, {{0, 0, 16, 16, tile.scan}, {16, 0, 16, 16, tile.scan}}),
         "decodes to 8192 x 8192 pixels, its record says 16 x 16"},
        {"a record narrower than its stream",
         tiletest::makeBatch(32, 16, 32, 16, tile.aviHeader, {{0, 0, 16, 16, tile.scan}, {16, 0, 8, 16, tile.scan}}),
         "tile 1 at 16_0 decodes to 16 x 16 pixels, its record says 8 x 16"},
        {"a corner right of the image",
         tiletest::makeBatch(32, 16, 32, 16, tile.aviHeader, {{32, 0, 16, 16, tile.scan}}),
         "tile 0 at 32_0 lies outside the image of 32 x 16"},
        {"a corner below the image",
         tiletest::makeBatch(32, 16, 32, 16, tile.aviHeader, {{0, 16, 16, 16, tile.scan}}),
         "lies outside the image"},
        {"an edge tile reaching past the image (shown clipped)",
         tiletest::makeBatch(24, 12, 24, 12, tile.aviHeader, {{0, 0, 16, 16, tile.scan}, {16, 0, 16, 16, tile.scan}}),
         nullptr},
    };
    auto loader = ZTTileLoader::create();
    for (const auto& c : cases) {
        // The log goes on growing from case to case, so a line with the case's name marks where
        // its own messages begin.
        const std::string marker = std::string("-- ") + c.name;
        ZTTraceLogger::sharedInstance()->logLine(marker);
        auto set = loader->loadTiles(c.batch);
        auto lines = ZTTraceLogger::sharedInstance()->getMessages();
        // The search runs backwards to the latest marker, and base() of that reverse iterator is
        // the line just after it. From there to the end are the messages of this case.
        auto since = std::find(lines.rbegin(), lines.rend(), marker).base();
        // If the marker were not found, base() would be the start of the log and older lines would
        // be counted.
        ASSERT_NE(since, lines.begin()) << c.name;
        const auto refusals = std::count_if(since, lines.end(), [](const std::string& line) {
            return line.find("Tile batch refused") != std::string::npos;
        });
        if (!c.reason) {
            ASSERT_TRUE(set) << c.name;
            EXPECT_EQ(set->tiles().size(), 2u) << c.name;
            for (const auto& t : set->tiles()) EXPECT_TRUE(t->image()) << c.name;
            EXPECT_EQ(refusals, 0) << c.name;
            continue;
        }
        EXPECT_FALSE(set) << c.name;
        // Exactly one line for the batch, even where two tiles are wrong, as under the 8192 x 8192
        // header.
        ASSERT_EQ(refusals, 1) << c.name;
        // The refusal must also be the last line logged, as the reason is looked for there.
        EXPECT_NE(lines.back().find(c.reason), std::string::npos) << c.name << ": " << lines.back();
    }
}

TEST(ZTTileLoader, AHeaderThatIsNotMotionJpegStillDecodes) {
    // The header keeps its JFIF mark (no AVI1): the tables are added all the same and the tiles show.
    auto split = tiletest::split(tiletest::solidJPEG(16, 16, {250, 0, 0}));
    // The mark sits at byte 6, after the start marker, the APP0 marker and the segment length, two
    // bytes each. The split helper wrote AVI1 there.
    std::memcpy(split.aviHeader.mutableBytes() + 6, "JFIF", 4);
    auto batch = tiletest::makeBatch(16, 16, 16, 16, split.aviHeader, {{0, 0, 16, 16, split.scan}});
    auto loader = ZTTileLoader::create();
    // One loader takes the same batch three times, so the tiles must show on later batches and not
    // just on the first.
    for (int frame = 0; frame < 3; ++frame) {
        auto set = loader->loadTiles(batch);
        ASSERT_TRUE(set);
        ASSERT_EQ(set->tiles().size(), 1u);
        ASSERT_TRUE(set->tiles()[0]->image());
    }
}

TEST(ZTTileLoader, ATileWhoseDataDoesNotDecodeHasNoPicture) {
    auto header = tiletest::split(tiletest::solidJPEG(8, 8, {1, 2, 3})).aviHeader;
    // The four bytes match their stated length and the shared header gives the recorded 8 x 8, so
    // the batch passes its checks and the fault shows up only in decoding.
    auto batch = tiletest::makeBatch(8, 8, 8, 8, header, {{0, 0, 8, 8, base::Data(std::string_view("junk"))}});
    auto set = ZTTileLoader::create()->loadTiles(batch);
    ASSERT_TRUE(set);
    ASSERT_EQ(set->tiles().size(), 1u);
    EXPECT_FALSE(set->tiles()[0]->image());
    // A tile cannot be made without its values: the plain create() throws.
    EXPECT_THROW(ZTTile::create(), base::Exception);
}

}  // namespace

namespace {

// A batch whose shared header is not the Motion-JPEG header the server promises alerts once per loader (one
// loader serves one view) and logs the rest: at frame rate an alert per batch would bury the user.
TEST(ZTTileLoader, AnInvalidHeaderAlertsOncePerViewAndTheTilesStillDecode) {
    // The alert needs a key window with a root controller to be presented on. The list of
    // presented alerts is shared, so it is emptied before counting.
    auto window = ui::Window::create();
    window->setRootViewController(ui::ViewController::create());
    window->makeKeyAndVisible();
    ui::AlertController::clearPresentedAlerts();

    auto tile = tiletest::split(tiletest::solidJPEG(16, 16, {200, 10, 10}));
    base::Data header = tile.aviHeader;
    // Replaces the AVI1 mark with one that is neither AVI1 nor JFIF; the rest of the header stays
    // usable, so the tiles can decode.
    std::memcpy(header.mutableBytes() + 6, "JFXX", 4);
    auto batch = tiletest::makeBatch(16, 16, 16, 16, header, {{0, 0, 16, 16, tile.scan}});

    auto firstView = ZTTileLoader::create();
    for (int frame = 0; frame < 3; ++frame) {
        auto set = firstView->loadTiles(batch);
        ASSERT_TRUE(set);
        ASSERT_EQ(set->tiles().size(), 1u);
        EXPECT_TRUE(set->tiles()[0]->image()) << frame;
    }
    // Three batches, one alert. The assertion also stops the test before an empty list is indexed.
    ASSERT_EQ(ui::AlertController::presentedAlerts().size(), 1u);
    EXPECT_EQ(ui::AlertController::presentedAlerts()[0]->alertTitle(), "Internal Error");
    EXPECT_NE(ui::AlertController::presentedAlerts()[0]->message().value_or("").find("Invalid header"),
              std::string::npos);

    // The limit belongs to the loader: a fresh one alerts for the same batch, which brings the
    // total to two.
    ZTTileLoader::create()->loadTiles(batch);
    EXPECT_EQ(ui::AlertController::presentedAlerts().size(), 2u);

    // The key window and the alerts outlive this test, so both are reset for whatever runs next.
    ui::Window::setKeyWindow(nullptr);
    ui::AlertController::clearPresentedAlerts();
}

}  // namespace
