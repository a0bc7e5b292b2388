#include "platform/net/Curl.h"

#include <curl/curl.h>

#include <mutex>

namespace net {

void curlGlobalInit() {
    // Never cleaned up: worker threads of sessions may still run while the process exits.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace net
