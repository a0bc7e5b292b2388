#include <gtest/gtest.h>

#include <map>

#include "Zentile/Renderers/ZTImageHeader.h"
#include "TileBatchBuilder.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

using namespace zentile;

namespace {

// Huffman tables by class and identifier (the byte before the 16 counts), each as counts followed by symbols.
std::map<int, std::vector<std::uint8_t>> tablesOf(const std::uint8_t* segment, std::size_t length) {
    std::map<int, std::vector<std::uint8_t>> tables;
    std::size_t at = 4;
    while (at + 17 <= length) {
        int id = segment[at];
        std::size_t symbols = 0;
        for (int i = 0; i < 16; ++i) symbols += segment[at + 1 + i];
        tables[id].assign(segment + at + 1, segment + at + 17 + symbols);
        at += 17 + symbols;
    }
    return tables;
}

TEST(ZTImageHeader, HuffmanSegmentHoldsTheTablesLibjpegUsesByDefault) {
    const auto& dht = ZTImageHeader::dhtHeader();
    EXPECT_EQ(dht.size(), 420u);
    EXPECT_EQ(dht[0], 0xFF);
    EXPECT_EQ(dht[1], 0xC4);
    EXPECT_EQ((dht[2] << 8 | dht[3]), 418);
    auto ours = tablesOf(dht.data(), dht.size());
    ASSERT_EQ(ours.size(), 4u);

    // A colour picture encoded without optimised tables carries the standard ones, one per segment.
    auto split = tiletest::split(tiletest::solidJPEG(16, 16, {200, 30, 90}));
    std::map<int, std::vector<std::uint8_t>> theirs;
    for (const auto& segment : split.huffmanTables) theirs.merge(tablesOf(segment.bytes(), segment.length()));
    EXPECT_EQ(ours, theirs);
    // And in the order of the standard: DC luminance, DC chrominance, AC luminance, AC chrominance.
    EXPECT_EQ(dht[4], 0x00);
    EXPECT_EQ(dht[4 + 17 + 12], 0x01);
    EXPECT_EQ(dht[4 + 2 * (17 + 12)], 0x10);
    EXPECT_EQ(dht[4 + 2 * (17 + 12) + 17 + 162], 0x11);
}

TEST(ZTImageHeader, FixUpMarksJFIFAndAppendsTheTablesWithoutTouchingTheInput) {
    auto header = tiletest::split(tiletest::solidJPEG(16, 16, {10, 20, 30})).aviHeader;
    ASSERT_TRUE(ZTImageHeader::isMotionJpegHeader(header));
    base::Data before = header;
    base::Data fixed = ZTImageHeader::aviToJfif(header);
    EXPECT_EQ(header, before);
    ASSERT_EQ(fixed.length(), header.length() + 420);
    EXPECT_EQ(fixed.bytes()[0], 0xFF);
    EXPECT_EQ(fixed.bytes()[1], 0xD8);
    EXPECT_EQ(fixed.subdata(6, 4).toString(), "JFIF");
    EXPECT_EQ(fixed.subdata(0, 6), header.subdata(0, 6));
    EXPECT_EQ(fixed.subdata(10, header.length() - 10), header.subdata(10, header.length() - 10));
    const auto& dht = ZTImageHeader::dhtHeader();
    EXPECT_EQ(fixed.subdata(header.length(), 420), base::Data(dht.data(), dht.size()));
}

// Nine bytes cannot hold the mark, so they are neither checked nor fixed up; from ten bytes on, a header
// without the mark raises the alert (the contrast shows the alert would be seen).
TEST(ZTImageHeader, ShortDataPassesUnchangedWithoutAnAlert) {
    auto window = ui::Window::create();
    window->setRootViewController(ui::ViewController::create());
    window->makeKeyAndVisible();
    ui::AlertController::clearPresentedAlerts();

    const std::string_view notMarked("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11);
    for (std::size_t n : {0u, 1u, 9u}) {
        base::Data data(notMarked.substr(0, n));
        EXPECT_EQ(ZTImageHeader::aviToJfif(data), data) << n;
        EXPECT_TRUE(ui::AlertController::presentedAlerts().empty()) << n;
    }
    base::Data ten(notMarked.substr(0, 10));
    EXPECT_EQ(ZTImageHeader::aviToJfif(ten).length(), 10u + 420u);
    ASSERT_EQ(ui::AlertController::presentedAlerts().size(), 1u);
    EXPECT_NE(ui::AlertController::presentedAlerts()[0]->message().value_or("").find("Invalid header"),
              std::string::npos);

    ui::Window::setKeyWindow(nullptr);
    ui::AlertController::clearPresentedAlerts();
}

TEST(ZTImageHeader, DecodesAHeaderAndScanIntoThePicture) {
    auto split = tiletest::split(tiletest::solidJPEG(16, 8, {250, 0, 0}));
    base::Data stream = split.aviHeader;
    stream.append(split.scan);
    auto image = ZTImageHeader::decode(stream);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 16);
    EXPECT_EQ(image->height(), 8);
    EXPECT_GT(image->pixelAt(3, 3) >> 16 & 0xFF, 230u);
    EXPECT_FALSE(ZTImageHeader::decodeToCGImageRef(base::Data(std::string_view("garbage bytes here"))));
}

}  // namespace
