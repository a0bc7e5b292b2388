// Pictures decoded straight to a smaller size: the same picture as the full decode reduced, at the size asked
// for, keeping the full picture's size in points; damaged bytes fail as the full decode does.
#include <gtest/gtest.h>
#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/PixelTestSupport.h"
#include "platform/graphics/Image.h"
#include "support/PeakResident.h"

namespace {

using namespace uitest;

// A smooth picture with a band of straight alpha, so averaging and premultiplying show.
std::vector<std::uint8_t> rgbaPicture(int width, int height) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 255 / width);
            p[1] = static_cast<std::uint8_t>(y * 255 / height);
            p[2] = 128;
            p[3] = static_cast<std::uint8_t>(y < height / 2 ? 255 : 96);
        }
    return rgba;
}

base::Data greyJPEG(int width, int height) {
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) grey[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>((x + y) * 255 / (width + height));
    tjhandle h = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(h, grey.data(), width, 0, height, TJPF_GRAY, &out, &size, TJSAMP_GRAY, 90, 0);
    base::Data data;
    if (rc == 0) data = base::Data(out, size);
    tjFree(out);
    tjDestroy(h);
    return data;
}

TEST(ImageReducedDecoding, AReducedDecodeIsTheFullPictureReducedAndKeepsItsSizeInPoints) {
    const auto smooth = [](int width, int height) {
        return rgbPicture(width, height, [&](int x, int y) { return ARGB{255, x * 255 / width, y * 255 / height, 90}; });
    };
    struct Case {
        const char* name;
        base::Data bytes;
        int width, height;  // of the full picture
        ui::Image::PixelSize bound;
    };
    const Case cases[] = {
        {"JPEG, a quarter and less", encodeJPEG(smooth(1600, 900), 1600, 900), 1600, 900, {200, 200}},
        {"JPEG, between two of the decoder's scalings", encodeJPEG(smooth(1000, 700), 1000, 700), 1000, 700, {610, 610}},
        {"grey JPEG", greyJPEG(1024, 512), 1024, 512, {100, 100}},
        {"PNG with alpha", encodePNG(rgbaPicture(999, 501), 999, 501), 999, 501, {64, 64}},
        {"PNG to a tall bound", encodePNG(rgbaPicture(300, 1200), 300, 1200), 300, 1200, {1000, 150}},
        {"PNG within the bound", encodePNG(rgbaPicture(80, 60), 80, 60), 80, 60, {640, 640}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        const auto claimed = ui::Image::pixelSizeOfData(c.bytes.bytes(), c.bytes.length());
        ASSERT_TRUE(claimed);
        EXPECT_EQ(*claimed, (ui::Image::PixelSize{c.width, c.height}));
        std::string error;
        auto reduced = ui::Image::imageWithData(c.bytes.bytes(), c.bytes.length(), c.bound, &error);
        ASSERT_TRUE(reduced) << error;
        const auto fitted = ui::fittedPixelSize(c.width, c.height, c.bound);
        EXPECT_EQ(reduced->width(), fitted.width);
        EXPECT_EQ(reduced->height(), fitted.height);
        EXPECT_LE(reduced->width(), c.bound.width);
        EXPECT_LE(reduced->height(), c.bound.height);
        // Within one of its own pixels: one scale serves both sides, rounded to whole pixels.
        EXPECT_NEAR(reduced->size().width, c.width, 1.0 / reduced->scale()) << "its size in points is the full picture's";
        EXPECT_NEAR(reduced->size().height, c.height, 1.0 / reduced->scale());

        auto full = ui::Image::imageWithData(c.bytes);
        ASSERT_TRUE(full);
        auto expected = full->reducedTo(fitted.width, fitted.height);
        ASSERT_TRUE(expected);
        int far = 0;
        for (int y = 1; y + 1 < fitted.height; ++y)
            for (int x = 1; x + 1 < fitted.width; ++x)
                if (!near(reduced->pixelAt(x, y), unpack(expected->pixelAt(x, y)), 10)) ++far;
        EXPECT_LE(far, fitted.width * fitted.height / 50) << "pixels unlike the full picture reduced";
    }
}

// A large PNG of one colour, written row by row at the fastest compression, so that no bitmap of it is made here.
void appendBytes(png_structp png, png_bytep bytes, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), bytes, bytes + length);
}
void flushNothing(png_structp) {}
bool writeUniformPNG(std::vector<std::uint8_t>* out, const std::vector<std::uint8_t>* row, int width, int height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) return false;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, appendBytes, flushNothing);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, row->data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
base::Data uniformPNG(int width, int height) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
    for (std::size_t i = 0; i < row.size(); i += 4) row[i + 1] = 180, row[i + 3] = 255;
    std::vector<std::uint8_t> out;
    return writeUniformPNG(&out, &row, width, height) ? base::Data(std::move(out)) : base::Data();
}

