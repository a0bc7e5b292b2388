#pragma once
// The fixed modality choices: the default options, the localised word for any modality, and the rule that at
// most five options are selected. Main thread (the word comes from the main bundle's strings, which any thread
// may read).
#include <cstddef>
#include <string>
#include <vector>

#include "Orvix/Models/ModalityOption.h"

namespace orvix {

class ModalityUtilities {
public:
    // New options: "CT" and "MR" selected; "US", "XA", "NM", "SC", "CR", "DX", "MG", "OT", "PT" not.
    static std::vector<ModalityOption::Ref> defaultModalityOptions();
    // The localised text of "Any".
    static std::string anyModalityString();
    static constexpr std::size_t maxNumberOfSelectableModalities() { return 5; }
    // Keeps the first five selected options in list order and turns every later selected option off.
    static void validateModalitiesForMaxEnabled(const std::vector<ModalityOption::Ref>& options);

    ModalityUtilities() = delete;
};

}  // namespace orvix
