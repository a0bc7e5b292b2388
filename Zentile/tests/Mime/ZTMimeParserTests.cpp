/*
 * Checks the streaming parser with whole, damaged and oversized multipart streams, each cut in
 * many ways, and the header value readers on their own. The stream and error tables are run
 * through feed for each chunking, since the result must not depend on where a chunk ends. The
 * remaining parser tests call appendData step by step to look at state between calls: the learnt
 * boundary, the buffered bytes, the next section and whether the parser is searching for a
 * boundary line after a fault. That state lives in the parser, so the order of the calls within a
 * test matters.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Zentile/Mime/ZTMimeParser.h"
#include "MimeStream.h"

using namespace zentile;

using namespace mimetest;

namespace {

// The replaced range and its replacement are both 16 bytes with the 12-byte boundary, so the body
// keeps its length n and a Content-Length written separately stays right.
std::string binaryBody(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(random() & 0xFF);
    // Make sure the body holds what a line reader would trip on.
    if (n > 64) s.replace(10, 2 + B.size() + 2, "\r\n" + B + "\r\n");
    return s;
}

// Grows in blocks of 100, so 20000 gives exactly 200 blocks. The value ends in a lone CR, and the
// header line's own CR LF follows it, so the parser meets CR CR LF and must end the line only at
// the pair. A line this long also cannot fit into one 16 KiB chunk.
std::string longValueWithLoneCarriageReturns(std::size_t n) {
    std::string s;
    while (s.size() < n) s += std::string(99, 'v') + "\r";
    return s;
}

// The parentheses of the call let a braced list stand inside a gtest macro, which would otherwise
// split its arguments at the commas.
ZTMimePart::Parameters params(std::initializer_list<std::pair<const std::string, std::string>> l) { return l; }

struct StreamCase {
    std::string name;
    std::string stream;
    std::vector<Record> parts;
    bool faulty = false;
    std::uint64_t limit = ZTMimeParser::kDefaultMaximumPartLength;
};

std::vector<StreamCase> streamCases() {
    std::vector<StreamCase> cases;

    // Well-formed: bodies with line ends and boundary look-alikes, an empty body, parameters, a long header, and
    // header lines whose names are not exactly the recognised ones.
    {
        Part state = typed("ApplicationState", "<State a=\"1\"/>");
        // The body holds a full separator line and a full end line. Only Content-Length tells them
        // from real ones, so a parser that looked for the boundary inside a body would cut this
        // part short.
        Part tricky = typed("DiffScript", "line1\r\n" + B + "\r\nline3\r\n" + B + "--\r\n\r\n");
        Part empty = typed("SequenceId", "", "text/plain");
        Part image{{{"Content-Type", "image/jpeg"},
                    {"Content-Length", "40000"},
                    {"Content-Description", "view-1"},
                    {"Content-Parameters", "TtfsState=Started; width = 512 ;height=256;junk;a=b=c"},
                    {"X-Other", "ignored"}},
                   binaryBody(40000, 7)};
        Part longHeader{{{"X-Long", longValueWithLoneCarriageReturns(20000)},
                         {"Content-Length", "3"},
                         {"Content-Description", "Long"}},
                        "abc"};
        std::string stream = batch({state, tricky, empty, image, longHeader});
        std::vector<Record> parts{expected(state), expected(tricky), expected(empty), expected(image),
                                  expected(longHeader)};

        // Header names are taken exactly as written; values are trimmed; a later header replaces an earlier one.
        stream += "\r\n" + B + "\r\n" +
                  "content-type: text/xml\r\n"
                  "Content-Type : text/plain\r\n"
                  "Content-Description:First\r\n"
                  "Content-Description:\t Second \t\r\n"
                  "Content-Length:  +4xyz\r\n"
                  "\r\n"
                  "data\r\n" +
                  B + "--\r\n";
        // No type is expected, because neither the lower-case name nor the one with a blank before
        // the colon matches. The length text "+4xyz" reads as 4, the second description wins, and
        // without a Content-Parameters header the parameters are absent, not empty.
        parts.push_back({std::nullopt, 4, "Second", std::nullopt, "data"});
        cases.push_back({"well-formed batches", stream, parts});
        // The expected records come from the part class itself, so a mistake in its parameter
        // reading would show on both sides and cancel out. This pins the image's values: "junk"
        // has no equals sign and "a=b=c" has two, so both are dropped.
        EXPECT_EQ(parts[3].parameters, params({{"TtfsState", "Started"}, {"width", "512"}, {"height", "256"}}));
    }

    // Faults in the middle of a stream: each damaged part is lost (a too-short body is delivered as it was
    // framed), and every part after the next boundary line still arrives.
    {
        Part a = typed("A", "first"), b = typed("B", "second"), c = typed("C", "third"), d = typed("D", "fourth");
        Part badHeader{{{"Content-Length", "3"}, {"NoColonHere", ""}}, "xyz"};
        // Written out by hand, since partText puts a colon into each header line.
        std::string badHeaderText = "\r\n" + B + "\r\n" + "Content-Length: 3\r\nNoColonHere\r\n\r\nxyz\r\n" + B +
                                    "\r\n" + partText(b) + B + "--\r\n";
        // Framing takes 4 bytes, "trun", and delivers them. The next bytes, "cated", stand where
        // CR LF belongs, and that is the fault.
        Part shortBody{{{"Content-Length", "4"}, {"Content-Description", "Short"}}, "truncated"};
        // The substr call cuts the last 16 bytes of d's batch, the boundary plus "--" and CR LF,
        // and keeps the CR LF after the body. So d is complete and delivered before "--wrong"
        // fails as its end line.
        std::string stream = batch({a}) + badHeaderText +            // bad header line: b follows
                             batch({shortBody, c}) +                 // body longer than its length: c follows
                             batch({d}).substr(0, batch({d}).size() - (B.size() + 4)) + "--wrong\r\n" +  // bad end line
                             "GARBAGE\r\n" +                         // bytes that are no lead-in
                             batch({a}) +
                             "\r\n" + B + "\r\nContent-Length: 1\r\nX: \xff\xfe\r\n\r\nz\r\n" + B + "\r\n" +  // not UTF-8
                             partText(c) + B + "--\r\n";
        std::vector<Record> parts{expected(a), expected(b), {std::nullopt, 4, "Short", std::nullopt, "trun"},
                                  expected(c), expected(d), expected(a), expected(c)};
        cases.push_back({"faults and resynchronisation", stream, parts, true});
    }

    // A part longer than the limit is refused; the stream goes on after it.
    {
        Part small = typed("Small", std::string(100, 's'));
        Part big = typed("Big", std::string(5000, 'b'));
        // Each header line stays under the limit of 4096, but together they pass 6000 bytes, so
        // the part is refused for its header block although its body is one byte.
        Part bigHeader{{{"X-Huge", std::string(3000, 'h')}, {"X-Huge2", std::string(3000, 'h')}, {"Content-Length", "1"}},
                       "h"};
        Part lastly = typed("Last", "end");
        std::string stream = batch({small, big, small}) + batch({bigHeader, lastly});
        cases.push_back({"length limit", stream, {expected(small), expected(small), expected(lastly)}, true, 4096});
    }
    return cases;
}

TEST(ZTMimeParser, YieldsTheSamePartsForEveryChunking) {
    for (const auto& c : streamCases()) {
        for (const auto& chunking : chunkings(c.stream.size())) {
            SCOPED_TRACE(c.name + ", " + chunking.name);
            auto parser = ZTMimeParser::newParser();
            parser->setMaximumPartLength(c.limit);
            auto outcome = feed(*parser, c.stream, chunking.sizes);
            EXPECT_EQ(outcome.parts, c.parts);
            // A call hands back at most one error, so a stream with several faults gives a
            // different number of errors for different chunkings. Only their presence can be
            // compared.
            EXPECT_EQ(!outcome.errors.empty(), c.faulty);
            // Each stream ends with a valid end line, so the parser must be back at the start with
            // nothing buffered, even after faults.
            EXPECT_FALSE(parser->isResynchronising());
            EXPECT_EQ(parser->nextSection(), ZTMimeParser::StartSeparator);
            EXPECT_EQ(parser->buffer().length(), 0u);
        }
    }
}

struct ErrorCase {
    std::string name;
    std::string stream;
    long long code;
    std::string message;
    // Parts after the fault count too, if the parser finds its way back within the call: for "no
    // lead-in" the one part comes after the junk. A part framed with a wrong length counts as
    // well, so "Content-Length too small" delivers "bo" before it fails on "dy".
    std::size_t partsWithTheError;  // parts delivered by the failing call when the stream comes at once
    std::uint64_t limit = ZTMimeParser::kDefaultMaximumPartLength;
};

TEST(ZTMimeParser, ReportsEachFaultWithItsCodeAndKeepsThePartsBeforeIt) {
    const std::string good = batch({typed("A", "a")});
    // Ends right after the separator line, so what a case appends is read as header lines.
    const std::string head = "\r\n" + B + "\r\n";
    // The limit covers the body length, a single header line and the header block as a whole. In
    // the last case each line is far below 20 bytes, but the four take 24 with their line ends.
    // Negative and overlong lengths are read as the largest 64-bit number, so they fail as too
    // large even under the default limit.
    const std::vector<ErrorCase> cases{
        {"no lead-in", "junk\r\n" + good, 1, "Missing crlf before separator", 1},
        {"other boundary later", good + "\r\n--other\r\n", 1, "Bad start separator", 1},
        {"no Content-Length: the body stands where CR LF belongs", head + "Content-Type: a\r\n\r\nbody\r\n" + B + "--\r\n",
         1, "Missing crlf before separator", 1},
        {"Content-Length too small", head + "Content-Length: 2\r\n\r\nbody\r\n" + B + "--\r\n", 1,
         "Missing crlf before separator", 1},
        {"header without colon", good + head + "NoColon\r\n\r\n", 2, "Header not formatted correctly", 1},
        {"header not UTF-8", head + "Name: \xc3\x28\r\n\r\n", 2, "Header not formatted correctly", 0},
        {"complete part, then a bad separator", head + partText(typed("A", "a")) + B + "-x\r\n", 3, "Bad end separator", 1},
        {"lone CR in the end line", head + partText(typed("A", "a")) + B + "\r--\r\n", 3, "Bad end separator", 1},
        {"Content-Length over the limit", good + head + "Content-Length: 4097\r\n\r\n", 4, "Part exceeds the length limit", 1,
         4096},
        {"negative Content-Length", good + head + "Content-Length: -1\r\n\r\n", 4, "Part exceeds the length limit", 1},
        {"Content-Length beyond 64 bits", head + "Content-Length: 99999999999999999999999\r\n\r\n", 4,
         "Part exceeds the length limit", 0},
        {"header line over the limit", head + std::string(200, 'x') + "\r\n", 4, "Part exceeds the length limit", 0, 100},
        {"header block over the limit", head + "A: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\n", 4, "Part exceeds the length limit", 0, 20},
    };
    for (const auto& c : cases) {
        for (const auto& chunking : chunkings(c.stream.size())) {
            SCOPED_TRACE(c.name + ", " + chunking.name);
            auto parser = ZTMimeParser::create();
            parser->setMaximumPartLength(c.limit);
            auto outcome = feed(*parser, c.stream, chunking.sizes);
            ASSERT_FALSE(outcome.errors.empty());
            // Small chunks can bring further errors while the parser recovers, so only the first
            // one is held to the expected code and message.
            EXPECT_EQ(outcome.errors.front().domain, "ZTMimeParserErrorDomain");
            EXPECT_EQ(outcome.errors.front().code, c.code);
            EXPECT_EQ(outcome.errors.front().localizedDescription, c.message);
            EXPECT_EQ(outcome.errors.front().userInfo[base::NSLocalizedDescriptionKey].textValue(), c.message);
        }
        // All at once, the parts completed before the fault come back with the error, not instead of it.
        auto parser = ZTMimeParser::create();
        parser->setMaximumPartLength(c.limit);
        std::optional<base::Error> error;
        auto mime = parser->appendData(base::Data(c.stream), error);
        ASSERT_TRUE(mime) << c.name;
        EXPECT_TRUE(error.has_value()) << c.name;
        EXPECT_EQ(mime->parts().size(), c.partsWithTheError) << c.name;
    }
}

TEST(ZTMimeParser, AStateSetOutsideTheKnownOnesFails) {
    auto parser = ZTMimeParser::create();
    // The chunk that follows is a valid lead-in, so the error can only come from the state.
    parser->setNextSection(7);
    std::optional<base::Error> error;
    parser->appendData(base::Data(std::string_view("\r\n")), error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 0);
    EXPECT_EQ(error->localizedDescription, "Current state is not processed");
}

TEST(ZTMimeParser, WaitsForBytesInsteadOfFailing) {
    auto parser = ZTMimeParser::create();
    std::optional<base::Error> error;
    // No line end yet: a missing lead-in cannot be told from a short chunk.
    EXPECT_TRUE(parser->appendData(base::Data(std::string_view("junk")), error)->parts().empty());
    EXPECT_FALSE(error);
    parser->appendData(base::Data(std::string_view("\r\n")), error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription, "Missing crlf before separator");

    // An empty chunk answers an empty batch.
    auto fresh = ZTMimeParser::create();
    auto mime = fresh->appendData(base::Data(), error);
    ASSERT_TRUE(mime);
    EXPECT_TRUE(mime->parts().empty());
    EXPECT_FALSE(error);

    // A stream cut inside a body delivers nothing until the body is complete, and then the part at once, before
    // the separator after it has arrived.
    std::string stream = batch({typed("A", std::string(1000, 'a'))});
    // Lands 500 bytes into the body, so the next 500 bytes finish it exactly and no byte of the
    // following CR LF or separator has been seen.
    auto cut = stream.find(std::string(1000, 'a')) + 500;
    EXPECT_TRUE(fresh->appendData(stream.data(), cut, error)->parts().empty());
    EXPECT_FALSE(error);
    auto rest = fresh->appendData(stream.data() + cut, 500, error);
    EXPECT_FALSE(error);
    ASSERT_EQ(rest->parts().size(), 1u);
    EXPECT_EQ(rest->parts()[0]->data().length(), 1000u);
    EXPECT_EQ(fresh->nextSection(), ZTMimeParser::EndSeparator);
}

TEST(ZTMimeParser, LearnsTheBoundaryOnceAndKeepsItAcrossReset) {
    auto parser = ZTMimeParser::create();
    EXPECT_FALSE(parser->boundary());
    std::optional<base::Error> error;
    parser->appendData(base::Data(batch({typed("A", "a")})), error);
    ASSERT_TRUE(parser->boundary());
    EXPECT_EQ(parser->boundary()->toString(), B);

    // The unfinished separator line waits in the buffer, which gives reset something to drop. The
    // boundary outlives reset, so a batch with another one fails, and its part is lost because the
    // search goes on for the old boundary.
    parser->appendData(base::Data(std::string_view("\r\n" "--half")), error);
    parser->reset();
    EXPECT_EQ(parser->buffer().length(), 0u);
    EXPECT_EQ(parser->boundary()->toString(), B);
    auto mime = parser->appendData(base::Data(batch({typed("A", "a")}, "--another")), error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription, "Bad start separator");
    EXPECT_TRUE(mime->parts().empty());
}

TEST(ZTMimeParser, ResynchronisesAtTheNextBoundaryLine) {
    auto parser = ZTMimeParser::create();
    std::optional<base::Error> error;
    parser->appendData(base::Data(batch({typed("A", "a")})), error);
    ASSERT_FALSE(error);

    // One bad byte where a lead-in belongs. Then bytes that only look like a boundary line ("CR LF B" followed by
    // something else), in chunks, and at last a real batch.
    parser->appendData(base::Data(std::string_view("X\r\n")), error);
    ASSERT_TRUE(error);
    EXPECT_TRUE(parser->isResynchronising());
    // The second and third chunks join to CR LF, the boundary and "--x": the match is split after
    // "--7" and starts like an end line without being one. The parser must carry the partial match
    // from call to call and still reject it.
    for (std::string chunk : {"noise\r\n" + B + "x", std::string("\r\n") + B.substr(0, 3), B.substr(3) + "--x\r\n"}) {
        auto mime = parser->appendData(base::Data(chunk), error);
        // The variable still held the earlier error before this loop, so this also checks that a
        // call without a fault clears it.
        EXPECT_FALSE(error);
        EXPECT_TRUE(mime->parts().empty());
        EXPECT_TRUE(parser->isResynchronising());
    }
    auto mime = parser->appendData(base::Data(batch({typed("B", "b"), typed("C", "c")})), error);
    EXPECT_FALSE(error);
    EXPECT_FALSE(parser->isResynchronising());
    ASSERT_EQ(mime->parts().size(), 2u);
    EXPECT_EQ(mime->parts()[0]->contentDescription(), "B");
    EXPECT_EQ(mime->parts()[1]->contentDescription(), "C");
}

TEST(ZTMimeParser, ResynchronisesBeforeTheBoundaryIsKnown) {
    // The 100 is not the stream's length, which is 222 bytes, so the "all at once" entry feeds
    // 100, 100 and 22 bytes here. The 16 KiB entry is the one that sends everything in a single
    // call.
    for (const auto& chunking : chunkings(100)) {
        SCOPED_TRACE(chunking.name);
        auto parser = ZTMimeParser::create();
        std::string stream = "garbage\r" "more\r\n" + batch({typed("A", "a")}) + batch({typed("B", "b")});
        auto outcome = feed(*parser, stream, chunking.sizes);
        ASSERT_EQ(outcome.errors.size(), 1u);
        EXPECT_EQ(outcome.errors[0].code, 1);
        ASSERT_EQ(outcome.parts.size(), 2u);
        EXPECT_EQ(outcome.parts[1].description, "B");
        ASSERT_TRUE(parser->boundary());
        EXPECT_EQ(parser->boundary()->toString(), B);
    }
}

TEST(ZTMimeParser, ALineWithoutEndFailsOnlyOnceItPassesTheLimit) {
    auto parser = ZTMimeParser::create();
    parser->setMaximumPartLength(1000);
    std::optional<base::Error> error;
    parser->appendData(base::Data("\r\n" + B + "\r\n"), error);
    // 1000 bytes is a line of the longest allowed length whose CR LF may still come.
    for (int i = 0; i < 10; ++i) {
        parser->appendData(base::Data(std::string(100, 'h')), error);
        EXPECT_FALSE(error);
    }
    // This is byte 1001 of the line and still passes. The error comes with byte 1002, the limit
    // plus the two bytes of a CR LF.
    parser->appendData(base::Data(std::string_view("h")), error);
    EXPECT_FALSE(error);
    parser->appendData(base::Data(std::string_view("h")), error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ZTMimeParserErrorPartTooLarge);
    // Nothing of the refused line is kept.
    EXPECT_LE(parser->buffer().length(), B.size() + 1);
    auto mime = parser->appendData(base::Data(batch({typed("A", "a")})), error);
    EXPECT_FALSE(error);
    EXPECT_EQ(mime->parts().size(), 1u);
}

TEST(ZTMimePart, ReadsContentLengthAsTheStreamWritesIt) {
    // Leading white space and a plus sign are skipped, and reading stops at the first character
    // that is no digit, so "12 34" gives 12 and text without digits gives 0. The largest value
    // stands for itself, for overflow and for "-1"; one below it must still be read exactly.
    const std::vector<std::pair<std::string, std::uint64_t>> cases{
        {"12", 12},       {"  +7x", 7},   {"\t007", 7}, {"abc", 0},
        {"", 0},          {"-0", 0},      {"12 34", 12},
        {"-1", std::numeric_limits<std::uint64_t>::max()},
        {"99999999999999999999999", std::numeric_limits<std::uint64_t>::max()},
        {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
        {"18446744073709551614", std::numeric_limits<std::uint64_t>::max() - 1},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ZTMimePart::contentLengthFromString(text), value) << text;
}

TEST(ZTMimePart, ParsesContentParameters) {
    // An entry needs exactly one equals sign to be kept. Its name or value may be empty, and for a
    // repeated name the last value wins.
    const std::vector<std::pair<std::string, ZTMimePart::Parameters>> cases{
        {"a = 1;nothing;x=y=z", params({{"a", "1"}})},
        {"k=v;k=w", params({{"k", "w"}})},
        {" \r\nwidth=\t512\n ; height = 256;", params({{"width", "512"}, {"height", "256"}})},
        {"=v;k=", params({{"", "v"}, {"k", ""}})},
        // No-break space, line separator and next line are white space and line breaks too.
        {"\xc2\xa0k\xe2\x80\xa8=\xc2\x85v\xc2\xa0;\xe3\x80\x80w=1", params({{"k", "v"}, {"w", "1"}})},
        {"", params({})},
        {";;;", params({})},
    };
    for (const auto& [value, expectedParameters] : cases) {
        auto part = ZTMimePart::create(ZTMimeParser::Headers{{"Content-Parameters", value}});
        ASSERT_TRUE(part->contentParameters()) << value;
        EXPECT_EQ(*part->contentParameters(), expectedParameters) << value;
    }
    // A missing header gives no parameters at all, while an empty one, as in the table above,
    // gives an empty set.
    EXPECT_FALSE(ZTMimePart::create(ZTMimeParser::Headers{{"Content-Type", "x"}})->contentParameters());
}

TEST(ZTMimeParser, FindsTheFirstOccurrenceAtOrAfterAnOffset) {
    // Results count from the start of the data, not from the offset. Searching from 3 starts at
    // the first LF, past the CR at 2, and so finds the pair at 6. Half a pattern at the end is no
    // match, and an offset beyond the end is allowed.
    EXPECT_EQ(ZTMimeParser::findFirstData("\r\n", "ab\r\ncd\r\n", 0), 2);
    EXPECT_EQ(ZTMimeParser::findFirstData("\r\n", "ab\r\ncd\r\n", 3), 6);
    EXPECT_EQ(ZTMimeParser::findFirstData("\r\n", "ab\r", 0), ZTMimeParser::NotFound);
    EXPECT_EQ(ZTMimeParser::findFirstData("x", "ab", 5), ZTMimeParser::NotFound);
}

}  // namespace
