/*
 * Creates the view model through a static member, because the constructor is private to the class.
 */
#include "Orvix/Models/StudyContentViewModel.h"

#include "platform/graphics/Image.h"

namespace orvix {

std::shared_ptr<StudyContentViewModel> StudyContentViewModel::create() {
    return std::shared_ptr<StudyContentViewModel>(new StudyContentViewModel());
}

}  // namespace orvix
