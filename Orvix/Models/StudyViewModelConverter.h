#pragma once
// What an item must offer to stand in the study list: a study (so also an exam) or a folder.
#include <memory>
#include <string>

namespace orvix {

class StudyViewModel;

class StudyViewModelConverter {
public:
    virtual ~StudyViewModelConverter() = default;

    // A new view model filled by fillStudyViewModel.
    virtual std::shared_ptr<StudyViewModel> getStudyViewModel() const = 0;
    // Writes the item's study part into the view model.
    virtual void fillStudyViewModel(StudyViewModel& viewModel) const = 0;
    // The item's kept identity key.
    virtual std::string getIdentifierKey() const = 0;
    virtual std::string localizedAndFormattedBirthDate() const = 0;
};

}  // namespace orvix
