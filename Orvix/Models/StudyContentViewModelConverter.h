#pragma once
// What an item must offer to stand in a study's content list: a series (so also an instance, report or image
// stack) or a non-DICOM document.
#include <memory>
#include <string>

namespace orvix {

class Instance;
class StudyContentViewModel;

class StudyContentViewModelConverter {
public:
    virtual ~StudyContentViewModelConverter() = default;

    // A new view model: the study part first, then the content part with its thumbnail or icon.
    virtual std::shared_ptr<StudyContentViewModel> getStudyContentViewModel() const = 0;
    // The item's kept identity key.
    virtual std::string getIdentifierKey() const = 0;
    // Whether the item is a PDF report item; when it is and an out-argument is given, the instance goes there.
    virtual bool isPDF(std::shared_ptr<Instance>* instance = nullptr) const = 0;
};

}  // namespace orvix
