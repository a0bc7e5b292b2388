// The share-link requests: what they send, how their answers reach the completion, and the web client's two calls
// against the reference server.
#include <gtest/gtest.h>

#include <mutex>

#include "Zentile/Transport/ZTCreateAppShareRequest.h"
#include "Zentile/Transport/ZTDeleteAppShareRequest.h"
#include "Session/SessionTestSupport.h"
#include "Zentile/Utility/ZTError.h"

using namespace zentile;

namespace {

using zentile::test::pumpUntil;

// The tests that build requests from this address never contact it. It just has to come back
// unchanged in the connectionUrl child.
const std::string kSession = "http://127.0.0.1:8080/zentile/app/imageviewer/0123456789abcdef0123456789abcdef/1";

// Flattens the direct children into name and text pairs, so one comparison covers names, texts and
// order. A child without text reads as "", the same as one with empty text.
std::vector<std::pair<std::string, std::string>> childrenOf(const ZTXmlElement::Ref& element) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& child : element->children()) out.emplace_back(child->name(), child->getText().value_or(""));
    return out;
}

TEST(ZTCreateAppShareRequestTest, TheBodyNamesWhatIsGivenInItsOrder) {
    using Children = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        // Absent and empty differ: nullopt leaves the child out, while "" still sends an empty
        // password element.
        std::optional<std::string> password;
        std::optional<std::string> descriptor;
        // 4294967297 is 2^32 + 1, so its low half is 1. 2147483648 is 2^31, which sets the sign
        // bit of the low half and comes out as -2147483648.
        std::int64_t timeout;
        Children children;
    } cases[] = {
        {"secret", std::nullopt, 3600,
         {{"shareUrl", ""}, {"password", "secret"}, {"criteria", ""}, {"shareMethod", "Response"}, {"timeout", "3600"},
          {"connectionUrl", kSession}}},
        {std::nullopt, "Study of 2 May", 0,
         {{"shareUrl", ""}, {"descriptor", "Study of 2 May"}, {"criteria", ""}, {"shareMethod", "Response"},
          {"timeout", "0"}, {"connectionUrl", kSession}}},
        // "%d" of a 64-bit value: its low 32 bits, signed.
        {"", std::nullopt, 4294967297LL,
         {{"shareUrl", ""}, {"password", ""}, {"criteria", ""}, {"shareMethod", "Response"}, {"timeout", "1"},
          {"connectionUrl", kSession}}},
        {std::nullopt, std::nullopt, 2147483648LL,
         {{"shareUrl", ""}, {"criteria", ""}, {"shareMethod", "Response"}, {"timeout", "-2147483648"},
          {"connectionUrl", kSession}}},
    };
    for (const auto& c : cases) {
        auto request = ZTCreateAppShareRequest::create(c.password, c.descriptor, c.timeout, nullptr);
        // Has to be set before completeBody(), which adds it as the last child.
        request->setConnectionURL(kSession);
        auto body = request->completeBody();
        EXPECT_EQ(body->name(), "Share");
        EXPECT_EQ(childrenOf(body), c.children) << c.timeout;
    }
    auto request = ZTCreateAppShareRequest::create("secret", std::nullopt, 3600, nullptr);
    request->setConnectionURL(kSession);
    // The written form matters as well: empty elements appear as an opening and a closing tag, not
    // as a self-closing one.
    EXPECT_EQ(request->completeBody()->XMLString(),
              "<Share><shareUrl></shareUrl><password>secret</password><criteria></criteria><shareMethod>Response"
              "</shareMethod><timeout>3600</timeout><connectionUrl>" + kSession + "</connectionUrl></Share>");
    EXPECT_EQ(request->requestPath(), "/zentile/share");
    EXPECT_EQ(request->requestMethod(), ZTServiceRequestMethodPOST);
}

