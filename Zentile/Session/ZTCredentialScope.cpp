/*
 * Holds the list of origins that may receive credentials, with the application's own origin at its
 * front. reset() starts the list, noteLocation() may add one more origin, and allows() compares
 * against it; all of them take the same lock. Until reset() is given an address that parses, the
 * list is empty and every question is answered with no.
 */
#include "Zentile/Session/ZTCredentialScope.h"

#include <algorithm>

namespace zentile {

void ZTCredentialScope::reset(const std::string& applicationAddress) {
    std::lock_guard guard(_lock);
    _trusted.clear();
    _sawFirstLocation = false;
    const auto origin = ZTSessionAddress::origin(applicationAddress);
    if (origin.valid) _trusted.push_back(origin);
}

void ZTCredentialScope::noteLocation(const std::string& location) {
    std::lock_guard guard(_lock);
    if (_sawFirstLocation || _trusted.empty()) return;
    // Set before the checks, so a first location that fails them still uses up the only chance.
    _sawFirstLocation = true;
    const auto origin = ZTSessionAddress::origin(location);
    const auto& given = _trusted.front();
    if (!origin.valid || origin.host != given.host) return;
    // From http to https on the same host is accepted, the reverse is not.
    if (given.isSecure() && !origin.isSecure()) return;
    if (std::find(_trusted.begin(), _trusted.end(), origin) == _trusted.end()) _trusted.push_back(origin);
}

bool ZTCredentialScope::allows(const std::string& address) const { return allows(ZTSessionAddress::origin(address)); }

bool ZTCredentialScope::allows(const ZTSessionAddress::Origin& origin) const {
    if (!origin.valid) return false;
    std::lock_guard guard(_lock);
    return std::find(_trusted.begin(), _trusted.end(), origin) != _trusted.end();
}

void ZTCredentialScope::clear() {
    std::lock_guard guard(_lock);
    _trusted.clear();
    _sawFirstLocation = false;
}

}  // namespace zentile
