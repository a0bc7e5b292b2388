// Cine frame lists: the catalogue "GenerateCine" writes, the "CineFrameBatch" parts that answer frame requests,
// and "DestroyCine".
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstring>

using namespace refserver::test;

namespace {

// Every test passes this one id as CinematicId, ImageListId and DestinationPath, and frame answers
// carry it back as their Content-Description. Each test starts its own ServerProcess, so the
// shared id does not collide between tests.
const std::string kCineId = "6b1d2c7e-93aa-4b8e-8d52-0c1f9e3a7b44";

// Parameters are pasted in as raw XML, so the caller must pass well-formed elements; nothing is
// escaped here.
std::string command(const std::string& type, const std::string& parameters) {
    return "<__Type>" + type + "</__Type>" + parameters;
}

// Ids keep the order given, which the tests rely on when they check the order of the answer. An
// empty vector yields an empty Frames element, itself a case under test.
std::string frameRequest(const std::vector<std::string>& ids) {
    std::string frames;
    for (const auto& id : ids) frames += "<Frame><Id>" + id + "</Id></Frame>";
    return command("ImageListFrameRequest", "<ImageListId>" + kCineId + "</ImageListId><DestinationPath>" + kCineId +
                                                "</DestinationPath><Frames>" + frames + "</Frames>");
}

// Reads four bytes, least significant first: 80 00 00 00 gives 128. Going through unsigned char
// stops a byte of 0x80 or more from sign-extending into the higher bits, and memcpy keeps the bit
// pattern of a negative value. The caller must ensure that offset + 4 does not pass the end.
int32_t int32At(const std::string& data, size_t offset) {
    uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(data[offset])) |
                 static_cast<uint32_t>(static_cast<unsigned char>(data[offset + 1])) << 8 |
                 static_cast<uint32_t>(static_cast<unsigned char>(data[offset + 2])) << 16 |
                 static_cast<uint32_t>(static_cast<unsigned char>(data[offset + 3])) << 24;
    int32_t out;
    std::memcpy(&out, &v, sizeof out);
    return out;
}

// One entry on the wire is a 36-character id, a 4-byte slice number and a 4-byte data length, 44
// bytes in all, followed by the data itself.
struct Record {
    std::string id;
    int32_t slice;
    std::string data;
};

// The records of a "CineFrameBatch"; fails the test when the framing does not add up.
std::vector<Record> records(const std::string& data) {
    std::vector<Record> out;
    EXPECT_GE(data.size(), 4u);
    // EXPECT only notes a failure and goes on, and ASSERT cannot be used in a function that
    // returns a value. The explicit return is what keeps int32At from reading past the end.
    if (data.size() < 4) return out;
    int32_t count = int32At(data, 0);
    size_t offset = 4;
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_LE(offset + 44, data.size());
        if (offset + 44 > data.size()) return out;
        int32_t length = int32At(data, offset + 40);
        EXPECT_LE(offset + 44 + static_cast<size_t>(length), data.size());
        out.push_back({data.substr(offset, 36), int32At(data, offset + 36), data.substr(offset + 44, length)});
        // With data lengths of 100 and 50, the offset runs 4, 148, 242, so the whole part must be
        // 242 bytes long.
        offset += 44 + static_cast<size_t>(length);
    }
    // Catches bytes left over after the last record, and a count smaller than the number of
    // records sent.
    EXPECT_EQ(offset, data.size());
    return out;
}

// Parses only the JPEG header for width and height; no pixels are decoded.
std::pair<int, int> jpegSize(const std::string& data) {
    tjhandle handle = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    tjDecompressHeader3(handle, reinterpret_cast<const unsigned char*>(data.data()), data.size(), &width, &height,
                        &subsampling, &colourspace);
    tjDestroy(handle);
    return {width, height};
}

// Selects frame answers by their description, which is the cine's id; the catalogue arrives as a
// DiffScript and does not match.
bool isCine(const StreamPart& part) { return part.header("Content-Description") == kCineId; }

