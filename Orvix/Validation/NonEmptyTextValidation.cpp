/*
 * Checks that a value holds more than spaces and tabs, and trims it in place when it does. Wrong
 * use, a null pointer or a value of another type, fails an assertion and leaves error untouched;
 * null or blank text fills error with the caller's message.
 */
#include "Orvix/Validation/NonEmptyTextValidation.h"

#include "Zentile/Diagnostics/ZTAssertion.h"
#include "Orvix/Validation/DescribedErrors.h"
#include "platform/base/TextValues.h"

namespace orvix {

using namespace zentile;

bool tovValidateNonEmptyString(const base::Object& object, base::Value* stringValue, base::Error* error,
                               const std::string& message) {
    const std::string className = object.className();
    if (ZTAssertInClass(className, stringValue != nullptr, "Internal Error", "stringValue != NULL")) return false;
    if (ZTAssertInClass(className, stringValue->isNull() || stringValue->isText(), "Internal Error",
                        "[*stringValue isKindOfClass:[NSString class]]"))
        return false;
    if (auto text = stringValue->text()) {
        // "  ab " is stored as "ab". A line break is not trimmed, so "\n" alone counts as text.
        // kept only points into the old text, so a new string is made from it before the value is
        // overwritten.
        const std::string_view kept = base::trimmed(*text, " \t");
        if (!kept.empty()) {
            *stringValue = std::string(kept);
            return true;
        }
    }
    if (error) *error = tovErrorWithDomain(TOVKeyValueCodingErrorDomain, 0, message);
    return false;
}

}  // namespace orvix
