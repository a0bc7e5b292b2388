// The study-browser configuration a server answers, read for its audio-video entry as the configuration operation
// reads it: any bytes are read without a crash and twice alike; the result always says "Enabled" as a boolean,
// names the server's address exactly when the entry was found, and says "Status" only for an empty body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Orvix/Operations/LoadAVConfigurationOperation.h"
#include "platform/net/URL.h"

using namespace orvix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto base = net::URL::parse("http://127.0.0.1:1/");
    const base::Data bytes(data, size);
    const auto text = LoadAVConfigurationOperation::audioVideoEnabledText(bytes);
    if (text != LoadAVConfigurationOperation::audioVideoEnabledText(bytes)) std::abort();
    if (text && text->size() > size) std::abort();

    auto operation = LoadAVConfigurationOperation::create(base, nullptr);
    operation->processResponseData(&bytes);
    const auto& result = operation->avConfiguration();
    if (!result["Enabled"].isBool()) std::abort();
    if (result.contains("ServerURL") != text.has_value()) std::abort();
    if (result.contains("Status") != (size == 0)) std::abort();
    if (!text && result["Enabled"].boolValue()) std::abort();
    return 0;
}
