/*
 * Exercises the typed text of ZTXmlElement: setters write a bool, number, guid or date as the
 * element's text, getters read it back through the converter for a type code, and the tests fix
 * both the exact text and the way each failure is raised. Elements come from parse or from the
 * elementWithName factories, and each test builds its own. Where the name or reason of an
 * exception matters the call goes through caught; elsewhere EXPECT_THROW is enough. The last test
 * covers session element paths and also reads the log.
 */
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "Zentile/Xml/ZTDecimalNumber.h"
#include "Zentile/Xml/ZTTypeConverters.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "Zentile/Xml/ZTXmlTypeConversion.h"
#include "XmlTestSupport.h"

using namespace zentile;

namespace {

// Hands the exception back by value, so a test can compare its name and reason after the call. A
// call that returns normally yields the name "none", which makes a missing exception show up as a
// failed comparison. Exceptions not derived from base::Exception pass through.
template <class F>
base::Exception caught(F&& call) {
    try {
        call();
    } catch (const base::Exception& e) {
        return e;
    }
    return base::Exception("none", "no exception");
}

TEST(XmlTypedText, SettersReplaceOnlyTheTextChildren) {
    auto element = parse("<e>old<child/>older</e>");
    element->setTextToInt32(-5);
    // Both pieces of old text are gone, leaving the child and one new text node. The child at
    // index 0 shows that the new text goes after the children that stay.
    ASSERT_EQ(element->childCount(), 2u);
    EXPECT_EQ(element->childAtIndex(0)->name(), "child");
    EXPECT_EQ(element->getText(), "-5");
    EXPECT_EQ(element->getTextAsInt32(), -5);

    // setText replaces every child by one text child.
    EXPECT_EQ(element->setText("/", "plain"), element);
    ASSERT_EQ(element->childCount(), 1u);
    EXPECT_EQ(element->getText(), "plain");
}

TEST(XmlTypedText, EveryTypeRoundTrips) {
    auto e = ZTXmlElement::elementWithName("e");
    e->setTextToBool(true);
    EXPECT_EQ(e->getText(), "true");
    EXPECT_TRUE(e->getTextAsBool());
    e->setTextToChar('Q');
    EXPECT_EQ(e->getTextAsChar(), 'Q');
    // 200 is above 127, so it survives only if the byte is unsigned. The integers below sit at the
    // ends of their ranges for the same reason: a narrower or wrongly signed conversion would
    // change them.
    e->setTextToByte(200);
    EXPECT_EQ(e->getTextAsByte(), 200);
    e->setTextToInt16(-32768);
    EXPECT_EQ(e->getTextAsInt16(), -32768);
    e->setTextToUInt16(65535);
    EXPECT_EQ(e->getTextAsUInt16(), 65535);
    e->setTextToUInt32(4294967295u);
    EXPECT_EQ(e->getTextAsUInt32(), 4294967295u);
    // The lowest 64-bit value is written as a subtraction because 9223372036854775808 alone does
    // not fit a signed literal.
    e->setTextToInt64(-9223372036854775807LL - 1);
    EXPECT_EQ(e->getTextAsInt64(), -9223372036854775807LL - 1);
    e->setTextToUInt64(18446744073709551615ull);
    EXPECT_EQ(e->getText(), "18446744073709551615");
    EXPECT_EQ(e->getTextAsUInt64(), 18446744073709551615ull);
    // Floating point values are written with six decimals. 3.5 and 0.125 are exact in binary and
    // lose nothing at that length, so plain equality holds after the round trip.
    e->setTextToSingle(3.5f);
    EXPECT_EQ(e->getText(), "3.500000");
    EXPECT_EQ(e->getTextAsSingle(), 3.5f);
    e->setTextToDouble(0.125);
    EXPECT_EQ(e->getTextAsDouble(), 0.125);
    e->setTextToDecimal(ZTDecimalNumber::decimalNumberWithString("10.75"));
    EXPECT_EQ(e->getText(), "10.75");
    EXPECT_TRUE(e->getTextAsDecimal()->isEqual(ZTDecimalNumber::decimalNumberWithString("10.75").get()));
    EXPECT_EQ(e->childCount(), 1u);  // each setter replaced the one text child

    EXPECT_EQ(ZTXmlElement::elementWithNameInt32Value("n", 7)->XMLString(), "<n>7</n>");
    EXPECT_EQ(ZTXmlElement::elementWithNameBoolValue("b", false)->XMLString(), "<b>false</b>");
    EXPECT_EQ(ZTXmlElement::elementWithNameDoubleValue("d", 1.5)->XMLString(), "<d>1.500000</d>");
    EXPECT_EQ(ZTXmlElement::elementWithNameUInt64Value("u", 1)->XMLString(), "<u>1</u>");
}

TEST(XmlTypedText, ReadsRaiseWithoutTextOrOnBadText) {
    // Reading accepts the capitalised form, although the setter writes "true" in lower case.
    EXPECT_TRUE(parse("<e>True</e>")->getTextAsBool());

    // The word "true" belongs to the child. A typed read looks only at the element's own text,
    // finds none and raises.
    auto empty = parse("<e><child>true</child></e>");
    auto e1 = caught([&] { empty->getTextAsBool(); });
    EXPECT_EQ(e1.name(), "InvalidCastException");
    EXPECT_EQ(e1.reason(), "getTextAs:");

    auto yes = parse("<e>yes</e>");
    // Here there is text but the converter rejects it, so the reason is the converter's own and
    // quotes the text, unlike the bare "getTextAs:" above.
    auto e2 = caught([&] { yes->getTextAsBool(); });
    EXPECT_EQ(e2.name(), "InvalidCastException");
    EXPECT_EQ(e2.reason(), "convertFrom:Could not convert the specified string yes");

    // No converter for the code: the read gives false, the getter raises.
    base::Value out;
    EXPECT_FALSE(yes->tryGetTextAs("no-such-code", out));
    EXPECT_EQ(caught([&] { yes->getTextAs("no-such-code"); }).reason(), "getTextAs:");
}

TEST(XmlTypedText, DefaultsAndChildPaths) {
    // The root has no text of its own. Paths start below it, so "/Frame/Count" does not name r.
    auto root = parse("<r><Frame><Count>12</Count><Empty/></Frame></r>");
    EXPECT_EQ(root->getTextAsWithDefault(ZTTypeCodeInt32, base::Value(9)), base::Value(9));  // no text
    EXPECT_EQ(root->getTextAs(ZTTypeCodeInt32, "/Frame/Count"), base::Value(12));
    // With a path, a missing element reads as a null value instead of raising.
    EXPECT_TRUE(root->getTextAs(ZTTypeCodeInt32, "/Frame/Missing").isNull());
    EXPECT_EQ(root->getTextAsWithChildPathAndDefault("/Frame/Count", base::Value(0)), base::Value(12));
    // An element without text and an element that does not exist both give the default.
    EXPECT_EQ(root->getTextAsWithChildPathAndDefault("/Frame/Empty", base::Value(3)), base::Value(3));
    EXPECT_EQ(root->getTextAsWithChildPathAndDefault("/Frame/Missing", base::Value(4)), base::Value(4));
    // The type of the default picks the converter: the same text "12" reads as an integer beside
    // 0, as 12.0 beside 0.5 and as a string beside "s".
    EXPECT_EQ(root->getTextAsWithChildPathAndDefault("/Frame/Count", base::Value(0.5)), base::Value(12.0));
    EXPECT_EQ(root->getTextAsWithChildPathAndDefault("/Frame/Count", base::Value("s")), base::Value("12"));
    EXPECT_FALSE(root->childExists("/Frame/Missing"));  // reads create nothing

    // A null default has no type to pick a converter by, so the call raises even though the
    // element has text.
    EXPECT_EQ(caught([&] { root->getTextAsWithChildPathAndDefault("/Frame/Count", base::Value()); }).reason(),
              "getTextAs: NULL default value");
    EXPECT_EQ(caught([&] { root->getTextAs("", "/Frame/Count"); }).name(), "ArgumentNullException");
    // A text the converter rejects still raises, default or not.
    auto bad = parse("<r>x</r>");
    EXPECT_THROW(bad->getTextAsWithDefault(ZTTypeCodeInt32, base::Value(1)), base::Exception);

    EXPECT_EQ(root->getText("/Frame/Count"), "12");
    EXPECT_FALSE(root->getText("/Frame/Missing"));
    EXPECT_FALSE(root->getText("/Frame/Empty"));
}

TEST(XmlTypedText, ReplaceText) {
    // Text stands on both sides of the child, so the count of 2 below proves that "a" and "b"
    // became a single node.
    auto e = parse("<e>a<c/>b</e>");
    e->replaceText(std::optional<std::string>("new"));
    EXPECT_EQ(e->getText(), "new");
    EXPECT_EQ(e->childCount(), 2u);

    auto source = parse("<s>x<y/>z</s>");
    // The source has two text nodes, "x" and "z"; getText joins them across the child between
    // them.
    e->replaceText(source->getTextNodes());
    EXPECT_EQ(e->getText(), "xz");
    EXPECT_EQ(source->getText(), "xz");  // the source keeps its nodes; copies were added

    // An empty optional clears the text here, while replaceText refuses the same argument with an
    // exception.
    e->replaceWithTextString(std::nullopt);
    EXPECT_FALSE(e->getText());
    auto error = caught([&] { e->replaceText(std::optional<std::string>()); });
    EXPECT_EQ(error.name(), "ArgumentException");
    EXPECT_EQ(error.reason(), "ReplaceText: Invalid Object");
}

TEST(XmlTypedText, SetterWithoutConverterRaises) {
    auto e = ZTXmlElement::elementWithName("e");
    // The setter's message names the unknown code, where a read with an unknown code says only
    // "getTextAs:".
    auto error = caught([&] { e->setTextTo("zz", base::Value(1)); });
    EXPECT_EQ(error.name(), "ApplicationException");
    EXPECT_EQ(error.reason(), "Unable to retrieve converter for the specified type: zz");
}

}  // namespace

