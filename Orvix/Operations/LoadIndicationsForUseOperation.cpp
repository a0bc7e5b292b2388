/*
 * Downloads a text for display and always has something to show in its place. The handler builds
 * the address from the configured template, create stores a localised default text, and
 * getIndicationsForUse sends the GET. A body that arrives is decoded by textOfBody and replaces
 * the default; without one the default stays. sendResult then delivers whichever text the
 * operation holds.
 */
#include "Orvix/Operations/LoadIndicationsForUseOperation.h"

#include <unicode/unistr.h>

#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/Logging/Logger.h"
#include "Orvix/Configuration/Utilities.h"
#include "Orvix/OperationRequests/OrvixOperation.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Orvix/Operations/OrvixRequestFailureLog.h"
#include "platform/base/Bundle.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Exception.h"
#include "platform/net/HTTPClient.h"

namespace orvix {

using namespace zentile;

LoadIndicationsForUseOperation::Ref LoadIndicationsForUseOperation::create() {
    throw base::Exception(base::NSInternalInconsistencyException,
                          "-[LoadIndicationsForUseOperation init] not supported. Use initWithUrl:operationRequester: instead!");
}

LoadIndicationsForUseOperation::Ref LoadIndicationsForUseOperation::create(
    std::optional<net::URL> url, std::shared_ptr<OrvixOperationServiceClientProtocol> operationRequester) {
    auto operation = Ref(new LoadIndicationsForUseOperation());
    operation->_url = std::move(url);
    operation->_operationRequester = std::move(operationRequester);
    // Set before any request, because the failure paths store no text of their own and sendResult
    // reports this one.
    operation->_textToDisplay = base::Bundle::mainBundle()->localizedString("Indications for Use");
    return operation;
}

std::string LoadIndicationsForUseOperation::textOfBody(const base::Data& body, const std::optional<std::string>& charset) {
    const auto bytes = body.view();
    icu::UnicodeString text;
    // An empty charset name must not reach this constructor: ICU takes it as a request to convert
    // invariant characters only, not as an unknown name.
    if (charset && !charset->empty()) {
        // The converter's own substitution stands in for what does not decode; an unknown name gives a bogus text.
        text = icu::UnicodeString(bytes.data(), static_cast<int32_t>(bytes.size()), charset->c_str());
    }
    // The first two tests are needed beside isBogus: when no converter was tried, text is merely
    // empty, not bogus, and the body would be lost. With an unknown name all three steps run:
    // converter, bogus text, then UTF-8.
    if (!charset || charset->empty() || text.isBogus())
        text = icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())));
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

void LoadIndicationsForUseOperation::getIndicationsForUse() {
    auto self = std::static_pointer_cast<LoadIndicationsForUseOperation>(shared_from_this());
    if (!_url) {
        Logger::logError("The intended-use text has no address");
        // Queued rather than called directly, so the requester hears of the missing address after
        // this method has returned, as with a real request.
        base::DispatchQueue::main()->async([self] { self->sendResult(); });
        return;
    }
    net::HTTPClient::Options options;
    options.handling = net::HTTPResponseHandling::Raw;
    // The completion captures this copy, so a failure is logged with the address that was
    // requested even if setUrl has changed the member since.
    const auto url = _url;
    net::HTTPClient::shared()->GET(url, {}, std::move(options), [self, url](const net::HTTPResult& result) {
        // The status is not looked at: the body of a 404 page is shown like that of a 200. A body
        // that is present but empty replaces the default with an empty text.
        if (result.isTransportError() || !result.body) {
            logOrvixRequestFailure("The intended-use text", url, result);
        } else {
            const auto charset = result.response ? result.response->textEncodingName() : std::nullopt;
            self->_textToDisplay = textOfBody(*result.body, charset);
        }
        self->sendResult();
    });
}

void LoadIndicationsForUseOperation::sendResult() {
    if (_operationRequester) _operationRequester->processOperationResult({{IfuTextToDisplayKey, _textToDisplay}});
}

namespace {

void indicationsForUse(OrvixOperationService::Request& request) {
    // Without a configured template the empty string goes through the same steps. When no text or
    // no valid URL results, the operation gets no address and reports its default text.
    const auto configured = AppConfiguration::sharedAppConfiguration()->IFUURLTemplate().value_or("");
    const auto text = Utilities::URLStringWithPathNameFromTemplate(configured);
    auto operation = LoadIndicationsForUseOperation::create(text ? net::URL::parse(*text) : std::nullopt,
                                                            request.requester());
    request.keep(operation);
    operation->getIndicationsForUse();
}

}  // namespace

void registerIndicationsForUseOperationKind() {
    OrvixOperationService::registerKind(OrvixOperation::IndicationsForUse, indicationsForUse);
}

}  // namespace orvix
