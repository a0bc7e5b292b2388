#pragma once
// Posts a dictated report to the server (the report posting operation): one POST of the report's JSON form,
// pretty-printed, with "Accept" and "Content-Type" both "application/json", to the report path with the query
// "DicomRepository=<repository>". The requester is handed {"StatusCode": the answer's HTTP status}, or 500 with
// "NoAnswer" true when no answer arrived at all. Of the answer's body only the start of a 500's is read, to tell a
// gateway's page.
//
// The post follows no redirect: a server whose sign-in has lapsed answers 302 to its login page, and that page's 200
// must not read as a saved report. The redirect's own status is the result.
//
// Without an answer, "MayHaveBeenSaved" tells whether the report may have reached the server all the same (the
// connection was made and then timed out or broke), as opposed to a connection that was never made. With an answer,
// "MayHaveBeenSaved" is true when a gateway in front of the archive gave it (502, 503, 504, or a 500 whose page
// names a gateway, proxy or upstream server): the archive behind it may have stored the report.
//
// The repository name is encoded as a query value, so a name with "&", "=" or a blank stays one value of the one
// key; any query of the given address is replaced.
//
// Main thread only: the request starts there and its completion and the report run there. The HTTP client's
// completion holds the operation, which holds its requester, until it has reported once.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Orvix/OperationRequests/OrvixOperationServiceClientProtocol.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"
#include "platform/net/URL.h"

namespace orvix {

inline constexpr const char* PostReportStatusCodeKey = "StatusCode";
// Booleans beside the status when no answer arrived.
inline constexpr const char* PostReportNoAnswerKey = "NoAnswer";
inline constexpr const char* PostReportMayHaveBeenSavedKey = "MayHaveBeenSaved";
// The keys of a kind-20 request.
inline constexpr const char* PostReportDictionaryKey = "ReportDictionary";
inline constexpr const char* PostReportRepositoryKey = "DicomRepository";

class OrvixPostReportJSONOperation : public base::Object {
public:
    using Ref = std::shared_ptr<OrvixPostReportJSONOperation>;
    using TextDictionary = std::map<std::string, std::string>;
    // Texts under text keys, in the order they were set (the body keeps it).
    using ReportDictionary = base::Dictionary;

    // Plain init is not available.
    static Ref create();
    // initWithUrl:reportDictionary:repository:operationRequester:
    static Ref create(const std::optional<net::URL>& url, ReportDictionary reportDictionary,
                      const std::string& repository, std::shared_ptr<OrvixOperationServiceClientProtocol> requester);

    // The address with its query replaced by "DicomRepository=<repository, encoded>"; nullopt without an address.
    static std::optional<net::URL> reportURL(const std::optional<net::URL>& url, const std::string& repository);
    // The body as sent: the dictionary as one pretty-printed JSON object (invalid UTF-8 replaced).
    static std::string reportBody(const ReportDictionary& reportDictionary);

    // How long a post waits for its answer (60 s); tests shorten it. Main thread.
    static double timeoutInterval();
    static void setTimeoutInterval(double seconds);

    // Sends the request once; the result follows in a later pass of the main run loop.
    void postReportJSON();

    const std::optional<net::URL>& url() const { return _url; }
    const TextDictionary& headers() const { return _headers; }
    const ReportDictionary& reportDictionary() const { return _reportDictionary; }
    const std::shared_ptr<OrvixOperationServiceClientProtocol>& operationRequester() const { return _operationRequester; }

private:
    OrvixPostReportJSONOperation() = default;
    void sendReport(long statusCode, bool gateway);
    void sendNoAnswer(bool mayHaveBeenSaved);

    std::optional<net::URL> _url;
    TextDictionary _headers;
    ReportDictionary _reportDictionary;
    std::shared_ptr<OrvixOperationServiceClientProtocol> _operationRequester;
};

// Registers the report posting operation with the operation service.
void registerPostReportJSONOperationKind();

}  // namespace orvix
