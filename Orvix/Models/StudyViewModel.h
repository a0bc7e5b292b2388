#pragma once
// The display form of a study or folder: a flat record of texts, made afresh on every request (the texts are
// copies). Birth dates are already written in the current locale's form.
#include <memory>
#include <optional>
#include <string>

#include "Orvix/Models/RecordFields.h"
#include "platform/base/Object.h"

namespace orvix {

class StudyViewModel : public base::Object, public StudyDescriptionFields, public PatientFields {
public:
    static std::shared_ptr<StudyViewModel> create();

    const std::optional<std::string>& studyInstanceUID() const { return _studyInstanceUID; }
    void setStudyInstanceUID(std::optional<std::string> value) { _studyInstanceUID = std::move(value); }
    const std::optional<std::string>& hashedStudyKey() const { return _hashedStudyKey; }
    void setHashedStudyKey(std::optional<std::string> value) { _hashedStudyKey = std::move(value); }
    const std::optional<std::string>& seriesURL() const { return _seriesURL; }
    void setSeriesURL(std::optional<std::string> value) { _seriesURL = std::move(value); }

protected:
    StudyViewModel() = default;

private:
    std::optional<std::string> _studyInstanceUID;
    std::optional<std::string> _hashedStudyKey;
    std::optional<std::string> _seriesURL;
};

// Fills the fields a study and a folder both have into a view model; the record's own identifier (a study's UID,
// a folder's UUID) is the view model's study UID.
template <class Record>
void fillStudyViewModelFields(const Record& record, const std::optional<std::string>& identifier,
                              StudyViewModel& viewModel) {
    static_cast<StudyDescriptionFields&>(viewModel) = record;
    static_cast<PatientFields&>(viewModel) = record;
    viewModel.setStudyInstanceUID(identifier);
    viewModel.setSeriesURL(record.seriesURL());
    viewModel.setHashedStudyKey(record.hashedStudyKey());
    viewModel.setPatientBirthDate(record.localizedAndFormattedBirthDate());
}

}  // namespace orvix
