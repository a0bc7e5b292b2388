// Server-rendered views: pictures of the phantom at the size a client asks for, following its input.
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstring>

using namespace refserver::test;

namespace {

// A default Picture, 0 by 0 without pixels, is also what a failed decode gives, so the tests check
// the width before they read pixels. Pixels are stored row by row, one byte each, without padding:
// at(160, 47) in a picture 320 wide reads index 47 * 320 + 160 = 15200. The coordinates must lie
// inside the picture.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels; // grey
    unsigned char at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The header is read first because the pixel buffer must have its full size before the decoder
// writes into it. A pitch of 0 packs the rows tightly, which Picture::at() relies on.
Picture decodeJpeg(const std::string& data) {
    Picture picture;
    tjhandle handle = tjInitDecompress();
    int subsampling = 0;
    int colourspace = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    if (tjDecompressHeader3(handle, bytes, data.size(), &picture.width, &picture.height, &subsampling, &colourspace) ==
        0) {
        picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
        if (tjDecompress2(handle, bytes, data.size(), picture.pixels.data(), picture.width, 0, picture.height,
                          TJPF_GRAY, 0) != 0) {
            // Drops the size the header had already filled in, so that a picture with a size also
            // has its pixels.
            picture = Picture();
        }
    }
    tjDestroy(handle);
    return picture;
}

// Each byte goes through unsigned char first; otherwise a byte of 0x80 or more could be
// sign-extended and spoil the higher bits. The bytes 2C 01 00 00 give 0x2C + (0x01 << 8) = 300.
// Four bytes must exist from the offset on.
uint32_t littleEndian(const std::string& data, size_t offset) {
    return static_cast<uint32_t>(static_cast<unsigned char>(data[offset])) |
           static_cast<uint32_t>(static_cast<unsigned char>(data[offset + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(data[offset + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(data[offset + 3])) << 24;
}

// The Huffman table segments of an ordinary baseline JPEG: the standard tables, which a tile client adds.
std::string standardHuffmanTables() {
    // What the picture shows does not matter. The compressor is called without flags, so it writes
    // the standard tables and does not fit them to the picture.
    std::vector<unsigned char> grey(16 * 16, 128);
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // A null buffer and size 0 let TurboJPEG allocate the output itself. That is why the bytes are
    // copied into a string and the buffer goes back through tjFree.
    tjCompress2(handle, grey.data(), 16, 0, 16, TJPF_GRAY, &jpeg, &size, TJSAMP_GRAY, 90, 0);
    std::string data(reinterpret_cast<char*>(jpeg), size);
    tjFree(jpeg);
    tjDestroy(handle);
    std::string tables;
    // The walk starts behind the two bytes of the start-of-image marker. A segment is FF, the
    // marker, and a big-endian length that counts its own two bytes but not the marker. With the
    // length bytes 00 1F (31) the segment takes 2 + 31 = 33 bytes, and the next marker follows
    // directly.
    for (size_t position = 2; position + 4 <= data.size();) {
        unsigned char marker = static_cast<unsigned char>(data[position + 1]);
        size_t length = static_cast<unsigned char>(data[position + 2]) << 8 | static_cast<unsigned char>(data[position + 3]);
        // Compressed picture data follows the start of scan and has no segment lengths, so the
        // walk has to end here.
        if (marker == 0xDA) break;
        if (marker == 0xC4) tables += data.substr(position, 2 + length);
        position += 2 + length;
    }
    return tables;
}

std::string command(const std::string& type, const std::string& parameters) {
    return "<__Type>" + type + "</__Type>" + parameters;
}

// The same number goes into Buttons and Changed: a press of button 1 sends 1 in both, a release
// sends 0 in both. For the wheel, a delta of 120 stands for one notch.
std::string input(const std::string& event, int x, int y, int buttons, int delta = 0) {
    return command("InputEvent", "<EventType>" + event + "</EventType><Path>Main</Path><X>" + std::to_string(x) +
                                     "</X><Y>" + std::to_string(y) + "</Y><Buttons>" + std::to_string(buttons) +
                                     "</Buttons><Changed>" + std::to_string(buttons) +
                                     "</Changed><Modifiers>0</Modifiers><Delta>" + std::to_string(delta) + "</Delta>");
}

bool isFrame(const StreamPart& part) {
    return part.header("Content-Description") == "Main";
}

} // namespace

TEST(ReferenceServerViews, RendersThePhantomAtTheAskedSizeAndFollowsInput) {
    // With a frame window of 0 the pictures keep coming although this test acknowledges none of
    // them.
    ServerProcess server({"--frame-window", "0"});
    SessionClient client(server.port());
    client.acquire();
    auto stream = client.openStream();
    // Only ConnectView carries a response-id, and its answer comes back in the CommandResponses
    // part awaited next. The resize in the same batch gives the view a size to draw.
    ASSERT_EQ(200, client.post({command("ConnectSession", ""),
                                command("ConnectView", "<response-id>connect-main</response-id><Path>Main</Path>"),
                                command("ResizeView", "<Path>Main</Path><Width>320</Width><Height>200</Height>")}));

    auto connected = stream->waitForDescription("CommandResponses");
    ASSERT_TRUE(connected);
    EXPECT_EQ("image/jpeg", xpathText(connected->data, "/*/EncoderConfiguration/FullQualityFormat/MimeType"));
    EXPECT_EQ("image/jpeg", xpathText(connected->data, "/*/EncoderConfiguration/InteractiveFormat/MimeType"));

    auto first = stream->waitFor(isFrame);
    ASSERT_TRUE(first);
    EXPECT_EQ("image/jpeg", first->header("Content-Type"));
    // The TtfsState mark belongs to this first picture; the pictures of the drag below are
    // compared with texts that do not have it.
    EXPECT_EQ("EncodingQuality=90;TtfsState=Started", first->header("Content-Parameters"));
    Picture picture = decodeJpeg(first->data);
    ASSERT_EQ(320, picture.width);
    ASSERT_EQ(200, picture.height);
    // Air around the body is black; soft tissue in the middle of the body is mid-grey in the default
    // window (centre 40, width 400); the picture is letterboxed into its wider frame.
    EXPECT_LT(picture.at(2, 2), 16);
    // A square slice fitted into 200 rows is 200 pixels wide and begins at x = (320 - 200) / 2 =
    // 60, so x = 30 lies in the left bar.
    EXPECT_LT(picture.at(30, 100), 16) << "outside the fitted slice";
    EXPECT_NEAR(picture.at(160, 47), 127, 30) << "soft tissue in front of the lungs";
    EXPECT_GT(picture.at(160, 134), 200) << "the contrast-filled aorta";
    auto sequence = stream->waitForDescription("SequenceId");
    ASSERT_TRUE(sequence);

    // A wheel of ten notches (summed by the client's filter into one delta) moves ten slices on.
    ASSERT_EQ(200, client.post({input("MouseWheel", 160, 100, 0, 1200)}));
    auto scrolled = stream->waitFor(isFrame);
    ASSERT_TRUE(scrolled);
    EXPECT_NE(first->data, scrolled->data);
    auto sessions = client.http().Get("/_control/sessions");
    ASSERT_TRUE(sessions);
    EXPECT_EQ("74", xpathText(sessions->body, "//view[@name='Main']/@slice"));

    // A left drag changes the window: pictures of interactive quality while dragging, then one of full
    // quality when the button comes up.
    ASSERT_EQ(200, client.post({input("MouseDown", 100, 100, 1), input("MouseMove", 400, 150, 1)}));
    auto dragging = stream->waitFor(isFrame);
    ASSERT_TRUE(dragging);
    EXPECT_EQ("EncodingQuality=50", dragging->header("Content-Parameters"));
    ASSERT_EQ(200, client.post({input("MouseUp", 400, 150, 0)}));
    auto released = stream->waitFor(isFrame);
    ASSERT_TRUE(released);
    EXPECT_EQ("EncodingQuality=90", released->header("Content-Parameters"));
    sessions = client.http().Get("/_control/sessions");
    ASSERT_TRUE(sessions);
    EXPECT_EQ("1000.000000", xpathText(sessions->body, "//view[@name='Main']/@windowWidth"));
    EXPECT_EQ("-60.000000", xpathText(sessions->body, "//view[@name='Main']/@windowCenter"));
    Picture wide = decodeJpeg(released->data);
    ASSERT_EQ(320, wide.width);
    // Soft tissue (40) in the window from -560 to 440 is (40 + 560) / 1000 of white.
    EXPECT_NEAR(wide.at(160, 47), 153, 30);

    // Another size, then PNG and tiles on request.
    ASSERT_EQ(200, client.post({command("ResizeView", "<Path>Main</Path><Width>300</Width><Height>300</Height>"),
                                command("UpdateEncoderConfiguration",
                                        "<Path>Main</Path><EncoderConfiguration><FullQualityFormat><MimeType>image/png"
                                        "</MimeType><QualityIsSet>false</QualityIsSet><Quality>0</Quality>"
                                        "<Parameters/></FullQualityFormat></EncoderConfiguration>")}));
    auto png = stream->waitFor(isFrame);
    ASSERT_TRUE(png);
    ASSERT_EQ("image/png", png->header("Content-Type"));
    ASSERT_GT(png->data.size(), 24u);
    EXPECT_EQ(0, std::memcmp(png->data.data(), "\x89PNG\r\n\x1a\n", 8));
    // The width stands in bytes 16 to 19 of a PNG, behind the 8-byte signature and the length and
    // name of the first chunk, with the high byte first. 300 is 0x012C, so bytes 18 and 19 hold 01
    // and 2C.
    EXPECT_EQ(300u, static_cast<uint32_t>(static_cast<unsigned char>(png->data[18]) << 8 |
                                          static_cast<unsigned char>(png->data[19])));

    ASSERT_EQ(200, client.post({command("UpdateEncoderConfiguration",
                                        "<Path>Main</Path><EncoderConfiguration><FullQualityFormat><MimeType>"
                                        "image/x-tile</MimeType><QualityIsSet>true</QualityIsSet><Quality>80</Quality>"
                                        "<Parameters/></FullQualityFormat></EncoderConfiguration>")}));
    auto tiles = stream->waitFor(isFrame);
    ASSERT_TRUE(tiles);
    ASSERT_EQ("image/x-tile", tiles->header("Content-Type"));
    // A batch begins with 24 bytes: the picture's width at 0, its height at 4, the number of tiles
    // at 16 and the length of the shared JPEG header at 20. That header follows, then the tiles,
    // each behind 20 bytes of its own that give x, y, width, height and data length.
    const std::string& batch = tiles->data;
    ASSERT_GT(batch.size(), 24u);
    EXPECT_EQ(300u, littleEndian(batch, 0)) << "the picture's exact size";
    EXPECT_EQ(300u, littleEndian(batch, 4));
    EXPECT_EQ(9u, littleEndian(batch, 16)) << "three columns and three rows, the last ones 44 pixels";
    uint32_t headerLength = littleEndian(batch, 20);
    std::string header = batch.substr(24, headerLength);
    ASSERT_GT(header.size(), 10u);
    EXPECT_EQ("\xFF\xD8", header.substr(0, 2));
    EXPECT_EQ("AVI1", header.substr(6, 4));
    EXPECT_EQ(std::string::npos, header.find("\xFF\xC4")) << "the client adds the Huffman tables";
    EXPECT_EQ(std::string::npos, header.find("\xFF\xC0")) << "each tile brings its own frame header";
    // Every tile decodes once the header is fixed up the way the client does it.
    size_t position = 24 + headerLength;
    std::string fixedHeader = header;
    // Both names have four bytes, so the segment's length and the offsets behind it stay right.
    // The tables are appended at the end, ahead of the frame header that each tile brings.
    fixedHeader.replace(6, 4, "JFIF");
    fixedHeader += standardHuffmanTables();
    const uint32_t sides[] = {128, 128, 44};
    for (int i = 0; i < 9; ++i) {
        // Ends the test on a batch that is too short, before the five numbers in front of the tile
        // are read beyond its end.
        ASSERT_LE(position + 20, batch.size());
        // Tiles come row by row. Tile 5 is in column 5 % 3 = 2 and row 5 / 3 = 1, so it starts at
        // (256, 128) and is 44 wide and 128 high, because 300 - 2 * 128 = 44.
        const uint32_t width = sides[i % 3], height = sides[i / 3];
        EXPECT_EQ(128u * (i % 3), littleEndian(batch, position)) << "tile " << i;
        EXPECT_EQ(128u * (i / 3), littleEndian(batch, position + 4)) << "tile " << i;
        EXPECT_EQ(width, littleEndian(batch, position + 8)) << "tile " << i;
        EXPECT_EQ(height, littleEndian(batch, position + 12)) << "tile " << i;
        uint32_t length = littleEndian(batch, position + 16);
        Picture tile = decodeJpeg(fixedHeader + batch.substr(position + 20, length));
        EXPECT_EQ(static_cast<int>(width), tile.width) << "tile " << i;
        EXPECT_EQ(static_cast<int>(height), tile.height) << "tile " << i;
        position += 20 + length;
    }
    // Nothing may be left over. The check also catches a last tile that is cut short, since
    // substr() quietly returns fewer bytes than asked for.
    EXPECT_EQ(batch.size(), position);
    EXPECT_EQ("", stream->framingError());
}

TEST(ReferenceServerViews, PicturesWaitForTheClientsAcknowledgements) {
    ServerProcess server({"--frame-window", "2"});
    SessionClient client(server.port());
    client.acquire();
    auto stream = client.openStream();
    // The state (sequence 1) and one picture (sequence 2) fill the window of two.
    ASSERT_EQ(200, client.post({command("ConnectSession", ""), command("ConnectView", "<Path>Main</Path>"),
                                command("ResizeView", "<Path>Main</Path><Width>64</Width><Height>64</Height>")}));
    ASSERT_TRUE(stream->waitFor(isFrame));
    // Both notches arrive while the window is full: they move the slice, but no picture may go out
    // for either.
    ASSERT_EQ(200, client.post({input("MouseWheel", 0, 0, 0, 120)}));
    ASSERT_EQ(200, client.post({input("MouseWheel", 0, 0, 0, 120)}));

    // Pictures are queued before the command post is answered, so a part pushed now comes after any of them.
    std::string push = "/_control/push?session=" + client.sessionKey() + "&description=Marker&type=text/plain";
    auto pushed = client.http().Post(push.c_str(), "m", "text/plain");
    ASSERT_TRUE(pushed);
    ASSERT_TRUE(stream->waitForDescription("Marker"));
    // No waiting is needed, because the marker, which was queued later, has already arrived.
    EXPECT_FALSE(stream->waitFor(isFrame, std::chrono::milliseconds(0))) << "the window was full";

    // The acknowledgement frees the window: one picture of the latest state follows.
    ASSERT_EQ(200, client.post({command("UpdateSequenceId", "<SequenceId>2</SequenceId>")}));
    auto next = stream->waitFor(isFrame);
    ASSERT_TRUE(next);
    // Number 3 follows directly on 2, so the two held-back wheel events have used up no sequence
    // numbers.
    auto sequence = stream->waitFor([](const StreamPart& part) {
        return part.header("Content-Description") == "SequenceId" && part.data == "3";
    });
    EXPECT_TRUE(sequence);
    auto sessions = client.http().Get("/_control/sessions");
    ASSERT_TRUE(sessions);
    // Both notches count although one picture was drawn: 64 + 2 = 66.
    EXPECT_EQ("66", xpathText(sessions->body, "//view[@name='Main']/@slice"));
    ASSERT_EQ(200, client.post({command("Ping", "")}));
    pushed = client.http().Post(push.c_str(), "m", "text/plain");
    ASSERT_TRUE(stream->waitForDescription("Marker"));
    EXPECT_FALSE(stream->waitFor(isFrame, std::chrono::milliseconds(0))) << "one picture, not one per wheel event";
}

namespace {

// Views that are drawn again and again do not keep another view of the same client from its turn when the window
// holds one picture at a time: the views take turns.
TEST(ReferenceServerViews, EveryDueViewGetsItsTurnWhileOthersStayDue) {
    ServerProcess server({"--frame-window", "2"});
    SessionClient client(server.port());
    client.acquire();
    auto stream = client.openStream();
    auto resize = [](const std::string& path) {
        return command("ResizeView", "<Path>" + path + "</Path><Width>32</Width><Height>32</Height>");
    };
    ASSERT_EQ(200, client.post({command("ConnectSession", "")}));
    // Takes the next SequenceId part from the stream. "0" stands for a part that did not come, so
    // the command built from it stays well formed.
    auto sequence = [&] {
        auto part = stream->waitForDescription("SequenceId");
        return part ? part->data : std::string("0");
    };
    std::string acknowledged = sequence();
    std::vector<std::string> connect;
    for (const std::string path : {"/a", "/b", "/c"}) {
        connect.push_back(command("ConnectView", "<Path>" + path + "</Path>"));
        connect.push_back(resize(path));
    }
    // The state still holds one of the two places, so the three new views compete for the single
    // place left.
    ASSERT_EQ(200, client.post(connect));
    bool lastServed = false;
    // Three views that take turns are through well within six rounds. The limit turns a view that
    // is passed over into a failed check instead of an endless loop.
    for (int round = 0; round < 6 && !lastServed; ++round) {
        // The first two are due again at every round, and the acknowledgement frees one place.
        auto frame = stream->waitFor([](const StreamPart& part) { return part.header("Content-Description").starts_with("/"); });
        ASSERT_TRUE(frame);
        lastServed = frame->header("Content-Description") == "/c";
        acknowledged = sequence();
        // The resizes travel with the acknowledgement, so "/a" and "/b" are due again in the same
        // batch that frees the place "/c" is waiting for.
        ASSERT_EQ(200, client.post({resize("/a"), resize("/b"),
                                    command("UpdateSequenceId", "<SequenceId>" + acknowledged + "</SequenceId>")}));
    }
    EXPECT_TRUE(lastServed) << "the last view waited behind the others";
}

} // namespace
