/*
 * Holds the texts that a study list entry shows and offers a template that fills them from a
 * record. A caller creates an empty view model, has a record such as Folder fill it, and then
 * reads it through the getters. It keeps no link to the record, so later changes there don't show
 * up until a new view model is filled. Values are stored as given: formatting and key computation
 * happen in the record beforehand.
 */
#pragma once
// The display form of a study or folder: a flat record of texts, made afresh on every request (the texts are
// copies). Birth dates are already written in the current locale's form.
#include <memory>
#include <optional>
#include <string>

#include "base/Object.h"

class StudyViewModel : public base::Object {
public:
    // Starts with all fields absent; the caller or a record's fill method has to set them.
    static std::shared_ptr<StudyViewModel> create();

    // References from the getters stay good only while the view model lives and the field isn't
    // set again, so keep the shared_ptr for as long as they are in use.
    const std::optional<std::string>& studyDate() const { return _studyDate; }
    void setStudyDate(std::optional<std::string> value) { _studyDate = std::move(value); }
    const std::optional<std::string>& studyTime() const { return _studyTime; }
    void setStudyTime(std::optional<std::string> value) { _studyTime = std::move(value); }
    const std::optional<std::string>& studyDescription() const { return _studyDescription; }
    void setStudyDescription(std::optional<std::string> value) { _studyDescription = std::move(value); }
    // For a folder or a non-DICOM document this holds the folder UUID, so don't assume that it is
    // a DICOM UID.
    const std::optional<std::string>& studyInstanceUID() const { return _studyInstanceUID; }
    void setStudyInstanceUID(std::optional<std::string> value) { _studyInstanceUID = std::move(value); }
    const std::optional<std::string>& accessionNumber() const { return _accessionNumber; }
    void setAccessionNumber(std::optional<std::string> value) { _accessionNumber = std::move(value); }
    const std::optional<std::string>& referringPhysiciansName() const { return _referringPhysiciansName; }
    void setReferringPhysiciansName(std::optional<std::string> value) { _referringPhysiciansName = std::move(value); }
    const std::optional<std::string>& modalitiesInStudy() const { return _modalitiesInStudy; }
    void setModalitiesInStudy(std::optional<std::string> value) { _modalitiesInStudy = std::move(value); }
    // Plain storage, unlike Folder::hashedStudyKey(): reading it computes nothing, and it is
    // absent until set.
    const std::optional<std::string>& hashedStudyKey() const { return _hashedStudyKey; }
    void setHashedStudyKey(std::optional<std::string> value) { _hashedStudyKey = std::move(value); }
    const std::optional<std::string>& seriesURL() const { return _seriesURL; }
    void setSeriesURL(std::optional<std::string> value) { _seriesURL = std::move(value); }
    const std::optional<std::string>& patientID() const { return _patientID; }
    void setPatientID(std::optional<std::string> value) { _patientID = std::move(value); }
    const std::optional<std::string>& patientName() const { return _patientName; }
    void setPatientName(std::optional<std::string> value) { _patientName = std::move(value); }
    const std::optional<std::string>& patientBirthDate() const { return _patientBirthDate; }
    // Expects the formatted date. Nothing here converts it, so a raw server date would be shown as
    // it is.
    void setPatientBirthDate(std::optional<std::string> value) { _patientBirthDate = std::move(value); }
    const std::optional<std::string>& patientSex() const { return _patientSex; }
    void setPatientSex(std::optional<std::string> value) { _patientSex = std::move(value); }
    const std::optional<std::string>& issuerOfPatientID() const { return _issuerOfPatientID; }
    void setIssuerOfPatientID(std::optional<std::string> value) { _issuerOfPatientID = std::move(value); }
    const std::optional<std::string>& repositoryName() const { return _repositoryName; }
    void setRepositoryName(std::optional<std::string> value) { _repositoryName = std::move(value); }

protected:
    // Protected so that a richer view model can derive from it while outside code goes through
    // create().
    StudyViewModel() = default;

private:
    std::optional<std::string> _studyDate;
    std::optional<std::string> _studyTime;
    std::optional<std::string> _studyDescription;
    std::optional<std::string> _studyInstanceUID;
    std::optional<std::string> _accessionNumber;
    std::optional<std::string> _referringPhysiciansName;
    std::optional<std::string> _modalitiesInStudy;
    std::optional<std::string> _hashedStudyKey;
    std::optional<std::string> _seriesURL;
    std::optional<std::string> _patientID;
    std::optional<std::string> _patientName;
    // Display text, not a date to parse or compare: its form depends on the locale in force when
    // the view model was filled.
    std::optional<std::string> _patientBirthDate;
    std::optional<std::string> _patientSex;
    std::optional<std::string> _issuerOfPatientID;
    std::optional<std::string> _repositoryName;
};

// Fills the fields a study and a folder both have into a view model; the record's own identifier (a study's UID,
// a folder's UUID) is the view model's study UID.
template <class Record>
void fillStudyViewModelFields(const Record& record, const std::optional<std::string>& identifier,
                              StudyViewModel& viewModel) {
    // Passed in separately because records name their identifier differently; the rest is read
    // through accessors that the record type must offer under these same names, or the template
    // won't compile.
    viewModel.setStudyInstanceUID(identifier);
    viewModel.setAccessionNumber(record.accessionNumber());
    // Absent values are copied too, so each field of a reused view model is replaced and nothing
    // from an earlier record remains.
    viewModel.setStudyDate(record.studyDate());
    viewModel.setStudyTime(record.studyTime());
    viewModel.setReferringPhysiciansName(record.referringPhysiciansName());
    viewModel.setStudyDescription(record.studyDescription());
    viewModel.setModalitiesInStudy(record.modalitiesInStudy());
    viewModel.setSeriesURL(record.seriesURL());
    viewModel.setPatientID(record.patientID());
    viewModel.setPatientName(record.patientName());
    viewModel.setPatientSex(record.patientSex());
    viewModel.setIssuerOfPatientID(record.issuerOfPatientID());
    viewModel.setRepositoryName(record.repositoryName());
    // With a record that computes its key on demand, as Folder does, this read may be the one that
    // computes and stores it.
    viewModel.setHashedStudyKey(record.hashedStudyKey());
    // Takes the formatted date, not patientBirthDate(). Where the record returns a plain string,
    // as Folder does, the field is set even if the record has no birth date.
    viewModel.setPatientBirthDate(record.localizedAndFormattedBirthDate());
}
