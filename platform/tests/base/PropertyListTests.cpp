#include <gtest/gtest.h>
#include <plist/plist.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "support/TemporaryDirectory.h"
#include "platform/base/Object.h"
#include "platform/base/PropertyList.h"

namespace {

using base::Array;
using base::Data;
using base::Date;
using base::Dictionary;
using base::PropertyList;
using base::PropertyListFormat;
using base::Value;

Value sampleTree() {
    return Value(Dictionary{
        {"zeta", "first key stays first"},
        {"count", -42},
        {"large", 9007199254740993LL},
        {"ratio", 0.1},
        {"enabled", true},
        {"disabled", false},
        {"bytes", Data(std::string_view("\x00\x01\xFFzz", 5))},
        {"when", Date{1614834367}},
        {"nested", Array{1, "two", Array{}, Dictionary{}, Dictionary{{"deep", 3.5}}}},
        {"unicode", "Grüße, 東京"},
    });
}

TEST(PropertyList, RoundTripsEveryKindInBothFormatsKeepingKeyOrder) {
    for (auto format : {PropertyListFormat::Binary, PropertyListFormat::XML}) {
        SCOPED_TRACE(format == PropertyListFormat::Binary ? "binary" : "XML");
        base::Error error;
        auto data = PropertyList::write(sampleTree(), format, &error);
        ASSERT_TRUE(data) << error.localizedDescription;
        auto back = PropertyList::read(*data, &error);
        ASSERT_TRUE(back) << error.localizedDescription;
        EXPECT_EQ(*back, sampleTree());
        EXPECT_EQ(back->dictionary()->keys(), sampleTree().dictionary()->keys());
        EXPECT_TRUE((*back->dictionary())["count"].isInteger());
        EXPECT_TRUE((*back->dictionary())["ratio"].isDouble());
    }
}

TEST(PropertyList, BinaryKeepsMicrosecondsOfDates) {
    Value tree(Array{Date{1614834367.25}, Date{-100.5}});
    auto back = PropertyList::read(*PropertyList::write(tree, PropertyListFormat::Binary));
    ASSERT_TRUE(back);
    EXPECT_DOUBLE_EQ(back->array()->at(0).date()->timeIntervalSince1970, 1614834367.25);
    EXPECT_DOUBLE_EQ(back->array()->at(1).date()->timeIntervalSince1970, -100.5);
}

// A date read and saved again is the same date: libplist's getter would hand out microseconds truncated, so
// about one date in four came back a microsecond off after each save.
TEST(PropertyList, DatesStayTheSameThroughEverySave) {
    const Array dates{Date{616540970.371725}, Date{-551105759.548615}, Date{-794857335.708215},
                      Date{-610651909.24384},  Date{978307199.7},       Date{978307200.0},
                      Date{1614834367.25},     Date{-1169174300.516351}, Date{3100000000.999999}};
    const Value written(dates);
    auto once = PropertyList::read(*PropertyList::write(written, PropertyListFormat::Binary));
    ASSERT_TRUE(once);
    for (std::size_t i = 0; i < dates.size(); ++i)
        EXPECT_NEAR(once->array()->at(i).date()->timeIntervalSince1970, dates[i].date()->timeIntervalSince1970, 5e-7)
            << i;
    Value again = *once;
    for (int save = 0; save < 3; ++save) {
        again = *PropertyList::read(*PropertyList::write(again, PropertyListFormat::Binary));
        EXPECT_EQ(again, *once) << "save " << save;
    }

    // A date the file holds beyond what can be written again is damaged input: far out, not a number, or so close
    // below 2^31 seconds since 2001 that its microseconds round up to it.
    const std::string file =
        PropertyList::write(Value(Dictionary{{"d", Date{978307200.0 + 1.5}}}), PropertyListFormat::Binary)->toString();
    const std::string oneAndAHalf("\x33\x3F\xF8\0\0\0\0\0\0", 9);
    ASSERT_NE(file.find(oneAndAHalf), std::string::npos);
    for (double seconds : {-1e84, std::nan(""), 2147483647.9999997}) {
        std::uint64_t bits;
        std::memcpy(&bits, &seconds, sizeof bits);
        std::string date("\x33");
        for (int shift = 56; shift >= 0; shift -= 8) date += static_cast<char>(bits >> shift & 0xFF);
        std::string bytes = file;
        bytes.replace(bytes.find(oneAndAHalf), 9, date);
        base::Error error;
        EXPECT_FALSE(PropertyList::read(Data(std::string_view(bytes)), &error)) << seconds;
        EXPECT_EQ(error.code, PropertyList::ReadCorrupt) << seconds;
    }
}

TEST(PropertyList, ArchiveReferencesTravelAsUIDs) {
    Value tree(Dictionary{{"$top", Dictionary{{"root", Dictionary{{"CF$UID", 1}}}}},
                          {"notAReference", Dictionary{{"CF$UID", 1}, {"other", 2}}}});
    auto data = PropertyList::write(tree, PropertyListFormat::Binary);
    ASSERT_TRUE(data);

    plist_t root = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(data->bytes()), static_cast<uint32_t>(data->length()), &root);
    ASSERT_NE(root, nullptr);
    plist_t uid = plist_access_path(root, 2, "$top", "root");
    ASSERT_NE(uid, nullptr);
    EXPECT_EQ(plist_get_node_type(uid), PLIST_UID);
    EXPECT_EQ(plist_get_node_type(plist_dict_get_item(root, "notAReference")), PLIST_DICT);
    plist_free(root);

