/*
 * Declares the folder record, whose optional text fields tell an absent value (nullopt) from an
 * empty one. Server text enters through assignValue and the setters, and leaves through the
 * getters or as a StudyViewModel. The field that isn't plain storage is the hashed key: it is
 * computed on demand inside const calls, and both getIdentifierKey and the view model rely on it.
 * Fill the fields first and ask for the key or a view model afterwards.
 */
#pragma once
// A study-like record of non-DICOM documents (photographs, scans, videos, PDF files filed for a patient): it
// stands in the study list like a study, with the folder UUID wherever a study UID is read. The patient name is
// kept as the server wrote it. The base of NonDicomInstance.
#include <memory>
#include <optional>
#include <string>

#include "Models/ModelObject.h"
#include "Models/StudyViewModelConverter.h"

class Folder : public ModelObject, public StudyViewModelConverter {
public:
    // The way to get a plain Folder, as the constructor is protected; the caller shares ownership
    // of the empty record.
    static std::shared_ptr<Folder> create();

    // The getters that return a reference point into this object, so copy the text if it must
    // outlive the folder or the next call of the matching setter.
    const std::optional<std::string>& folderUUID() const { return _folderUUID; }
    // Setters take their argument by value and move it in: a caller that passes a temporary pays
    // for no copy, and nullopt clears the field. No setter checks its text.
    void setFolderUUID(std::optional<std::string> value) { _folderUUID = std::move(value); }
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
    // The folder key (StudyExamGroupingUtil::hashedKeyUidForFolder), computed on first read when absent or
    // empty, then kept.
    const std::string& hashedStudyKey() const;
    // Passing nullopt or an empty text drops the kept key, so the next hashedStudyKey() computes
    // it from the fields as they are then.
    void setHashedStudyKey(std::optional<std::string> value) { _hashedStudyKey = std::move(value); }
    // The address of the folder's document list.
    const std::optional<std::string>& seriesURL() const { return _seriesURL; }
    void setSeriesURL(std::optional<std::string> value) { _seriesURL = std::move(value); }
    const std::optional<std::string>& patientID() const { return _patientID; }
    void setPatientID(std::optional<std::string> value) { _patientID = std::move(value); }
    const std::optional<std::string>& patientName() const { return _patientName; }
    void setPatientName(std::optional<std::string> value) { _patientName = std::move(value); }
    // The birth date as it was stored; localizedAndFormattedBirthDate() gives the form meant for
    // display.
    const std::optional<std::string>& patientBirthDate() const { return _patientBirthDate; }
    void setPatientBirthDate(std::optional<std::string> value) { _patientBirthDate = std::move(value); }
    const std::optional<std::string>& patientSex() const { return _patientSex; }
    void setPatientSex(std::optional<std::string> value) { _patientSex = std::move(value); }
    const std::optional<std::string>& issuerOfPatientID() const { return _issuerOfPatientID; }
    void setIssuerOfPatientID(std::optional<std::string> value) { _issuerOfPatientID = std::move(value); }
    const std::optional<std::string>& repositoryName() const { return _repositoryName; }
    void setRepositoryName(std::optional<std::string> value) { _repositoryName = std::move(value); }

    std::shared_ptr<StudyViewModel> getStudyViewModel() const override;
    // Fills a view model the caller already has, which lets NonDicomInstance pass its richer
    // StudyContentViewModel and add its own fields afterwards.
    void fillStudyViewModel(StudyViewModel& viewModel) const override;
    // Returns a copy, unlike hashedStudyKey(), and like it may compute and keep the key on the
    // first call.
    std::string getIdentifierKey() const override { return hashedStudyKey(); }
    std::string localizedAndFormattedBirthDate() const override;

protected:
    // Protected rather than private so that NonDicomInstance can be built on top of it.
    Folder() = default;
    // The fields server XML may set on this class, its base's included.
    static const KeyValueTable& keyValueTable();
    // Answers Stored or UnknownKey here, because each setter in the folder's table accepts
    // whatever text it gets. A subclass calls this for the keys its own table lacks.
    KeyValueResult assignValue(std::string_view key, const std::optional<std::string>& value) override;
    // The name is "Study", not the C++ class name, so text built from it won't say Folder.
    const char* keyValueClassName() const override { return "Study"; }

private:
    std::optional<std::string> _folderUUID;
    std::optional<std::string> _accessionNumber;
    std::optional<std::string> _studyDate;
    std::optional<std::string> _studyTime;
    std::optional<std::string> _referringPhysiciansName;
    std::optional<std::string> _studyDescription;
    std::optional<std::string> _modalitiesInStudy;
    // Mutable because the const getter fills it on first read. No lock guards that write, so two
    // threads must not make the first read of one folder at the same time.
    mutable std::optional<std::string> _hashedStudyKey;
    std::optional<std::string> _seriesURL;
    std::optional<std::string> _patientID;
    std::optional<std::string> _patientName;
    std::optional<std::string> _patientBirthDate;
    std::optional<std::string> _patientSex;
    std::optional<std::string> _issuerOfPatientID;
    std::optional<std::string> _repositoryName;
};
