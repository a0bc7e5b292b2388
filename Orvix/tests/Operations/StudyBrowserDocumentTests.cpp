// The server's study-browser configuration document as each of its readers takes it, and the repository answers
// in both forms: bodies handed straight to the operations' parse steps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Orvix/Models/ModalityUtilities.h"
#include "Orvix/Models/RepositoryList.h"
#include "Orvix/Operations/LoadModalityListOperation.h"
#include "Orvix/Operations/LoadRepositoryListOperation.h"
#include "Orvix/Operations/LoadSearchCriteriaOperation.h"
#include "Orvix/Operations/LoadStudyBrowserOperation.h"
#include "platform/base/Bundle.h"
#include "support/ScopedAppBundle.h"

using namespace orvix;

namespace {

// Wraps a fragment in the Configuration root that the readers look for. A case that needs a body
// without that root passes its text unwrapped, so what a missing root does shows up separately
// from what a missing element does.
std::string document(const std::string& inner) { return "<?xml version=\"1.0\"?><Configuration>" + inner + "</Configuration>"; }

// Flattens the options to one string, so a single comparison covers names, flags, order and count.
// An enabled CT followed by a disabled option without a modality gives "CT+,(none)-", and an empty
// list gives "".
std::string optionsText(const std::vector<ModalityOption::Ref>& options) {
    std::string text;
    for (const auto& option : options)
        text += (text.empty() ? "" : ",") + option->modality().value_or("(none)") + (option->enabled() ? "+" : "-");
    return text;
}

// Parses the body as the study-browser configuration operation does.
StudyBrowserConfiguration::Ref configurationOf(const std::optional<std::string>& body) {
    // The operation is never sent. It exists only so that its parse step can be called directly.
    auto operation = LoadStudyBrowserOperation::create(std::nullopt, nullptr);
    if (body) {
        base::Data data(*body);
        operation->processResponseData(&data);
    } else {
        // A null pointer stands for an answer without a body. An empty string takes the other
        // branch and arrives as data of length zero, so both forms of "nothing" can be tested.
        operation->processResponseData(nullptr);
    }
    // Status 0 is expected whatever the body, text that is not XML included. A caller therefore
    // can't recognise an unusable document by the status, only by the fields the configuration
    // leaves unset.
    EXPECT_EQ(operation->studyBrowserDefaults()[OperationStatusKey].integerValue(-1), 0);
    // The result dictionary and the accessor must give the same configuration, so the checks made
    // on the returned one hold for receivers of the dictionary too.
    EXPECT_EQ(operation->studyBrowserDefaults()[StudyBrowserConfigurationKey].objectAs<StudyBrowserConfiguration>(),
              operation->studyBrowserConfiguration());
    return operation->studyBrowserConfiguration();
}

// The bundle path is set through a static call and would outlast a test, so each test sets it to
// the shipped resources and resets it to empty afterwards.
class StudyBrowserDocument : public ::testing::Test {
protected:
    void SetUp() override { base::Bundle::setMainBundlePath(orvixtest::ScopedAppBundle::shippedResources()); }
    void TearDown() override { base::Bundle::setMainBundlePath(""); }
};

// Each entry after the first departs from it in a way that may matter to a reader: the case of
// "true", a missing Name, a missing DefaultVisibility, another element name, and a value that is
// no boolean in an element with text.
const std::string kModalities =
    "<SupportedModalities><Modality Name=\"CT\" DefaultVisibility=\"True\"/>"
    "<Modality Name=\"MR\" DefaultVisibility=\"true\"/><Modality DefaultVisibility=\"True\"/>"
    "<Modality Name=\"US\"/><Other Name=\"XA\" DefaultVisibility=\"TRUE\"/>"
    "<Modality Name=\"NM\" DefaultVisibility=\"yes\">content</Modality></SupportedModalities>";

TEST_F(StudyBrowserDocument, TheTwoReadingsOfTheSupportedModalities) {
    const base::Data body(document(kModalities));
    auto list = LoadModalityListOperation::create(std::nullopt, nullptr);
    list->processResponseData(&body);
    // This reader takes every child element whatever it is called, so XA inside Other counts, and
    // it keeps the entry without a name. "True", "true" and "TRUE" all enable; a missing attribute
    // (US) and "yes" (NM) disable.
    EXPECT_EQ(optionsText(list->modalityList()), "CT+,MR+,(none)+,US-,XA+,NM-");
    // The configuration's reading is stricter. It drops the nameless entry, US for its missing
    // DefaultVisibility and XA for its element name. Only the exact spelling "True" enables, so MR
    // with "true" is kept but off. Sharing one parser between the two operations would change one
    // of these results.
    EXPECT_EQ(optionsText(*configurationOf(document(kModalities))->supportedModalities()), "CT+,MR-,NM-");
}

TEST_F(StudyBrowserDocument, TheModalityListTellsNoListFromAnEmptyOne) {
    struct Case {
        std::optional<std::string> body;
        // Whether the document counts as holding a list, even an empty one. Only an element under
        // the Configuration root does: the third body names CT but has SupportedModalities as its
        // root, so it lists nothing.
        bool lists;
    } const cases[] = {
        {document("<SupportedModalities/>"), true},
        {document("<SearchCriteriaDefaults/>"), false},
        {std::string("<SupportedModalities><Modality Name=\"CT\" DefaultVisibility=\"true\"/></SupportedModalities>"), false},
        {std::string("not xml"), false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        auto operation = LoadModalityListOperation::create(std::nullopt, nullptr);
        if (c.body) {
            const base::Data data(*c.body);
            operation->processResponseData(&data);
        } else {
            operation->processResponseData(nullptr);
        }
        EXPECT_EQ(operation->documentListsModalities(), c.lists) << c.body.value_or("(no body)");
        // The list is empty in every case, the one with an empty SupportedModalities element
        // included, so code that must tell "none offered" from "not stated" has to ask
        // documentListsModalities.
        EXPECT_TRUE(operation->modalityList().empty());
    }
}

// The flags are taken from the document only when both elements are there; otherwise the pair
// false and true stands in for both. In the fourth case AllowUnboundedSearch says true, but with
// its partner missing the result is still false. Present but empty elements count as read, and
// both give false. "TRUE" and "True" are true, "yes" is not.
TEST_F(StudyBrowserDocument, SearchCriteriaReadBothFlagsOrNeither) {
    struct Case {
        std::string body;
        base::Dictionary criteria;
    } const cases[] = {
        {document("<SearchCriteriaDefaults><AllowUnboundedSearch>TRUE</AllowUnboundedSearch>"
                  "<WarnOnUnboundedSearch>false</WarnOnUnboundedSearch></SearchCriteriaDefaults>"),
         {{AllowUnboundedSearchKey, true}, {WarnOnUnboundedSearchKey, false}}},
        {document("<SearchCriteriaDefaults><AllowUnboundedSearch>yes</AllowUnboundedSearch>"
                  "<WarnOnUnboundedSearch>True</WarnOnUnboundedSearch></SearchCriteriaDefaults>"),
         {{AllowUnboundedSearchKey, false}, {WarnOnUnboundedSearchKey, true}}},
        {document("<SearchCriteriaDefaults><AllowUnboundedSearch/><WarnOnUnboundedSearch/></SearchCriteriaDefaults>"),
         {{AllowUnboundedSearchKey, false}, {WarnOnUnboundedSearchKey, false}}},
        {document("<SearchCriteriaDefaults><AllowUnboundedSearch>true</AllowUnboundedSearch></SearchCriteriaDefaults>"),
         {{AllowUnboundedSearchKey, false}, {WarnOnUnboundedSearchKey, true}}},
        {"<html>Not Found</html>", {{AllowUnboundedSearchKey, false}, {WarnOnUnboundedSearchKey, true}}},
    };
    for (const auto& c : cases) {
        auto operation = LoadSearchCriteriaOperation::create(std::nullopt, nullptr);
        const base::Data data(c.body);
        operation->processResponseData(&data);
        // Whole dictionaries are compared, so an additional key would fail the case as surely as a
        // wrong flag.
        EXPECT_EQ(operation->searchCriteria(), c.criteria) << c.body;
    }
    auto withoutBody = LoadSearchCriteriaOperation::create(std::nullopt, nullptr);
    // Null and zero-length bodies go to the same operation in turn, and neither may leave criteria
    // behind. That differs from the HTML error page above, which yields the fallback pair.
    withoutBody->processResponseData(nullptr);
    const base::Data empty;
    withoutBody->processResponseData(&empty);
    EXPECT_TRUE(withoutBody->searchCriteria().empty());
}

// One configuration fragment with the two values that depend on each other: the preset as read and
// the supported modalities in the form optionsText gives.
struct Preset {
    std::string inner;
    std::string preset;
    std::string supported;  // "absent" when the configuration holds none
};

// A preset survives only if it matches a supported modality, ignoring case but keeping the
// document's spelling, so "ct" stays "ct" beside CT. Without a list in the document the default
// options take its place and are stored in the configuration: MR then passes and ZZ becomes "Any".
// An empty or missing preset gives "Any" and brings in no defaults, hence "absent".
TEST_F(StudyBrowserDocument, TheModalityPresetIsMatchedAgainstTheSupportedModalities) {
    const std::string ctOnly = "<SupportedModalities><Modality Name=\"CT\" DefaultVisibility=\"True\"/></SupportedModalities>";
    // Taken from the utilities instead of being spelled out, so the test depends on the default
    // list only in that it must hold MR and not ZZ.
    const std::string defaults = optionsText(ModalityUtilities::defaultModalityOptions());
    const Preset cases[] = {
        {ctOnly + "<SearchCriteriaDefaults><ModalitiesInStudy>MR</ModalitiesInStudy></SearchCriteriaDefaults>", "Any", "CT+"},
        {"<SearchCriteriaDefaults><ModalitiesInStudy>MR</ModalitiesInStudy></SearchCriteriaDefaults>", "MR", defaults},
        {ctOnly + "<SearchCriteriaDefaults><ModalitiesInStudy>ct</ModalitiesInStudy></SearchCriteriaDefaults>", "ct", "CT+"},
        {"<SearchCriteriaDefaults><ModalitiesInStudy>ZZ</ModalitiesInStudy></SearchCriteriaDefaults>", "Any", defaults},
        {"<SearchCriteriaDefaults><ModalitiesInStudy/></SearchCriteriaDefaults>", "Any", "absent"},
        {"<SearchCriteriaDefaults/>", "Any", "absent"},
    };
    for (const auto& c : cases) {
        auto configuration = configurationOf(document(c.inner));
        ASSERT_TRUE(configuration->searchCriteriaDefaults()) << c.inner;
        EXPECT_EQ(configuration->searchCriteriaDefaults()->modalitiesInStudy(), c.preset) << c.inner;
        // An unset list and an empty one are different results: the first prints as "absent", the
        // second as "".
        EXPECT_EQ(configuration->supportedModalities() ? optionsText(*configuration->supportedModalities()) : "absent",
                  c.supported)
            << c.inner;
    }
}

// The value in seconds is the minutes times 60, so 0.5 gives 30 and 7.5 gives 450. The entire text
// must be a finite decimal number: a leading space, a trailing unit, a decimal comma, hexadecimal,
// "inf" and the overflowing 1e400 all give NaN. One plus sign is accepted, "+-2" is not, and a
// negative value passes through, so -1 becomes -60.
TEST_F(StudyBrowserDocument, TheLogoutTimerIsMinutesInThePosixNotation) {
    const std::pair<std::string, double> cases[] = {
        {"<LogoutTimer>30</LogoutTimer>", 1800.0}, {"<LogoutTimer>0.5</LogoutTimer>", 30.0},
        {"<LogoutTimer>7.5</LogoutTimer>", 450.0}, {"<LogoutTimer>1e1</LogoutTimer>", 600.0},
        {"<LogoutTimer>thirty</LogoutTimer>", NAN}, {"<LogoutTimer> 30</LogoutTimer>", NAN},
        {"<LogoutTimer>30 min</LogoutTimer>", NAN}, {"<LogoutTimer>0,5</LogoutTimer>", NAN},
        {"<LogoutTimer/>", NAN},                    {"<LogoutTimer>1e400</LogoutTimer>", NAN},
        {"<LogoutTimer>inf</LogoutTimer>", NAN},    {"", NAN},
        {"<LogoutTimer>+2</LogoutTimer>", 120.0},   {"<LogoutTimer>+-2</LogoutTimer>", NAN},
        {"<LogoutTimer>-1</LogoutTimer>", -60.0},   {"<LogoutTimer>0x1p3</LogoutTimer>", NAN},
    };
    for (const auto& [timer, seconds] : cases) {
        auto configuration = configurationOf(document("<InactivityTimers>" + timer + "</InactivityTimers>"));
        // Even unreadable or missing timer text leaves the optional set, holding NaN. Code that
        // uses the timer must test for NaN as well as for an unset value.
        ASSERT_TRUE(configuration->inactivityLogoutTimer()) << timer;
        // NaN is unequal to itself, so an equality check would fail for the very cases that are
        // right.
        if (std::isnan(seconds))
            EXPECT_TRUE(std::isnan(*configuration->inactivityLogoutTimer())) << timer;
        else
            EXPECT_DOUBLE_EQ(*configuration->inactivityLogoutTimer(), seconds) << timer;
    }
}

TEST_F(StudyBrowserDocument, WhatABodyWithoutAConfigurationGives) {
    // No body and an empty body are treated alike: the result has search criteria that allow
    // unbounded searches, and no timer.
    for (const auto& body : {std::optional<std::string>(), std::optional<std::string>("")}) {
        auto withoutBody = configurationOf(body);
        ASSERT_TRUE(withoutBody->searchCriteriaDefaults());
        EXPECT_TRUE(withoutBody->searchCriteriaDefaults()->allowUnboundedSearch());
        EXPECT_FALSE(withoutBody->inactivityLogoutTimer());
    }

    // These bodies have content but no Configuration at the root, and then even the search
    // criteria stay unset, unlike after an empty body. The last one shows that a nested
    // Configuration is not searched for.
    for (const std::string body : {"<html>Error</html>", "not xml at all", "<Other><Configuration/></Other>"}) {
        auto empty = configurationOf(body);
        EXPECT_FALSE(empty->searchCriteriaDefaults()) << body;
        EXPECT_FALSE(empty->supportedModalities());
        EXPECT_FALSE(empty->inactivityLogoutTimer());
        EXPECT_FALSE(empty->dictationInformation());
        EXPECT_FALSE(empty->restrictedURLLaunchMode());
    }
}

TEST_F(StudyBrowserDocument, ADocumentReadWhole) {
    auto configuration = configurationOf(document(
        "<URLLaunch><RestrictedLaunchMode>TRUE</RestrictedLaunchMode></URLLaunch>"
        "<SearchCriteriaDefaults><AllowUnboundedSearch>false</AllowUnboundedSearch>"
        "<WarnOnUnboundedSearch>TRUE</WarnOnUnboundedSearch><ModalitiesInStudy>CT</ModalitiesInStudy></SearchCriteriaDefaults>"
        "<InactivityTimers><LogoutTimer>15</LogoutTimer></InactivityTimers>"
        "<NusaDictationLicenses><LicenseGUID>L</LicenseGUID><PartnerGUID>P</PartnerGUID></NusaDictationLicenses>"
        "<Kestine><ServerURL>https://x.invalid</ServerURL><Authenticate>secret-token</Authenticate></Kestine>"
        "<SearchFieldsVisibility><ShowPatientBirthDate>true</ShowPatientBirthDate></SearchFieldsVisibility>"));
    EXPECT_TRUE(configuration->restrictedURLLaunchMode());
    EXPECT_FALSE(configuration->searchCriteriaDefaults()->allowUnboundedSearch());
    EXPECT_TRUE(configuration->searchCriteriaDefaults()->warnOnUnboundedSearch());
    EXPECT_EQ(configuration->searchCriteriaDefaults()->modalitiesInStudy(), "CT");
    // The document names a preset but no modalities, so the default options are filled in, as in
    // the preset cases above.
    EXPECT_EQ(optionsText(*configuration->supportedModalities()), optionsText(ModalityUtilities::defaultModalityOptions()));
    EXPECT_DOUBLE_EQ(*configuration->inactivityLogoutTimer(), 900.0);
    // The type comes from which licence element is present, not from any text within it. It is
    // held in this dictionary only; dictationType stays unset.
    EXPECT_EQ((*configuration->dictationInformation())["Type"].textValue(), "nusa");
    EXPECT_EQ((*configuration->imageExchangeServerInfo())["AuthenticationToken"].textValue(), "secret-token");
    // The field name is the element's name without its leading "Show", listed because its text is
    // true.
    EXPECT_EQ(configuration->searchFieldsVisiblity(), std::vector<std::string>{"PatientBirthDate"});
    EXPECT_FALSE(configuration->audioVideoServerInfo());
    EXPECT_FALSE(configuration->dictationType());
    // What the configuration says of itself names the entries' keys, never the tokens in them.
    const std::string description = configuration->description();
    EXPECT_NE(description.find("AuthenticationToken"), std::string::npos);
    EXPECT_EQ(description.find("secret-token"), std::string::npos);
    EXPECT_EQ(description.find(">L<"), std::string::npos);

    // Only the word true, in whatever case, restricts the launch: "TRUE" above does and "1" does
    // not. Without a SearchCriteriaDefaults element the criteria object still exists, with
    // unbounded searches allowed and the preset "Any".
    auto restrictedByOne = configurationOf(document("<URLLaunch><RestrictedLaunchMode>1</RestrictedLaunchMode></URLLaunch>"));
    EXPECT_FALSE(restrictedByOne->restrictedURLLaunchMode());
    ASSERT_TRUE(restrictedByOne->searchCriteriaDefaults());
    EXPECT_TRUE(restrictedByOne->searchCriteriaDefaults()->allowUnboundedSearch());
    EXPECT_EQ(restrictedByOne->searchCriteriaDefaults()->modalitiesInStudy(), "Any");
}

// Parses the body in the form the flag chooses and flattens the result as optionsText does: A off
// and B on give "A-,B+". An unusable body gives "".
std::string repositoriesOf(const std::string& body, bool json) {
    auto operation = LoadRepositoryListOperation::create(std::nullopt, nullptr, json);
    operation->processResponseData(base::Data(body));
    std::string text;
    for (const auto& repository : operation->repositoryList())
        text += (text.empty() ? "" : ",") + repository->name() + (repository->enabled() ? "+" : "-");
    return text;
}

// The answer must be an object with an array under "repositories"; a bare array or a single object
// there gives nothing. Entries that are no objects, or whose name is missing, empty or not text,
// are skipped. A repository is selected unless defaultIsSelected is false or 0, so B without the
// key, C with the string "false" and E with null are all on.
TEST(RepositoryAnswers, JsonAnswers) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"repositories": []})", ""},
        {R"({"repositories": [{"name": "A", "defaultIsSelected": false}, {"name": "B"},
            {"name": "C", "defaultIsSelected": "false"}, {"name": "D", "defaultIsSelected": 0},
            {"name": "E", "defaultIsSelected": null}, {"defaultIsSelected": true}, {"name": 5}, "F",
            {"name": "", "defaultIsSelected": true}]})",
         "A-,B+,C+,D-,E+"},
        {R"({"repositories": {"name": "A"}})", ""},
        {R"([{"name": "A"}])", ""},
        {"<RepositoryList><Repository>A</Repository></RepositoryList>", ""},
    };
    for (const auto& [body, repositories] : cases) EXPECT_EQ(repositoriesOf(body, true), repositories) << body;
}

// The XML form carries no selection, so each repository listed is on. Other elements and an empty
// Repository are skipped, and the root must be RepositoryList. A JSON body gives nothing here, as
// XML gives nothing above: the reader does not fall back to the other form.
TEST(RepositoryAnswers, XmlAnswers) {
    const std::pair<const char*, const char*> cases[] = {
        {"<RepositoryList><Repository>ARCHIVE</Repository><Other>X</Other><Repository>RESEARCH</Repository>"
         "<Repository/></RepositoryList>",
         "ARCHIVE+,RESEARCH+"},
        {"<Repositories><Repository>A</Repository></Repositories>", ""},
        {R"({"repositories": [{"name": "A"}]})", ""},
    };
    for (const auto& [body, repositories] : cases) EXPECT_EQ(repositoriesOf(body, false), repositories) << body;
}

}  // namespace
