/*
 * Checks how encoder formats, and the configuration that pairs an interactive with a full-quality
 * one, are written to XML, read back, compared and watched for changes. A configuration nests its
 * formats as child elements, and the round trips are judged mainly by isEqual. The mutable
 * variants add setters, whose events go from a format on to the configuration holding it. The
 * tests share no state, only a counting subscriber and a reader of child text.
 */
#include <gtest/gtest.h>

#include "Zentile/Views/ZTEncoderConfiguration.h"
#include "Zentile/Views/ZTMutableEncoderConfiguration.h"
#include "Zentile/Xml/ZTXmlElement.h"

using namespace zentile;

namespace {

// Counts the events it receives.
class Counter : public base::Object {
public:
    // The constructor is private, so a counter exists only in a shared_ptr, the form in which
    // addSubscriber is given it.
    static std::shared_ptr<Counter> create() { return std::shared_ptr<Counter>(new Counter); }
    void onEvent(const base::Value&) { ++count; }
    int count = 0;

private:
    Counter() = default;
};

// A child that is absent gives "(missing)" and one without text gives "", so a failed comparison
// tells the two apart.
std::string childText(const ZTXmlElement::Ref& e, const char* name) {
    auto child = e->childForName(name);
    return child ? child->getText().value_or("") : "(missing)";
}

TEST(ZTEncoderConfiguration, WritesBothFormatsInTheirXMLForm) {
    // Passing a quality also sets the flag; the PNG format, made without one, is written with the
    // flag false and quality 0.
    auto configuration = ZTEncoderConfiguration::configurationWithInteractiveQuality(
        ZTEncoderFormat::formatWithMimeType("image/jpeg", 30), ZTEncoderFormat::formatWithMimeType("image/png"));
    auto xml = configuration->toXML();
    EXPECT_EQ(xml->name(), "EncoderConfiguration");
    auto children = xml->children();
    // Stops the test on a wrong count, since the indexing below would otherwise run past the end.
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0]->name(), "InteractiveFormat");
    EXPECT_EQ(children[1]->name(), "FullQualityFormat");
    std::vector<std::string> order;
    for (const auto& c : children[0]->children()) order.push_back(c->name());
    EXPECT_EQ(order, (std::vector<std::string>{"MimeType", "QualityIsSet", "Quality", "Parameters"}));
    EXPECT_EQ(childText(children[0], "MimeType"), "image/jpeg");
    EXPECT_EQ(childText(children[0], "QualityIsSet"), "true");
    EXPECT_EQ(childText(children[0], "Quality"), "30");
    EXPECT_EQ(childText(children[1], "QualityIsSet"), "false");
    EXPECT_EQ(childText(children[1], "Quality"), "0");
    // The Parameters element is written even when there is nothing to put in it.
    EXPECT_EQ(children[1]->childForName("Parameters")->childCount(), 0u);

    // Going through the string form makes the parser part of the round trip, and equality is asked
    // from both sides.
    auto back = ZTEncoderConfiguration::fromXML(ZTXmlElement::elementWithXMLString(xml->XMLString()));
    EXPECT_TRUE(back->isEqual(configuration.get()));
    EXPECT_TRUE(configuration->isEqual(back.get()));
}

TEST(ZTEncoderConfiguration, ParametersKeepTheirNamesThroughEscaping) {
    // Neither name can be an element name as it stands: one contains a space, the other starts
    // with a digit. Writing has to escape them and reading has to restore them exactly.
    auto format = ZTEncoderFormat::formatWithMimeType("image/x-tile", 80,
                                                      ZTEncoderParameters{{"Tile Size", "128"}, {"2pass", "yes"}});
    auto xml = format->toXMLWithRootName("InteractiveFormat");
    for (const auto& child : xml->childForName("Parameters")->children())
        EXPECT_TRUE(ZTXmlElement::isValidXmlName(child->name())) << child->name();
    auto back = ZTEncoderFormat::fromXML(xml);
    EXPECT_EQ(back->getParameterWithName("Tile Size"), std::optional<std::string>("128"));
    EXPECT_EQ(back->getParameterWithName("2pass"), std::optional<std::string>("yes"));
    EXPECT_FALSE(back->getParameterWithName("missing"));
    EXPECT_EQ(back->getParameters().size(), 2u);
    EXPECT_TRUE(back->isEqual(format.get()));
}

