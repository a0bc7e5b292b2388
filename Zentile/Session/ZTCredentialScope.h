#pragma once
// Where the application's credentials may go during one session.
//
// The web client follows the locations that answers name (redirects through a load balancer, the share
// resolution) to whatever host they point at. The "Authorization" header goes only to the origin (scheme, host,
// port) of the address the application itself gave, and to the origin named by the first answer's location when
// that is the same host and not a downgrade from https to http. Everything else relies on the session cookie the
// server sets.
//
// Thread-safe: acquisition answers, command posts and the response channel ask from different queues.
#include <mutex>
#include <string>
#include <vector>

#include "Zentile/Session/ZTSessionAddress.h"

namespace zentile {

class ZTCredentialScope {
public:
    // A new acquisition started by the application: only this address's origin is trusted.
    void reset(const std::string& applicationAddress);
    // An answer named this location. Only the first location after reset() can widen the scope.
    void noteLocation(const std::string& location);
    // Whether a request to this address may carry the credentials.
    bool allows(const std::string& address) const;
    // The same for an address whose origin the caller has read once (ZTSessionAddress::origin), for requests that
    // go to one address again and again.
    bool allows(const ZTSessionAddress::Origin& origin) const;
    // Nothing is trusted (after a disconnect).
    void clear();

private:
    mutable std::mutex _lock;
    std::vector<ZTSessionAddress::Origin> _trusted;
    bool _sawFirstLocation = false;
};

}  // namespace zentile
