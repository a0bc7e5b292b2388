/*
 * Checks how encoded bytes become pictures and what those pictures offer: JPEG and PNG decoding,
 * refusal of bad or oversized input, writing to disk, scale, lookup by name and tinting. Most
 * tests build their input in memory with small encoders, decode it through Image and compare
 * single pixels or whole rows, exactly where the path is lossless and with a tolerance where JPEG
 * loses detail. The test of named pictures changes the main bundle path and the main screen's
 * scale, which are shared by the process, and sets both again at its end.
 */
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/PixelTestSupport.h"
#include "platform/base/Bundle.h"
#include "platform/base/Files.h"
#include "platform/net/HTTPResponseHandling.h"
#include "support/TemporaryDirectory.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Screen.h"

using uitest::ARGB;
using uitest::near;

namespace {

// Left half red, right half blue: sharp enough to see a decoder mix up channels or rows.
ARGB halves(int x, int, int width) { return x < width / 2 ? ARGB{255, 255, 0, 0} : ARGB{255, 0, 0, 255}; }

base::Data jpegOfHalves(int width, int height) {
    auto rgb = uitest::rgbPicture(width, height, [&](int x, int y) { return halves(x, y, width); });
    return uitest::encodeJPEG(rgb, width, height);
}

// Overwrites the frame size in the SOF0 segment.
base::Data withClaimedSize(base::Data jpeg, int width, int height) {
    // After the FF C0 marker come two bytes of segment length and one of sample precision, then
    // height before width, each with its high byte first. The search starts at 2 to skip the
    // start-of-image marker, and its bound keeps the last byte written, i + 8, inside the data.
    auto* p = jpeg.mutableBytes();
    for (std::size_t i = 2; i + 9 < jpeg.length(); ++i) {
        if (p[i] == 0xFF && p[i + 1] == 0xC0) {
            p[i + 5] = static_cast<std::uint8_t>(height >> 8);
            p[i + 6] = static_cast<std::uint8_t>(height);
            // Each side is split into two bytes, so 16385 is stored as 64 and 1; a side above
            // 65535 would lose its upper bits.
            p[i + 7] = static_cast<std::uint8_t>(width >> 8);
            p[i + 8] = static_cast<std::uint8_t>(width);
            break;
        }
    }
    // The size test patches the same small picture for several cases and then expects the original
    // still to report 16 x 16, so these writes must not reach the caller's data.
    return jpeg;
}

TEST(Image, DecodesJPEGIntoOpaquePremultipliedARGB) {
    auto data = jpegOfHalves(64, 32);
    ASSERT_FALSE(data.empty());
    std::string error;
    auto image = ui::Image::imageWithData(data, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width(), 64);
    EXPECT_EQ(image->height(), 32);
    EXPECT_EQ(image->bytesPerRow(), 64u * 4);
    // JPEG is lossy, hence the tolerance of 6; both samples also lie far from the colour edge at x
    // = 32, where the halves bleed into each other.
    EXPECT_TRUE(near(image->pixelAt(4, 4), {255, 255, 0, 0}, 6));
    EXPECT_TRUE(near(image->pixelAt(60, 28), {255, 0, 0, 255}, 6));
    EXPECT_EQ(image->pixelAt(64, 0), 0u);  // outside
}

TEST(Image, DecodesPNGAndPremultipliesItsAlpha) {
    // 2 x 2: opaque red, half-transparent white, fully transparent green, opaque blue.
    std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 255, 255, 255, 128, 0, 255, 0, 0, 0, 0, 255, 255};
    auto data = uitest::encodePNG(rgba, 2, 2);
    ASSERT_FALSE(data.empty());
    auto image = ui::Image::imageWithData(data);
    ASSERT_TRUE(image);
    // pixelAt packs a pixel as 0xAARRGGBB with colour already multiplied by alpha. White at alpha
    // 128 gives 255 * 128 / 255 = 128 in every component, and the transparent green loses its
    // colour and reads 0.
    EXPECT_EQ(image->pixelAt(0, 0), 0xFFFF0000u);
    EXPECT_TRUE(near(image->pixelAt(1, 0), {128, 128, 128, 128}, 1));
    EXPECT_EQ(image->pixelAt(0, 1), 0u);
    EXPECT_EQ(image->pixelAt(1, 1), 0xFF0000FFu);
}

