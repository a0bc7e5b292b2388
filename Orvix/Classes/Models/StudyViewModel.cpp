/*
 * Creates an empty view model, using new because the constructor is protected.
 */
#include "Models/StudyViewModel.h"

std::shared_ptr<StudyViewModel> StudyViewModel::create() { return std::shared_ptr<StudyViewModel>(new StudyViewModel()); }
