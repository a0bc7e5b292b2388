// The web client's share-link calls: each makes its request and sends it beside the session at once.
#include "Zentile/Transport/ZTCreateAppShareRequest.h"
#include "Zentile/Transport/ZTDeleteAppShareRequest.h"
#include "Zentile/Session/ZTWebClient.h"

namespace zentile {

void ZTWebClient::getSessionShareUrlAsyncWithPassword(const std::optional<std::string>& password,
                                                      const std::optional<std::string>& shareDescriptor,
                                                      std::int64_t shareTimeout, ShareURLCompletion completion) {
    queueRequest(ZTCreateAppShareRequest::create(password, shareDescriptor, shareTimeout, std::move(completion)));
}

void ZTWebClient::invalidateSessionShareUrlAsync(const std::string& shareURL, ShareInvalidationCompletion completion) {
    queueRequest(ZTDeleteAppShareRequest::create(shareURL, std::move(completion)));
}

}  // namespace zentile
