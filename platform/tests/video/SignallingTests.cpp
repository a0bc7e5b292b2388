// The call kit's reading of the video service's messages: whole messages of known kinds with every field they
// need are read; anything else is refused with a reason, never by a crash or an exception.
#include <gtest/gtest.h>

#include <string>

#include "platform/video/Signalling.h"

namespace sig = kits::video::signalling;

// Reads one message written out by hand, then two made by the kit's own writers and passed
// straight back to parse(), so that writing and reading are held to the same form.
TEST(SignallingTest, ReadsWhatTheServiceSends) {
    const auto joined = sig::parse(
        R"({"type":"joined","connection":"connection-1","connections":[{"connection":"connection-2","name":"Host"}],)"
        R"("streams":[{"stream":"stream-1","connection":"connection-2","name":"Host"}]})");
    // An ASSERT, not an EXPECT: the lines below reach into the result, which a refused message
    // does not have.
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->type, sig::Message::Type::Joined);
    EXPECT_EQ(joined->connection, "connection-1");
    ASSERT_EQ(joined->connections.size(), 1u);
    EXPECT_EQ(joined->connections[0].name, "Host");
    ASSERT_EQ(joined->streams.size(), 1u);
    EXPECT_EQ(joined->streams[0].connection, "connection-2");

    // The section number and the candidate's text, with its spaces and colons, have to come back
    // unchanged.
    const auto candidate = sig::parse(sig::candidate("connection-1.1", 1, "candidate:1 1 UDP 1 127.0.0.1 4 typ host"));
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->type, sig::Message::Type::Candidate);
    EXPECT_EQ(candidate->mline, 1);
    EXPECT_EQ(candidate->candidate, "candidate:1 1 UDP 1 127.0.0.1 4 typ host");
    // The line break at the end must survive being escaped for JSON and read again.
    const auto offer = sig::parse(sig::offer("connection-1.1", "v=0\r\n"));
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->sdp, "v=0\r\n");
}

TEST(SignallingTest, RefusesMalformedOrOversizedMessages) {
    // One byte over the limit, the shortest id that is too long.
    const std::string longId(sig::kMaxIdBytes + 1, 'a');
    std::string manyStreams = R"({"type":"joined","connection":"c","connections":[],"streams":[)";
    // The <= makes one entry more than the limit: with a limit of 2, i runs over 0, 1 and 2 and
    // gives three. Only the first goes without a comma before it.
    for (std::size_t i = 0; i <= sig::kMaxListEntries; ++i)
        manyStreams += std::string(i ? "," : "") + R"({"stream":"s","connection":"c"})";
    manyStreams += "]}";
    // In the row for a message too large, the description alone fills the limit, so the JSON
    // around it takes the whole over.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"not JSON", "{\"type\":"},
        {"not an object", "[1,2]"},
        {"no type", R"({"connection":"c"})"},
        {"an unknown type", R"({"type":"teleport"})"},
        {"a missing field", R"({"type":"streamCreated","stream":"s"})"},
        {"a field of the wrong kind", R"({"type":"streamDestroyed","stream":7})"},
        {"an id too long", R"({"type":"streamDestroyed","stream":")" + longId + "\"}"},
        {"an id with a space", R"({"type":"streamDestroyed","stream":"a b"})"},
        {"an empty id", R"({"type":"connectionDestroyed","connection":""})"},
        {"a line out of range", R"({"type":"candidate","peer":"p","mline":-1,"candidate":"x"})"},
        {"a fractional line", R"({"type":"candidate","peer":"p","mline":0.5,"candidate":"x"})"},
        {"a negative publisher", R"({"type":"published","stream":"s","publisher":-3})"},
        {"an empty description", R"({"type":"offer","peer":"p","sdp":""})"},
        {"a list entry that is no object", R"({"type":"joined","connection":"c","connections":[1],"streams":[]})"},
        {"too many streams", manyStreams},
        {"a message too large", R"({"type":"offer","peer":"p","sdp":")" + std::string(sig::kMaxMessageBytes, 'v') + "\"}"},
        {"invalid UTF-8", "{\"type\":\"refused\",\"reason\":\"\xff\xfe\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared anew for each case, so a reason left by the case before cannot pass for this
        // one's. Its wording is not checked, only that there is one.
        std::string reason;
        EXPECT_FALSE(sig::parse(c.text, &reason));
        EXPECT_FALSE(reason.empty());
    }
}
