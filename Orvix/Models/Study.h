#pragma once
// A Patient with the study fields: one listed DICOM study, and the base of Series and Exam. Its identity key is
// computed on first read (StudyExamGroupingUtil) and kept from then on.
#include <memory>
#include <optional>
#include <string>

#include "Orvix/Models/Patient.h"
#include "Orvix/Models/StudyViewModelConverter.h"

namespace orvix {

class Study : public Patient, public StudyDescriptionFields, public StudyViewModelConverter {
public:
    static std::shared_ptr<Study> create();

    const std::optional<std::string>& studyInstanceUID() const { return _studyInstanceUID; }
    void setStudyInstanceUID(std::optional<std::string> value) { _studyInstanceUID = std::move(value); }
    // The kept key, computed first when it is absent or empty; later changes of the fields or of the exam
    // feature leave a kept key as it is.
    const std::string& hashedStudyKey() const;
    void setHashedStudyKey(std::optional<std::string> value) { _hashedStudyKey = std::move(value); }
    // The address of the study's series list, when the server gives one.
    const std::optional<std::string>& seriesURL() const { return _seriesURL; }
    void setSeriesURL(std::optional<std::string> value) { _seriesURL = std::move(value); }

    // importPropertyValuesFromPatient, then the study instance UID and the description fields
    // (StudyDescriptionFields); not hashedStudyKey, not seriesURL.
    void importPropertyValuesFromStudy(const Study& study);

    std::shared_ptr<StudyViewModel> getStudyViewModel() const override;
    void fillStudyViewModel(StudyViewModel& viewModel) const override;
    std::string getIdentifierKey() const override { return hashedStudyKey(); }
    std::string localizedAndFormattedBirthDate() const override { return Patient::localizedAndFormattedBirthDate(); }

protected:
    Study() = default;
    // The fields server XML may set on this class, its base's included.
    static const KeyValueTable& keyValueTable();
    KeyValueResult assignValue(std::string_view key, const std::optional<std::string>& value) override;
    const char* keyValueClassName() const override { return "Study"; }

private:
    std::optional<std::string> _studyInstanceUID;
    mutable std::optional<std::string> _hashedStudyKey;
    std::optional<std::string> _seriesURL;
};

}  // namespace orvix
