/*
 * Stores a patient's fields and turns the server's person name into display text. The name is
 * converted once, as assignValue stores it, so readers of the patient get the display form, unlike
 * Folder, which keeps the raw text. The conversion splits the name with trimmedParts, first into
 * groups and then into name parts.
 */
#include "Models/Patient.h"

#include <cctype>
#include <vector>

#include "Models/KeyValueTable.h"
#include "Models/PatientInfoFormatter.h"

namespace {

using Text = std::optional<std::string>;

std::string trimmed(std::string_view text) {
    // The cast matters: std::isspace is undefined for negative values, which bytes of non-ASCII
    // text can be where char is signed.
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// Gives at least one part, even for empty text, so callers may read index 0 unchecked. Empty parts
// are kept: "a^^b" gives "a", "" and "b".
std::vector<std::string> trimmedParts(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(trimmed(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
        if (end == std::string_view::npos) return parts;
        // After a trailing separator start equals the text's length, which substr allows; the last
        // part is then empty.
        start = end + 1;
    }
}

}  // namespace

std::shared_ptr<Patient> Patient::create() { return std::shared_ptr<Patient>(new Patient()); }

// Replaces rather than merges: a field absent in the source becomes absent here. The issuer of the
// patient ID is not among the copied fields.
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
    const auto groups = trimmedParts(*name, '=');
    // The second group wins when it has text: "A^B=C^D" uses "C^D", while "A^B=" falls back to
    // "A^B".
    const std::string& group = groups.size() >= 2 && !groups[1].empty() ? groups[1] : groups[0];
    const auto parts = trimmedParts(group, '^');
    // Without a second part there is no comma: "A^" gives "A". Parts after the second are dropped,
    // so "A^B^C" gives "A, B".
    if (parts.size() < 2 || parts[1].empty()) return parts[0];
    return parts[0] + ", " + parts[1];
}

ModelObject::KeyValueResult Patient::assignValue(std::string_view key, const std::optional<std::string>& value) {
    static const KeyValueTable<Patient> table{
        {"patientID", [](Patient& o, const Text& v) { o.setPatientID(v); return true; }},
        {"issuerOfPatientID", [](Patient& o, const Text& v) { o.setIssuerOfPatientID(v); return true; }},
        {"patientBirthDate", [](Patient& o, const Text& v) { o.setPatientBirthDate(v); return true; }},
        {"patientSex", [](Patient& o, const Text& v) { o.setPatientSex(v); return true; }},
        {"repositoryName", [](Patient& o, const Text& v) { o.setRepositoryName(v); return true; }},
        {"patientName", [](Patient& o, const Text& v) { o.setPatientName(displayNameFromPersonName(v)); return true; }},
    };
    return table.assign(*this, key, value);
}
