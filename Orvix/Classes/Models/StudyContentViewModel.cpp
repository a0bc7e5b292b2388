/*
 * Creates the empty view model that NonDicomInstance fills for one document.
 */
#include "Models/StudyContentViewModel.h"

#include "graphics/Image.h"

std::shared_ptr<StudyContentViewModel> StudyContentViewModel::create() {
    return std::shared_ptr<StudyContentViewModel>(new StudyContentViewModel());
}
