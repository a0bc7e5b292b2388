// What a server answers outside the rendering session and the application reads: the about document (JSON) and
// the demonstration server list (XML).
//
// - Any bytes are read without a crash; an about document that names plug-ins lists each of its members once.
// - A demonstration list gives at most one entry per "server" text in the document, none of them a default server,
//   and is read the same way twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Orvix/Operations/LoadDemoServerListOperation.h"
#include "Orvix/Operations/LoadServerInfoOperation.h"
#include "Orvix/Servers/ServerEntry.h"

using namespace orvix;

namespace {

std::size_t occurrences(const std::string& text, const std::string& word) {
    std::size_t count = 0;
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const base::Data bytes(data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);

    auto about = LoadServerInfoOperation::create(std::nullopt, nullptr);
    about->processServerAboutResponseData(bytes);
    auto parsed = nlohmann::ordered_json::parse(text, nullptr, false);
    if (parsed.is_object() && parsed.contains("plugins") && parsed["plugins"].is_object() &&
        about->serverInfo()->pluginNames().size() != parsed["plugins"].size())
        std::abort();

    auto first = LoadDemoServerListOperation::create("http://127.0.0.1/", nullptr);
    first->processDemoServerListData(bytes);
    auto second = LoadDemoServerListOperation::create("http://127.0.0.1/", nullptr);
    second->processDemoServerListData(bytes);
    if (first->demoServerList().size() != second->demoServerList().size()) std::abort();
    if (first->demoServerList().size() > occurrences(text, "server")) std::abort();
    for (const auto& value : first->demoServerList()) {
        auto entry = value.objectAs<ServerEntry>();
        if (!entry || entry->isDefaultServer()) std::abort();
    }
    return 0;
}
