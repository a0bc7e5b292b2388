// What the subscriber's side takes of an offer: only VP8 pictures and Opus sound are kept, a section with neither
// refuses the whole offer with a reason, and a bundle's sections come to carry its first section's credentials.
#include <gtest/gtest.h>

#include <string>

#include "platform/video/Offer.h"

namespace {

using kits::video::playableOffer;

// The fingerprint stands before any media section and so holds for all of them, which is why
// section() writes none. The text ends with a line break so that sections can be appended as they
// are, and by itself it serves as the offer without media.
const std::string kHead =
    "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=group:BUNDLE v a\r\n"
    "a=fingerprint:sha-256 AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB\r\n";

// The attributes must be whole lines, each with its line break, or empty. The password is built
// from ufrag, so a section's credentials can be told apart in the result: "u2" gives
// "u2-password-password".
std::string section(const std::string& kind, const std::string& mid, const std::string& formats,
                    const std::string& attributes, const std::string& ufrag) {
    return "m=" + kind + " 9 UDP/TLS/RTP/SAVPF " + formats + "\r\nc=IN IP4 0.0.0.0\r\na=mid:" + mid +
           "\r\na=sendonly\r\na=rtcp-mux\r\na=ice-ufrag:" + ufrag + "\r\na=ice-pwd:" + ufrag + "-password-password\r\n" +
           attributes;
}

// Its credentials are u2 where the video sections have u1, so a search for u2 shows whether the
// sound section kept its own.
const std::string kOpus = section("audio", "a", "111", "a=rtpmap:111 opus/48000/2\r\na=fmtp:111 useinbandfec=1\r\n", "u2");

TEST(OfferTest, KeepsOnlyWhatThePipelinesDecode) {
    // VP8 stands between the two formats that must go, so taking the first or the last would fail.
    // From "98 96 99" only 96 is to remain.
    const std::string mixed = kHead +
                              section("video", "v", "98 96 99",
                                      "a=rtpmap:98 VP9/90000\r\na=fmtp:98 profile-id=0\r\na=rtcp-fb:98 nack\r\n"
                                      "a=rtpmap:96 VP8/90000\r\na=rtcp-fb:96 nack pli\r\na=rtpmap:99 rtx/90000\r\n"
                                      "a=fmtp:99 apt=98\r\n",
                                      "u1") +
                              kOpus;
    std::string reason;
    const auto taken = playableOffer(mixed, reason);
    ASSERT_TRUE(taken) << reason;
    EXPECT_NE(taken->find("m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"), std::string::npos) << *taken;
    EXPECT_NE(taken->find("a=rtcp-fb:96 nack pli"), std::string::npos);
    // Dropping a format from the m= line is not enough: its rtpmap, fmtp and rtcp-fb lines have to
    // go as well, and so does the rtx format that refers to 98.
    for (const char* gone : {"VP9", "rtx", "profile-id", "apt=98", "rtcp-fb:98"})
        EXPECT_EQ(taken->find(gone), std::string::npos) << gone;
    EXPECT_NE(taken->find("a=fmtp:111 useinbandfec=1"), std::string::npos);
    // The bundle goes over its first section's transport: the second carries its credentials now.
    EXPECT_EQ(taken->find("ice-ufrag:u2"), std::string::npos);
    EXPECT_EQ(taken->find("ice-pwd:u2"), std::string::npos);
}

TEST(OfferTest, RefusesAnOfferWithASectionItCannotPlay) {
    // The first two rows pair unplayable pictures with good sound and the third does the reverse,
    // so one bad section is seen to refuse the offer whichever kind it is.
    const struct {
        const char* what;
        std::string sdp;
        const char* reason;
    } cases[] = {
        {"VP9 only", kHead + section("video", "v", "98", "a=rtpmap:98 VP9/90000\r\n", "u1") + kOpus, "VP8"},
        {"H.264 only", kHead + section("video", "v", "102", "a=rtpmap:102 H264/90000\r\n", "u1") + kOpus, "VP8"},
        {"sound in G.711", kHead + section("video", "v", "96", "a=rtpmap:96 VP8/90000\r\n", "u1") +
                               section("audio", "a", "0", "a=rtpmap:0 PCMU/8000\r\n", "u1"),
         "Opus"},
        {"a data channel", kHead + section("application", "d", "webrtc-datachannel", "", "u1"), "neither video"},
        {"no media", kHead, "no media"},
        {"not SDP", "hello", "no media"},
    };
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_FALSE(playableOffer(c.sdp, reason)) << c.what;
        // Looks for a fragment, so the wording may change as long as it still names what was
        // lacking.
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
    }
}

}  // namespace