using testsupport::peakResidentBytes;
using testsupport::resetPeakResident;

// A picture far larger than it is shown never exists at its full size: decoding it to a small bound raises the
// process's peak by a small part of its full bitmap.
TEST(ImageReducedDecoding, AHugePictureDecodedSmallNeverHoldsItsFullBitmap) {
    constexpr int kSide = 8192;
    const std::size_t fullBytes = std::size_t{kSide} * kSide * 4;  // 256 MiB
    const base::Data png = uniformPNG(kSide, kSide);
    base::Data jpeg;
    {
        std::vector<std::uint8_t> rgb(std::size_t{kSide} * kSide / 2 * 3, 90);
        jpeg = encodeJPEG(rgb, kSide, kSide / 2);
    }
    struct Case {
        const char* name;
        const base::Data& bytes;
        std::size_t full;
    };
    for (const Case& c : {Case{"PNG", png, fullBytes}, Case{"JPEG", jpeg, fullBytes / 2}}) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        // The first decode of each is the one measured: the pixel-buffer pool keeps a buffer it handed out, so a
        // second decode of the same size would find the full bitmap's buffer there and grow the peak by nothing.
        if (!resetPeakResident()) GTEST_SKIP() << "no resettable peak resident set here";
        const auto before = peakResidentBytes();
        ASSERT_TRUE(before);
        auto picture = ui::Image::imageWithData(c.bytes.bytes(), c.bytes.length(), {40, 40});
        ASSERT_TRUE(picture);
        EXPECT_LE(picture->width(), 40);
        EXPECT_NEAR(picture->size().width, kSide, kSide / 40.0);
        const auto after = peakResidentBytes();
        ASSERT_TRUE(after);
        // A sanitizer may hand pages back between the two readings: the peak then reads lower, never higher.
        const std::size_t grown = *after > *before ? *after - *before : 0;
        EXPECT_LT(grown, c.full / 8) << "the peak grew by " << grown / 1024 << " KiB";
    }
}

// A small JPEG whose frame header claims `side` x `side`: the rest of its stream is the small picture's, so a
// decoder that believes the header allocates for the claimed size and finds its data short.
std::vector<std::uint8_t> jpegClaiming(int side, bool progressive) {
    const std::vector<std::uint8_t> rgb(64 * 64 * 3, 120);
    tjhandle h = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(h, rgb.data(), 64, 0, 64, TJPF_RGB, &out, &size, TJSAMP_444, 90,
                               progressive ? TJFLAG_PROGRESSIVE : 0);
    std::vector<std::uint8_t> bytes;
    if (rc == 0) bytes.assign(out, out + size);
    tjFree(out);
    tjDestroy(h);
    for (std::size_t i = 2; i + 9 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
            bytes[i + 5] = static_cast<std::uint8_t>(side >> 8), bytes[i + 6] = static_cast<std::uint8_t>(side);
            bytes[i + 7] = static_cast<std::uint8_t>(side >> 8), bytes[i + 8] = static_cast<std::uint8_t>(side);
            break;
        }
    return bytes;
}

