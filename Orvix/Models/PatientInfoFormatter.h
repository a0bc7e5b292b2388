#pragma once
// The short texts that the browser's cells show for the study model's DICOM texts: dates and times in the
// current locale's forms, and labels ("ID: %@") that vanish when the value is missing. Each label is looked up in
// the main bundle's string table with its English text as the key. Stateless; main thread (the labels read the
// bundle, the dates the current locale).
#include <memory>
#include <optional>
#include <string>

#include "platform/base/DateFormatter.h"
#include "platform/base/Object.h"

namespace orvix {

class PatientInfoFormatter : public base::Object {
public:
    using Text = std::optional<std::string>;

    // The text read with the input formatter and written with the output one; empty text when the text is
    // absent, when its length is not that of the input formatter's pattern, or when it does not parse.
    static std::string formatDate(const Text& date, const base::DateFormatter& inputDateFormatter,
                                  const base::DateFormatter& outputDateFormatter);
    // A DICOM time of two ("HH"), four ("HHmm") or six or more digits ("HHmmss", a fraction after them ignored)
    // written with the formatter; empty text for other lengths or a time that does not parse.
    static std::string formatTime(const Text& time, const base::DateFormatter& outputFormatter);
    // The DICOM date in the locale's numeric form and the time in its short time style, joined by
    // combineFirstString.
    static std::string formatDateTimeTogetherfromDate(const Text& date, const Text& time);
    // "first second" when both are non-empty, else the one that is (or empty text).
    static std::string combineFirstString(const std::string& first, const std::string& second);
    // An eight-character DICOM date that parses, in the locale's numeric form; else empty text.
    static std::string localizeAndFormatBirthDate(const Text& date);

    static std::string formatMetadataString(const Text& value);
    // The value, else "No Description" (empty text instead when AppFeatureUseEmptyLabelForNoDescription is on).
    static std::string formatMetadataDescription(const Text& value);
    // The value when present (even empty), else "Key Images".
    static std::string formatMetadataKODescription(const Text& value);
    // "ID: %@" for any present value, the empty one included.
    static std::string formatPatientID(const Text& value);
    static std::string formatGender(const Text& value);
    static std::string formatDateOfBirth(const Text& value);
    static std::string formatAccessionNumber(const Text& value);
    static std::string formattedReferringPhysician(const Text& value);
    // The birth-date label, then a blank and the sex label when the sex is not empty; empty when both are.
    static std::string formattedDateOfBirthAndSex(const Text& dateOfBirth, const Text& sex);

private:
    PatientInfoFormatter() = default;
};

}  // namespace orvix