TEST(ZTEncoderConfiguration, QualityIsKeptOnlyWhenSet) {
    auto format = ZTMutableEncoderFormat::formatWithMimeType("image/jpeg");
    // Setting the quality does not set the flag. The XML therefore carries 80 beside a false flag,
    // the reader drops the 80 and leaves 0, and the copy no longer equals its source.
    format->setQuality(80);
    auto xml = format->toXMLWithRootName("FullQualityFormat");
    EXPECT_EQ(childText(xml, "QualityIsSet"), "false");
    EXPECT_EQ(childText(xml, "Quality"), "80");
    auto back = ZTEncoderFormat::fromXML(xml);
    EXPECT_EQ(back->quality(), 0);
    EXPECT_FALSE(back->isQualitySet());
    EXPECT_FALSE(back->isEqual(format.get()));
}

TEST(ZTEncoderConfiguration, EqualityCases) {
    // Each call makes a new object, so cases expected to be equal can pass only by content, not by
    // identity.
    auto jpeg30 = [] { return ZTEncoderFormat::formatWithMimeType("image/jpeg", 30); };
    auto png = [] { return ZTEncoderFormat::formatWithMimeType("image/png"); };
    struct Case {
        const char* name;
        std::shared_ptr<ZTEncoderFormat> a, b;
        bool equal;
    } cases[] = {
        {"same content", jpeg30(), jpeg30(), true},
        {"other quality", jpeg30(), ZTEncoderFormat::formatWithMimeType("image/jpeg", 31), false},
        {"flag differs", ZTEncoderFormat::formatWithMimeType("image/jpeg", 0), ZTEncoderFormat::formatWithMimeType("image/jpeg"), false},
        {"other type", jpeg30(), ZTEncoderFormat::formatWithMimeType("image/png", 30), false},
        {"no type equals nothing", ZTEncoderFormat::formatWithMimeType(std::nullopt), ZTEncoderFormat::formatWithMimeType(std::nullopt), false},
        {"parameters differ", ZTEncoderFormat::formatWithMimeType("image/png", ZTEncoderParameters{{"a", "1"}}),
         ZTEncoderFormat::formatWithMimeType("image/png", ZTEncoderParameters{{"a", "2"}}), false},
        {"mutable equals immutable", ZTMutableEncoderFormat::formatWithMimeType("image/jpeg", 30), jpeg30(), true},
    };
    // In the flag case both qualities are 0, so only the flag separates the two formats. Two
    // formats without a type are unequal although nothing in them differs.
    for (const auto& c : cases) EXPECT_EQ(c.a->isEqual(c.b.get()), c.equal) << c.name;
    EXPECT_FALSE(jpeg30()->isEqual(nullptr));
    // An object of another class must compare as unequal, just as null does.
    EXPECT_FALSE(jpeg30()->isEqual(ZTEncoderParameter::parameterWithName("a", "b").get()));

    auto full = ZTEncoderConfiguration::configurationWithInteractiveQuality(jpeg30(), png());
    EXPECT_TRUE(full->isEqual(ZTEncoderConfiguration::configurationWithInteractiveQuality(jpeg30(), png()).get()));
    // Lacking a format, a configuration equals nothing, itself included: its XML has only the one format.
    auto half = ZTEncoderConfiguration::configurationWithInteractiveQuality(jpeg30(), nullptr);
    EXPECT_FALSE(half->isEqual(half.get()));
    EXPECT_EQ(half->toXML()->childCount(), 1u);
    auto read = ZTEncoderConfiguration::fromXML(half->toXML());
    EXPECT_FALSE(read->fullQuality());
    // Reading from null gives a configuration without formats, not a null pointer, so the call can
    // be followed directly.
    EXPECT_FALSE(ZTEncoderConfiguration::fromXML(nullptr)->interactiveQuality());
}

