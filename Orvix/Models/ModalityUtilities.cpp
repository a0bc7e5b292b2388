/*
 * Supplies the built-in modality options and enforces the limit on selected ones.
 */
#include "Orvix/Models/ModalityUtilities.h"

#include "platform/base/Bundle.h"

namespace orvix {

std::vector<ModalityOption::Ref> ModalityUtilities::defaultModalityOptions() {
    static const struct {
        const char* modality;
        bool enabled;
    } kDefaults[] = {{"CT", true},  {"MR", true},  {"US", false}, {"XA", false}, {"NM", false}, {"SC", false},
                     {"CR", false}, {"DX", false}, {"MG", false}, {"OT", false}, {"PT", false}};
    std::vector<ModalityOption::Ref> options;
    options.reserve(std::size(kDefaults));
    // New objects on each call, because options are mutable and shared by pointer: switching one
    // off must not change the next set of defaults.
    for (const auto& entry : kDefaults) options.push_back(ModalityOption::create(std::string(entry.modality), entry.enabled));
    return options;
}

std::string ModalityUtilities::anyModalityString() { return base::Bundle::mainBundle()->localizedString("Any"); }

void ModalityUtilities::validateModalitiesForMaxEnabled(const std::vector<ModalityOption::Ref>& options) {
    std::size_t enabled = 0;
    for (const auto& option : options) {
        if (!option || !option->enabled()) continue;
        // Counts before comparing: the fifth selected option gives 5 > 5 and stays on, the sixth
        // gives 6 > 5 and is turned off.
        if (++enabled > maxNumberOfSelectableModalities()) option->setEnabled(false);
    }
}

}  // namespace orvix
