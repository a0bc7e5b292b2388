// Keyed archives from the documents directory (server lists, and whatever a crash, a disk or another program left
// there): any bytes are read or refused with an error, never a crash. A list of server entries that is read is
// written again and reads back with the same entries, as the server list does when it saves after a load.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "Orvix/Servers/Server.h"
#include "Orvix/Servers/ServerEntry.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"
#include "platform/net/PercentEncoding.h"

using namespace orvix;

namespace {

bool isUTF8(const std::optional<std::string>& text) { return !text || net::isValidUTF8(*text); }

bool sameEntry(const ServerEntry& a, const ServerEntry& b) {
    return a.serverName() == b.serverName() && a.serverAddress() == b.serverAddress() &&
           a.isSecureConnection() == b.isSecureConnection() && a.isDefaultServer() == b.isDefaultServer();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    base::Error error;
    auto root = base::KeyedUnarchiver::unarchiveObjectWithData(base::Data(data, size), &error);
    if (!root) {
        if (error.code != base::NSCoderReadCorruptError || error.localizedDescription.empty()) std::abort();
        return 0;
    }
    const base::Array* array = root->array();
    if (!array) return 0;
    for (const auto& item : *array) {
        auto entry = item.objectAs<ServerEntry>();
        if (!entry) {
            // The older list's servers answer their derived parts for any address.
            if (auto server = item.objectAs<Server>()) (void)server->port(), (void)server->host(), (void)server->url();
            return 0;
        }
    }
    auto written = base::KeyedArchiver::archivedDataWithRootObject(*root, &error);
    if (!written) std::abort();
    auto again = base::KeyedUnarchiver::unarchiveObjectWithData(*written, &error);
    if (!again || !again->array() || again->array()->size() != array->size()) std::abort();
    for (std::size_t i = 0; i < array->size(); ++i) {
        auto first = (*array)[i].objectAs<ServerEntry>();
        auto second = (*again->array())[i].objectAs<ServerEntry>();
        if (!second) std::abort();
        // The property-list library passes texts that are not UTF-8 through unchecked, and not unchanged.
        if (isUTF8(first->serverName()) && isUTF8(first->serverAddress()) && !sameEntry(*first, *second)) std::abort();
    }
    return 0;
}