TEST(ZTCreateAppShareRequestTest, TheAnswerGivesAnAddressOrAnErrorExactlyOnce) {
    struct Outcome {
        int calls = 0;
        std::optional<net::URL> url;
        std::optional<base::Error> error;
    };
    // Feeds an answer straight into the request's own completion, without a network. That
    // completion turns the XML element into a URL and calls the caller's function before it
    // returns, so the outcome can be read at once.
    auto answer = [](const ZTXmlElement::Ref& element, const std::optional<base::Error>& error) {
        auto outcome = std::make_shared<Outcome>();
        auto request = ZTCreateAppShareRequest::create(
            std::nullopt, std::nullopt, 0, [outcome](const std::optional<net::URL>& url, const std::optional<base::Error>& e) {
                ++outcome->calls;
                outcome->url = url;
                outcome->error = e;
            });
        request->serviceRequestCompletion()(element, error);
        return outcome;
    };
    const std::string address = "http://127.0.0.1:8080/zentile/share/0123abcd-0000-0000-0000-000000000000";
    auto shared = answer(ZTXmlElement::elementWithXMLString("<Share><shareUrl>" + address + "</shareUrl></Share>"), {});
    EXPECT_EQ(shared->calls, 1);
    ASSERT_TRUE(shared->url);
    EXPECT_EQ(shared->url->absoluteString(), address);
    EXPECT_FALSE(shared->error);

    // Three answers without an address: no shareUrl child, an empty one, and no element at all.
    // Each must still call the completion once, with neither a URL nor an error, so a caller
    // cannot take a missing error for success.
    for (const auto& element : {ZTXmlElement::elementWithXMLString("<Share><other>x</other></Share>"),
                                ZTXmlElement::elementWithXMLString("<Share><shareUrl></shareUrl></Share>"),
                                ZTXmlElement::Ref()}) {
        auto neither = answer(element, {});
        EXPECT_EQ(neither->calls, 1);
        EXPECT_FALSE(neither->url);
        EXPECT_FALSE(neither->error);
    }

    // An error from the service is handed on with its code and domain unchanged.
    auto refused = answer(nullptr, ZTServiceRequest::errorForStatusCode(403));
    EXPECT_EQ(refused->calls, 1);
    EXPECT_FALSE(refused->url);
    ASSERT_TRUE(refused->error);
    EXPECT_EQ(refused->error->code, 403);
    EXPECT_EQ(refused->error->domain, ZTFrameworkErrorDomain);
}

TEST(ZTDeleteAppShareRequestTest, ItDeletesTheSharesPathWithABodyNamingOnlyTheSession) {
    std::vector<std::optional<base::Error>> outcomes;
    // Capturing outcomes by reference works because the completion is called directly below, while
    // the vector is still in scope.
    auto request = ZTDeleteAppShareRequest::create(
        "http://elsewhere:9/zentile/share/abc", [&](const std::optional<base::Error>& e) { outcomes.push_back(e); });
    request->setConnectionURL(kSession);
    // The base address has a path and a query of its own. Neither may show up in the final URL,
    // which takes just the scheme, host and port from here.
    request->setBaseAddress("http://127.0.0.1:8080/zentile/app?name=imageviewer");
    EXPECT_EQ(request->requestMethod(), ZTServiceRequestMethodDELETE);
    EXPECT_EQ(request->completeBody()->XMLString(), "<text><connectionUrl>" + kSession + "</connectionUrl></text>");
    auto http = request->generateServiceRequestRequest();
    ASSERT_TRUE(http);
    // The session's server, the share's path: the share address's own host is not used.
    ASSERT_TRUE(http->url());
    EXPECT_EQ(http->url()->absoluteString(), "http://127.0.0.1:8080/zentile/share/abc");
    EXPECT_EQ(http->HTTPMethod(), "DELETE");

    // Called twice to cover success and failure with one request. Each call must pass exactly one
    // result on to the caller's function.
    request->serviceRequestCompletion()(nullptr, std::nullopt);
    request->serviceRequestCompletion()(nullptr, ZTServiceRequest::errorForStatusCode(404));
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_FALSE(outcomes[0]);
    ASSERT_TRUE(outcomes[1]);
    EXPECT_EQ(outcomes[1]->code, 404);
}

// The web client's calls against the reference server.
class ShareLinks : public zentile::test::SessionTest {
protected:
    // Shared by the test and the completion, like a small mailbox: the completion fills it under
    // the lock and sets done, and the waiting side polls done under the same lock. After an
    // invalidation url stays empty, since that completion carries just an error.
    struct Result {
        std::mutex lock;
        bool done = false;
        std::optional<net::URL> url;
        std::optional<base::Error> error;
    };