TEST(ReferenceServerCine, MakesAFrameListOfTheViewsSlicesAndAnswersFrameRequests) {
    ServerProcess server;
    SessionClient client(server.port());
    client.acquire();
    auto stream = client.openStream();
    // The view is resized ahead of GenerateCine in the same batch; the 96 by 64 given here is the
    // size the frames are checked against later.
    ASSERT_EQ(200, client.post({command("ConnectSession", ""), command("ConnectView", "<Path>Main</Path>"),
                                command("ResizeView", "<Path>Main</Path><Width>96</Width><Height>64</Height>"),
                                command("GenerateCine", "<CinematicId>" + kCineId + "</CinematicId>")}));

    // One diff script carries the whole catalogue: every slice, in order, and the counts.
    auto catalogue = stream->waitFor([](const StreamPart& part) {
        // The description alone is not enough, since other state changes are DiffScripts too; the
        // ImageList- text picks out the catalogue.
        return part.header("Content-Description") == "DiffScript" && part.data.find("ImageList-") != std::string::npos;
    });
    ASSERT_TRUE(catalogue);
    const std::string& script = catalogue->data;
    EXPECT_EQ("Inserted", xpathText(script, "//Diff[Path='/ImageLists/ImageList-" + kCineId + "']/Type"));
    EXPECT_EQ(128, xpathCount(script, "//Value/Frames/Frame"));
    EXPECT_EQ("128", xpathText(script, "//Value/FrameCount"));
    EXPECT_EQ("128", xpathText(script, "//Value/MaxFrames"));
    EXPECT_EQ("image/jpeg", xpathText(script, "//Value/Frames/Frame[1]/MimeType"));
    EXPECT_EQ("90", xpathText(script, "//Value/Frames/Frame[1]/EncodingQuality"));
    auto ids = xpathTexts(script, "//Value/Frames/Frame/Id");
    // Fatal, because the ids are indexed directly from here on.
    ASSERT_EQ(128u, ids.size());
    // Matches the fixed 36-byte id field that records() cuts out of each answer.
    EXPECT_EQ(36u, ids[0].size());
    EXPECT_NE(ids[0], ids[1]);

    // Asked frames come in one part, in the asked order, at the view's size; an unknown id is left out.
    ASSERT_EQ(200, client.post({frameRequest({ids[7], "not-a-frame", ids[3]})}));
    auto part = stream->waitFor(isCine);
    ASSERT_TRUE(part);
    EXPECT_EQ("application/octet-stream", part->header("Content-Type"));
    auto got = records(part->data);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(ids[7], got[0].id);
    // Slice numbers count from zero, in step with the catalogue: ids[7] is slice 7.
    EXPECT_EQ(7, got[0].slice);
    EXPECT_EQ(ids[3], got[1].id);
    EXPECT_EQ(std::make_pair(96, 64), jpegSize(got[0].data));
    EXPECT_NE(got[0].data, got[1].data);

    // A request that names no known frame gets no part: the next part answers the request after it.
    ASSERT_EQ(200, client.post({frameRequest({}), frameRequest({"not-a-frame"})}));
    ASSERT_EQ(200, client.post({frameRequest({ids[0]})}));
    part = stream->waitFor(isCine);
    ASSERT_TRUE(part);
    got = records(part->data);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(ids[0], got[0].id);

    // Destroyed, the list leaves the state.
    ASSERT_EQ(200, client.post({command("DestroyCine", "<CinematicId>" + kCineId + "</CinematicId>")}));
    auto removed = stream->waitFor([](const StreamPart& p) {
        return p.header("Content-Description") == "DiffScript" && p.data.find("Removed") != std::string::npos;
    });
    ASSERT_TRUE(removed);
    EXPECT_EQ("/ImageLists/ImageList-" + kCineId, xpathText(removed->data, "//Diff[Type='Removed']/Path"));
    // Checks the server's own state as well, not just the diff sent to the client.
    auto state = client.http().Get("/_control/state");
    ASSERT_TRUE(state);
    EXPECT_EQ(0, xpathCount(state->body, "//ImageList-" + kCineId));
    EXPECT_EQ("", stream->framingError());
}

