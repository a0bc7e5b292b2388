/*
 * Builds masked copies of state trees and diff scripts for logging. Both entry points copy their
 * input, then walk the copy and overwrite values in place, so masking never reaches the live tree.
 * One rule decides from a node's name and its parent's name; a state takes these names from the
 * tree, a diff script from each entry's path.
 */
#include "Zentile/Session/ZTStateDumpRedaction.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "Zentile/Session/ZTSessionAddress.h"
#include "Zentile/State/ZTXmlElement+XmlDifference.h"

namespace zentile {

namespace ZTStateDumpRedaction {

namespace {

using Ref = ZTXmlElement::Ref;

constexpr std::array<std::string_view, 9> kHiddenNames = {
    "DataAccessToken", "CollaborationToken", "AuthenticationToken", "AccessToken", "PatientID",
    "PatientName",     "PatientsName",       "PatientBirthDate",    "PatientsBirthDate"};
constexpr std::array<std::string_view, 3> kHiddenOfAPatient = {"ID", "Name", "BirthDate"};
constexpr std::string_view kShareAddress = "ShareURL";

enum class Hiding { None, Whole, Address };

// Matching is exact and case-sensitive. The short names count only directly under "Patient":
// "Name" there is hidden whole, while "Name" under "Series" stays.
Hiding hidingOf(std::string_view name, std::string_view parent) {
    auto among = [name](const auto& names) { return std::find(names.begin(), names.end(), name) != names.end(); };
    if (among(kHiddenNames) || (parent == "Patient" && among(kHiddenOfAPatient))) return Hiding::Whole;
    if (name == kShareAddress) return Hiding::Address;
    return Hiding::None;
}

// An address as the log keeps session addresses, with its last segment hidden as well where that did not.
std::string hiddenAddress(const std::string& address) {
    std::string text = ZTSessionAddress::forLog(address);
    if (text.ends_with(kHidden)) return text;
    const auto schemeEnd = text.find("://");
    const auto slash = text.rfind('/');
    if (slash == std::string::npos || (schemeEnd != std::string::npos && slash < schemeEnd + 3)) return kHidden;
    return text.substr(0, slash + 1) + kHidden;
}

// The node's text (or value) as `hiding` leaves it.
void hide(ZTXmlElement& node, Hiding hiding) {
    if (hiding == Hiding::None) return;
    if (hiding == Hiding::Whole) {
        node.setStringValue(kHidden);
        return;
    }
    const auto text = node.type() == ZTXmlNodeKindElement ? node.getText() : node.stringValue();
    node.setStringValue(hiddenAddress(text.value_or(std::string())));
}

// `node` (a copy) stands for an element named `name` inside one named `parent`.
void redact(ZTXmlElement& node, std::string_view name, std::string_view parent) {
    // For an attribute, this element is the parent, so an "ID" attribute on "Patient" is matched
    // like a child element "ID".
    for (const auto& attribute : node.attributesView()) hide(*attribute, hidingOf(attribute->name(), name));
    const Hiding hiding = hidingOf(name, parent);
    if (hiding != Hiding::None) {
        hide(node, hiding);
        // A hidden element ends the descent, as its content has been replaced.
        return;
    }
    for (const auto& child : node.contentView())
        if (child->type() == ZTXmlNodeKindElement) redact(*child, child->name(), name);
}

// A path's names without positions or an attribute's mark ("Series[2]" is "Series", "@Token" is "Token").
std::vector<std::string> pathNames(const std::string& path) {
    std::vector<std::string> names = ZTXmlElement::getPathComponents(path);
    for (auto& name : names) {
        // Without a '[' the find gives npos and the full name is kept.
        name = name.substr(0, name.find('['));
        if (name.starts_with('@')) name.erase(0, 1);
    }
    return names;
}

}  // namespace

Ref redactedState(const Ref& state) {
    if (!state) return state;
    Ref copy = state->copyElement();
    // The parent comes from the original, so a subtree handed in alone is still judged by its
    // place in the full tree.
    const auto parent = state->parent();
    redact(*copy, copy->name(), parent ? std::string_view(parent->name()) : std::string_view());
    return copy;
}

Ref redactedDiffScript(const Ref& script) {
    if (!script) return script;
    Ref copy = script->copyElement();
    for (const auto& entry : copy->contentView()) {
        if (entry->type() != ZTXmlNodeKindElement || entry->name() != "Diff") continue;
        const auto value = entry->elementForName("Value");
        if (!value) continue;
        const auto names = pathNames(XmlDifference::entryPath(entry));
        const std::string name = names.empty() ? std::string() : names.back();
        // The components "Patient[2]" and "@ID" give name "ID" and parent "Patient"; a single
        // component leaves the parent empty.
        const std::string parent = names.size() < 2 ? std::string() : names[names.size() - 2];
        // An attribute's value is plain text and is masked directly. Otherwise the value may hold
        // a subtree, walked under the path's name because "Value" itself matches no rule.
        if (XmlDifference::isAttribute(entry))
            hide(*value, hidingOf(name, parent));
        else
            redact(*value, name, parent);
    }
    return copy;
}

}  // namespace ZTStateDumpRedaction

}  // namespace zentile
