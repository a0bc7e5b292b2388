#pragma once
// libcurl's process-wide set-up, done once before any other call into it.
namespace net {
void curlGlobalInit();
}
