#pragma once
// The NSObject (TOVKeyValueCoding) category, validation of text fields for key-value coding: a value that is blank is
// refused with the caller's message.
#include <string>

#include "platform/base/Exception.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace orvix {

inline constexpr const char* TOVKeyValueCodingErrorDomain = "com.tovanelabs.KeyValueCoding.ErrorDomain";

// The value (null for absent, else a text) trimmed of blanks and tabs at both ends. When something is left it
// replaces the value and the answer is true. Otherwise the answer is false and, when an error is asked for, it is
// one of TOVKeyValueCodingErrorDomain, code 0, with the message as its text. No value to validate, or a value that
// is not a text, is a fault of the caller: the framework's assertion reports it and the answer is false.
bool tovValidateNonEmptyString(const base::Object& object, base::Value* stringValue, base::Error* error,
                               const std::string& message);

}  // namespace orvix
