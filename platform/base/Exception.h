#pragma once
// Named exceptions (the platform's own names are the constants below) and errors in domains.
//
// base::Exception is thrown for faults of the caller and kept as a value where a failure is stored (a session's
// acquire exception with "ErrorCode" in its user info). base::Error is returned, never thrown.
#include <exception>
#include <string>

#include "platform/base/Value.h"

namespace base {

inline constexpr const char* NSInternalInconsistencyException = "NSInternalInconsistencyException";
inline constexpr const char* NSInvalidArgumentException = "NSInvalidArgumentException";
inline constexpr const char* NSRangeException = "NSRangeException";
inline constexpr const char* NSGenericException = "NSGenericException";
inline constexpr const char* NSMallocException = "NSMallocException";

class Exception : public std::exception {
public:
    Exception(std::string name, std::string reason, Dictionary userInfo = {});

    const std::string& name() const { return _name; }
    const std::string& reason() const { return _reason; }
    const Dictionary& userInfo() const { return _userInfo; }

    // "name: reason"
    const char* what() const noexcept override { return _what.c_str(); }
    std::string description() const { return _what; }

private:
    std::string _name;
    std::string _reason;
    Dictionary _userInfo;
    std::string _what;
};

// An error in a domain, with a code and a text meant for people.
struct Error {
    std::string domain;
    long long code = 0;
    std::string localizedDescription;
    Dictionary userInfo;

    bool operator==(const Error& other) const = default;
    std::string description() const;
    // The texts under NSLocalizedFailureReasonErrorKey and NSLocalizedRecoverySuggestionErrorKey; empty when absent.
    std::string localizedFailureReason() const;
    std::string localizedRecoverySuggestion() const;
};

// Keys of an Error's user info: its text, the underlying error's text, the reason and what the user can do.
inline constexpr const char* NSLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* NSUnderlyingErrorKey = "NSUnderlyingError";
inline constexpr const char* NSLocalizedFailureReasonErrorKey = "NSLocalizedFailureReason";
inline constexpr const char* NSLocalizedRecoverySuggestionErrorKey = "NSLocalizedRecoverySuggestion";

// The domain of the platform's file and archive errors, and the codes used here.
inline constexpr const char* NSCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr long long NSFileNoSuchFileError = 4;
inline constexpr long long NSFileReadUnknownError = 256;
inline constexpr long long NSFileReadNoSuchFileError = 260;
inline constexpr long long NSFileWriteUnknownError = 512;
inline constexpr long long NSFileWriteFileExistsError = 516;
inline constexpr long long NSCoderReadCorruptError = 4864;

}  // namespace base
