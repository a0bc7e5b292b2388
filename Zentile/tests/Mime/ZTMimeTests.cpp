/*
 * Checks the classes that read a complete buffer in one go: a single part made from its bytes, and
 * a batch split at its separator lines. Faulty input still gives an object here, filled as far as
 * reading got, and the fault shows only as an assertion line in the log. One test therefore
 * captures the log and reads the last messages back from the shared trace logger.
 */
#include <gtest/gtest.h>

#include <regex>

#include "Zentile/Log/ZTLog.h"
#include "Zentile/Diagnostics/ZTTraceLogger.h"
#include "Zentile/Mime/ZTMime.h"
#include "Zentile/Mime/ZTMimePart.h"
#include "support/LogCapture.h"

using namespace zentile;

namespace {

const std::string kSeparator = "--012345678901234567890123456789\r\n";
const std::string kEndLine = "--012345678901234567890123456789--\r\n";

// There is no CR LF lead-in before the first separator, unlike the streams fed to the parser. An
// empty list gives the end line alone.
std::string framed(const std::vector<std::string>& parts) {
    std::string s;
    for (const auto& p : parts) s += kSeparator + p + "\r\n";
    return s + kEndLine;
}

TEST(ZTMimePart, ReadsOneCompletePart) {
    // This reader wants a name, colon and blank exactly, so "Content-Type:" without the blank is
    // passed over. The body's own CR LF must survive: the header block ends at the first empty
    // line, and "ab", CR LF and "cd" make the declared 6 bytes.
    auto part = ZTMimePart::create(base::Data(std::string_view(
        "Content-Type: image/png\r\n"
        "Content-Length: 6\r\n"
        "Content-Description: view-2\r\n"
        "Content-Parameters: a = 1; b=2\r\n"
        "content-type: ignored\r\n"
        "Content-Type:no-blank-is-ignored\r\n"
        "\r\n"
        "ab\r\ncd")));
    EXPECT_EQ(part->contentType(), "image/png");
    EXPECT_EQ(part->contentLength(), 6u);
    EXPECT_EQ(part->contentDescription(), "view-2");
    ASSERT_TRUE(part->contentParameters());
    EXPECT_EQ(*part->contentParameters(), (ZTMimePart::Parameters{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(part->data().toString(), "ab\r\ncd");
}

TEST(ZTMimePart, HeadersAreReadAsLatin1) {
    // The literals are split after \xa0 and \x85 because a hex escape takes in all hex digits that
    // follow; "\xa01" would be one escape. The byte e9 comes back as the UTF-8 pair c3 a9.
    auto part = ZTMimePart::create(base::Data(std::string_view(
        "Content-Description: caf\xe9\r\nContent-Parameters: a=\xa0" "1\xa0;b=\x85" "2\r\nContent-Length: 0\r\n\r\n")));
    EXPECT_EQ(part->contentDescription(), "caf\xc3\xa9");
    // Latin 1 no-break space and next line around a parameter are trimmed like any white space.
    EXPECT_EQ(part->contentParameters(), (ZTMimePart::Parameters{{"a", "1"}, {"b", "2"}}));
    EXPECT_TRUE(part->data().empty());
}

TEST(ZTMimePart, AFaultyPartIsKeptAsFarAsItWasFilled) {
    const LogCapture capture(ZTLogLevelAll);

    // No header block at all: nothing but the empty parameters.
    auto none = ZTMimePart::create(base::Data(std::string_view("Content-Type: x\r\n")));
    EXPECT_FALSE(none->contentType());
    ASSERT_TRUE(none->contentParameters());
    EXPECT_TRUE(none->contentParameters()->empty());
    EXPECT_TRUE(none->data().empty());

    // A length that differs from the body's is reported, and the part keeps what it read.
    auto mismatch = ZTMimePart::create(base::Data(std::string_view("Content-Length: 9\r\n\r\nabc")));
    EXPECT_EQ(mismatch->contentLength(), 9u);
    EXPECT_EQ(mismatch->data().toString(), "abc");

    // Each fault writes the assertion's line: the class and operation, the file and line, an empty line, the message.
    auto assertLines = [] {
        std::vector<std::string> found;
        for (const auto& line : ZTTraceLogger::sharedInstance()->getMessages())
            if (line.find("**** Assert: ") != std::string::npos) found.push_back(line);
        return found;
    };
    auto lines = assertLines();
    // Guards the step back by two below. The logger is shared and may hold lines from before this
    // test, so only the last two, one for each faulty part, are looked at.
    ASSERT_GE(lines.size(), 2u);
    // The line number is matched as digits only, so moving code in the part class does not break
    // the test.
    const std::regex header(R"(\*\*\*\* Assert: \[ZTMimePart initWithData:\]\nZTMimePart\.cpp:[0-9]+\n\n(.*)$)");
    std::vector<std::string> messages;
    for (const auto& line : std::vector<std::string>(lines.end() - 2, lines.end())) {
        std::smatch match;
        auto at = line.find("**** Assert: ");
        // Drops whatever the log puts before the marker. The line ends at the back must go as
        // well, because regex_match needs the whole text to fit and a dot does not match a line
        // end.
        std::string text = line.substr(at);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        ASSERT_TRUE(std::regex_match(text, match, header)) << line;
        messages.push_back(match[1]);
    }
    EXPECT_EQ(messages, (std::vector<std::string>{"Unable to find Mime header!", "contentLength(9) != data length(3)"}));
}

TEST(ZTMimePart, FindsTheHeaderBlock) {
    using R = ZTMimePart::Range;
    const R none{ZTMimePart::NotFound, ZTMimePart::NotFound};
    // The range includes the empty line: "A: b" is 4 bytes and the two CR LF pairs add 4, which
    // gives 8.
    EXPECT_EQ(ZTMimePart::findHeader(base::Data(std::string_view("A: b\r\n\r\nbody"))), (R{0, 8}));
    EXPECT_EQ(ZTMimePart::findHeader(base::Data(std::string_view("\r\n\r\nx"))), (R{0, 4}));
    EXPECT_EQ(ZTMimePart::findHeader(base::Data(std::string_view("\r\n\r\n"))), none);  // fewer than 5 bytes
    EXPECT_EQ(ZTMimePart::findHeader(base::Data(std::string_view("A: b\r\nbody"))), none);
    EXPECT_TRUE(ZTMimePart::_startsWithString("Content-Type: x", "Content-Type: "));
    EXPECT_FALSE(ZTMimePart::_startsWithString("Content", "Content-Type: "));
}

TEST(ZTMime, SplitsAFramedBufferIntoParts) {
    // The separators decide where a part ends, not the declared length: the second part declares 7
    // and still yields the 6 bytes of "failed".
    auto mime = ZTMime::create(base::Data(framed({
        "Content-Length: 3\r\nContent-Description: A\r\n\r\nabc",
        "Content-Length: 7\r\nContent-Description: Errors\r\n\r\nfailed",  // "Errors" counts its CR LF
        "Content-Length: 0\r\n\r\n",
    })));
    ASSERT_EQ(mime->parts().size(), 3u);
    EXPECT_EQ(mime->parts()[0]->data().toString(), "abc");
    EXPECT_EQ(mime->parts()[1]->contentDescription(), "Errors");
    EXPECT_EQ(mime->parts()[1]->data().toString(), "failed");
    EXPECT_TRUE(mime->parts()[2]->data().empty());
}

TEST(ZTMime, ShortOrUnframedBuffersGiveNoParts) {
    EXPECT_TRUE(ZTMime::create()->parts().empty());
    EXPECT_TRUE(ZTMime::create(base::Data())->parts().empty());
    // One byte short of an end line, the smallest framed text; the next check uses the full line
    // and finds no parts either.
    EXPECT_TRUE(ZTMime::create(base::Data(kEndLine.substr(1)))->parts().empty());
    EXPECT_TRUE(ZTMime::create(base::Data(kEndLine))->parts().empty());
    EXPECT_TRUE(ZTMime::create(base::Data(std::string(100, 'x')))->parts().empty());
    // Separators closer together than a part's framing give empty parts, never a range before its start.
    auto crowded = ZTMime::create(base::Data(kSeparator + kSeparator + kEndLine));
    ASSERT_EQ(crowded->parts().size(), 2u);
    EXPECT_TRUE(crowded->parts()[0]->data().empty());
}

}  // namespace
