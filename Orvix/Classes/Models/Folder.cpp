/*
 * Keeps a folder's fields and turns them into what the study list shows. Fields arrive one at a
 * time through assignValue, which finds the setter for a key in a static table. Later
 * getStudyViewModel makes a fresh view model and fillStudyViewModel copies the fields into it,
 * computing the folder key on the way if none is kept yet. NonDicomInstance uses both paths: it
 * passes keys it doesn't know to assignValue and fills its own view model through
 * fillStudyViewModel.
 */
#include "Models/Folder.h"

#include "Models/KeyValueTable.h"
#include "Models/PatientInfoFormatter.h"
#include "Models/StudyExamGroupingUtil.h"
#include "Models/StudyViewModel.h"

namespace {
using Text = std::optional<std::string>;
}

// The constructor is protected, so make_shared could not call it; plain new inside a member can.
std::shared_ptr<Folder> Folder::create() { return std::shared_ptr<Folder>(new Folder()); }

const std::string& Folder::hashedStudyKey() const {
    // An empty key counts as missing, so it is computed again on the next read. The setters leave
    // a kept key alone, so fields that feed it must be set before the first read.
    if (!_hashedStudyKey || _hashedStudyKey->empty()) _hashedStudyKey = StudyExamGroupingUtil::hashedKeyUidForFolder(*this);
    return *_hashedStudyKey;
}

std::string Folder::localizedAndFormattedBirthDate() const {
    return PatientInfoFormatter::localizeAndFormatBirthDate(_patientBirthDate);
}

std::shared_ptr<StudyViewModel> Folder::getStudyViewModel() const {
    auto viewModel = StudyViewModel::create();
    fillStudyViewModel(*viewModel);
    return viewModel;
}

// Overwrites every field that StudyViewModel declares, absent values included, so a view model
// filled twice keeps nothing from the first record.
void Folder::fillStudyViewModel(StudyViewModel& viewModel) const {
    viewModel.setStudyInstanceUID(_folderUUID);
    viewModel.setAccessionNumber(accessionNumber());
    viewModel.setStudyDate(studyDate());
    viewModel.setStudyTime(studyTime());
    viewModel.setReferringPhysiciansName(referringPhysiciansName());
    viewModel.setStudyDescription(studyDescription());
    viewModel.setModalitiesInStudy(modalitiesInStudy());
    viewModel.setSeriesURL(seriesURL());
    viewModel.setPatientID(patientID());
    viewModel.setPatientName(patientName());
    viewModel.setPatientSex(patientSex());
    viewModel.setIssuerOfPatientID(issuerOfPatientID());
    viewModel.setRepositoryName(repositoryName());
    // This read may compute and store the key, so even this const method can change the folder.
    viewModel.setHashedStudyKey(hashedStudyKey());
    viewModel.setPatientBirthDate(localizedAndFormattedBirthDate());
}

ModelObject::KeyValueResult Folder::assignValue(std::string_view key, const std::optional<std::string>& value) {
    static const KeyValueTable<Folder> table{
        {"folderUUID", [](Folder& o, const Text& v) { o.setFolderUUID(v); return true; }},
        {"accessionNumber", [](Folder& o, const Text& v) { o.setAccessionNumber(v); return true; }},
        {"studyDate", [](Folder& o, const Text& v) { o.setStudyDate(v); return true; }},
        {"studyTime", [](Folder& o, const Text& v) { o.setStudyTime(v); return true; }},
        {"referringPhysiciansName", [](Folder& o, const Text& v) { o.setReferringPhysiciansName(v); return true; }},
        {"studyDescription", [](Folder& o, const Text& v) { o.setStudyDescription(v); return true; }},
        {"modalitiesInStudy", [](Folder& o, const Text& v) { o.setModalitiesInStudy(v); return true; }},
        {"seriesURL", [](Folder& o, const Text& v) { o.setSeriesURL(v); return true; }},
        {"patientID", [](Folder& o, const Text& v) { o.setPatientID(v); return true; }},
        {"patientName", [](Folder& o, const Text& v) { o.setPatientName(v); return true; }},
        {"patientBirthDate", [](Folder& o, const Text& v) { o.setPatientBirthDate(v); return true; }},
        {"patientSex", [](Folder& o, const Text& v) { o.setPatientSex(v); return true; }},
        {"issuerOfPatientID", [](Folder& o, const Text& v) { o.setIssuerOfPatientID(v); return true; }},
        {"repositoryName", [](Folder& o, const Text& v) { o.setRepositoryName(v); return true; }},
    };
    // A key that is not in the table comes back as UnknownKey; no base class is asked.
    return table.assign(*this, key, value);
}