    EXPECT_EQ(*PropertyList::read(*data), tree);
}

TEST(PropertyList, RefusesWhatAPropertyListCannotHold) {
    class Thing : public base::Object {};
    struct Case {
        const char* what;
        Value tree;
        const char* path;
    };
    const Case cases[] = {
        {"null", Value(Dictionary{{"a", Array{1, nullptr}}}), "/a/1"},
        {"URL", Value(Dictionary{{"link", base::URLValue{"https://example.org"}}}), "/link"},
        {"object", Value(Array{Value(std::shared_ptr<base::Object>(new Thing))}), "/0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        base::Error error;
        EXPECT_FALSE(PropertyList::write(c.tree, PropertyListFormat::XML, &error));
        EXPECT_EQ(error.domain, base::PropertyListErrorDomain);
        EXPECT_EQ(error.code, PropertyList::WriteInvalid);
        EXPECT_NE(error.localizedDescription.find(c.path), std::string::npos) << error.localizedDescription;
    }
}

TEST(PropertyList, RefusesDamagedInputWithAnError) {
    auto binary = *PropertyList::write(sampleTree(), PropertyListFormat::Binary);
    auto xml = PropertyList::write(sampleTree(), PropertyListFormat::XML)->toString();
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"text", "not a property list at all"},
        {"binary magic only", "bplist00"},
        {"binary cut short", binary.toString().substr(0, binary.length() / 2)},
        {"xml unclosed", xml.substr(0, xml.size() / 2)},
        {"xml mismatched", "<?xml version=\"1.0\"?><plist><dict><key>a</key><string>b</dict></plist>"},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        base::Error error;
        EXPECT_FALSE(PropertyList::read(Data(std::string_view(bytes)), &error));
        EXPECT_EQ(error.domain, base::PropertyListErrorDomain);
        EXPECT_EQ(error.code, PropertyList::ReadCorrupt);
    }
}

TEST(PropertyList, RefusesABinaryTextHoldingANulCharacter) {
    // An ASCII string object, and a UTF-16 one (the umlaut makes it so), each with an X to turn into a NUL.
    const std::pair<std::string, std::string> cases[] = {{"keyXvalue", "X"}, {"\u00DCX", std::string("\0X", 2)}};
    for (const auto& [text, marker] : cases) {
        std::string bytes = PropertyList::write(Value(Dictionary{{text, text}}), PropertyListFormat::Binary)->toString();
        auto at = bytes.find(marker);
        ASSERT_NE(at, std::string::npos);
        bytes[at + marker.size() - 1] = '\0';
        base::Error error;
        EXPECT_FALSE(PropertyList::read(Data(std::string_view(bytes)), &error)) << text;
        EXPECT_EQ(error.code, PropertyList::ReadCorrupt);
    }
}

