/*
 * Stores appearance rules and works out which values a given view should receive. applyTo asks
 * attributesFor for one value per attribute, then offers each to the view and, if the view
 * declines it, to a registered setter. A per-thread depth counter, raised by DefaultsScope, marks
 * the values being set as defaults and not as the view's own choice.
 */
#include "platform/ui/Appearance.h"

#include <algorithm>

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace ui {

namespace {
// A count and not a flag, so an inner scope that ends does not end the outer one.
thread_local int t_defaultsDepth = 0;
}  // namespace

std::shared_ptr<Appearance> Appearance::shared() {
    static auto* appearance = new std::shared_ptr<Appearance>(new Appearance);
    return *appearance;
}

// Setting the same class, containers and attribute again replaces the value in place; the rule
// keeps its position among equals.
void Appearance::setAttribute(const std::string& className, std::vector<std::string> containers,
                              const std::string& attribute, AppearanceValue value) {
    for (auto& rule : _rules) {
        if (rule.className == className && rule.containers == containers && rule.attribute == attribute) {
            rule.value = std::move(value);
            return;
        }
    }
    _rules.push_back({className, std::move(containers), attribute, std::move(value)});
}

void Appearance::registerSetter(const std::string& className, const std::string& attribute, Setter setter) {
    _setters.push_back({className, attribute, std::move(setter)});
}

void Appearance::reset() {
    _rules.clear();
    _setters.clear();
}

// Climbs once, advancing next at each match. For {"TableViewCell", "TableView"} the cell must be
// met below the table, with other views allowed between. The view itself is not tested, and an
// empty list matches at once.
bool Appearance::containersMatch(const View& view, const std::vector<std::string>& containers) {
    std::size_t next = 0;
    for (auto up = view.superview(); up && next < containers.size(); up = up->superview()) {
        if (up->isKindOfClassNamed(containers[next])) {
            ++next;
            if (next == containers.size()) break;
        }
        // Tested after the view, so one ancestor can satisfy two names in a row: its own and then
        // its controller's.
        if (auto controller = up->viewController(); controller && next < containers.size() &&
                                                    controller->isKindOfClassNamed(containers[next]))
            ++next;
    }
    return next == containers.size();
}

std::vector<std::pair<std::string, AppearanceValue>> Appearance::attributesFor(const View& view) const {
    std::vector<const Rule*> matching;
    for (const auto& rule : _rules)
        if (view.isKindOfClassNamed(rule.className) && containersMatch(view, rule.containers)) matching.push_back(&rule);
    // Must be stable: rules with equally many containers keep their stored order, which lets the
    // later one overwrite below.
    std::stable_sort(matching.begin(), matching.end(),
                     [](const Rule* a, const Rule* b) { return a->containers.size() < b->containers.size(); });
    std::vector<std::pair<std::string, AppearanceValue>> result;
    for (const Rule* rule : matching) {
        auto it = std::find_if(result.begin(), result.end(), [&](const auto& e) { return e.first == rule->attribute; });
        if (it != result.end())
            it->second = rule->value;
        else
            result.emplace_back(rule->attribute, rule->value);
    }
    return result;
}

void Appearance::applyTo(View& view) const {
    if (_rules.empty()) return;
    auto attributes = attributesFor(view);
    if (attributes.empty()) return;
    // Opened before any setter runs; otherwise the values applied here would count as set on the
    // view and block later rules.
    DefaultsScope scope;
    for (const auto& [attribute, value] : attributes) {
        if (view.isAppearanceAttributeSet(attribute)) continue;
        if (view.applyAppearanceAttribute(attribute, value)) continue;
        // The first registered setter that fits wins; a value nobody takes is dropped.
        for (const auto& s : _setters) {
            if (s.attribute == attribute && view.isKindOfClassNamed(s.className)) {
                s.setter(view, value);
                break;
            }
        }
    }
}

Appearance::DefaultsScope::DefaultsScope() { ++t_defaultsDepth; }
Appearance::DefaultsScope::~DefaultsScope() { --t_defaultsDepth; }
bool Appearance::isSettingDefaults() { return t_defaultsDepth > 0; }

}  // namespace ui
