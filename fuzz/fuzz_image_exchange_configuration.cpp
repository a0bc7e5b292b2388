// The image-exchange configuration a server answers (JSON), read as the operation reads it and walked as the app
// controller walks it into the server's actions: any bytes are read without a crash, the identifiers and names stay
// aligned, each comes from one element of the list, and reading the same bytes twice gives the same list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Orvix/Operations/LoadImageExchangeConfigurationOperation.h"
#include "Orvix/SessionControl/Session.h"
#include "Orvix/Shell/OrvixAppController.h"
#include "platform/net/URL.h"

using namespace zentile;
using namespace orvix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto controller = OrvixAppController::create();
    static const auto session = Session::createWithURL(*net::URL::parse("http://127.0.0.1:1"));
    const base::Data bytes(data, size);
    const auto info = LoadImageExchangeConfigurationOperation::imageExchangeInfoFromBody(&bytes);
    const auto again = LoadImageExchangeConfigurationOperation::imageExchangeInfoFromBody(&bytes);
    if (info.has_value() != again.has_value() || (info && *info != *again)) std::abort();
    if (!info) return 0;
    if (size == 0) std::abort();

    controller->setupImageExchangeWithSession(session, *info);
    const auto& server = *session->server();
    const auto& ids = server.imageExchangeActions();
    const auto& names = server.imageExchangeNames();
    if (ids.size() != names.size() || ids.size() > info->size()) std::abort();
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (!ids[i].isText() || ids[i].textValue().size() > size || names[i].size() > size) std::abort();
    return 0;
}
