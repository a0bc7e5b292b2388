#pragma once
// One modality a search can be narrowed to: its DICOM code ("CT", "MR", ...) or the localised word for any
// modality, and whether it is selected. A server's entry may come without a code. Keyed archives record it as
// "ModalityOption" with "modality" and "enabled". Equality is identity. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/KeyedCoding.h"
#include "platform/base/Object.h"

namespace orvix {

class ModalityOption : public base::Object, public base::KeyedCoding {
public:
    using Ref = std::shared_ptr<ModalityOption>;

    // initWithModality:enabled:
    static Ref create(std::optional<std::string> modality, bool enabled);
    // init: the option for any modality, selected.
    static Ref create();
    // initWithCoder:
    static Ref createWithCoder(base::KeyedUnarchiver& coder);

    const std::optional<std::string>& modality() const { return _modality; }
    void setModality(std::optional<std::string> modality) { _modality = std::move(modality); }
    bool enabled() const { return _enabled; }
    void setEnabled(bool enabled) { _enabled = enabled; }

    // copyWithZone:
    Ref copy() const { return create(_modality, _enabled); }

    std::string description() const override;
    std::string classNameForKeyedArchiver() const override { return "ModalityOption"; }
    void encodeWithCoder(base::KeyedArchiver& coder) const override;

private:
    ModalityOption() = default;

    std::optional<std::string> _modality;
    bool _enabled = false;
};

}  // namespace orvix