// What is read can be written again: a text that is not UTF-8 is refused as damaged input, in a key or a value.
TEST(PropertyList, RefusesTextsThatAreNotUTF8) {
    const std::string binary =
        PropertyList::write(Value(Dictionary{{"keyXname", "aYvalue"}}), PropertyListFormat::Binary)->toString();
    auto patched = [](std::string bytes, char marker, const std::string& with) {
        bytes.replace(bytes.find(marker), 1, with);
        return bytes;
    };
    const std::pair<const char*, std::string> cases[] = {
        {"an ASCII key with a byte above 0x7F", patched(binary, 'X', "\x9A")},
        {"an ASCII value with a byte above 0x7F", patched(binary, 'Y', "\xE9")},
        {"XML with a Latin 1 byte", "<?xml version=\"1.0\"?><plist><dict><key>k</key><string>caf\xE9</string></dict>"
                                    "</plist>"},
    };
    for (const auto& [what, bytes] : cases) {
        base::Error error;
        EXPECT_FALSE(PropertyList::read(Data(std::string_view(bytes)), &error)) << what;
        EXPECT_EQ(error.code, PropertyList::ReadCorrupt) << what;
    }
    // Texts beyond ASCII, in both formats, are read as they were written.
    const Value umlauts(Dictionary{{"Gr\u00FC\u00DFe", "\u00DCber \U0001F600"}});
    for (auto format : {PropertyListFormat::Binary, PropertyListFormat::XML})
        EXPECT_EQ(PropertyList::read(*PropertyList::write(umlauts, format)), umlauts);
}

using Lists = std::vector<std::pair<const char*, std::string>>;

// Each of `refused` is refused as damaged, each of `kept` read.
void expectRefusedAndKept(const Lists& refused, const Lists& kept) {
    for (const auto& [what, bytes] : refused) {
        SCOPED_TRACE(what);
        base::Error error;
        EXPECT_FALSE(PropertyList::read(Data(std::string_view(bytes)), &error));
        EXPECT_EQ(error.code, PropertyList::ReadCorrupt);
    }
    for (const auto& [what, bytes] : kept) {
        SCOPED_TRACE(what);
        base::Error error;
        EXPECT_TRUE(PropertyList::read(Data(std::string_view(bytes)), &error)) << error.localizedDescription;
    }
}

// A binary list of `levels` arrays, each holding `references` references to the next, around an empty array.
std::string nestedBinary(std::uint32_t levels, int references) {
    std::string out = "bplist00";
    auto put = [&out](std::uint64_t value, int size) {
        for (int shift = 8 * (size - 1); shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
    };
    std::vector<std::uint32_t> offsets;
    for (std::uint32_t level = 0; level <= levels; ++level) {
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        const int count = level == levels ? 0 : references;
        out.push_back(static_cast<char>(0xA0 | count));
        for (int r = 0; r < count; ++r) put(level + 1, 4);
    }
    const std::uint64_t table = out.size();
    for (auto offset : offsets) put(offset, 4);
    out.append(6, '\0');
    put(4, 1);
    put(4, 1);
    put(offsets.size(), 8);
    put(0, 8);
    put(table, 8);
    return out;
}

std::string nestedXML(int levels) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">";
    for (int i = 0; i < levels; ++i) out += i % 2 ? "<array>" : "<dict><key>k</key>";
    for (int i = levels - 1; i >= 0; --i) out += i % 2 ? "</array>" : "</dict>";
    return out + "</plist>";
}

// A list of arrays `levels` deep around `middle`, `split` levels in, after `before` (before the list).
std::string arraysAround(const std::string& before, const std::string& middle, int split, int levels,
                         const std::string& open = "<array>") {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + before + "<plist version=\"1.0\">";
    out.reserve(out.size() + levels * (open.size() + 8) + middle.size() + 16);
    for (int i = 0; i < levels; ++i) out += (i == split ? middle : std::string()) + open;
    for (int i = 0; i < levels; ++i) out += "</array>";
    return out + "</plist>";
}