TEST(Image, PNGWrittenByCairoReadsBackTheSamePixels) {
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < 16; ++i) {
        std::uint8_t v = static_cast<std::uint8_t>(i * 16);
        // Every pixel is opaque, so premultiplying rounds nothing away and the round trip can be
        // compared for equality.
        rgba.insert(rgba.end(), {v, static_cast<std::uint8_t>(255 - v), 40, 255});
    }
    auto image = ui::Image::imageWithData(uitest::encodePNG(rgba, 4, 4));
    ASSERT_TRUE(image);
    auto again = ui::Image::imageWithData(image->pngData());
    ASSERT_TRUE(again);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(again->pixelAt(x, y), image->pixelAt(x, y)) << x << "," << y;
}

TEST(Image, RefusesAbsurdClaimedSizesBeforeDecoding) {
    auto small = jpegOfHalves(16, 16);
    struct Case {
        // The cases differ in kind: 16385 x 8 has one long side but a small area, while 16000 x
        // 16000 has shorter sides but 256 million pixels.
        int width, height;
    } cases[] = {{62994, 65284}, {16385, 8}, {16000, 16000}};
    for (const auto& c : cases) {
        std::string error;
        auto claimed = withClaimedSize(small, c.width, c.height);
        auto image = ui::Image::imageWithData(claimed, &error);
        EXPECT_FALSE(image) << c.width << " x " << c.height;
        // A null picture alone would not show why decoding stopped, since the patched file is also
        // short of data for its claimed size. The wording ties the failure to the size check.
        EXPECT_NE(error.find("refused"), std::string::npos) << error;
        // What the header claims can be asked for without decoding.
        EXPECT_EQ(ui::Image::jpegPixelSize(claimed.bytes(), claimed.length()),
                  (ui::Image::PixelSize{c.width, c.height}));
    }
    EXPECT_FALSE(ui::Image::jpegPixelSize(small.bytes(), 20));  // no frame header yet
    EXPECT_EQ(ui::Image::jpegPixelSize(small.bytes(), small.length()), (ui::Image::PixelSize{16, 16}));
}

