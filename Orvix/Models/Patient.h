#pragma once
// The patient fields of a listed item; the root of the study model's single line of inheritance (a Study is a
// Patient with study fields, a Series a Study with series fields, ...), so every item carries the patient and
// study fields of what it belongs to. Plain data, filled from server XML by key (ModelObject) and shared by
// reference between the lists that show it. Text fields are optional: absent and empty differ.
#include <memory>
#include <optional>
#include <string>

#include "Orvix/Models/ModelObject.h"
#include "Orvix/Models/RecordFields.h"

namespace orvix {

class Patient : public ModelObject, public PatientFields {
public:
    static std::shared_ptr<Patient> create();

    // Copies patientID, patientName, patientBirthDate, patientSex and repositoryName (not issuerOfPatientID) as
    // they are, without the person-name rule.
    void importPropertyValuesFromPatient(const Patient& patient);
    // The birth date in the current locale's numeric date form; empty text when it is no eight-digit date.
    std::string localizedAndFormattedBirthDate() const;

    // The display form of a DICOM person name: of "=" groups the second when it is not empty, else the first;
    // of its "^" parts "Family, Given", or the family name alone when there is no given name. Absent stays absent.
    static std::optional<std::string> displayNameFromPersonName(const std::optional<std::string>& name);

protected:
    Patient() = default;
    // The fields server XML may set on this class, its base's included.
    static const KeyValueTable& keyValueTable();
    KeyValueResult assignValue(std::string_view key, const std::optional<std::string>& value) override;
    const char* keyValueClassName() const override { return "Patient"; }
};

}  // namespace orvix
