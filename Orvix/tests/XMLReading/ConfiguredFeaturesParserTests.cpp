// The configured features of a study-browser configuration document: the image-exchange and dictation entries in
// their newer and older forms, read through the bundle's types list, and the visible search fields.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Orvix/XMLReading/OrvixConfiguredFeaturesParser.h"
#include "Orvix/XMLReading/XMLParser.h"
#include "platform/base/Bundle.h"
#include "platform/base/Exception.h"
#include "support/LogCapture.h"
#include "support/ScopedAppBundle.h"

using namespace orvix;

namespace {

using orvixtest::ScopedAppBundle;
using Entry = OrvixConfiguredFeaturesParser::Entry;

// Puts the fragment under a single root, since several sibling features alone would not be a
// well-formed document. A fragment that fails to parse is reported with its text, but the null
// root is still returned.
TreeNode::Ref configuration(const std::string& inner) {
    auto root = XMLParser::create()->parseXMLFileWithData("<Configuration>" + inner + "</Configuration>");
    EXPECT_TRUE(root) << inner;
    return root;
}

// A list of the test's own: one image-exchange type with two element names, one dictation type.
base::Dictionary testTypes() {
    // The outer key picks the feature, the inner key is the text expected in the document's Type
    // element, and the array names the child elements to copy. The 7 in "broken" is deliberate:
    // one member that is not a string makes the whole type count as unknown.
    return {{DictationInformationTypesKey, base::Dictionary{{"nusa", base::Array{"LicenseGUID", "PartnerGUID"}},
                                                            {"broken", base::Array{"LicenseGUID", 7}}}},
            {ImageExchangeInformationTypesKey, base::Dictionary{{"portal", base::Array{"ServerURL", "Realm", "Type"}}}}};
}

// Both expectations are checked for each document, so a case about one feature also pins down that
// the other stays absent. nullopt means no entry was found, which is not the same as an empty
// dictionary.
struct EntryCase {
    const char* name;
    std::string document;
    Entry imageExchange;
    Entry dictation;
};

class ConfiguredFeaturesEntries : public ::testing::TestWithParam<EntryCase> {};

TEST_P(ConfiguredFeaturesEntries, ReadsTheNewerFormBeforeTheOlder) {
    const auto& c = GetParam();
    // The list is handed in, so these cases do not depend on the main bundle. The bundle tests
    // further down call create() without it.
    auto parser = OrvixConfiguredFeaturesParser::create(configuration(c.document), testTypes());
    EXPECT_EQ(parser->getImageExchangeServerInfo(), c.imageExchange);
    EXPECT_EQ(parser->getDictationInformation(), c.dictation);
}

const std::string kKestine = "<Kestine><ServerURL>https://x.invalid</ServerURL><Authenticate>tok</Authenticate></Kestine>";
const std::string kNusa = "<NusaDictationLicenses><LicenseGUID>L</LicenseGUID><PartnerGUID>P</PartnerGUID></NusaDictationLicenses>";
// The older image-exchange form renames what it reads: ServerURL becomes ServerUrl and
// Authenticate becomes AuthenticationToken. The older dictation form keeps its element names. Both
// add a Type that the document does not contain.
const base::Dictionary kKestineEntry{{"ServerUrl", "https://x.invalid"}, {"AuthenticationToken", "tok"}, {"Type", "kestine"}};
const base::Dictionary kNusaEntry{{"LicenseGUID", "L"}, {"PartnerGUID", "P"}, {"Type", "nusa"}};

// Type names are matched with their case: "NUSA" finds nothing although the list has "nusa", and
// the legacy elements in the same document are then not consulted. In TypedEntries, Extra is
// dropped because the list does not name it and ServerURL because it is empty, which leaves Realm
// and Type. The newer dictation form accepts PartnerGUID alone, while the older one needs both
// elements. The lambda's names become part of the test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Documents, ConfiguredFeaturesEntries,
    ::testing::Values(
        EntryCase{"NoFeatures", "<URLLaunch/>", std::nullopt, std::nullopt},
        EntryCase{"LegacyForms", kKestine + kNusa, kKestineEntry, kNusaEntry},
        EntryCase{"KestineWithEmptyToken",
                  "<Kestine><ServerURL>https://x.invalid</ServerURL><Authenticate></Authenticate></Kestine>",
                  std::nullopt, std::nullopt},
        EntryCase{"KestineWithoutAddress", "<Kestine><Authenticate>tok</Authenticate></Kestine>", std::nullopt,
                  std::nullopt},
        // An empty text counts for the older dictation form; a missing element does not.
        EntryCase{"NusaWithEmptyPartner",
                  "<NusaDictationLicenses><LicenseGUID>L</LicenseGUID><PartnerGUID/></NusaDictationLicenses>",
                  std::nullopt, base::Dictionary{{"LicenseGUID", "L"}, {"PartnerGUID", ""}, {"Type", "nusa"}}},
        EntryCase{"NusaWithoutPartner", "<NusaDictationLicenses><LicenseGUID>L</LicenseGUID></NusaDictationLicenses>",
                  std::nullopt, std::nullopt},
        // The newer containers win even when they give nothing.
        EntryCase{"UnknownNewerTypesHideTheLegacyForms",
                  "<ImageExchangeInformation><Type>other</Type></ImageExchangeInformation>"
                  "<DictationInformation><Type>NUSA</Type><LicenseGUID>L</LicenseGUID></DictationInformation>" +
                      kKestine + kNusa,
                  std::nullopt, std::nullopt},
        EntryCase{"NewerWithoutType",
                  "<ImageExchangeInformation><ServerURL>u</ServerURL></ImageExchangeInformation>" + kKestine,
                  std::nullopt, std::nullopt},
        // Only the listed children that have a text are copied; "Type" is the feature's own.
        EntryCase{"TypedEntries",
                  "<ImageExchangeInformation><Realm>r</Realm><Type>portal</Type><Extra>e</Extra><ServerURL/>"
                  "</ImageExchangeInformation>"
                  "<DictationInformation><Type>nusa</Type><PartnerGUID>P</PartnerGUID></DictationInformation>",
                  base::Dictionary{{"Realm", "r"}, {"Type", "portal"}},
                  base::Dictionary{{"PartnerGUID", "P"}, {"Type", "nusa"}}},
        // A type whose list holds something other than names is unknown.
        EntryCase{"TypeWithMalformedNames", "<DictationInformation><Type>broken</Type></DictationInformation>",
                  std::nullopt, std::nullopt},
        // A repeated container: the first one counts.
        EntryCase{"RepeatedContainer",
                  "<Kestine><ServerURL>a</ServerURL><Authenticate>1</Authenticate></Kestine>" + kKestine, 
                  base::Dictionary{{"ServerUrl", "a"}, {"AuthenticationToken", "1"}, {"Type", "kestine"}},
                  std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// An absent container gives nullopt, while a container that shows no field gives an empty list.
// The optional keeps these two apart.
struct FieldsCase {
    const char* name;
    std::string document;
    std::optional<std::vector<std::string>> fields;
};

class ConfiguredSearchFields : public ::testing::TestWithParam<FieldsCase> {};

TEST_P(ConfiguredSearchFields, ListsTheShownFieldsInTheirOwnOrder) {
    const auto& c = GetParam();
    auto parser = OrvixConfiguredFeaturesParser::create(configuration(c.document), testTypes());
    EXPECT_EQ(parser->getSearchFieldsVisibilityInformation(), c.fields);
}

// The result has a fixed order, description, referring physician, birth date, whatever the order
// in the document: AllOn lists them the other way round. The word "true" counts in any of the
// tried spellings, but the text is not trimmed, so " true" with its leading blank is off, as are
// "yes" and "1". A field's name is not simply its element's name without "Show":
// ShowReferringPhysician gives ReferringPhysiciansName.
INSTANTIATE_TEST_SUITE_P(
    Documents, ConfiguredSearchFields,
    ::testing::Values(
        FieldsCase{"Absent", "<Kestine/>", std::nullopt},
        FieldsCase{"Empty", "<SearchFieldsVisibility/>", std::vector<std::string>{}},
        FieldsCase{"AllOn",
                   "<SearchFieldsVisibility><ShowPatientBirthDate>true</ShowPatientBirthDate>"
                   "<ShowReferringPhysician>TRUE</ShowReferringPhysician><ShowStudyDescription>True</ShowStudyDescription>"
                   "</SearchFieldsVisibility>",
                   std::vector<std::string>{"StudyDescription", "ReferringPhysiciansName", "PatientBirthDate"}},
        FieldsCase{"OnlyTheWordTrue",
                   "<SearchFieldsVisibility><ShowStudyDescription>yes</ShowStudyDescription>"
                   "<ShowReferringPhysician>1</ShowReferringPhysician><ShowPatientBirthDate> true</ShowPatientBirthDate>"
                   "</SearchFieldsVisibility>",
                   std::vector<std::string>{}},
        FieldsCase{"BirthDateBeforeDescription",
                   "<SearchFieldsVisibility><ShowPatientBirthDate>true</ShowPatientBirthDate>"
                   "<ShowStudyDescription>true</ShowStudyDescription></SearchFieldsVisibility>",
                   std::vector<std::string>{"StudyDescription", "PatientBirthDate"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The shipped list names the types our servers write, with the elements the dictation kit needs.
TEST(ConfiguredFeaturesBundle, TheShippedTypesListReadsTheServersEntries) {
    // The main bundle path is shared by the whole process. It must point at the shipped resources
    // before create(), which gets no list here, and it is changed again before the checks so that
    // a failing one cannot leave it set.
    base::Bundle::setMainBundlePath(ScopedAppBundle::shippedResources());
    auto parser = OrvixConfiguredFeaturesParser::create(configuration(
        "<DictationInformation><Type>nusa</Type><LicenseGUID>L</LicenseGUID><PartnerGUID>P</PartnerGUID>"
        "<ApplicationName>A</ApplicationName></DictationInformation>"
        "<ImageExchangeInformation><Type>kestine</Type><ServerURL>u</ServerURL><Authenticate>t</Authenticate>"
        "</ImageExchangeInformation>"));
    base::Bundle::setMainBundlePath("");
    EXPECT_EQ(parser->getDictationInformation(),
              Entry(base::Dictionary{{"LicenseGUID", "L"}, {"PartnerGUID", "P"}, {"ApplicationName", "A"}, {"Type", "nusa"}}));
    // In the newer form the elements keep their own names, so the same server data gives ServerURL
    // and Authenticate here but ServerUrl and AuthenticationToken in the older form.
    EXPECT_EQ(parser->getImageExchangeServerInfo(),
              Entry(base::Dictionary{{"ServerURL", "u"}, {"Authenticate", "t"}, {"Type", "kestine"}}));
}

TEST(ConfiguredFeaturesBundle, WithoutTheTypesListOnlyTheOlderFormsAreRead) {
    // The capture must exist before the parser is made, or a line logged during create() would be
    // missed.
    orvixtest::LogCapture log;
    ScopedAppBundle bundle;  // no types list in it
    auto parser = OrvixConfiguredFeaturesParser::create(configuration(
        "<DictationInformation><Type>nusa</Type><LicenseGUID>L</LicenseGUID></DictationInformation>" + kKestine));
    // Without a list "nusa" is an unknown type, so the newer dictation container gives nothing.
    // The older image-exchange form needs no list and is still read.
    EXPECT_EQ(parser->getDictationInformation(), std::nullopt);
    EXPECT_EQ(parser->getImageExchangeServerInfo(), Entry(kKestineEntry));
    // One line is expected although two features were asked for, so the missing list must not be
    // reported once per getter.
    EXPECT_EQ(log.linesStartingWith("ERROR ConfiguredFeaturesTypes.plist").size(), 1u);
}

// A null element is a caller's error and throws, unlike a document without features, which gives a
// parser whose getters return nullopt.
TEST(ConfiguredFeaturesBundle, ThereIsNoParserWithoutAnElement) {
    EXPECT_THROW(OrvixConfiguredFeaturesParser::create(nullptr, testTypes()), base::Exception);
}

}  // namespace
