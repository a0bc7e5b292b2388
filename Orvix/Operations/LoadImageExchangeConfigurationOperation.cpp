/*
 * Fetches a JSON array describing image exchange and hands it to the requester as platform values.
 * The body is parsed without exceptions, then converted recursively under a depth limit, and the
 * stored list is replaced only if the whole conversion succeeds. Every path of
 * getImageExchangeInfo is built to end in sendReport, whether the answer was usable, unusable or
 * the request could not be sent. The requester therefore sees the previously held list when
 * nothing usable arrived.
 */
#include "Orvix/Operations/LoadImageExchangeConfigurationOperation.h"

#include <nlohmann/json.hpp>

#include "Orvix/Logging/Logger.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Exception.h"
#include "platform/net/HTTPClient.h"

namespace orvix {

namespace {

using Json = nlohmann::ordered_json;

// The server decides how deep its answer nests; the conversion below recurses per level, so a document nested
// deeper than any configuration needs is refused as unusable before it can exhaust the stack.
constexpr int maximumDepth = 256;  // levels, the top-level array being the first

// None means nested too deeply, which differs from the empty Value that stands for a JSON null. A
// value at depth 256 is still converted and one at 257 is refused, scalars included.
std::optional<base::Value> valueOf(const Json& json, int depth) {
    if (depth > maximumDepth) return std::nullopt;
    switch (json.type()) {
        case Json::value_t::boolean: return base::Value(json.get<bool>());
        case Json::value_t::number_integer: return base::Value(json.get<std::int64_t>());
        // The parser stores non-negative integers as unsigned, so an ordinary 5 arrives here and
        // is narrowed to a signed value. From 9223372036854775808 up it no longer fits and becomes
        // a double, which can lose low digits.
        case Json::value_t::number_unsigned: {
            const auto number = json.get<std::uint64_t>();
            if (number <= static_cast<std::uint64_t>(INT64_MAX)) return base::Value(static_cast<std::int64_t>(number));
            return base::Value(static_cast<double>(number));
        }
        case Json::value_t::number_float: return base::Value(json.get<double>());
        case Json::value_t::string: return base::Value(json.get<std::string>());
        case Json::value_t::array: {
            base::Array array;
            array.reserve(json.size());
            for (const Json& item : json) {
                auto value = valueOf(item, depth + 1);
                // One item that is too deep gives up the whole enclosing value, so no partly
                // converted array gets out.
                if (!value) return std::nullopt;
                array.push_back(std::move(*value));
            }
            return base::Value(std::move(array));
        }
        case Json::value_t::object: {
            base::Dictionary dictionary;
            for (const auto& [key, item] : json.items()) {
                auto value = valueOf(item, depth + 1);
                if (!value) return std::nullopt;
                dictionary.set(key, std::move(*value));
            }
            return base::Value(std::move(dictionary));
        }
        // JSON null ends up here and becomes an empty Value, so it keeps its place in an array or
        // its key in an object.
        default: return base::Value();
    }
}

void imageExchangeConfig(OrvixOperationService::Request& request) {
    auto operation = LoadImageExchangeConfigurationOperation::create(
        request.resourceURL(OrvixOperationUrls::ImageExchangeInfo), request.requester());
    request.keep(operation);
    operation->getImageExchangeInfo();
}

}  // namespace

LoadImageExchangeConfigurationOperation::Ref LoadImageExchangeConfigurationOperation::create(
    std::optional<net::URL> url, std::shared_ptr<OrvixOperationServiceClientProtocol> requester) {
    auto operation = Ref(new LoadImageExchangeConfigurationOperation());
    operation->_url = std::move(url);
    operation->_operationRequester = std::move(requester);
    return operation;
}

std::optional<base::Array> LoadImageExchangeConfigurationOperation::imageExchangeInfoFromBody(const base::Data* body) {
    if (!body || body->empty()) return std::nullopt;
    // The last argument turns parse exceptions off; malformed text comes back as a discarded
    // value, which the next check catches.
    const Json document = Json::parse(body->view(), nullptr, false);
    if (document.is_discarded()) return std::nullopt;
    if (!document.is_array()) {
        Logger::logInfo("The image exchange configuration is not a list; no image exchange actions");
        return std::nullopt;
    }
    base::Array info;
    info.reserve(document.size());
    for (const Json& item : document) {
        // The top-level array is level 1, so its items start at 2.
        auto value = valueOf(item, 2);
        if (!value) {
            Logger::logInfo("The image exchange configuration nests too deeply; no image exchange actions");
            return std::nullopt;
        }
        info.push_back(std::move(*value));
    }
    return info;
}

void LoadImageExchangeConfigurationOperation::getImageExchangeInfo() {
    net::HTTPClient::Options options;
    options.handling = net::HTTPResponseHandling::RawChecked;
    auto self = std::static_pointer_cast<LoadImageExchangeConfigurationOperation>(shared_from_this());
    auto completion = [self](const net::HTTPResult& result) {
        // With a failed request or an unusable body the stored list stays untouched, and the
        // report below goes out all the same.
        if (result.succeeded())
            if (auto info = imageExchangeInfoFromBody(result.body ? &*result.body : nullptr))
                self->_imageExchangeInfo = std::move(*info);
        self->sendReport();
    };
    try {
        net::HTTPClient::shared()->GET(_url, {}, std::move(options), completion);
    } catch (const base::Exception& exception) {
        Logger::logError("Image exchange configuration request not sent: " + exception.reason());
        // Queued on the main queue instead of called directly, so the requester is not called back
        // while it is still inside the call that made the request. The capture keeps the operation
        // alive until then.
        base::DispatchQueue::main()->async([self] { self->sendReport(); });
    }
}

void LoadImageExchangeConfigurationOperation::sendReport() {
    if (_operationRequester)
        _operationRequester->processOperationResult({{ImageExchangeConfigResultKey, _imageExchangeInfo}});
}

void registerImageExchangeConfigurationOperationKind() {
    OrvixOperationService::registerKind(OrvixOperation::ImageExchangeConfig, imageExchangeConfig);
}

}  // namespace orvix
