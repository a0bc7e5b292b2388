#pragma once
// Checks that a text is an e-mail address (local part, "@", a domain with a top-level part of two letters or
// more, letters in either case). The expression is compiled once per formatter; a formatter may be used from
// several threads.
#include <memory>
#include <string>

#include "platform/base/Object.h"
#include "platform/base/Regex.h"
#include "platform/base/Value.h"

namespace orvix {

class TOVEmailFormatter : public base::Object {
public:
    static std::shared_ptr<TOVEmailFormatter> create();

    const std::shared_ptr<base::Regex>& regex() const { return _regex; }
    void setRegex(std::shared_ptr<base::Regex> regex) { _regex = std::move(regex); }

    // The value itself: the formatter only ever holds texts.
    base::Value stringForObjectValue(const base::Value& object) const;
    // True, with a copy of the text in *anObject, when the whole text is an address. Otherwise false, a null
    // object, and the localised "Email address is invalid." in *error when that is asked for. No place for the
    // object is a fault of the caller (the framework's assertion reports it; the answer is false).
    bool getObjectValue(base::Value* anObject, const std::string& string, std::string* error) const;

private:
    TOVEmailFormatter() = default;
    void init();

    std::shared_ptr<base::Regex> _regex;
};

}  // namespace orvix
