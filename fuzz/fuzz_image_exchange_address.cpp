// The address a server answers for an image-exchange page, repaired as the Share Study form repairs it before it
// opens it: any text gives a URL or none without a crash; a URL holds no blank, parses again as it is written, and
// can be repaired again (the URL parser may still normalise a host it wrote, so the two need not be equal).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Orvix/Menu/ImageExchangeFormViewController.h"
#include "platform/net/URL.h"

using namespace orvix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string address(reinterpret_cast<const char*>(data), size);
    const auto url = ImageExchangeFormViewController::repairedImageExchangeURL(address);
    if (!url) return 0;
    const std::string& text = url->absoluteString();
    if (text.find(' ') != std::string::npos) std::abort();
    if (!net::URL::parse(text)) std::abort();
    const auto again = ImageExchangeFormViewController::repairedImageExchangeURL(text);
    if (!again || again->absoluteString().find(' ') != std::string::npos) std::abort();
    return 0;
}