// Runs both formats through one session, so the second pass generates a list again under the same
// id.
TEST(ReferenceServerCine, FramesFollowTheViewsFormatAndTilesBecomeJpeg) {
    ServerProcess server;
    SessionClient client(server.port());
    client.acquire();
    auto stream = client.openStream();
    auto format = [](const std::string& mimeType) {
        return command("UpdateEncoderConfiguration",
                       "<Path>Main</Path><EncoderConfiguration><FullQualityFormat><MimeType>" + mimeType +
                           "</MimeType><QualityIsSet>true</QualityIsSet><Quality>70</Quality><Parameters/>"
                           "</FullQualityFormat></EncoderConfiguration>");
    };
    for (const std::string mimeType : {"image/png", "image/x-tile"}) {
        SCOPED_TRACE(mimeType);
        ASSERT_EQ(200, client.post({command("ConnectSession", ""), command("ConnectView", "<Path>Main</Path>"),
                                    format(mimeType),
                                    command("GenerateCine", "<CinematicId>" + kCineId + "</CinematicId>")}));
        auto catalogue = stream->waitFor([](const StreamPart& part) {
            return part.header("Content-Description") == "DiffScript" && part.data.find("ImageList-") != std::string::npos;
        });
        ASSERT_TRUE(catalogue);
        // PNG is kept for the frames, while the tile format is replaced by JPEG in both the
        // catalogue and the data.
        const std::string expected = mimeType == "image/png" ? "image/png" : "image/jpeg";
        EXPECT_EQ(expected, xpathText(catalogue->data, "//Value/Frames/Frame[1]/MimeType"));
        auto ids = xpathTexts(catalogue->data, "//Value/Frames/Frame/Id");
        ASSERT_FALSE(ids.empty());
        ASSERT_EQ(200, client.post({frameRequest({ids[0]})}));
        auto part = stream->waitFor(isCine);
        ASSERT_TRUE(part);
        auto got = records(part->data);
        ASSERT_EQ(1u, got.size());
        if (expected == "image/png") {
            // Compares the first four bytes of the PNG signature; the hex escape ends at P, which
            // is not a hex digit.
            EXPECT_EQ(0, std::memcmp(got[0].data.data(), "\x89PNG", 4));
        } else {
            // This test sends no ResizeView, unlike the first one, hence 256 by 256 rather than 96
            // by 64.
            EXPECT_EQ(std::make_pair(256, 256), jpegSize(got[0].data)) << "no size asked: the volume's own";
        }
    }
}

TEST(ReferenceServerCine, HeldFrameAnswersWaitForTheReleaseAndThenComeInOrder) {
    ServerProcess server;
    SessionClient client(server.port());
    client.acquire();
    auto stream = client.openStream();
    ASSERT_EQ(200, client.post({command("ConnectSession", ""), command("ConnectView", "<Path>Main</Path>"),
                                command("GenerateCine", "<CinematicId>" + kCineId + "</CinematicId>")}));
    auto catalogue = stream->waitFor([](const StreamPart& part) {
        return part.header("Content-Description") == "DiffScript" && part.data.find("ImageList-") != std::string::npos;
    });
    ASSERT_TRUE(catalogue);
    auto ids = xpathTexts(catalogue->data, "//Value/Frames/Frame/Id");
    // The requests below use ids[0] to ids[2].
    ASSERT_GE(ids.size(), 3u);

    // Switches holding for this client's session through the control route; the value is sent as
    // given, so the test can also try an invalid one.
    auto hold = [&](const std::string& value) {
        return client.http().Post("/_control/viewer?session=" + client.sessionKey() + "&holdCine=" + value, "",
                                  "text/plain");
    };
    auto refused = hold("maybe");
    ASSERT_TRUE(refused);
    EXPECT_EQ(400, refused->status);
    auto held = hold("true");
    ASSERT_TRUE(held);
    EXPECT_EQ(200, held->status);

    // Two requests while held: each batch is answered at once, their frames are not.
    ASSERT_EQ(200, client.post({frameRequest({ids[2]})}));
    ASSERT_EQ(200, client.post({frameRequest({ids[0], ids[1]})}));
    // Passes only by running out the 300 milliseconds, so the time is kept short.
    EXPECT_FALSE(stream->waitFor(isCine, std::chrono::milliseconds(300)));

    auto released = hold("false");
    ASSERT_TRUE(released);
    EXPECT_EQ(200, released->status);
    // The count is of held answers, not frames: two requests naming three frames give 2.
    EXPECT_EQ(1, xpathCount(released->body, "/cine[@held='false' and @released='2']"));
    // Two waits with the same predicate return successive parts. The requests differ in size, one
    // frame and then two, so a swapped or merged answer would show.
    auto first = stream->waitFor(isCine);
    auto second = stream->waitFor(isCine);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(1u, records(first->data).size());
    EXPECT_EQ(ids[2], records(first->data)[0].id);
    ASSERT_EQ(2u, records(second->data).size());
    EXPECT_EQ(ids[0], records(second->data)[0].id);

    // Released, the next request is answered as ever.
    ASSERT_EQ(200, client.post({frameRequest({ids[1]})}));
    auto after = stream->waitFor(isCine);
    ASSERT_TRUE(after);
    EXPECT_EQ(ids[1], records(after->data)[0].id);
}

} // namespace