TEST(ZTEncoderConfiguration, AQualityWithoutTextRaisesButTheServerReadIsContained) {
    auto xml = ZTXmlElement::elementWithXMLString(
        "<EncoderConfiguration><InteractiveFormat><MimeType>image/jpeg</MimeType><QualityIsSet>true</QualityIsSet>"
        "<Quality/><Parameters/></InteractiveFormat></EncoderConfiguration>");
    // fromXML accepts null without raising, so a failed parse would otherwise show up as a missing
    // exception below.
    ASSERT_TRUE(xml);
    EXPECT_THROW(ZTEncoderConfiguration::fromXML(xml), base::Exception);
    // The same element that makes fromXML raise gives null here, so a caller of this form has to
    // check the result.
    EXPECT_EQ(ZTEncoderConfiguration::tryFromXML(xml), nullptr);
    // A parameter without text does not stop the reading.
    auto withEmpty = ZTXmlElement::elementWithXMLString(
        "<F><MimeType>image/png</MimeType><Parameters><a/><b>2</b></Parameters></F>");
    // This element has neither QualityIsSet nor Quality and still reads; an absent quality is no
    // error, unlike an empty one whose flag is true.
    auto format = ZTEncoderFormat::fromXML(withEmpty);
    EXPECT_EQ(format->getParameterWithName("a"), std::optional<std::string>(""));
    EXPECT_EQ(format->getParameterWithName("b"), std::optional<std::string>("2"));
}

TEST(ZTMutableEncoderConfiguration, ChangesFireTheFormatThenTheConfiguration) {
    auto configuration = ZTMutableEncoderConfiguration::configurationWithEncoderConfiguration(
        ZTEncoderConfiguration::configurationWithInteractiveQuality(ZTEncoderFormat::formatWithMimeType("image/jpeg", 30),
                                                                    nullptr));
    // The source had no full-quality format; the mutable copy has an empty one in its place,
    // without a type, so that it can be filled in later.
    ASSERT_TRUE(configuration->fullQuality());
    EXPECT_FALSE(configuration->fullQuality()->mimeType());
    auto formatEvents = Counter::create(), configurationEvents = Counter::create();
    auto format = configuration->interactiveQuality();
    format->changed()->addSubscriber(formatEvents, base::Selector(&Counter::onEvent));
    configuration->changed()->addSubscriber(configurationEvents, base::Selector(&Counter::onEvent));

    // These setters compare with the current value and fire only on a difference.
    format->setMimeType("image/jpeg");  // same: nothing
    format->setQuality(30);             // same: nothing
    format->setIsQualitySet(true);      // same: nothing
    EXPECT_EQ(formatEvents->count, 0);
    format->setQuality(50);
    format->setIsQualitySet(false);
    format->setMimeType("image/png");
    format->setParameterWithName("k", "v");
    format->setParameterWithName("k", "v");  // every time
    format->removeParameterWithName("absent");  // every time
    // Six events: quality, flag and type once each, the parameter set twice, and the removal of a
    // name that was not there. The parameter calls fire without comparing, and each event also
    // reaches the configuration once.
    EXPECT_EQ(formatEvents->count, 6);
    EXPECT_EQ(configurationEvents->count, 6);
    // Only the configuration's counter is checked, since formatEvents subscribes to the
    // interactive format alone.
    configuration->fullQuality()->setMimeType("image/x-tile");  // from absent: a change
    EXPECT_EQ(configurationEvents->count, 7);
    EXPECT_FALSE(format->isQualitySet());
    // Clearing the flag leaves the quality of 50 in the object; it is reading from XML that resets
    // an unset quality to 0.
    EXPECT_EQ(format->quality(), 50);
}

}  // namespace
