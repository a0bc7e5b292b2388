/*
 * Creates the plain view model from inside the class, whose constructor is protected.
 */
#include "Orvix/Models/StudyViewModel.h"

namespace orvix {

std::shared_ptr<StudyViewModel> StudyViewModel::create() { return std::shared_ptr<StudyViewModel>(new StudyViewModel()); }

}  // namespace orvix