// libplist reads attributes, quotes, declarations and comments by rules of its own, and whatever the nesting check
// skips that libplist reads hides nesting from it (at 200 000 levels libplist overflows its stack). Every list
// refused here is one libplist itself reads (or crashes on), nested beyond the bound.
TEST(PropertyList, CountsNestingThatAttributesQuotesAndDeclarationsWouldHide) {
    std::string closes, opens;
    for (int i = 0; i < 400; ++i) closes += "</array>";
    for (int i = 0; i < 400; ++i) opens += "<array>";
    std::string dictionaries = "<plist>";
    for (int i = 0; i < 200000; ++i) dictionaries += "<dict a=\"/>\"><key>k</key>";
    const Lists refused = {
        {"arrays whose attribute holds \"/>\"", arraysAround("", "", 0, 200000, "<array a=\"/>\">")},
        {"dictionaries whose attribute holds \"/>\"", dictionaries},
        {"arrays whose attribute holds \"/>\" before a space", arraysAround("", "", 0, 800, "<array a=\"/>\" >")},
        {"a comment opened as \"<!-->\"", arraysAround("", "<!-->" + closes + "-->", 400, 800)},
        {"an instruction with a quoted \"?>\"", arraysAround("", "<?note \"?>" + closes + "\" ?>", 400, 800)},
        {"a declaration with a quoted literal", arraysAround("", "<!DOCTYPE x \"" + closes + "\">", 400, 800)},
        {"a declaration's internal subset", arraysAround("", "<!DOCTYPE x [" + closes + "]>", 400, 800)},
        {"a declaration whose single quote quotes nothing", arraysAround("<!DOCTYPE plist SYSTEM '>", "", 0, 800)},
        {"an instruction whose single quote quotes nothing", arraysAround("<?note '?>", "", 0, 800)},
    };
    // What libplist skips whole is no nesting, and closing tags of any spelling it takes count.
    const Lists kept = {
        {"arrays with an attribute", arraysAround("", "", 0, 500, "<array a=\"/>\">")},
        {"closing tags with a space or a mark", "<plist><array><array></array/></array ></plist>"},
        {"a comment", arraysAround("<!--" + opens + "-->", "", 0, 10)},
        {"a text's character data", "<plist><array><string><![CDATA[" + opens + "]]></string><array/></array></plist>"},
        {"a declaration's internal subset", arraysAround("<!DOCTYPE plist [ <!ENTITY e \"]>" + opens + "\"> ]>", "", 0, 10)},
        {"a quoted literal of a declaration", arraysAround("<!DOCTYPE plist SYSTEM \">" + opens + "\">", "", 0, 10)},
        {"an instruction's quoted text", arraysAround("<?note \"?>" + opens + "\" ?>", "", 0, 10)},
    };
    expectRefusedAndKept(refused, kept);
}

// A damaged settings file must not end the start: nesting the reader would follow into a stack overflow, and
// objects that refer to one another twice over (a tree of 2^64 nodes from a few hundred bytes), are refused.
TEST(PropertyList, RefusesNestingTooDeepOrExpandingTooFarInBothForms) {
    const Lists refused = {
        {"binary, 100000 levels", nestedBinary(100000, 1)},
        {"binary, 64 levels of two references each", nestedBinary(64, 2)},
        {"XML, a million levels", nestedXML(1000000)},
        {"XML, one level past the bound", nestedXML(514)},
    };
    const Lists kept = {
        {"binary, 500 levels", nestedBinary(500, 1)},
        {"binary, 16 levels of two references each", nestedBinary(16, 2)},
        {"XML, 500 levels", nestedXML(500)},
        {"XML, empty containers", "<plist><array><array/><dict/><array></array></array></plist>"},
    };
    expectRefusedAndKept(refused, kept);
}

// The three kinds of long list, of so many entries.
struct LongList {
    explicit LongList(int size) {
        for (int i = 0; i < size; ++i) {
            Dictionary entry;
            entry.append("name", "entry " + std::to_string(i));
            entry.append("index", i);
            entries.push_back(std::move(entry));
            texts.push_back("entry " + std::to_string(i));
            keyed.append("key " + std::to_string(i), i);
        }
    }
    Array entries, texts;
    Dictionary keyed;
};

