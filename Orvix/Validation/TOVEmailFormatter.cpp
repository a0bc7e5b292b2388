/*
 * Accepts a text as an e-mail address when the compiled expression matches from its first to its
 * last character. The factory compiles the expression before handing the formatter out, and
 * validation then reads it without changing it.
 */
#include "Orvix/Validation/TOVEmailFormatter.h"

#include "Zentile/Diagnostics/ZTAssertion.h"
#include "platform/base/Bundle.h"

namespace orvix {

using namespace zentile;

std::shared_ptr<TOVEmailFormatter> TOVEmailFormatter::create() {
    std::shared_ptr<TOVEmailFormatter> formatter(new TOVEmailFormatter);
    formatter->init();
    return formatter;
}

void TOVEmailFormatter::init() {
    base::Error error;
    _regex = base::Regex::create("^[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,}$", base::Regex::CaseInsensitive, &error);
    ZTAssert(_regex != nullptr, "Internal Error", "error == nil");
}

base::Value TOVEmailFormatter::stringForObjectValue(const base::Value& object) const { return object; }

bool TOVEmailFormatter::getObjectValue(base::Value* anObject, const std::string& string, std::string* error) const {
    if (ZTAssert(anObject != nullptr, "Internal Error", "anObject")) return false;
    auto match = _regex ? _regex->firstMatch(string) : std::nullopt;
    // The range test still demands a whole-text match when setRegex has installed an expression
    // without anchors.
    if (match && match->range().location == 0 && match->range().length == string.size()) {
        *anObject = string;
        return true;
    }
    *anObject = nullptr;
    if (error) *error = base::Bundle::mainBundle()->localizedString("Email address is invalid.");
    return false;
}

}  // namespace orvix
