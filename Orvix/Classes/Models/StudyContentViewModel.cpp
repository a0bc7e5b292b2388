#include "Models/StudyContentViewModel.h"

#include "ui/Image.h"

std::shared_ptr<StudyContentViewModel> StudyContentViewModel::create() {
    return std::shared_ptr<StudyContentViewModel>(new StudyContentViewModel());
}
