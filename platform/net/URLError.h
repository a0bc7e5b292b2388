#pragma once
// Transport errors of URL sessions, in the platform's URL error domain.
//
// Error texts never carry the request's address, headers or body: addresses may hold tokens or patient data.
#include "platform/base/Exception.h"

namespace net {

inline constexpr const char* NSURLErrorDomain = "NSURLErrorDomain";
// The libcurl result behind an error, an integer in the error's user info.
inline constexpr const char* kCurlCodeKey = "CURLcode";

enum URLErrorCode : long long {
    NSURLErrorUnknown = -1,
    NSURLErrorCancelled = -999,
    NSURLErrorBadURL = -1000,
    NSURLErrorTimedOut = -1001,
    NSURLErrorUnsupportedURL = -1002,
    NSURLErrorCannotFindHost = -1003,
    NSURLErrorCannotConnectToHost = -1004,
    NSURLErrorNetworkConnectionLost = -1005,
    NSURLErrorHTTPTooManyRedirects = -1007,
    NSURLErrorBadServerResponse = -1011,
    NSURLErrorDataLengthExceedsMaximum = -1103,
    NSURLErrorInsecureRedirect = -1022,
    NSURLErrorSecureConnectionFailed = -1200,
    NSURLErrorServerCertificateUntrusted = -1202,
};

base::Error urlError(URLErrorCode code, int curlCode = 0);
// The error for a failed libcurl transfer.
base::Error urlErrorFromCurl(int curlCode);

}  // namespace net
