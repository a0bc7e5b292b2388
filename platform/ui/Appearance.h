#pragma once
// Appearance defaults: rules that give views of a class, optionally only when contained in views or controllers
// of other classes, attribute values ("tintColor", "font", "titleColor[normal]", ...). Matching is by class
// name (Responder::isKindOfClassNamed), so rules may name classes that are defined later or not at all.
//
// Resolution (attributesFor): the rules whose class the view is a kind of and whose container chain matches,
// general rules first, then rules with more containers, later rules winning among equals; so the most specific
// rule decides. A container list is innermost first and matches as an ordered subsequence of the view's
// ancestors (each superview, and the controller whose root view it is).
//
// Application: a view receives the resolved attributes each time it moves into a window (before didMoveToWindow),
// through applyAppearanceAttribute; an attribute that was set on the view itself, outside an application or a
// DefaultsScope, is never overwritten. Attributes a class does not know may get setters registered by class name
// (how the application's own additions to a platform class take part).
//
// Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/Object.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextAttributes.h"

namespace ui {

class Responder;
class View;

using AppearanceValue = std::variant<Color, Font, TextAttributes, double>;

class Appearance : public base::Object {
public:
    using Setter = std::function<void(View& view, const AppearanceValue& value)>;

    static std::shared_ptr<Appearance> shared();

    // containers: innermost first; empty for every view of the class.
    void setAttribute(const std::string& className, std::vector<std::string> containers, const std::string& attribute,
                      AppearanceValue value);
    void registerSetter(const std::string& className, const std::string& attribute, Setter setter);
    // Drops every rule and setter (tests).
    void reset();
    std::size_t ruleCount() const { return _rules.size(); }

    std::vector<std::pair<std::string, AppearanceValue>> attributesFor(const View& view) const;
    void applyTo(View& view) const;

    // While one exists on this thread, attribute setters do not count as set on the view: the platform's own
    // defaults for the parts it makes (a cell's label, a bar's title) stay open to appearance rules.
    class DefaultsScope {
    public:
        DefaultsScope();
        ~DefaultsScope();
        DefaultsScope(const DefaultsScope&) = delete;
        DefaultsScope& operator=(const DefaultsScope&) = delete;
    };
    static bool isSettingDefaults();

private:
    Appearance() = default;

    struct Rule {
        std::string className;
        std::vector<std::string> containers;
        std::string attribute;
        AppearanceValue value;
    };
    struct RegisteredSetter {
        std::string className;
        std::string attribute;
        Setter setter;
    };
    static bool containersMatch(const View& view, const std::vector<std::string>& containers);

    std::vector<Rule> _rules;
    std::vector<RegisteredSetter> _setters;
};

// A builder over the shared resolver in the platform's proxy style:
//   AppearanceProxy("Button").whenContainedIn({"TableViewCell"}).set("titleColor[normal]", Color::whiteColor());
class AppearanceProxy {
public:
    explicit AppearanceProxy(std::string className) : _className(std::move(className)) {}
    AppearanceProxy& whenContainedIn(std::vector<std::string> containers) {
        _containers = std::move(containers);
        return *this;
    }
    AppearanceProxy& set(const std::string& attribute, AppearanceValue value) {
        Appearance::shared()->setAttribute(_className, _containers, attribute, std::move(value));
        return *this;
    }

private:
    std::string _className;
    std::vector<std::string> _containers;
};

}  // namespace ui
