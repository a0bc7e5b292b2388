// The line a failed request leaves in the log: what failed, where (never the credentials or the query), why.
#include <gtest/gtest.h>

#include "Orvix/Operations/OrvixRequestFailureLog.h"
#include "platform/net/URLError.h"
#include "support/LogCapture.h"
#include "support/ScopedAppBundle.h"

using namespace orvix;

namespace {

net::HTTPResult answered(const std::string& address, long status, bool error = false) {
    net::HTTPResult result;
    result.response = net::HTTPURLResponse(*net::URL::parse(address), status, {});
    if (error) result.error = base::Error{"ZTHTTPStatus", status, "the server answered " + std::to_string(status), {}};
    return result;
}

TEST(RequestFailureLog, AFailureIsOneLineWithTheAddressTheErrorAndTheStatus) {
    orvixtest::ScopedAppBundle bundle;
    net::HTTPResult unreachable;
    unreachable.error = base::Error{net::NSURLErrorDomain, -1004, "Could not connect to the server.", {}};
    struct Case {
        std::string address;
        net::HTTPResult result;
        std::optional<std::string> line;
    };
    const Case cases[] = {
        {"http://127.0.0.1:9/zentile/server/about", unreachable,
         "The login failed: http://127.0.0.1:9/zentile/server/about (Could not connect to the server., no answer)"},
        {"https://u:secret@pacs.example:8443/login?j_password=pw#x", answered("https://pacs.example:8443/login", 500, true),
         "The login failed: https://pacs.example:8443/login (the server answered 500, HTTP status 500)"},
        {"http://h/login", answered("http://h/login", 404), "The login failed: http://h/login (HTTP status 404)"},
        {"http://h/login", answered("http://h/", 302), std::nullopt},  // a redirect is the caller's verdict
        {"http://h/login", answered("http://h/login", 200), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(orvixRequestFailureLine("The login", net::URL::parse(c.address), c.result), c.line);
        orvixtest::LogCapture log;
        EXPECT_EQ(logOrvixRequestFailure("The login", net::URL::parse(c.address), c.result), c.line.has_value());
        EXPECT_EQ(log.lines(), c.line ? std::vector<std::string>{"ERROR " + *c.line} : std::vector<std::string>{})
            << "logged without verbose logging";
    }
}

}  // namespace
