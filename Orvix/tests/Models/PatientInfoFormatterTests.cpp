/*
 * Checks how raw DICOM dates, times and patient attributes turn into display text, and what is
 * shown when a value is absent, empty or malformed. The formatter functions are called without an
 * object, and their results depend on process-wide state: the current locale, the bundle's
 * preferred language and the shared configuration. A test therefore sets that state before the
 * call it affects, and some change it midway to compare results for the same input.
 */
#include <gtest/gtest.h>

#include <string>

#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/Models/PatientInfoFormatter.h"
#include "platform/base/Bundle.h"
#include "platform/base/Locale.h"
#include "support/ScopedAppBundle.h"

using namespace orvix;

namespace {

using orvixtest::ScopedAppBundle;
using F = PatientInfoFormatter;

// Each test pins the locale; the machine's own never matters.
class PatientInfoFormatterTest : public ::testing::Test {
protected:
    PatientInfoFormatterTest() { base::Locale::setCurrentLocaleIdentifier("de_DE"); }
    ~PatientInfoFormatterTest() override { base::Locale::setCurrentLocaleIdentifier(""); }

    ScopedAppBundle bundle;
};

// Two digits are an hour, four add minutes, six add seconds, and a fraction may follow the six;
// one, three or five digits give an empty text. The right length is not enough: "2530" has four
// digits but no clock shows hour 25.
TEST_F(PatientInfoFormatterTest, DicomTimesAreReadByTheirLength) {
    auto shortTime = base::DateFormatter::create();
    shortTime->setTimeStyle(base::DateFormatterStyle::Short);
    EXPECT_EQ(shortTime->dateFormat(), "HH:mm");
    const std::pair<F::Text, std::string> cases[] = {
        {"1430", "14:30"},          {"143015", "14:30"}, {"143015.123456", "14:30"}, {"09", "09:00"},
        {"143", ""},                {"14301", ""},       {"1", ""},                  {"", ""},
        {std::nullopt, ""},         {"2530", ""},        {"14:3", ""},               {"ab", ""},
    };
    for (const auto& [time, shown] : cases) EXPECT_EQ(F::formatTime(time, *shortTime), shown) << time.value_or("(none)");

    base::Locale::setCurrentLocaleIdentifier("en_US_POSIX");
    // The style is set again after the locale change, so that the formatter works with the 12-hour
    // pattern instead of the German "HH:mm".
    shortTime->setTimeStyle(base::DateFormatterStyle::Short);
    const std::string afternoon = F::formatTime("1430", *shortTime);
    // Only the start and the end are compared, which leaves open what kind of space the locale
    // data puts before "PM".
    EXPECT_EQ(afternoon.rfind("2:30", 0), 0u) << afternoon;
    EXPECT_EQ(afternoon.substr(afternoon.size() - 2), "PM") << afternoon;
}

TEST_F(PatientInfoFormatterTest, DatesFollowTheLocaleAndRefuseWhatIsNoDate) {
    EXPECT_EQ(F::localizeAndFormatBirthDate("19800201"), "01.02.1980");
    base::Locale::setCurrentLocaleIdentifier("en_US_POSIX");
    EXPECT_EQ(F::localizeAndFormatBirthDate("19800201"), "02/01/1980");
    base::Locale::setCurrentLocaleIdentifier("en_GB");
    EXPECT_EQ(F::localizeAndFormatBirthDate("19800201"), "01/02/1980");
    // "20230230" has eight digits but names a day that February lacks; the others fail by dashes,
    // by a missing day, by being empty or by being absent.
    for (F::Text bad : {F::Text("20230230"), F::Text("2023-02-01"), F::Text("198002"), F::Text(""), F::Text()})
        EXPECT_EQ(F::localizeAndFormatBirthDate(bad), "") << bad.value_or("(none)");

    auto input = base::DateFormatter::create("yyyyMMdd");
    auto output = base::DateFormatter::create("yyyy/MM/dd");
    EXPECT_EQ(F::formatDate("20240131", *input, *output), "2024/01/31");
    EXPECT_EQ(F::formatDate("2024013", *input, *output), "");
    EXPECT_EQ(F::formatDate(std::nullopt, *input, *output), "");
}

TEST_F(PatientInfoFormatterTest, DateAndTimeAreJoinedOnlyWhenBothAreThere) {
    EXPECT_EQ(F::formatDateTimeTogetherfromDate("20240131", "0905"), "31.01.2024 09:05");
    EXPECT_EQ(F::formatDateTimeTogetherfromDate("20240131", ""), "31.01.2024");
    EXPECT_EQ(F::formatDateTimeTogetherfromDate("", "0905"), "09:05");
    EXPECT_EQ(F::formatDateTimeTogetherfromDate(std::nullopt, std::nullopt), "");
    EXPECT_EQ(F::combineFirstString("a", "b"), "a b");
    EXPECT_EQ(F::combineFirstString("", "b"), "b");
    EXPECT_EQ(F::combineFirstString("a", ""), "a");
}

TEST_F(PatientInfoFormatterTest, LabelsVanishWhenTheirValueIsMissing) {
    EXPECT_EQ(F::formatPatientID("123"), "ID: 123");
    // The patient ID keeps its label for an empty value and drops it only for an absent one,
    // whereas sex and referring physician drop theirs for an empty value too.
    EXPECT_EQ(F::formatPatientID(""), "ID: ");
    EXPECT_EQ(F::formatPatientID(std::nullopt), "");
    EXPECT_EQ(F::formatGender("F"), "Sex: F");
    EXPECT_EQ(F::formatGender(""), "");
    EXPECT_EQ(F::formatDateOfBirth("01.02.1980"), "DOB: 01.02.1980");
    EXPECT_EQ(F::formatAccessionNumber(std::nullopt), "");
    EXPECT_EQ(F::formatAccessionNumber("A17"), "Accession: A17");
    EXPECT_EQ(F::formattedReferringPhysician("Dr. Who"), "Referring Physician: Dr. Who");
    EXPECT_EQ(F::formattedReferringPhysician(""), "");
    EXPECT_EQ(F::formatMetadataString(std::nullopt), "");
    EXPECT_EQ(F::formatMetadataString("x"), "x");
    EXPECT_EQ(F::formatMetadataKODescription(""), "");
    EXPECT_EQ(F::formatMetadataKODescription(std::nullopt), "Key Images");

    // The space belongs to the sex part, not to a join of two filled parts, so it stays in front
    // when the date is missing.
    EXPECT_EQ(F::formattedDateOfBirthAndSex(std::nullopt, "F"), " Sex: F");
    EXPECT_EQ(F::formattedDateOfBirthAndSex("01.02.1980", ""), "DOB: 01.02.1980");
    EXPECT_EQ(F::formattedDateOfBirthAndSex("01.02.1980", "M"), "DOB: 01.02.1980 Sex: M");
    EXPECT_EQ(F::formattedDateOfBirthAndSex("", std::nullopt), "");

    EXPECT_EQ(F::formatMetadataDescription("Chest"), "Chest");
    EXPECT_EQ(F::formatMetadataDescription(""), "No Description");
    auto configuration = AppConfiguration::create();
    configuration->setFeatures({AppFeatureUseEmptyLabelForNoDescription});
    AppConfiguration::setSharedAppConfiguration(configuration);
    EXPECT_EQ(F::formatMetadataDescription(""), "");
    EXPECT_EQ(F::formatMetadataDescription(std::nullopt), "");
    EXPECT_EQ(F::formatMetadataDescription("Chest"), "Chest");
}

TEST_F(PatientInfoFormatterTest, TranslatedLabelsReplaceTheWholeText) {
    // The lookup key is the whole English format with its placeholder, so a translation can reword
    // the label and drop the colon.
    bundle.write("de.lproj/Localizable.strings", "\"ID: %@\" = \"Kennung %@\";\n\"No Description\" = \"Keine Beschreibung\";\n");
    base::Bundle::setPreferredLanguage("de");
    EXPECT_EQ(F::formatPatientID("7"), "Kennung 7");
    EXPECT_EQ(F::formatMetadataDescription(std::nullopt), "Keine Beschreibung");
    // A failed EXPECT does not end the test, so this reset of the process-wide language is reached
    // even after a mismatch above.
    base::Bundle::setPreferredLanguage("");
}

}  // namespace
