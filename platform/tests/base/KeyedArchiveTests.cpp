/*
 * Sends values through KeyedArchiver and KeyedUnarchiver, looks at the property list in between,
 * and gives both sides input they have to refuse. Two small classes take part; namespace-scope
 * objects register their decoders under the same names their instances report when encoded. Sound
 * archives come from the archiver or from a literal XML text, while damaged ones are assembled by
 * helpers that fill the `$objects` table and link its entries by UID. The tables of bad input also
 * match a fragment of the error's description, so a case cannot pass by failing for another
 * reason.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/base/Files.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedCoding.h"
#include "platform/base/KeyedUnarchiver.h"
#include "platform/base/ObjectDictionary.h"
#include "platform/base/PropertyList.h"
#include "support/TemporaryDirectory.h"

namespace {

using base::Array;
using base::Data;
using base::Dictionary;
using base::KeyedArchiver;
using base::KeyedUnarchiver;
using base::PropertyList;
using base::URLValue;
using base::Value;

// A class of the tests' own, registered as the application's classes register theirs.
class Sample : public base::Object, public base::KeyedCoding {
public:
    // The constructor is private, which keeps every instance owned by a shared_ptr;
    // std::make_shared could not reach it, hence the plain `new`.
    static std::shared_ptr<Sample> create() { return std::shared_ptr<Sample>(new Sample); }

    // Unset and empty are different values: isEqual tells them apart, and an archive without the
    // key leaves nullopt here.
    std::optional<std::string> name;
    bool flag = false;
    std::int32_t count = 0;
    std::int64_t wide = 0;
    // May hold another Sample, or even this one. Such a loop of shared_ptrs has to be broken by
    // hand, or it is never freed.
    Value child;

    // Becomes the `$classname` of the archive, by which the reader finds the decoder, so it has to
    // equal the name given to sampleRegistration.
    std::string classNameForKeyedArchiver() const override { return "Sample"; }
    // Each key has to be spelled as in decode. A mismatch would raise no error there, because a
    // missing key reads as the field's default; only a comparison of the values would show it.
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeText(name, "name");
        coder.encodeBool(flag, "flag");
        coder.encodeInt32(count, "count");
        coder.encodeInteger(wide, "wide");
        coder.encodeObject(child, "child");
    }
    // Starts from a default instance and fills it by key, so neither the order of keys nor unknown
    // ones in the archive matter. A key that is absent gives nullopt, false, 0 or null, but one
    // holding the wrong kind of value makes the whole read fail.
    static std::shared_ptr<Object> decode(KeyedUnarchiver& coder) {
        auto sample = create();
        sample->name = coder.decodeTextForKey("name");
        sample->flag = coder.decodeBoolForKey("flag");
        // Range-checked: 2147483647 is the largest count that is read, and 2147483648 is refused
        // instead of being cut to 32 bits.
        sample->count = coder.decodeInt32ForKey("count");
        sample->wide = coder.decodeIntegerForKey("wide");
        sample->child = coder.decodeObjectForKey("child");
        return sample;
    }
    // Compares contents, since decoding builds new instances and the round-trip tests set them
    // against the originals. The cast gives null for a null pointer or an object of another class,
    // and both count as unequal.
    bool isEqual(const Object* other) const override {
        auto o = dynamic_cast<const Sample*>(other);
        return o && o->name == name && o->flag == flag && o->count == count && o->wide == wide && o->child == child;
    }

private:
    Sample() = default;
};

// Refuses every archive it is asked to read, as a class does with a version it does not know.
class Refusing : public base::Object, public base::KeyedCoding {
public:
    std::string classNameForKeyedArchiver() const override { return "Refusing"; }
    // Writes no keys: the only archive of this class the tests read is put together by hand.
    void encodeWithCoder(KeyedArchiver&) const override {}
};

// The test program's classes, registered as its library loads.
struct Registration {
    // Registering a name the reader already uses for itself, such as "NSArray", throws. From a
    // namespace-scope object that exception would end the program before any test ran.
    Registration(const std::string& className, base::KeyedDecoder decoder) {
        base::KeyedArchiveRegistry::registerClass(className, std::move(decoder));
    }
};
// These objects exist for what their constructors do; nothing reads them afterwards.
const Registration sampleRegistration("Sample", &Sample::decode);
const Registration refusingRegistration("Refusing", [](KeyedUnarchiver&) -> std::shared_ptr<base::Object> {
    // The unarchiver catches this and reports it through its error, with the reason kept in the
    // description, where the test looks for "unsupported version".
    throw base::Exception(base::NSInternalInconsistencyException, "-[Refusing initWithCoder:] unsupported version");
});

// Every scalar differs from its default, so a key lost on the way shows up as an inequality. The
// count is negative to test the sign, and 1LL << 40 (1099511627776) needs more than 32 bits.
std::shared_ptr<Sample> sample(std::optional<std::string> name, Value child = {}) {
    auto s = Sample::create();
    s->name = std::move(name);
    s->flag = true;
    s->count = -7;
    s->wide = 1LL << 40;
    s->child = std::move(child);
    return s;
}

// Failures are recorded without ending the test, and a null Value stands in for the result. That
// equals what the "null" case expects, so there only the EXPECT_TRUE lines would reveal a failure.
Value roundTrip(const Value& value) {
    base::Error error;
    auto data = KeyedArchiver::archivedDataWithRootObject(value, &error);
    EXPECT_TRUE(data) << error.localizedDescription;
    if (!data) return {};
    auto decoded = KeyedUnarchiver::unarchiveObjectWithData(*data, &error);
    // Tests whether decoding succeeded, not what came out: an archived null gives an optional that
    // is filled with a null Value.
    EXPECT_TRUE(decoded) << error.localizedDescription;
    return decoded.value_or(Value());
}

// The archive as a property list, and the object a reference of it points at.
Dictionary layoutOf(const Value& value) { return *PropertyList::read(*KeyedArchiver::archivedDataWithRootObject(value))->dictionary(); }
// Follows a single step, from UID n to `$objects`[n]. The argument has to be a reference, as the
// index is dereferenced unchecked, and the result points into `archive`, which must outlive it.
const Value& resolve(const Dictionary& archive, const Value& reference) {
    return (*archive["$objects"].array())[*PropertyList::uidIndex(reference)];
}

TEST(KeyedArchive, RoundTripsEveryKindItCarries) {
    // Holds URL keys, which the text-keyed Dictionary cannot.
    auto byURL = base::ObjectDictionary::create();
    byURL->set(URLValue{"https://imaging.example.com:8443"}, Dictionary{{"RepositoryList", Array{sample("a")}}});
    byURL->set(URLValue{"http://other.example.com"}, Dictionary{});
    // 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992, so the case
    // fails if integers pass through floating point. The data begins with a zero byte and
    // therefore states its length of 3. The nested Sample has no name, which has to come back as
    // nullopt and not as empty text.
    const std::pair<const char*, Value> cases[] = {
        {"text", "Grüße, 東京"},
        {"empty text", ""},
        {"bool", false},
        {"negative integer", -42},
        {"64-bit integer", 9007199254740993LL},
        {"double", 0.25},
        {"data", Data(std::string_view("\x00\x01\xFF", 3))},
        {"URL", URLValue{"https://host.example.com/path?q=1"}},
        {"null", Value()},
        {"array with null and nesting", Array{1, Value(), Array{"x", Array{}}, Dictionary{{"k", "v"}}}},
        {"text-keyed dictionary", Dictionary{{"zeta", 1}, {"alpha", Array{true}}}},
        {"URL-keyed dictionary", Value(byURL)},
        {"registered class with a nested one", Value(sample("outer", Value(sample(std::nullopt, Array{1, 2}))))},
        {"array of registered objects", Array{sample("one"), sample("two")}},
    };
    for (const auto& [what, value] : cases) {
        SCOPED_TRACE(what);
        // The second round trip is evaluated only when the comparison fails, to describe the
        // result.
        EXPECT_EQ(roundTrip(value), value) << roundTrip(value).description();
    }
}

TEST(KeyedArchive, WritesThePlatformsLayout) {
    // Put into the root twice below, so that the archive shows whether identity is kept. The
    // Sample named "other" has the same class but is a separate object.
    auto shared = sample("shared");
    Value root = Array{shared, shared, sample("other"), URLValue{"http://h"}};
    base::Error error;
    auto data = KeyedArchiver::archivedDataWithRootObject(root, &error);
    ASSERT_TRUE(data) << error.localizedDescription;
    EXPECT_EQ(data->toString().substr(0, 8), "bplist00");

    Dictionary archive = layoutOf(root);
    EXPECT_EQ(archive["$archiver"], Value("NSKeyedArchiver"));
    EXPECT_EQ(archive["$version"], Value(100000));
    const Array& objects = *archive["$objects"].array();
    // Entry 0 is reserved for null, which is why UID 0 stands for null below and why real objects
    // start at index 1.
    EXPECT_EQ(objects[0], Value("$null"));

    // The way in: `$top` names the root by a UID, and the entry behind it is the array. The
    // references taken here and below point into the local `archive`.
    const Dictionary& array = *resolve(archive, (*archive["$top"].dictionary())["root"]).dictionary();
    // The chain in `$classes` runs from the class itself up to NSObject. Arrays are written as the
    // mutable class, while the reader also takes plain NSArray.
    EXPECT_EQ(resolve(archive, array["$class"]),
              Value(Dictionary{{"$classes", Array{"NSMutableArray", "NSArray", "NSObject"}}, {"$classname", "NSMutableArray"}}));
    const Array& items = *array["NS.objects"].array();
    // Stops the test here if it fails, because items are indexed up to 3 below.
    ASSERT_EQ(items.size(), 4u);
    // Both sides are UIDs, so equality means the same table entry and not merely equal contents.
    EXPECT_EQ(items[0], items[1]) << "an object met twice is archived once";

    const Dictionary& first = *resolve(archive, items[0]).dictionary();
    const Dictionary& other = *resolve(archive, items[2]).dictionary();
    // Again UIDs are compared: two equal descriptions in separate entries would fail.
    EXPECT_EQ(first["$class"], other["$class"]) << "each class is described once";
    EXPECT_EQ(resolve(archive, first["$class"]),
              Value(Dictionary{{"$classes", Array{"Sample", "NSObject"}}, {"$classname", "Sample"}}));
    // Unlike the numbers, a text is an entry of its own, reached through a reference.
    EXPECT_EQ(resolve(archive, first["name"]), Value("shared"));
    EXPECT_EQ(first["flag"], Value(true)) << "numbers are stored in the object itself";
    EXPECT_EQ(first["count"], Value(-7));
    // The key is written even when the child is null, as a reference to entry 0.
    EXPECT_EQ(first["child"], PropertyList::uid(0)) << "null is the archive's $null";

    const Dictionary& url = *resolve(archive, items[3]).dictionary();
    // A URL is split into base and relative part. The whole address goes into `NS.relative` and
    // the base is null; the reader refuses a base that is not null.
    EXPECT_EQ(url["NS.base"], PropertyList::uid(0));
    EXPECT_EQ(resolve(archive, url["NS.relative"]), Value("http://h"));
}

// An archive as the platform's own archiver writes it (in XML here, to be legible): immutable classes, a string
// object, a dictionary and keys that this reader's class does not write.
TEST(KeyedArchive, ReadsTheLayoutOfThePlatformsArchiver) {
    // Counted from 0, the entries are: 1 the root array, 2 and 6 its two Samples, 3 the string
    // object, 4 the dictionary, 5 the class of both Samples, 7 to 9 the classes of array, string
    // and dictionary, 10 the dictionary's key and 11 its value. Inserting an entry shifts every
    // UID after it. Entries 7 to 9 have no `$classes`, so the reader has to manage with
    // `$classname` alone.
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>$archiver</key><string>NSKeyedArchiver</string>
  <key>$objects</key><array>
    <string>$null</string>
    <dict><key>$class</key><dict><key>CF$UID</key><integer>7</integer></dict>
          <key>NS.objects</key><array><dict><key>CF$UID</key><integer>2</integer></dict>
                                      <dict><key>CF$UID</key><integer>6</integer></dict></array></dict>
    <dict><key>$class</key><dict><key>CF$UID</key><integer>5</integer></dict>
          <key>name</key><dict><key>CF$UID</key><integer>3</integer></dict>
          <key>child</key><dict><key>CF$UID</key><integer>4</integer></dict>
          <key>flag</key><true/>
          <key>unknownKey</key><integer>3</integer></dict>
    <dict><key>$class</key><dict><key>CF$UID</key><integer>8</integer></dict>
          <key>NS.string</key><string>from a mutable string</string></dict>
    <dict><key>$class</key><dict><key>CF$UID</key><integer>9</integer></dict>
          <key>NS.keys</key><array><dict><key>CF$UID</key><integer>10</integer></dict></array>
          <key>NS.objects</key><array><dict><key>CF$UID</key><integer>11</integer></dict></array></dict>
    <dict><key>$classname</key><string>Sample</string>
          <key>$classes</key><array><string>Sample</string><string>NSObject</string></array></dict>
    <dict><key>$class</key><dict><key>CF$UID</key><integer>5</integer></dict></dict>
    <dict><key>$classname</key><string>NSArray</string></dict>
    <dict><key>$classname</key><string>NSMutableString</string></dict>
    <dict><key>$classname</key><string>NSDictionary</string></dict>
    <string>key</string>
    <integer>12</integer>
  </array>
  <key>$top</key><dict><key>root</key><dict><key>CF$UID</key><integer>1</integer></dict></dict>
  <key>$version</key><integer>100000</integer>
</dict></plist>)";
    base::Error error;
    auto root = KeyedUnarchiver::unarchiveObjectWithData(Data(std::string_view(xml)), &error);
    ASSERT_TRUE(root) << error.localizedDescription;
    // The assertions guard the dereferences that follow.
    ASSERT_TRUE(root->array());
    ASSERT_EQ(root->array()->size(), 2u);

    auto first = (*root->array())[0].objectAs<Sample>();
    ASSERT_TRUE(first);
    // Entry 3 is an object with its text under `NS.string`; decodeTextForKey hands out that text
    // as if it had been stored directly.
    EXPECT_EQ(first->name, "from a mutable string");
    EXPECT_TRUE(first->flag);
    // Entry 4 pairs the key in entry 10 with the value in entry 11, which gives {"key": 12}.
    EXPECT_EQ(first->child, Value(Dictionary{{"key", 12}}));
    EXPECT_EQ(first->count, 0) << "a missing key reads as 0";

    // Entry 6 carries nothing but its class, so every field has to take its default.
    auto empty = (*root->array())[1].objectAs<Sample>();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->name, std::nullopt);
    EXPECT_FALSE(empty->flag);
    EXPECT_EQ(empty->wide, 0);
    EXPECT_TRUE(empty->child.isNull());
}

// A keyed archive around the given objects, root at object 1, as a binary property list.
Data archiveOf(Array objects, Value root = PropertyList::uid(1), Value archiver = "NSKeyedArchiver") {
    // Moves the caller's objects up by one, so the first has UID 1, the second UID 2, and so on.
    // The default root and all indexes in the cases below count on this.
    objects.insert(objects.begin(), Value("$null"));
    return *PropertyList::write(Dictionary{{"$archiver", archiver},
                                           {"$version", 100000},
                                           {"$top", Dictionary{{"root", root}}},
                                           {"$objects", objects}},
                                base::PropertyListFormat::Binary);
}
Value uid(std::uint64_t index) { return PropertyList::uid(index); }
// Leaves out `$classes`, as the reader goes by the name.
Dictionary classNamed(const std::string& name) { return {{"$classname", name}}; }
Dictionary arrayOf(Array references, std::uint64_t classIndex) {
    return {{"$class", uid(classIndex)}, {"NS.objects", std::move(references)}};
}
// `classIndex` is the UID the class description will have in archiveOf, so it counts from 1: with
// one Sample and then its class, it is 2.
Dictionary sampleWith(Dictionary keys, std::uint64_t classIndex) {
    keys.set("$class", uid(classIndex));
    return keys;
}

TEST(KeyedArchive, RefusesDamagedArchivesWithAnError) {
    Data deep = [] {
        // Each array holds the next one: nesting far deeper than any file of ours.
        Array objects;
        // Arrays take UIDs 1 to 400, and their shared class, appended last, lands on 401. 400
        // levels are well beyond the limit of 256.
        const std::uint64_t count = 400, classIndex = count + 1;
        for (std::uint64_t i = 1; i <= count; ++i) {
            Array next;
            // The innermost array stays empty. A reference back into the chain would be refused as
            // a cycle instead of for its depth.
            if (i < count) next.push_back(uid(i + 1));
            objects.emplace_back(arrayOf(std::move(next), classIndex));
        }
        objects.push_back(classNamed("NSArray"));
        return archiveOf(objects);
    }();
    // Each input is broken in one way and paired with the text its error must contain. With {"x"}
    // the table has two entries, so UID 9 is out of range. In the "name" case UID 3 is a valid
    // reference, but to the number 5. A count of UID 0 is refused too: null is not read as 0. 1LL
    // << 31 is 2147483648, one more than a 32-bit integer holds.
    const std::pair<const char*, std::pair<Data, std::string>> cases[] = {
        {"no property list", {Data(std::string_view("not an archive")), "no property list"}},
        {"a property list whose root is an array",
         {*PropertyList::write(Array{1, 2}, base::PropertyListFormat::Binary), "no keyed archive"}},
        {"another archiver", {archiveOf({"x"}, uid(1), "SomeArchiver"), "no keyed archive"}},
        {"no root", {archiveOf({"x"}, Value("root is not a reference")), "the root is no reference"}},
        {"root out of range", {archiveOf({"x"}, uid(9)), "object 9 is out of range"}},
        {"element out of range", {archiveOf({arrayOf({uid(77)}, 2), classNamed("NSArray")}), "object 77 is out of range"}},
        {"unknown class", {archiveOf({Dictionary{{"$class", uid(2)}}, classNamed("NSHashTable")}), "\"NSHashTable\" is unknown"}},
        {"no class", {archiveOf({Dictionary{{"NS.objects", Array{}}}}), "names no class"}},
        {"array holding itself", {archiveOf({arrayOf({uid(1)}, 2), classNamed("NSArray")}), "part of a reference cycle"}},
        {"two objects holding each other",
         {archiveOf({sampleWith({{"child", uid(2)}}, 3), sampleWith({{"child", uid(1)}}, 3), classNamed("Sample")}),
          "part of a reference cycle"}},
        {"nesting too deep", {deep, "nested more than 256 deep"}},
        {"a text where a number belongs", {archiveOf({sampleWith({{"flag", "yes"}}, 2), classNamed("Sample")}), "\"flag\" is no number"}},
        {"a reference where a number belongs", {archiveOf({sampleWith({{"count", uid(0)}}, 2), classNamed("Sample")}), "\"count\" is no number"}},
        {"a number where a reference belongs", {archiveOf({sampleWith({{"child", 5}}, 2), classNamed("Sample")}), "\"child\" is no reference"}},
        {"a number where a text belongs", {archiveOf({sampleWith({{"name", uid(3)}}, 2), classNamed("Sample"), 5}), "\"name\" is no text"}},
        {"an integer beyond 32 bits", {archiveOf({sampleWith({{"count", 1LL << 31}}, 2), classNamed("Sample")}), "does not fit in 32 bits"}},
        {"a decoder that refuses", {archiveOf({sampleWith({}, 2), classNamed("Refusing")}), "unsupported version"}},
        {"keys without values",
         {archiveOf({Dictionary{{"$class", uid(2)}, {"NS.keys", Array{uid(3)}}, {"NS.objects", Array{}}}, classNamed("NSDictionary"), "k"}),
          "more keys than values"}},
        {"a URL relative to a base",
         {archiveOf({Dictionary{{"$class", uid(2)}, {"NS.base", uid(3)}, {"NS.relative", uid(3)}}, classNamed("NSURL"), "x"}),
          "relative to a base"}},
    };
    for (const auto& [what, input] : cases) {
        SCOPED_TRACE(what);
        // Fresh for every case, so that a message left by an earlier one cannot satisfy the
        // checks.
        base::Error error;
        EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(input.first, &error));
        // Domain and code are the same for every cause, from bytes that are no property list to a
        // decoder that throws; only the description tells them apart.
        EXPECT_EQ(error.domain, base::NSCocoaErrorDomain);
        EXPECT_EQ(error.code, base::NSCoderReadCorruptError);
        EXPECT_NE(error.localizedDescription.find(input.second), std::string::npos) << error.localizedDescription;
    }
}

// Results are ignored, since some damage still leaves a readable archive. The test passes if no
// read crashes or lets an exception out.
TEST(KeyedArchive, SurvivesEveryTruncationAndBitFlip) {
    Data archive = *KeyedArchiver::archivedDataWithRootObject(
        Array{sample("one", Array{URLValue{"http://h"}, Dictionary{{"k", 1}}}), sample("two")});
    // Covers every proper prefix, from no bytes at all to all but the last.
    for (std::size_t length = 0; length < archive.length(); ++length)
        (void)KeyedUnarchiver::unarchiveObjectWithData(archive.subdata(0, length));
    for (std::size_t i = 0; i < archive.length(); ++i) {
        // 0x01 turns a value into its neighbour, for example UID 2 into 3, while 0xA5 changes four
        // bits across the byte and so tends to alter the kind of an object as well.
        for (std::uint8_t flip : {0x01, 0xA5}) {
            // Copied afresh, so that each read sees exactly one damaged byte.
            Data damaged = archive;
            damaged.mutableBytes()[i] ^= flip;
            (void)KeyedUnarchiver::unarchiveObjectWithData(damaged);
        }
    }
}

TEST(KeyedArchive, RefusesToWriteWhatItCannotCarry) {
    auto cyclic = Sample::create();
    // The object now owns itself, which the archiver has to notice instead of recursing without
    // end.
    cyclic->child = Value(cyclic);
    Value deep = Array{};
    // Wraps the empty array 300 times, giving 301 levels against a limit of 256.
    for (int i = 0; i < 300; ++i) deep = Array{deep};
    // An Object that lacks KeyedCoding, so the archiver has no way to ask for its class name or
    // keys.
    struct Plain : base::Object {};
    const std::pair<const char*, std::pair<Value, std::string>> cases[] = {
        {"a date", {Array{base::Date{1}}, "a date"}},
        {"an object without keyed coding", {Value(std::make_shared<Plain>()), "does not adopt keyed coding"}},
        {"an object holding itself", {Value(cyclic), "a reference cycle"}},
        {"nesting too deep", {deep, "nested more than 256 deep"}},
    };
    for (const auto& [what, input] : cases) {
        SCOPED_TRACE(what);
        base::Error error;
        EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(input.first, &error));
        // Write failures carry the property list domain, unlike read failures, which use
        // NSCocoaErrorDomain.
        EXPECT_EQ(error.domain, base::PropertyListErrorDomain);
        EXPECT_NE(error.localizedDescription.find(input.second), std::string::npos) << error.localizedDescription;
    }
    // Breaks the ownership loop once the cases have run; otherwise the Sample would never be
    // destroyed.
    cyclic->child = Value();

    // Encodes under `$class`, a key the archive layout itself uses in every object.
    struct LayoutKey : base::Object, base::KeyedCoding {
        std::string classNameForKeyedArchiver() const override { return "LayoutKey"; }
        void encodeWithCoder(KeyedArchiver& coder) const override { coder.encodeBool(true, "$class"); }
    };
    // Mistakes in a class's own code leave as exceptions, whereas values that cannot be carried
    // come back as errors.
    EXPECT_THROW(KeyedArchiver::archivedDataWithRootObject(Value(std::make_shared<LayoutKey>())), base::Exception);
    // The names of built-in classes cannot be taken over by a registration.
    EXPECT_THROW(base::KeyedArchiveRegistry::registerClass("NSArray", &Sample::decode), base::Exception);
}

TEST(KeyedArchive, FilesAreReplacedWholeAndMissingOnesNamedSo) {
    testsupport::TemporaryDirectory dir;
    const std::string path = dir.file("list.bin");
    base::Error error;
    ASSERT_TRUE(KeyedArchiver::archiveRootObject(Array{sample("first")}, path, &error)) << error.localizedDescription;
    ASSERT_TRUE(KeyedArchiver::archiveRootObject(Array{sample("second")}, path, &error));
    // Only the second list is there: the later write neither appends to the first nor leaves parts
    // of it behind.
    EXPECT_EQ(*KeyedUnarchiver::unarchiveObjectWithFile(path), Value(Array{sample("second")}));

    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithFile(dir.file("missing.bin"), &error));
    // A file that does not exist has a code of its own, so callers can tell it from a damaged
    // archive.
    EXPECT_EQ(error.code, base::NSFileReadNoSuchFileError);
}

}  // namespace
