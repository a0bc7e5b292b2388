#pragma once
// A study-like record of non-DICOM documents (photographs, scans, videos, PDF files filed for a patient): it
// stands in the study list like a study, with the folder UUID wherever a study UID is read. The patient name is
// kept as the server wrote it. The base of NonDicomInstance.
#include <memory>
#include <optional>
#include <string>

#include "Orvix/Models/ModelObject.h"
#include "Orvix/Models/RecordFields.h"
#include "Orvix/Models/StudyViewModelConverter.h"

namespace orvix {

class Folder : public ModelObject,
               public StudyDescriptionFields,
               public PatientFields,
               public StudyViewModelConverter {
public:
    static std::shared_ptr<Folder> create();

    const std::optional<std::string>& folderUUID() const { return _folderUUID; }
    void setFolderUUID(std::optional<std::string> value) { _folderUUID = std::move(value); }
    // The folder key (StudyExamGroupingUtil::hashedKeyUidForFolder), computed on first read when absent or
    // empty, then kept.
    const std::string& hashedStudyKey() const;
    void setHashedStudyKey(std::optional<std::string> value) { _hashedStudyKey = std::move(value); }
    // The address of the folder's document list.
    const std::optional<std::string>& seriesURL() const { return _seriesURL; }
    void setSeriesURL(std::optional<std::string> value) { _seriesURL = std::move(value); }

    std::shared_ptr<StudyViewModel> getStudyViewModel() const override;
    void fillStudyViewModel(StudyViewModel& viewModel) const override;
    std::string getIdentifierKey() const override { return hashedStudyKey(); }
    std::string localizedAndFormattedBirthDate() const override;

protected:
    Folder() = default;
    // The fields server XML may set on this class, its base's included.
    static const KeyValueTable& keyValueTable();
    KeyValueResult assignValue(std::string_view key, const std::optional<std::string>& value) override;
    const char* keyValueClassName() const override { return "Study"; }

private:
    std::optional<std::string> _folderUUID;
    mutable std::optional<std::string> _hashedStudyKey;
    std::optional<std::string> _seriesURL;
};

}  // namespace orvix