namespace {

TEST(XmlTypedText, GuidsAndDates) {
    const ZTGuid::Ref guidRef = ZTGuid::guidWithString("0A4B7C2D-11E0-4F3A-8B6C-5D9E2F1A3C77");
    // The reference points into the object held by guidRef, so guidRef has to stay in scope as
    // long as guid is used.
    const ZTGuid& guid = *guidRef;
    auto e = ZTXmlElement::elementWithNameGuidValue("g", guid);
    // The guid was given in capitals; its text form is lower case.
    EXPECT_EQ(e->getText(), "0a4b7c2d-11e0-4f3a-8b6c-5d9e2f1a3c77");
    EXPECT_EQ(*e->getTextAsGuid(), guid);
    e->setStringValue("not a guid");
    EXPECT_THROW(e->getTextAsGuid(), base::Exception);

    // The invariant form, read with any offset and written in the device's time zone.
    auto d = parse("<d>2024-02-29T13:45:30+0100</d>");
    const base::Date date = d->getTextAsDate();
    // 13:45:30 at +0100 is 12:45:30 UTC. Midnight UTC of that day is 1709164800, and 45930 seconds
    // later gives 1709210730.
    EXPECT_EQ(date.timeIntervalSince1970, 1709210730.0);
    d->setTextToDate(date);
    EXPECT_EQ(d->getTextAsDate(), date);
    // Only the length is compared, 24 characters, because the hour and offset written depend on
    // the time zone of the machine.
    EXPECT_EQ(d->getText()->size(), std::string("2024-02-29T12:45:30+0000").size());
    EXPECT_EQ(ZTXmlElement::elementWithNameDateValue("d", date)->getTextAsDate(), date);
    // 2024 is a leap year, so the 29th above is valid, but the 30th raises rather than rolling
    // over into March.
    EXPECT_THROW(parse("<d>2024-02-30T00:00:00+0000</d>")->getTextAsDate(), base::Exception);
    EXPECT_THROW(parse("<d> 2024-02-29T13:45:30+0100</d>")->getTextAsDate(), base::Exception);  // untrimmed

    // A default of a guid or a date reads with its own converter.
    auto root = parse("<r><g>0a4b7c2d-11e0-4f3a-8b6c-5d9e2f1a3c77</g></r>");
    // The empty guid only supplies the type; the result is the guid in the text.
    auto read = root->getTextAsWithChildPathAndDefault("/g", base::Value(ZTGuid::emptyGuid()));
    ASSERT_TRUE(read.objectAs<ZTGuid>());
    EXPECT_EQ(*read.objectAs<ZTGuid>(), guid);
    EXPECT_EQ(root->getTextAsWithChildPathAndDefault("/none", base::Value(date)), base::Value(date));
}

TEST(XmlTypedText, SessionElementNames) {
    const ZTGuid::Ref guidRef = ZTGuid::guidWithInt(258);
    const ZTGuid& guid = *guidRef;
    const std::string path = ZTXmlElement::getSessionElementName(guid);
    // 258 is 0x0102. The first group shows its bytes lowest first, 02 01 00 00, hence "02010000".
    EXPECT_EQ(path, "/Sessions/SessionId-02010000-0000-0000-0000-000000000000");
    const std::string last = ZTXmlElement::getPathComponents(path).back();
    EXPECT_EQ(*ZTXmlElement::getSessionId(last), guid);
    // The ten x's stand where "SessionId-" would, which is also ten characters long.
    EXPECT_EQ(*ZTXmlElement::getSessionId("xxxxxxxxxx02010000-0000-0000-0000-000000000000"), guid);  // not compared
    std::vector<std::string> warnings;
    {
        // The capture lives only in this block, so the log settings are restored before the test
        // goes on. Its lines are filtered by message and copied to warnings, which outlives it.
        const LogCapture log;
        // "Session" is shorter than the prefix, and "SessionId-nope" has the prefix but no guid
        // after it. Both give an empty result and one warning each, without an exception.
        EXPECT_FALSE(ZTXmlElement::getSessionId("Session"));
        EXPECT_FALSE(ZTXmlElement::getSessionId("SessionId-nope"));
        for (const auto& line : log.lines())
            if (line.find("ZTXmlUtility.getSessionId unable to parse sessionId from element: ") != std::string::npos)
                warnings.push_back(line.substr(line.find("element: ")));
    }
    EXPECT_EQ(warnings, (std::vector<std::string>{"element: Session", "element: SessionId-nope"}));

    auto root = ZTXmlElement::elementWithName("Collaboration");
    // With false as the last argument the call only looks the element up. The default creates the
    // missing levels, and the final lookup must then find that same element.
    EXPECT_FALSE(ZTXmlElement::getSessionElement(root, guid, false));
    auto session = ZTXmlElement::getSessionElement(root, guid);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->parent()->name(), "Sessions");
    EXPECT_EQ(ZTXmlElement::getSessionElement(root, guid, false), session);
}

}  // namespace