    // Turns the asynchronous call into a synchronous one by pumping until the completion has run.
    // Both lambdas own the result, so a late completion still has somewhere to write. If the wait
    // fails, the test is marked as failed but the result is still returned.
    std::shared_ptr<Result> share(const std::optional<std::string>& password, std::int64_t timeout) {
        auto result = std::make_shared<Result>();
        client->getSessionShareUrlAsyncWithPassword(
            password, std::string("a descriptor"), timeout,
            [result](const std::optional<net::URL>& url, const std::optional<base::Error>& error) {
                std::lock_guard guard(result->lock);
                result->url = url;
                result->error = error;
                result->done = true;
            });
        EXPECT_TRUE(pumpUntil([result] {
            std::lock_guard guard(result->lock);
            return result->done;
        }));
        return result;
    }

    std::shared_ptr<Result> invalidate(const std::string& address) {
        auto result = std::make_shared<Result>();
        client->invalidateSessionShareUrlAsync(address, [result](const std::optional<base::Error>& error) {
            std::lock_guard guard(result->lock);
            result->error = error;
            result->done = true;
        });
        EXPECT_TRUE(pumpUntil([result] {
            std::lock_guard guard(result->lock);
            return result->done;
        }));
        return result;
    }

    // A second client's attempt to join; its acquisition failure's status, or 0 once it is connected.
    std::int64_t join(const std::string& address, const std::string& password) {
        // The guest logs in with the server's own user and password; the share's password is a
        // separate value given to joinSession. A refused join can therefore be put down to the
        // share.
        auto guest = ZTFramework::create();
        guest->client()->setAuthorizationInfo(ZTBasicAuthorizationInfo::create(server->user(), server->password()));
        guest->client()->joinSession(address, password);
        pumpUntil([&] {
            auto state = guest->client()->sessionState();
            // Waiting for success alone would use up the whole timeout on a refused join, so the
            // two failure states end the wait too.
            return guest->isStateInitialized() || state == ZTSessionStateDisconnected || state == ZTSessionStateFailed;
        });
        std::int64_t status = 0;
        if (guest->isStateInitialized()) {
            // A guest that got in is disconnected again, so it does not stay in the session during
            // the next join.
            guest->client()->disconnectSynchronous();
            pumpUntil([&] { return !guest->client()->isConnected(); });
        } else if (auto failure = guest->client()->acquireException()) {
            // The status sits in the exception's user info: a wrong share password, for example,
            // gives 403 here.
            status = failure->userInfo()["ErrorCode"].integerValue();
        } else {
            // Neither connected nor given a reason, which includes a wait that ran out. -1 keeps
            // this apart from 0 for success and from any HTTP status.
            status = -1;
        }
        // Runs what is still queued on the main loop while guest is alive; it is released when
        // this function returns.
        zentile::test::drainMainLoop();
        return status;
    }
};

TEST_F(ShareLinks, ASharedSessionIsJoinedWithItsPasswordUntilTheShareIsWithdrawn) {
    // The share belongs to the client's current session, so the client has to be connected before
    // asking for one.
    connectAndWaitForState();
    auto created = share("secret", 3600);
    // The streamed message is evaluated only if the assertion fails, which is exactly when error
    // holds a value to describe.
    ASSERT_FALSE(created->error) << created->error->description();
    ASSERT_TRUE(created->url);
    const std::string address = created->url->absoluteString();
    EXPECT_NE(address.find("/zentile/share/"), std::string::npos);
    // The link must not give the password away, since whoever receives it is meant to be asked for
    // it.
    EXPECT_EQ(address.find("secret"), std::string::npos);

    // A wrong password is refused without using up the share: the next line joins through the same
    // address.
    EXPECT_EQ(join(address, "wrong"), 403);
    EXPECT_EQ(join(address, "secret"), 0);

    auto withdrawn = invalidate(address);
    EXPECT_FALSE(withdrawn->error);
    EXPECT_EQ(join(address, "secret"), 404) << "no new joins once the share is withdrawn";
    // Withdrawing is not repeatable. The second attempt gets 404, just like a join through the
    // withdrawn address.
    auto again = invalidate(address);
    ASSERT_TRUE(again->error);
    EXPECT_EQ(again->error->code, 404);
}

}  // namespace
