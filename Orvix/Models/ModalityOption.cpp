/*
 * Creates modality options and carries them through keyed archives; the factories all end in the
 * two-argument create, which fills the fields.
 */
#include "Orvix/Models/ModalityOption.h"

#include "Orvix/Models/ModalityUtilities.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"

namespace orvix {

ModalityOption::Ref ModalityOption::create(std::optional<std::string> modality, bool enabled) {
    Ref option(new ModalityOption);
    option->_modality = std::move(modality);
    option->_enabled = enabled;
    return option;
}

ModalityOption::Ref ModalityOption::create() { return create(ModalityUtilities::anyModalityString(), true); }

ModalityOption::Ref ModalityOption::createWithCoder(base::KeyedUnarchiver& coder) {
    auto modality = coder.decodeTextForKey("modality");
    return create(std::move(modality), coder.decodeBoolForKey("enabled"));
}

void ModalityOption::encodeWithCoder(base::KeyedArchiver& coder) const {
    // These keys are part of the saved file's format: createWithCoder reads the same two, so
    // change them only together and with existing files in mind.
    coder.encodeText(_modality, "modality");
    coder.encodeBool(_enabled, "enabled");
}

std::string ModalityOption::description() const {
    // For example "<ModalityOption CT enabled>".
    return "<ModalityOption " + _modality.value_or("(null)") + (_enabled ? " enabled" : " disabled") + ">";
}

}  // namespace orvix
