#include "Orvix/Models/Patient.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <string_view>

#include "Orvix/Models/KeyValueTable.h"
#include "Orvix/Models/PatientInfoFormatter.h"

namespace orvix {

namespace {

using Text = std::optional<std::string>;

// Without the Unicode white space at both ends (a no-break space or an ideographic one as much as a blank); text
// that is no UTF-8 ends the trimming where it starts.
std::string_view trimmed(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

// The part at the index of the text split at the separator, trimmed; none when there are fewer parts.
std::optional<std::string_view> trimmedPart(std::string_view text, char separator, std::size_t index) {
    for (std::size_t start = 0;; --index) {
        const std::size_t end = text.find(separator, start);
        if (index == 0) return trimmed(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return std::nullopt;
        start = end + 1;
    }
}

}  // namespace

std::shared_ptr<Patient> Patient::create() { return std::shared_ptr<Patient>(new Patient()); }

void Patient::importPropertyValuesFromPatient(const Patient& patient) {
    _patientID = patient._patientID;
    _patientName = patient._patientName;
    _patientBirthDate = patient._patientBirthDate;
    _patientSex = patient._patientSex;
    _repositoryName = patient._repositoryName;
}

std::string Patient::localizedAndFormattedBirthDate() const {
    return PatientInfoFormatter::localizeAndFormatBirthDate(_patientBirthDate);
}

std::optional<std::string> Patient::displayNameFromPersonName(const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    // Of the "=" groups the second (another representation of the name) when it is not empty, else the first.
    std::string_view group = *trimmedPart(*name, '=', 0);
    if (auto second = trimmedPart(*name, '=', 1); second && !second->empty()) group = *second;
    const std::string_view family = *trimmedPart(group, '^', 0);
    const auto given = trimmedPart(group, '^', 1);
    if (!given || given->empty()) return std::string(family);
    std::string shown;
    shown.reserve(family.size() + 2 + given->size());
    shown.append(family).append(", ").append(*given);
    return shown;
}

const KeyValueTable& Patient::keyValueTable() {
    // The name is stored in its display form.
    static const KeyValueTable table({&PatientFields::keyValueTableFor<Patient>()}, {
        {"patientName", keyValueSetter<Patient>([](Patient& o, const Text& v) { o.setPatientName(displayNameFromPersonName(v)); return true; })},
    });
    return table;
}

ModelObject::KeyValueResult Patient::assignValue(std::string_view key, const std::optional<std::string>& value) {
    return keyValueTable().assign(*this, key, value);
}

}  // namespace orvix
