/*
 * Builds the errors a session reports for failed requests. urlErrorFromCurl picks the platform
 * code for a libcurl result and hands both to urlError, which adds the text. The session calls
 * urlError directly for outcomes it decides itself, such as a cancelled task or an answer that is
 * too large.
 */
#include "platform/net/URLError.h"

#include <curl/curl.h>

namespace net {

namespace {
// There is no default case: NSURLErrorUnknown, and a value outside the enum, reach the general
// text after the switch. The result is a string literal, so nobody has to free it.
const char* describe(URLErrorCode code) {
    switch (code) {
        case NSURLErrorCancelled: return "cancelled";
        case NSURLErrorBadURL: return "bad URL";
        case NSURLErrorTimedOut: return "The request timed out.";
        case NSURLErrorUnsupportedURL: return "unsupported URL";
        case NSURLErrorCannotFindHost: return "A server with the specified hostname could not be found.";
        case NSURLErrorCannotConnectToHost: return "Could not connect to the server.";
        case NSURLErrorNetworkConnectionLost: return "The network connection was lost.";
        case NSURLErrorHTTPTooManyRedirects: return "too many HTTP redirects";
        case NSURLErrorBadServerResponse: return "The server's answer could not be read.";
        case NSURLErrorDataLengthExceedsMaximum: return "The answer is larger than this download may be.";
        case NSURLErrorInsecureRedirect: return "A redirect from a secure to an insecure address was refused.";
        case NSURLErrorSecureConnectionFailed: return "A TLS error caused the secure connection to fail.";
        case NSURLErrorServerCertificateUntrusted: return "The certificate for this server is invalid.";
        case NSURLErrorUnknown: break;
    }
    return "An unknown error occurred.";
}
}  // namespace

base::Error urlError(URLErrorCode code, int curlCode) {
    base::Error error;
    error.domain = NSURLErrorDomain;
    error.code = code;
    error.localizedDescription = describe(code);
    error.userInfo.set(base::NSLocalizedDescriptionKey, error.localizedDescription);
    // 0 is CURLE_OK, so an error without a libcurl failure behind it carries no such key.
    if (curlCode != 0) error.userInfo.set(kCurlCodeKey, curlCode);
    return error;
}

// Several libcurl results share one platform code, and the exact one survives in the user info:
// CURLE_OPERATION_TIMEDOUT (28) becomes code -1001 with 28 under kCurlCodeKey.
base::Error urlErrorFromCurl(int curlCode) {
    switch (static_cast<CURLcode>(curlCode)) {
        case CURLE_UNSUPPORTED_PROTOCOL: return urlError(NSURLErrorUnsupportedURL, curlCode);
        case CURLE_URL_MALFORMAT: return urlError(NSURLErrorBadURL, curlCode);
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return urlError(NSURLErrorCannotFindHost, curlCode);
        case CURLE_COULDNT_CONNECT: return urlError(NSURLErrorCannotConnectToHost, curlCode);
        case CURLE_OPERATION_TIMEDOUT: return urlError(NSURLErrorTimedOut, curlCode);
        case CURLE_TOO_MANY_REDIRECTS: return urlError(NSURLErrorHTTPTooManyRedirects, curlCode);
        // Kept apart from the TLS group below, so that a caller can tell a certificate that failed
        // verification from other TLS failures.
        case CURLE_PEER_FAILED_VERIFICATION: return urlError(NSURLErrorServerCertificateUntrusted, curlCode);
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_USE_SSL_FAILED: return urlError(NSURLErrorSecureConnectionFailed, curlCode);
        // The connection broke off while sending, or before the whole answer had come.
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE: return urlError(NSURLErrorNetworkConnectionLost, curlCode);
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_BAD_CONTENT_ENCODING: return urlError(NSURLErrorBadServerResponse, curlCode);
        // Results of the session's own aborts, such as a short write, would land here;
        // finishTransfer therefore checks its flags for those before it asks for this mapping.
        default: return urlError(NSURLErrorUnknown, curlCode);
    }
}

}  // namespace net