// An interlaced PNG of one colour, side x side, written at the fastest compression.
base::Data interlacedPNG(int width, int height) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4, 200);
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) return {};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendBytes, flushNothing);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return base::Data(std::move(out));
}

// A progressive JPEG keeps the coefficients of its whole picture whatever the scale it is decoded to, and an
// interlaced PNG's passes each cover the whole picture: one that declares far more than it is shown at is refused
// when decoded small, in a few kilobytes of memory; the same declared size without those buffers still shows.
TEST(ImageReducedDecoding, APictureWhoseDecoderNeedsTheWholePictureFarBeyondItsShownSizeIsRefused) {
    const std::vector<std::uint8_t> progressive = jpegClaiming(8192, true);
    const std::vector<std::uint8_t> baseline = jpegClaiming(8192, false);
    const base::Data interlaced = interlacedPNG(8192, 8192);
    const base::Data smallInterlaced = interlacedPNG(1024, 1024);
    struct Case {
        const char* name;
        const std::uint8_t* bytes;
        std::size_t length;
        bool shows;
    };
    const Case cases[] = {
        {"a 3 KiB progressive JPEG declaring 8192 x 8192", progressive.data(), progressive.size(), false},
        {"an interlaced PNG of 8192 x 8192", interlaced.bytes(), interlaced.length(), false},
        {"a baseline JPEG declaring 8192 x 8192", baseline.data(), baseline.size(), true},
        {"an interlaced PNG of 1024 x 1024", smallInterlaced.bytes(), smallInterlaced.length(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.length, 0u);
        if (!resetPeakResident()) GTEST_SKIP() << "no resettable peak resident set here";
        const auto before = peakResidentBytes();
        std::string error;
        auto picture = ui::Image::imageWithData(c.bytes, c.length, {40, 40}, &error);
        const auto after = peakResidentBytes();
        ASSERT_TRUE(before && after);
        const std::size_t grown = *after > *before ? *after - *before : 0;
        std::printf("[ cost     ] %s: %s, +%zu KiB\n", c.name, picture ? "shown" : error.c_str(), grown / 1024);
        EXPECT_LT(grown, std::size_t{32} << 20) << "the peak grew by " << grown / 1024 << " KiB";
        if (c.shows) {
            ASSERT_TRUE(picture) << error;
            EXPECT_LE(picture->width(), 40);
        } else {
            EXPECT_EQ(picture, nullptr);
            EXPECT_NE(error.find("refused when shown far smaller"), std::string::npos) << error;
        }
    }
    // Decoded whole, as a picture shown at its size is, the same interlaced PNG is not refused by this rule.
    std::string error;
    EXPECT_TRUE(ui::Image::imageWithData(smallInterlaced.bytes(), smallInterlaced.length(), {1024, 1024}, &error)) << error;
}

TEST(ImageReducedDecoding, DamagedOrAbsurdBytesFailWithAReason) {
    const base::Data png = encodePNG(rgbaPicture(400, 300), 400, 300);
    const base::Data jpeg = encodeJPEG(rgbPicture(400, 300, [](int, int) { return ARGB{255, 10, 20, 30}; }), 400, 300);
    std::vector<std::uint8_t> huge(png.bytes(), png.bytes() + png.length());
    huge[16] = 0x7F;  // the header claims a width of about two thousand million pixels
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"PNG cut in its rows", std::vector<std::uint8_t>(png.bytes(), png.bytes() + png.length() / 2)},
        {"PNG cut in its header", std::vector<std::uint8_t>(png.bytes(), png.bytes() + 20)},
        {"PNG claiming an absurd size", huge},
        {"JPEG cut in its header", std::vector<std::uint8_t>(jpeg.bytes(), jpeg.bytes() + 30)},
        {"neither", std::vector<std::uint8_t>(64, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(ui::Image::imageWithData(c.bytes.data(), c.bytes.size(), {50, 50}, &error), nullptr);
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
