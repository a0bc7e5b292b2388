/*
 * Queries the server for key objects and condenses the JSON answer into two sets of UIDs and a
 * table of counts. create settles the study's identifier, getKeyObjectList sends the request, and
 * its completion runs parseKeyObjectJsonWithData on a non-empty successful body. sendReport then
 * passes on what report assembles from the members, so a request that fails goes out through the
 * same path with whatever the members hold.
 */
#include "Orvix/Operations/LoadKeyObjectListOperation.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Orvix/Logging/Logger.h"
#include "Orvix/Configuration/Utilities.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Exception.h"
#include "platform/net/HTTPClient.h"
#include "platform/net/Redirect.h"

namespace orvix {

using namespace zentile;

namespace {

using Json = nlohmann::ordered_json;

// An empty array passes. One entry of another type rejects the whole array: [{}, 3] fails, it is
// not reduced to [{}].
bool isArrayOfObjects(const Json& value) {
    return value.is_array() && std::all_of(value.begin(), value.end(), [](const Json& item) { return item.is_object(); });
}

// The member when it is a string.
const std::string* stringMember(const Json& object, const std::string& name) {
    // The pointer leads into the parsed document and copies nothing, so it must not outlive that
    // document.
    auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

// The set has already dropped duplicates, and its order makes the array ascending by text, not in
// the order of the answer.
base::Array arrayOf(const std::set<std::string>& texts) { return base::Array(texts.begin(), texts.end()); }

}  // namespace

LoadKeyObjectListOperation::Ref LoadKeyObjectListOperation::create(
    std::optional<net::URL> url, std::shared_ptr<OrvixOperationServiceClientProtocol> requester,
    base::Dictionary requestParameters, const std::optional<std::string>& studyIdentifier, base::Array koSeries) {
    auto operation = Ref(new LoadKeyObjectListOperation());
    operation->_url = std::move(url);
    operation->_operationRequester = std::move(requester);
    operation->_requestParameters = std::move(requestParameters);
    // Read from the member, because the requestParameters argument was moved from on the line
    // above. The identifier fallback below does the same.
    operation->_studyInstanceUID = operation->_requestParameters[operation->_STUDY_INSTANCE_UID].text();
    operation->_studyIdentifier = studyIdentifier && !studyIdentifier->empty()
                                      ? *studyIdentifier
                                      : Utilities::identifierForStudyParams(operation->_requestParameters);
    operation->_koSeries = std::move(koSeries);
    return operation;
}

void LoadKeyObjectListOperation::getKeyObjectList() {
    // Rebuilt on each call, so headers put in through setHeaders before the call are replaced and
    // not sent.
    _headers = base::Dictionary{{"Accept", "application/json"}};
    net::HTTPClient::Options options;
    options.handling = net::HTTPResponseHandling::JSON;
    // The query names patients and studies: a redirect may not carry it to another host.
    options.redirectHook = net::sameOriginRedirectHook();
    for (const auto& [name, value] : _headers) options.headers.set(name, value.textValue());
    auto self = std::static_pointer_cast<LoadKeyObjectListOperation>(shared_from_this());
    auto completion = [self](const net::HTTPResult& result) {
        // Skipping the parse leaves the sets and counts untouched; on a newly created operation
        // they are empty.
        if (result.succeeded() && result.body && !result.body->empty()) self->parseKeyObjectJsonWithData(*result.body);
        self->sendReport();
    };
    try {
        net::HTTPClient::shared()->GET(_url, _requestParameters, std::move(options), completion);
    } catch (const base::Exception& exception) {
        // A parameter without a query form: nothing is sent, and the requester hears of nothing referenced.
        Logger::logError("Key object list request not sent: " + exception.reason());
        base::DispatchQueue::main()->async([self] { self->sendReport(); });
    }
}

void LoadKeyObjectListOperation::parseKeyObjectJsonWithData(const base::Data& data) {
    // Cleared before the body is checked, so an unusable body leaves nothing behind from an
    // earlier parse.
    _koReferencedSeriesUID.clear();
    _koReferencedSOPInstanceUID.clear();
    _numberOfReferencedSeries.clear();
    const Json document = Json::parse(data.view(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) return;
    auto list = document.find(_KEY_OBJECT_LIST);
    if (list == document.end() || !isArrayOfObjects(*list)) return;
    // Example: one entry with series A, count "2" and two referenced instances, S1/I1 and S1/I2,
    // gives the series set {S1}, the instance set {I1, I2} and the count A to "2".
    for (const Json& entry : *list) {
        auto referenced = entry.find(_REFERENCED_INSTANCE);
        if (referenced != entry.end() && isArrayOfObjects(*referenced)) {
            for (const Json& instance : *referenced) {
                if (const std::string* series = stringMember(instance, _SERIES_INSTANCE_UID))
                    _koReferencedSeriesUID.insert(*series);
                if (const std::string* sop = stringMember(instance, _SOP_INSTANCE_UID))
                    _koReferencedSOPInstanceUID.insert(*sop);
            }
        }
        // Independent of the block above: an entry whose referenced instances are missing or
        // malformed still records its count. The count is the server's text and is not compared
        // with the number of instances listed. A JSON number 4 is no string and records "0".
        if (const std::string* series = stringMember(entry, _SERIES_INSTANCE_UID)) {
            const std::string* count = stringMember(entry, _NUMBER_OF_REFERENCED_INSTANCES);
            _numberOfReferencedSeries.set(*series, count ? *count : std::string("0"));
        }
    }
}

// Builds copies and changes no member, so it can be called at any time, also before an answer has
// arrived, when it shows the sets and counts as they stand.
base::Dictionary LoadKeyObjectListOperation::report() const {
    base::Dictionary info{{_IDENTIFIER, _studyIdentifier},
                          {_REFERENCED_SERIES, arrayOf(_koReferencedSeriesUID)},
                          {_REFERENCED_SOP, arrayOf(_koReferencedSOPInstanceUID)},
                          {_SERIES, _koSeries},
                          {_REFERENCED_SERIES_COUNT, _numberOfReferencedSeries}};
    return {{_KO_LIST_INFO, std::move(info)}};
}

void LoadKeyObjectListOperation::sendReport() {
    // Without a requester the result is dropped, but the parsed members stay readable through the
    // accessors.
    if (_operationRequester) _operationRequester->processOperationResult(report());
}

}  // namespace orvix
