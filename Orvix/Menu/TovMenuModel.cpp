/*
 * Builds menu items, the factory without an icon passing on to the one with it, and words an
 * item's section heading and its one-line description.
 */
#include "Orvix/Menu/TovMenuModel.h"

#include "platform/base/Bundle.h"

namespace orvix {

namespace {

std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

}  // namespace

TovMenuModel::Ref TovMenuModel::create(const std::string& title, std::int64_t tag, bool enabled, std::int64_t group) {
    return create(title, std::nullopt, tag, enabled, group);
}

TovMenuModel::Ref TovMenuModel::create(const std::string& title, const std::optional<std::string>& imageName,
                                       std::int64_t tag, bool enabled, std::int64_t group) {
    // A plain new, since std::make_shared cannot reach the private constructor. Selection, index
    // and children keep their defaults (false, 0, none) until the caller sets them.
    auto model = Ref(new TovMenuModel());
    model->_title = title;
    model->_imageName = imageName;
    model->_tag = tag;
    model->_enabled = enabled;
    model->_group = group;
    return model;
}

std::string TovMenuModel::stringNameForGroup(std::int64_t group) const {
    switch (group) {
        case TovMenuGroupView: return localized("View Mode");
        case TovMenuGroupTools:
            // The item's own tag matters for the tools group alone: tag 5 gives "Slab Thickness"
            // when asked for group 1, but "Other" when asked for group 2.
            if (_tag == TovMenuTagPresets) return localized("Presets");
            if (_tag == TovMenuTagSlabThickness) return localized("Slab Thickness");
            return localized("Tools");
        case TovMenuGroupOther: return localized("Other");
        default: return {};
    }
}

std::string TovMenuModel::description() const {
    return "<TovMenuModel tag: " + std::to_string(_tag) + " title: " + _title + " children: " +
           std::to_string(_childMenus.size()) + ">";
}

}  // namespace orvix
