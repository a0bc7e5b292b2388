/*
 * Turns raw DICOM texts into the short strings shown to the user. Dates and times are read with a
 * fixed pattern and written with a second formatter, and text that does not fit its pattern comes
 * out as empty text, not as an error. Labels go through one helper, which looks up the translated
 * format and then puts the value in. Because empty text stands for "nothing to show" throughout,
 * the combining methods can join parts by testing for emptiness alone.
 */
#include "Orvix/Models/PatientInfoFormatter.h"

#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/Conversions/OrvixLocalizedStringUtil.h"
#include "Orvix/Conversions/ShortDateFormat.h"
#include "platform/base/Bundle.h"

namespace orvix {

namespace {

using Text = PatientInfoFormatter::Text;

std::string localized(const std::string& key) { return base::Bundle::mainBundle()->localizedString(key); }

// The label with the value in place of its "%@"; empty text when the value is absent, or empty and required.
std::string label(const char* format, const Text& value, bool emptyGivesNothing) {
    // The flag decides only the empty value: with false, as for the patient ID, an empty text
    // still gives the bare label. An absent value gives no label either way.
    if (!value || (emptyGivesNothing && value->empty())) return {};
    return OrvixLocalizedStringUtil::fillFormat(localized(format), {*value});
}

const base::DateFormatter& dicomDateFormatter() {
    // Built on first use and kept for the life of the process, so the returned reference stays
    // valid.
    static const auto formatter = base::DateFormatter::create("yyyyMMdd");
    return *formatter;
}

}  // namespace

std::string PatientInfoFormatter::formatDate(const Text& date, const base::DateFormatter& inputDateFormatter,
                                             const base::DateFormatter& outputDateFormatter) {
    // The length test compares the text with the pattern itself, so it suits only patterns whose
    // characters each stand for one character of text. Against "yyyyMMdd" (8), "2024.01.31" (10)
    // is turned away before parsing.
    if (!date || date->size() != inputDateFormatter.dateFormat().size()) return {};
    auto parsed = inputDateFormatter.dateFromString(*date);
    return parsed ? outputDateFormatter.stringFromDate(*parsed) : std::string();
}

std::string PatientInfoFormatter::formatTime(const Text& time, const base::DateFormatter& outputFormatter) {
    const std::size_t length = time ? time->size() : 0;
    const char* pattern = length == 4 ? "HHmm" : length == 2 ? "HH" : "HHmmss";
    const std::size_t patternLength = std::char_traits<char>::length(pattern);
    // An absent time counts as length 0 and leaves here, which makes the dereference below valid.
    // Lengths 1, 3 and 5 leave too, since they fall to the six-digit pattern.
    if (length < 6 && length != patternLength) return {};
    auto reader = base::DateFormatter::create(pattern);
    // Cuts off what follows the pattern: "093015.123" is read as "093015".
    auto parsed = reader->dateFromString(std::string_view(*time).substr(0, patternLength));
    return parsed ? outputFormatter.stringFromDate(*parsed) : std::string();
}

std::string PatientInfoFormatter::formatDateTimeTogetherfromDate(const Text& date, const Text& time) {
    auto timeFormatter = base::DateFormatter::create();
    timeFormatter->setTimeStyle(base::DateFormatterStyle::Short);
    return combineFirstString(formatDate(date, dicomDateFormatter(), *tov_localizedShortDateFormatter()),
                              formatTime(time, *timeFormatter));
}

std::string PatientInfoFormatter::combineFirstString(const std::string& first, const std::string& second) {
    if (!first.empty() && !second.empty()) return first + " " + second;
    // At most one of the two is non-empty here, so the sum is that one without a stray blank.
    return first + second;
}

std::string PatientInfoFormatter::localizeAndFormatBirthDate(const Text& date) {
    if (!date || date->size() != 8) return {};
    return formatDate(date, dicomDateFormatter(), *tov_localizedShortDateFormatter());
}

std::string PatientInfoFormatter::formatMetadataString(const Text& value) { return value.value_or(""); }

std::string PatientInfoFormatter::formatMetadataDescription(const Text& value) {
    if (value && !value->empty()) return *value;
    // The feature is asked about only when there is no description to show.
    if (AppConfiguration::sharedAppConfiguration()->hasFeature(AppFeatureUseEmptyLabelForNoDescription)) return {};
    return localized("No Description");
}

std::string PatientInfoFormatter::formatMetadataKODescription(const Text& value) {
    return value ? *value : localized("Key Images");
}

std::string PatientInfoFormatter::formatPatientID(const Text& value) { return label("ID: %@", value, false); }

std::string PatientInfoFormatter::formatGender(const Text& value) { return label("Sex: %@", value, true); }

std::string PatientInfoFormatter::formatDateOfBirth(const Text& value) { return label("DOB: %@", value, true); }

std::string PatientInfoFormatter::formatAccessionNumber(const Text& value) {
    return label("Accession: %@", value, true);
}

std::string PatientInfoFormatter::formattedReferringPhysician(const Text& value) {
    return label("Referring Physician: %@", value, true);
}

std::string PatientInfoFormatter::formattedDateOfBirthAndSex(const Text& dateOfBirth, const Text& sex) {
    const std::string birth = formatDateOfBirth(dateOfBirth);
    const std::string sexLabel = formatGender(sex);
    if (birth.empty() && sexLabel.empty()) return {};
    if (sex && !sex->empty()) return birth + " " + sexLabel;
    return birth;
}

}  // namespace orvix
