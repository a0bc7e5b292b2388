/*
 * Checks that a value holds text other than spaces and tabs, and trims it in place. Null, empty
 * and blank values are left unchanged and reported through the optional error with the caller's
 * message.
 */
#include "Validation/NonEmptyTextValidation.h"

#include "Diagnostics/ZTAssertion.h"
#include "Validation/DescribedErrors.h"

bool tovValidateNonEmptyString(const base::Object& object, base::Value* stringValue, base::Error* error,
                               const std::string& message) {
    const std::string className = object.className();
    // A true result means the assertion failed. This test must come first, since the next one
    // dereferences the pointer; both exits leave the error untouched.
    if (ZTAssertInClass(className, stringValue != nullptr, "Internal Error", "stringValue != NULL")) return false;
    if (ZTAssertInClass(className, stringValue->isNull() || stringValue->isText(), "Internal Error",
                        "[*stringValue isKindOfClass:[NSString class]]"))
        return false;
    if (auto text = stringValue->text()) {
        std::size_t first = text->find_first_not_of(" \t");
        if (first != std::string::npos) {
            // A match is certain here, because first found one. For two spaces, "ab" and a tab,
            // first is 2 and last is 3, so two characters are kept. Line breaks are not trimmed
            // and count as content.
            std::size_t last = text->find_last_not_of(" \t");
            *stringValue = text->substr(first, last - first + 1);
            return true;
        }
    }
    if (error) *error = tovErrorWithDomain(TOVKeyValueCodingErrorDomain, 0, message);
    return false;
}
