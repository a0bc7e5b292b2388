// The "map" answers of the audio-video collaboration resources, read as the information operation reads them, and
// the identifier they name made into the details address: any bytes are read without a crash and twice alike, no
// more values than asked for, and whatever the identifier, the address stays one segment below the collaborations'
// path on the base's server, with no query or fragment.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Orvix/Operations/LoadAVInfoOperation.h"
#include "platform/net/URL.h"

using namespace orvix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto base = net::URL::parse("http://127.0.0.1:1/app/");
    static const std::string prefix = "/app/zentile/av/collaboration/";
    const base::Data bytes(data, size);
    const auto values = LoadAVInfoOperation::mapEntryValues(bytes, 4);
    if (values != LoadAVInfoOperation::mapEntryValues(bytes, 4) || values.size() > 4) std::abort();
    for (const auto& value : values)
        if (value && value->size() > size) std::abort();

    // The raw bytes as an identifier too, so that every byte value reaches the address.
    for (const std::string& id : {values.empty() || !values[0] ? std::string() : *values[0],
                                  std::string(reinterpret_cast<const char*>(data), size)}) {
        const auto address = LoadAVInfoOperation::collaborationDetailsURL(base, id);
        if (!address) {
            if (id != "." && id != "..") std::abort();
            continue;
        }
        if (address->host() != base->host() || address->port() != base->port()) std::abort();
        if (address->query() || address->fragment()) std::abort();
        const std::string& path = address->path();
        if (path.compare(0, prefix.size(), prefix) != 0) std::abort();
        if (path.find('/', prefix.size()) != std::string::npos) std::abort();
        const std::string segment = path.substr(prefix.size());
        if (segment == "." || segment == "..") std::abort();
    }
    return 0;
}
