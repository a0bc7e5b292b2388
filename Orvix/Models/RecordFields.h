#pragma once
// The groups of text fields that several records of the study list carry alike: the patient's (a Patient and so
// every study-model item, a Folder, a StudyViewModel) and those that describe a study (a Study, a Folder, a
// StudyViewModel). Each group holds its fields with their accessors, and gives the key table entries that store
// server XML into them as it is, for a model class that carries the group. Text fields are optional: absent and
// empty differ.
#include <optional>
#include <string>

#include "Orvix/Models/KeyValueTable.h"

namespace orvix {

class PatientFields {
public:
    const std::optional<std::string>& patientID() const { return _patientID; }
    void setPatientID(std::optional<std::string> value) { _patientID = std::move(value); }
    const std::optional<std::string>& issuerOfPatientID() const { return _issuerOfPatientID; }
    void setIssuerOfPatientID(std::optional<std::string> value) { _issuerOfPatientID = std::move(value); }
    const std::optional<std::string>& patientName() const { return _patientName; }
    void setPatientName(std::optional<std::string> value) { _patientName = std::move(value); }
    const std::optional<std::string>& patientBirthDate() const { return _patientBirthDate; }
    void setPatientBirthDate(std::optional<std::string> value) { _patientBirthDate = std::move(value); }
    const std::optional<std::string>& patientSex() const { return _patientSex; }
    void setPatientSex(std::optional<std::string> value) { _patientSex = std::move(value); }
    const std::optional<std::string>& repositoryName() const { return _repositoryName; }
    void setRepositoryName(std::optional<std::string> value) { _repositoryName = std::move(value); }

    // The keys of the fields above for the model class T, each storing the text as it is.
    template <class T>
    static const KeyValueTable& keyValueTableFor() {
        static const KeyValueTable table({
            {"patientID", &setTextField<T, &T::setPatientID>},
            {"issuerOfPatientID", &setTextField<T, &T::setIssuerOfPatientID>},
            {"patientName", &setTextField<T, &T::setPatientName>},
            {"patientBirthDate", &setTextField<T, &T::setPatientBirthDate>},
            {"patientSex", &setTextField<T, &T::setPatientSex>},
            {"repositoryName", &setTextField<T, &T::setRepositoryName>},
        });
        return table;
    }

protected:
    std::optional<std::string> _patientID;
    std::optional<std::string> _issuerOfPatientID;
    std::optional<std::string> _patientName;
    std::optional<std::string> _patientBirthDate;
    std::optional<std::string> _patientSex;
    std::optional<std::string> _repositoryName;
};

class StudyDescriptionFields {
public:
    const std::optional<std::string>& accessionNumber() const { return _accessionNumber; }
    void setAccessionNumber(std::optional<std::string> value) { _accessionNumber = std::move(value); }
    const std::optional<std::string>& studyDate() const { return _studyDate; }
    void setStudyDate(std::optional<std::string> value) { _studyDate = std::move(value); }
    const std::optional<std::string>& studyTime() const { return _studyTime; }
    void setStudyTime(std::optional<std::string> value) { _studyTime = std::move(value); }
    const std::optional<std::string>& referringPhysiciansName() const { return _referringPhysiciansName; }
    void setReferringPhysiciansName(std::optional<std::string> value) { _referringPhysiciansName = std::move(value); }
    const std::optional<std::string>& studyDescription() const { return _studyDescription; }
    void setStudyDescription(std::optional<std::string> value) { _studyDescription = std::move(value); }
    const std::optional<std::string>& modalitiesInStudy() const { return _modalitiesInStudy; }
    void setModalitiesInStudy(std::optional<std::string> value) { _modalitiesInStudy = std::move(value); }

    // The keys of the fields above for the model class T, each storing the text as it is.
    template <class T>
    static const KeyValueTable& keyValueTableFor() {
        static const KeyValueTable table({
            {"accessionNumber", &setTextField<T, &T::setAccessionNumber>},
            {"studyDate", &setTextField<T, &T::setStudyDate>},
            {"studyTime", &setTextField<T, &T::setStudyTime>},
            {"referringPhysiciansName", &setTextField<T, &T::setReferringPhysiciansName>},
            {"studyDescription", &setTextField<T, &T::setStudyDescription>},
            {"modalitiesInStudy", &setTextField<T, &T::setModalitiesInStudy>},
        });
        return table;
    }

protected:
    std::optional<std::string> _accessionNumber;
    std::optional<std::string> _studyDate;
    std::optional<std::string> _studyTime;
    std::optional<std::string> _referringPhysiciansName;
    std::optional<std::string> _studyDescription;
    std::optional<std::string> _modalitiesInStudy;
};

}  // namespace orvix
