#pragma once
// Asks the server which series and instances the key objects of one study reference, and how many instances each
// key-object series references (the key objects operation): a GET of "/zentile/dicom/keyobjects" with the study's query
// parameters, answered as JSON, reported as {"KOListInfo": {"Identifier", "ReferencedSeries" (set of series UIDs),
// "ReferencedSOP" (set of SOP instance UIDs), "Series" (the key-object series handed in, unchanged),
// "ReferencedSeriesCount" (key-object series UID to count text)}}, without a "Status".
//
// Only string members count: a count that is no string records "0", a UID that is no string is passed over. A
// failed request (no answer, not 2xx, a content type that is not JSON), an empty body or a body that is not the
// expected JSON report the same as a study whose key objects reference nothing: empty sets and counts, with the
// identifier and the series as requested.
//
// Main thread only: the request starts there and its completion, the parse and the report run there. The HTTP
// client's completion holds the operation, which holds its requester, until it has reported.
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Orvix/OperationRequests/OrvixOperationServiceClientProtocol.h"
#include "platform/base/Data.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"
#include "platform/net/URL.h"

namespace orvix {

inline constexpr const char* KOListInfoResultKey = "KOListInfo";

class LoadKeyObjectListOperation : public base::Object {
public:
    using Ref = std::shared_ptr<LoadKeyObjectListOperation>;

    // initWithUrl:operationRequester:requestParameters:studyIdentifier:koSeries:. The parameters hold
    // "StudyInstanceUID"; without an identifier (or with an empty one) the study's identity key of the parameters
    // identifies it.
    static Ref create(std::optional<net::URL> url, std::shared_ptr<OrvixOperationServiceClientProtocol> requester,
                      base::Dictionary requestParameters, const std::optional<std::string>& studyIdentifier,
                      base::Array koSeries);

    void getKeyObjectList();
    // Empties the sets and the counts, then fills them from a JSON body.
    void parseKeyObjectJsonWithData(const base::Data& data);

    const std::optional<net::URL>& url() const { return _url; }
    void setUrl(std::optional<net::URL> url) { _url = std::move(url); }
    const std::shared_ptr<OrvixOperationServiceClientProtocol>& operationRequester() const { return _operationRequester; }
    void setOperationRequester(std::shared_ptr<OrvixOperationServiceClientProtocol> requester) {
        _operationRequester = std::move(requester);
    }
    const base::Dictionary& requestParameters() const { return _requestParameters; }
    void setRequestParameters(base::Dictionary parameters) { _requestParameters = std::move(parameters); }
    const std::set<std::string>& koReferencedSeriesUID() const { return _koReferencedSeriesUID; }
    void setKoReferencedSeriesUID(std::set<std::string> uids) { _koReferencedSeriesUID = std::move(uids); }
    const std::set<std::string>& koReferencedSOPInstanceUID() const { return _koReferencedSOPInstanceUID; }
    void setKoReferencedSOPInstanceUID(std::set<std::string> uids) { _koReferencedSOPInstanceUID = std::move(uids); }
    const base::Dictionary& numberOfReferencedSeries() const { return _numberOfReferencedSeries; }
    void setNumberOfReferencedSeries(base::Dictionary counts) { _numberOfReferencedSeries = std::move(counts); }
    const std::string& studyIdentifier() const { return _studyIdentifier; }
    void setStudyIdentifier(std::string identifier) { _studyIdentifier = std::move(identifier); }
    const std::optional<std::string>& studyInstanceUID() const { return _studyInstanceUID; }
    void setStudyInstanceUID(std::optional<std::string> uid) { _studyInstanceUID = std::move(uid); }
    const base::Array& koSeries() const { return _koSeries; }
    void setKoSeries(base::Array series) { _koSeries = std::move(series); }
    const base::Dictionary& headers() const { return _headers; }
    void setHeaders(base::Dictionary headers) { _headers = std::move(headers); }

    // The names it reads and writes.
    const std::string& STUDY_INSTANCE_UID() const { return _STUDY_INSTANCE_UID; }
    const std::string& KEY_OBJECT_LIST() const { return _KEY_OBJECT_LIST; }
    const std::string& SERIES_INSTANCE_UID() const { return _SERIES_INSTANCE_UID; }
    const std::string& SOP_INSTANCE_UID() const { return _SOP_INSTANCE_UID; }
    const std::string& REFERENCED_INSTANCE() const { return _REFERENCED_INSTANCE; }
    const std::string& NUMBER_OF_REFERENCED_INSTANCES() const { return _NUMBER_OF_REFERENCED_INSTANCES; }
    const std::string& IDENTIFIER() const { return _IDENTIFIER; }
    const std::string& REFERENCED_SERIES() const { return _REFERENCED_SERIES; }
    const std::string& REFERENCED_SOP() const { return _REFERENCED_SOP; }
    const std::string& SERIES() const { return _SERIES; }
    const std::string& REFERENCED_SERIES_COUNT() const { return _REFERENCED_SERIES_COUNT; }
    const std::string& KO_LIST_INFO() const { return _KO_LIST_INFO; }

    // The report as it stands: {"KOListInfo": {...}}.
    base::Dictionary report() const;

private:
    LoadKeyObjectListOperation() = default;
    void sendReport();

    std::optional<net::URL> _url;
    std::shared_ptr<OrvixOperationServiceClientProtocol> _operationRequester;
    base::Dictionary _requestParameters;
    std::set<std::string> _koReferencedSeriesUID;
    std::set<std::string> _koReferencedSOPInstanceUID;
    base::Dictionary _numberOfReferencedSeries;
    std::string _studyIdentifier;
    std::optional<std::string> _studyInstanceUID;
    base::Array _koSeries;
    base::Dictionary _headers;

    const std::string _STUDY_INSTANCE_UID = "StudyInstanceUID";
    const std::string _KEY_OBJECT_LIST = "KeyObjectList";
    const std::string _SERIES_INSTANCE_UID = "SeriesInstanceUID";
    const std::string _SOP_INSTANCE_UID = "SopInstanceUID";
    const std::string _REFERENCED_INSTANCE = "ReferencedInstance";
    const std::string _NUMBER_OF_REFERENCED_INSTANCES = "NumberReferencedInstances";
    const std::string _IDENTIFIER = "Identifier";
    const std::string _REFERENCED_SERIES = "ReferencedSeries";
    const std::string _REFERENCED_SOP = "ReferencedSOP";
    const std::string _SERIES = "Series";
    const std::string _REFERENCED_SERIES_COUNT = "ReferencedSeriesCount";
    const std::string _KO_LIST_INFO = KOListInfoResultKey;
};

}  // namespace orvix