TEST(Image, RefusesBytesThatAreNotAPicture) {
    auto jpeg = jpegOfHalves(16, 16);
    // The PNG entry passes its length of 16 explicitly because the bytes contain zeros, at which a
    // view built from the bare literal would end.
    struct Case {
        const char* name;
        base::Data bytes;
    } cases[] = {
        {"empty", base::Data()},
        {"text", base::Data(std::string_view("not an image at all"))},
        {"JPEG signature only", base::Data(std::string_view("\xFF\xD8\xFF\xE0\x00\x10JFIF"))},
        {"PNG signature only", base::Data(std::string_view("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16))},
        {"JPEG without its frame header", jpeg.subdata(0, 20)},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ui::Image::imageWithData(c.bytes, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(Image, TheHTTPClientsImageAnswersDecodeIntoPictures) {
    const auto answer = [](base::Data body) {
        net::HTTPResult result;
        // The response is built by hand and handed straight to the response handling, so no
        // request is sent.
        result.response = net::HTTPURLResponse(*net::URL::parse("http://127.0.0.1/picture"), 200, {});
        result.body = std::move(body);
        net::applyResponseHandling(result, net::HTTPResponseHandling::Image, std::nullopt);
        return result;
    };
    auto picture = answer(jpegOfHalves(64, 32));
    ASSERT_FALSE(picture.error);
    // The result holds the picture under a more general type; the cast shows that what was decoded
    // really is a ui::Image.
    auto image = std::dynamic_pointer_cast<ui::Image>(picture.image);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 64);
    EXPECT_TRUE(near(image->pixelAt(60, 28), {255, 0, 0, 255}, 6));

    auto text = answer(base::Data(std::string_view("not an image at all")));
    EXPECT_FALSE(text.image);
    ASSERT_TRUE(text.error);
    // Undecodable content has to surface as an error code even though the status was 200.
    EXPECT_EQ(text.error->code, net::HTTPClientErrorCannotDecodeContent);
}

TEST(Image, TruncatedJPEGScanIsOnlyAWarningAndStillGivesThePicture) {
    // Noise, so that the scan is much longer than the tables before it.
    auto rgb = uitest::rgbPicture(128, 128, [](int x, int y) {
        int n = (x * 7919 + y * 104729) % 251;
        // Red stays within 200 to 249 in the left half and blue does in the right, so the noise
        // never overflows a byte. The check for red above 150 leaves room for compression loss,
        // and row 2 lies well before the cut.
        return x < 64 ? ARGB{255, 200 + n % 50, n % 40, n % 30} : ARGB{255, n % 30, n % 40, 200 + n % 50};
    });
    auto jpeg = uitest::encodeJPEG(rgb, 128, 128);
    auto cut = jpeg.subdata(0, jpeg.length() * 2 / 3);
    std::string error;
    auto image = ui::Image::imageWithData(cut, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width(), 128);
    EXPECT_GT(uitest::unpack(image->pixelAt(2, 2)).r, 150);  // the rows that arrived are there
}

// The file is replaced, not written into: a second name of the old file (a hard link) keeps the old bytes, and no
// temporary file is left beside it. A directory that cannot be made fails cleanly.
TEST(Image, WritePNGReplacesTheFileAtomically) {
    testsupport::TemporaryDirectory dir;
    auto image = ui::Image::imageWithData(jpegOfHalves(8, 8));
    ASSERT_TRUE(image);
    dir.write("shot.png", "old picture");
    std::filesystem::create_hard_link(dir.file("shot.png"), dir.file("other-name.png"));

    ASSERT_TRUE(image->writePNG(dir.file("shot.png")));
    auto written = base::readFile(dir.file("shot.png"));
    ASSERT_TRUE(written);
    auto again = ui::Image::imageWithData(*written);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->pixelAt(1, 1), image->pixelAt(1, 1));
    EXPECT_EQ(base::readFile(dir.file("other-name.png"))->toString(), "old picture");
    // The two names of the picture are the only entries expected. The count must come before the
    // write into new/directory, which adds an entry of its own.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 2u);

    EXPECT_TRUE(image->writePNG(dir.file("new/directory/shot.png")));
    // The parent here is a regular file, so no directory can be made in its place.
    EXPECT_FALSE(image->writePNG(dir.file("shot.png/below-a-file.png")));
}

TEST(Image, ScaleGivesTheSizeInPointsAndSharesPixels) {
    auto image = ui::Image::imageWithData(jpegOfHalves(64, 32));
    ASSERT_TRUE(image);
    auto retina = image->withScale(2.0);
    EXPECT_EQ(retina->size(), (ui::Size{32, 16}));
    EXPECT_EQ(retina->bytes(), image->bytes());
    EXPECT_FALSE(ui::Image::create(0, 10, 0, ui::allocatePixels(4)));
    // Two pixels of four bytes need 8 bytes a row and only 4 are given; the buffer of 16 bytes
    // would be large enough, so the row length alone is at fault.
    EXPECT_FALSE(ui::Image::create(2, 2, 4, ui::allocatePixels(16)));  // row shorter than its pixels
}

TEST(Image, NamedPicturesComeFromTheMainBundleAtTheScreensScale) {
    testsupport::TemporaryDirectory bundle;
    auto red = uitest::rgbPicture(2, 2, [](int, int) { return ARGB{255, 255, 0, 0}; });
    auto blue = uitest::rgbPicture(4, 4, [](int, int) { return ARGB{255, 0, 0, 255}; });
    // rgbPicture yields three bytes a pixel while encodePNG is fed four, so an opaque alpha is
    // added to each.
    auto toRGBA = [](const std::vector<std::uint8_t>& rgb) {
        std::vector<std::uint8_t> rgba;
        for (std::size_t i = 0; i < rgb.size(); i += 3) rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
        return rgba;
    };
    auto write = [&](const std::string& name, const base::Data& png) {
        // The length is passed along because PNG data contains zero bytes that would end a plain C
        // string early.
        bundle.write(name, std::string(reinterpret_cast<const char*>(png.bytes()), png.length()));
    };
    write("Mark.png", uitest::encodePNG(toRGBA(red), 2, 2));
    write("Mark@2x.png", uitest::encodePNG(toRGBA(blue), 4, 4));
    write("Plain.png", uitest::encodePNG(toRGBA(red), 2, 2));
    bundle.write("Broken.png", "not a picture");
    base::Bundle::setMainBundlePath(bundle.path());
    auto screen = ui::Screen::mainScreen();
    // Kept so that the screen can be put back for tests that run later in the same process.
    double scale = screen->scale();

    screen->setScale(2);
    // The two files differ in colour and size, so a blue pixel and a scale of 2 prove that the @2x
    // file was chosen; its 4 pixels make 2 points.
    auto sharp = ui::Image::imageNamed("Mark");
    ASSERT_NE(sharp, nullptr);
    EXPECT_EQ(sharp->scale(), 2);
    EXPECT_EQ(sharp->size(), (ui::Size{2, 2}));
    EXPECT_TRUE(near(sharp->pixelAt(0, 0), {255, 0, 0, 255}));
    auto plain = ui::Image::imageNamed("Plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->scale(), 1) << "no @2x file: the plain one";
    screen->setScale(1);
    EXPECT_EQ(ui::Image::imageNamed("Mark")->scale(), 1);
    EXPECT_NE(ui::Image::imageNamed("Mark.png"), nullptr);
    EXPECT_EQ(ui::Image::imageNamed("Missing"), nullptr);
    // A file that exists but does not decode gives null, just like a missing one.
    EXPECT_EQ(ui::Image::imageNamed("Broken"), nullptr);

    // A template keeps its pixels and draws as its alpha in a colour.
    auto mark = sharp->imageWithRenderingMode(ui::ImageRenderingMode::AlwaysTemplate);
    EXPECT_EQ(mark->renderingMode(), ui::ImageRenderingMode::AlwaysTemplate);
    EXPECT_EQ(mark->bytes(), sharp->bytes());
    // The opaque blue pixel turns fully green: only its alpha survives the tint, and the scale
    // carries over.
    auto green = mark->tintedWithColor(ui::Color::greenColor());
    EXPECT_TRUE(near(green->pixelAt(3, 3), {255, 0, 255, 0}));
    EXPECT_EQ(green->scale(), 2);

    screen->setScale(scale);
    base::Bundle::setMainBundlePath("");
}

}  // namespace

namespace {

base::Data greyJpeg(int width, int height, int seed) {
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * height);
    // The i / 13 term makes rows differ. Without it the pattern repeats every 256 bytes, so all
    // rows of a picture 512 wide would be equal and a mix-up of rows would go unseen.
    for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<std::uint8_t>((i * 7 + seed * 31 + i / 13) & 0xFF);
    tjhandle h = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // A pitch of 0 means tightly packed rows. As out starts null, the library allocates the
    // buffer, which is why it is released with tjFree.
    tjCompress2(h, grey.data(), width, 0, height, TJPF_GRAY, &out, &size, TJSAMP_GRAY, 90, 0);
    base::Data data(out, size);
    tjFree(out);
    tjDestroy(h);
    return data;
}

// One-component pictures are decoded to grey and widened by our own loop: every pixel must be what the library's
// four-channel decode gives, at widths that are and are not a multiple of the loop's stride; and pictures of one
// size that share the buffer pool keep pixels of their own while both are alive.
TEST(Image, GreyJPEGWidensToTheLibrarysOwnFourChannelDecode) {
    for (int width : {512, 37, 16, 1}) {
        SCOPED_TRACE(width);
        const int height = 9;
        const auto data = greyJpeg(width, height, width);
        std::vector<std::uint8_t> expected(static_cast<std::size_t>(width) * height * 4);
        tjhandle h = tjInitDecompress();
        // Blue, green, red, alpha is the byte order of a 32-bit ARGB pixel in little-endian
        // memory, so the library's output can be compared with the picture's bytes directly, its
        // opaque alpha included.
        ASSERT_EQ(tjDecompress2(h, data.bytes(), data.length(), expected.data(), width, width * 4, height, TJPF_BGRA, 0), 0);
        tjDestroy(h);
        auto image = ui::Image::imageWithData(data);
        ASSERT_TRUE(image);
        // Rows are compared one at a time because the picture steps by its own bytesPerRow, while
        // the expected rows are packed at width * 4.
        for (int y = 0; y < height; ++y)
            ASSERT_EQ(std::memcmp(image->bytes() + y * image->bytesPerRow(), &expected[static_cast<std::size_t>(y) * width * 4],
                                  static_cast<std::size_t>(width) * 4),
                      0)
                << "row " << y;
    }
    auto first = ui::Image::imageWithData(greyJpeg(64, 64, 1));
    const std::uint32_t firstPixel = first->pixelAt(5, 5);
    // Each picture in the loop dies at the end of its turn, so its buffer may serve the next one,
    // while the first stays alive throughout. Sharing the first one's buffer would show as an
    // equal address or a changed pixel.
    for (int i = 2; i < 12; ++i) {
        auto other = ui::Image::imageWithData(greyJpeg(64, 64, i));
        ASSERT_TRUE(other);
        EXPECT_NE(other->bytes(), first->bytes());
    }
    EXPECT_EQ(first->pixelAt(5, 5), firstPixel);
}

}  // namespace
