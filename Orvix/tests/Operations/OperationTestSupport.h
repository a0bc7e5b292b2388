#pragma once
// What the operation tests share: a requester that records every result, a reference server per test with the
// application's HTTP interface, the shared configuration's features, and a clean shared cookie jar.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Thread.h"
#include "platform/net/CookieStore.h"
#include "platform/net/HTTPClient.h"
#include "support/ReferenceServer.h"

namespace orvixtest {

inline constexpr double kPatience = 20.0;

inline bool pumpUntil(const std::function<bool()>& condition) {
    return base::RunLoop::main().runUntil(condition, kPatience);
}

// Every result it is handed, in order, and whether each came on the main thread.
class RecordingRequester : public base::Object, public orvix::OrvixOperationServiceClientProtocol {
public:
    static std::shared_ptr<RecordingRequester> create() {
        return std::shared_ptr<RecordingRequester>(new RecordingRequester());
    }
    void processOperationResult(const base::Dictionary& result) override {
        results.push_back(result);
        allOnMainThread = allOnMainThread && base::isMainThread();
    }
    // Waits for that many results.
    bool waitForResults(std::size_t count) { return pumpUntil([&] { return results.size() >= count; }); }
    const base::Dictionary& last() const { return results.back(); }

    std::vector<base::Dictionary> results;
    bool allOnMainThread = true;

private:
    RecordingRequester() = default;
};

// Counts the HTTP client's finished requests, so a test can tell that a request that reports nothing is over.
class CompletionCounter {
public:
    CompletionCounter() : _observer(std::make_shared<Observer>()) {
        base::NotificationCenter::defaultCenter()->addObserver(
            _observer, net::HTTPClientTaskDidCompleteNotification, nullptr, [this](const auto&) { ++_count; });
    }
    ~CompletionCounter() { base::NotificationCenter::defaultCenter()->removeObserver(_observer.get()); }
    int count() const { return _count; }
    // Waits until that many requests have finished and their completions have run.
    bool waitFor(int count) {
        if (!pumpUntil([&] { return _count >= count; })) return false;
        bool drained = false;
        base::RunLoop::main().post([&] { drained = true; });
        return pumpUntil([&] { return drained; });
    }

private:
    class Observer : public base::Object {};
    std::shared_ptr<Observer> _observer;
    int _count = 0;
};

// A reference server per test, the features the test turns on, a fresh shared operation service and cookie jar.
class OperationTest : public ::testing::Test {
protected:
    void SetUp() override {
        net::CookieStore::shared()->removeAllCookies();
        orvix::OrvixOperationService::destroyInstance();
        setFeatures({});
        server = std::make_unique<zentile::test::ReferenceServer>(serverArguments());
        orvix::OrvixOperationService::setBaseURLWithBaseURL(baseURL());
    }
    void TearDown() override {
        orvix::OrvixOperationService::destroyInstance();
        server.reset();
        orvix::AppConfiguration::setSharedAppConfiguration(nullptr);
        net::CookieStore::shared()->removeAllCookies();
    }
    virtual std::vector<std::string> serverArguments() const { return {}; }

    void setFeatures(std::set<std::string> features) {
        auto configuration = orvix::AppConfiguration::create();
        configuration->setFeatures(std::move(features));
        orvix::AppConfiguration::setSharedAppConfiguration(configuration);
    }
    net::URL baseURL() const { return *net::URL::parse(server->baseURL()); }
    net::URL url(const std::string& path) const { return *net::URL::parse(server->baseURL() + path); }
    // /_control/application with the query; asserts that the server took it.
    void control(const std::string& query, const std::string& body = {}) {
        auto answer = server->control("POST", "/_control/application?" + query, body, "text/plain");
        ASSERT_EQ(answer.status, 200) << answer.body;
    }
    std::shared_ptr<RecordingRequester> perform(base::Dictionary request) {
        auto requester = RecordingRequester::create();
        orvix::OrvixOperationService::getSharedInstance()->performOperationWithParams(request, requester);
        return requester;
    }
    // The "JSESSIONID" cookies the shared jar holds for the server.
    std::size_t sessionCookies() const {
        std::size_t count = 0;
        for (const auto& cookie : net::CookieStore::shared()->cookiesForURL(baseURL()))
            if (cookie.name == "JSESSIONID") ++count;
        return count;
    }

    std::unique_ptr<zentile::test::ReferenceServer> server;
};

}  // namespace orvixtest
