#pragma once
// An HTTP request: method, URL, header fields, body and how the session treats it.
//
// A value type. A session copies the request when a task is made, so changing a request afterwards never
// changes what is sent.
#include <cstddef>
#include <optional>
#include <string>

#include "platform/base/Data.h"
#include "platform/net/HTTPHeaders.h"
#include "platform/net/URL.h"

namespace net {

class URLRequest {
public:
    URLRequest() = default;
    explicit URLRequest(URL url) : _url(std::move(url)) {}
    virtual ~URLRequest() = default;
    URLRequest(const URLRequest&) = default;
    URLRequest& operator=(const URLRequest&) = default;

    const std::optional<URL>& url() const { return _url; }
    void setURL(std::optional<URL> url) { _url = std::move(url); }

    // "GET" unless set.
    const std::string& HTTPMethod() const { return _method; }
    void setHTTPMethod(std::string method) { _method = std::move(method); }

    const HTTPHeaders& allHTTPHeaderFields() const { return _headers; }
    std::optional<std::string> valueForHTTPHeaderField(const std::string& field) const { return _headers.value(field); }
    // Replaces the field; nullopt removes it.
    void setValue(const std::optional<std::string>& value, const std::string& field);
    // Adds to the field: a second value is appended after ", ".
    void addValue(const std::string& value, const std::string& field) { _headers.add(field, value); }

    const base::Data& HTTPBody() const { return _body; }
    void setHTTPBody(base::Data body) { _body = std::move(body); }

    // Seconds. Bounds the connection's set-up for every task, and for ordinary (completion) tasks also the time
    // the answer may stall without a byte. Streaming tasks never time out once connected.
    double timeoutInterval() const { return _timeoutInterval; }
    void setTimeoutInterval(double seconds) { _timeoutInterval = seconds; }

    // Off by default: the caller sees a redirect's answer and follows it itself. When on, the session follows
    // redirects to http and https addresses, never from https to http, and drops "Authorization" (and a "Cookie"
    // field of the caller's) when a redirect leaves the request's origin.
    bool followsRedirects() const { return _followsRedirects; }
    void setFollowsRedirects(bool follows) { _followsRedirects = follows; }

    // The largest body an ordinary (completion) task takes, in bytes; 0 leaves it to the session's configuration.
    // A longer answer ends the task with NSURLErrorDataLengthExceedsMaximum. Streaming tasks are not bounded.
    std::size_t maximumBodyLength() const { return _maximumBodyLength; }
    void setMaximumBodyLength(std::size_t bytes) { _maximumBodyLength = bytes; }

    // Whether the session adds the cookie store's cookies and stores the answer's cookies.
    bool HTTPShouldHandleCookies() const { return _handlesCookies; }
    void setHTTPShouldHandleCookies(bool handles) { _handlesCookies = handles; }

    // The address of the document the request belongs to, for the cookie accept policy that admits only cookies
    // of the main document's domain.
    const std::optional<URL>& mainDocumentURL() const { return _mainDocumentURL; }
    void setMainDocumentURL(std::optional<URL> url) { _mainDocumentURL = std::move(url); }

private:
    std::optional<URL> _url;
    std::string _method = "GET";
    HTTPHeaders _headers;
    base::Data _body;
    double _timeoutInterval = 60.0;
    bool _followsRedirects = false;
    std::size_t _maximumBodyLength = 0;
    bool _handlesCookies = true;
    std::optional<URL> _mainDocumentURL;
};

}  // namespace net