// A server list or a cache of many entries reads whole, in order, and in time linear in its size: walking an
// array by index made the read quadratic (80 000 texts in binary took 19 s). The time is held to a baseline taken
// in the test itself, the same read of a list an eighth as long: linear, the long list takes eight to thirteen
// times as long; the bound allows four times eight (the sanitizers, caches shared with other work), where the
// quadratic walk took eighty times as long. The reads are timed by this thread's processor time, which other work
// on a busy machine does not stretch as it stretches the wall clock. (libplist's binary writer is slow for many dictionaries of its own, so
// the binary list holds texts.)
TEST(PropertyList, ReadsLongArraysAndDictionariesWhole) {
    constexpr int count = 80000, baselineCount = count / 8;
    const LongList full(count), baseline(baselineCount);
    auto threadTime = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    };
    // The least time of a few reads: other work on the machine only ever adds to it.
    auto leastReadTime = [&](const Data& bytes) {
        auto least = std::chrono::nanoseconds::max();
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto start = threadTime();
            const auto read = PropertyList::read(bytes);
            least = std::min(least, threadTime() - start);
            EXPECT_TRUE(read);
        }
        return least;
    };
    using Member = Value (*)(const LongList&);
    const std::tuple<const char*, Member, PropertyListFormat> lists[] = {
        {"an array of dictionaries in XML", [](const LongList& l) { return Value(l.entries); }, PropertyListFormat::XML},
        {"an array of texts in binary", [](const LongList& l) { return Value(l.texts); }, PropertyListFormat::Binary},
        {"a dictionary in XML", [](const LongList& l) { return Value(l.keyed); }, PropertyListFormat::XML},
    };
    for (const auto& [what, member, format] : lists) {
        SCOPED_TRACE(what);
        const Value tree = member(full);
        const auto bytes = PropertyList::write(tree, format);
        ASSERT_TRUE(bytes);
        const auto read = PropertyList::read(*bytes);
        ASSERT_TRUE(read);
        if (tree.isArray()) {
            EXPECT_EQ(*read, tree);
        } else {
            // Entry by entry: comparing dictionaries looks each key up.
            ASSERT_TRUE(read->dictionary());
            ASSERT_EQ(read->dictionary()->size(), full.keyed.size());
            EXPECT_TRUE(std::equal(full.keyed.begin(), full.keyed.end(), read->dictionary()->begin()));
        }
        const auto baselineBytes = PropertyList::write(member(baseline), format);
        ASSERT_TRUE(baselineBytes);
        const auto longTime = leastReadTime(*bytes), baselineTime = leastReadTime(*baselineBytes);
        using Milliseconds = std::chrono::duration<double, std::milli>;
        EXPECT_LT(longTime, 4 * (count / baselineCount) * baselineTime)
            << Milliseconds(longTime).count() << " ms for " << count << " entries, "
            << Milliseconds(baselineTime).count() << " ms for " << baselineCount;
    }
    // A key written twice keeps its first place and its last value.
    const auto twice = PropertyList::read(Data(std::string_view(
        "<plist><dict><key>a</key><integer>1</integer><key>b</key><integer>2</integer>"
        "<key>a</key><integer>3</integer></dict></plist>")));
    ASSERT_TRUE(twice);
    EXPECT_EQ(*twice, Value(Dictionary{{"a", 3}, {"b", 2}}));
    EXPECT_EQ(twice->dictionary()->keys(), (std::vector<std::string>{"a", "b"}));
}

TEST(PropertyList, SurvivesEveryTruncationAndBitFlipOfABinaryFile) {
    auto binary = *PropertyList::write(sampleTree(), PropertyListFormat::Binary);
    for (std::size_t length = 0; length < binary.length(); ++length)
        (void)PropertyList::read(binary.subdata(0, length));
    for (std::size_t i = 0; i < binary.length(); ++i) {
        Data damaged = binary;
        damaged.mutableBytes()[i] ^= 0xA5;
        (void)PropertyList::read(damaged);
    }
}

TEST(PropertyList, WritesFilesByRenamingATemporaryFile) {
    testsupport::TemporaryDirectory dir;
    std::string path = dir.file("nested/dir/list.plist");
    base::Error error;
    ASSERT_TRUE(PropertyList::writeFile(sampleTree(), path, PropertyListFormat::Binary, &error))
        << error.localizedDescription;
    ASSERT_TRUE(PropertyList::writeFile(Value(Dictionary{{"second", 2}}), path, PropertyListFormat::Binary));
    EXPECT_EQ(*PropertyList::readFile(path), Value(Dictionary{{"second", 2}}));

    std::size_t entries = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir.file("nested/dir"))) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1u) << "no temporary file is left behind";

    EXPECT_FALSE(PropertyList::readFile(dir.file("missing.plist"), &error));
    EXPECT_EQ(error.code, PropertyList::FileUnreadable);
}

}  // namespace
