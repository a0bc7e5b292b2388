#include "Orvix/Models/Patient.h"

#include <string_view>

#include "Orvix/Models/KeyValueTable.h"
#include "Orvix/Models/PatientInfoFormatter.h"
#include "Zentile/Utility/TextHelpers.h"

namespace orvix {

namespace {

using Text = std::optional<std::string>;

// The part at the index of the text split at the separator, without the Unicode white space at its ends (a no-break
// space or an ideographic one as much as a blank); none when there are fewer parts.
std::optional<std::string> trimmedPart(std::string_view text, char separator, std::size_t index) {
    for (std::size_t start = 0;; --index) {
        const std::size_t end = text.find(separator, start);
        if (index == 0) return zentile::trim(text.substr(start, end == std::string_view::npos ? end : end - start));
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
    std::string group = *trimmedPart(*name, '=', 0);
    if (auto second = trimmedPart(*name, '=', 1); second && !second->empty()) group = std::move(*second);
    const std::string family = *trimmedPart(group, '^', 0);
    const auto given = trimmedPart(group, '^', 1);
    if (!given || given->empty()) return family;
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
