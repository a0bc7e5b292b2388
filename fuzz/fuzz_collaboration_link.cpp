// Share addresses that the server-side application hands back, turned into the links a host sends.
//
// - An address without "/share/" gives no link, in either form.
// - Otherwise both forms give a link. When the part before "/share/" holds no "?", the link's query is made only
//   of "key=value" pairs (nothing in the address can add a pair or split one), with distinct keys and an empty
//   "share_password"; the simplified one also carries "action=joincollaboration".
// - The simplified link begins with the address's part before "/share/" without "/zentile" and "/launch?"; the
//   legacy one with that part as it is and "/orvix/share/".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "Orvix/Sharing/CollaborationShareLink.h"

using namespace orvix;

namespace {

void checkQuery(const std::string& link, bool simplified) {
    const auto question = link.find('?');
    if (question == std::string::npos) std::abort();
    const std::string query = link.substr(question + 1);
    std::set<std::string> keys;
    bool password = false;
    bool action = false;
    std::size_t begin = 0;
    while (true) {
        const auto end = query.find('&', begin);
        const std::string pair = query.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        const auto equals = pair.find('=');
        if (equals == std::string::npos || pair.find('=', equals + 1) != std::string::npos) std::abort();
        if (!keys.insert(pair.substr(0, equals)).second) std::abort();
        if (pair == "share_password=") password = true;
        if (pair == "action=joincollaboration") action = true;
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    if (!password || (simplified && !action)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string address(reinterpret_cast<const char*>(data), size);
    const auto at = address.find("/share/");
    for (bool simplified : {true, false}) {
        auto link = collaborationLinkFromShareAddress(address, simplified);
        if (at == std::string::npos) {
            if (link) std::abort();
            continue;
        }
        if (!link) std::abort();
        if (address.find('?') > at) checkQuery(*link, simplified);
        if (simplified) {
            std::string base = address.substr(0, at);
            for (auto z = base.find("/zentile"); z != std::string::npos; z = base.find("/zentile", z)) base.erase(z, 8);
            if (link->rfind(base + "/launch?", 0) != 0) std::abort();
        } else if (link->rfind(address.substr(0, at) + "/orvix/share/", 0) != 0) {
            std::abort();
        }
    }
    return 0;
}
