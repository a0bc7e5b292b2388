#pragma once
// The frame every list operation shares: one GET of the operation's address with its query parameters on the HTTP
// client's shared session, a 2xx answer as success, the body handed to the kind's parse step, and one answer to
// the requester, {result key: result dictionary}, through processOperationResult.
//
// A kind derives from it, names its result key, parses a body in processResponseData and calls sendRequest from
// its start method. After a failure (no answer, a status outside 200-299, or an address that could not be formed,
// which sends nothing) the result dictionary holds "Status" 1 alone and the body is not looked at.
//
// Threads and order: main thread only. An operation is started once and answers once, always in a later pass of
// the main run loop (also when nothing could be sent). Several operations, of one kind or of several, may be in
// flight; each answers its own requester in the order their answers arrive.
//
// Ownership: the HTTP client's completion holds the operation until it has run, and the operation holds its
// requester, so a requester that nobody else keeps, and an operation that the service's slot let go, still answer.
#include <memory>
#include <optional>
#include <string>

#include "Orvix/OperationRequests/OrvixOperation.h"
#include "Orvix/OperationRequests/OrvixOperationServiceClientProtocol.h"
#include "platform/base/Data.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"
#include "platform/net/URL.h"

namespace net {
struct HTTPResult;
}

namespace orvix {

class OrvixListOperation : public base::Object {
public:
    // The request address; none when no address could be formed (the request then fails without being sent).
    const std::optional<net::URL>& url() const { return _url; }
    void setUrl(std::optional<net::URL> url) { _url = std::move(url); }
    // The query parameters, sent as they are, in their order.
    const base::Dictionary& params() const { return _params; }
    void setParams(base::Dictionary params) { _params = std::move(params); }
    const std::shared_ptr<OrvixOperationServiceClientProtocol>& operationRequester() const { return _operationRequester; }
    void setOperationRequester(std::shared_ptr<OrvixOperationServiceClientProtocol> requester) {
        _operationRequester = std::move(requester);
    }

    // The key of the answer ("SeriesList", "InstanceList", ...).
    virtual std::string resultKey() const = 0;
    // Parses an answer's body (none, or empty, when the answer had no bytes) into the result dictionary; it answers
    // nobody.
    virtual void processResponseData(const base::Data* body) = 0;

    // The result dictionary as it stands, handed to the requester as it is.
    const base::Dictionary& result() const { return _result; }

protected:
    OrvixListOperation(std::optional<net::URL> url, base::Dictionary params,
                       std::shared_ptr<OrvixOperationServiceClientProtocol> operationRequester);

    // Sends the GET; the answer follows in a later pass of the main run loop.
    void sendRequest();
    // The words the kind's log lines begin with ("Series list").
    virtual const char* operationName() const = 0;
    // Whether only a 2xx answer counts as success (a kind that reads every answer says no).
    virtual bool validatesResponse() const { return true; }
    // Whether a failed request is worth a log line (a kind whose answers may well be "none" says no to those).
    virtual bool logsFailure(const net::HTTPResult&) const { return true; }
    // Called on the main thread once the request is over: records a failure or parses the body, then answers.
    virtual void requestCompleted(const net::HTTPResult& result);
    // What the requester is handed: {resultKey(): result()}.
    virtual base::Dictionary answer() const;

    base::Dictionary& mutableResult() { return _result; }
    // Forgets what the result held and stores "Status" 1.
    void storeFailure();
    // Stores "Status" 0 after the kind's entries.
    void storeSuccess();
    void answerRequester();

private:
    std::optional<net::URL> _url;
    base::Dictionary _params;
    std::shared_ptr<OrvixOperationServiceClientProtocol> _operationRequester;
    base::Dictionary _result;
};

}  // namespace orvix
