#pragma once
// What the list-operation tests share: a reference server per test, signed in through the form login (its study
// catalogue answers only to a signed-in cookie), the current server for addresses the server gives relative to
// itself, and reading what the catalogue's routes received.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "Orvix/Configuration/Utilities.h"
#include "OperationTestSupport.h"
#include "Orvix/Operations/OrvixAuthenticationOperation.h"
#include "platform/net/PercentEncoding.h"
#include "platform/net/URLCredential.h"

namespace orvixtest {

// The reference server's catalogue (tools/reference-server/README.md).
namespace catalogue {
inline const std::string kChestStudy = "2.25.31415926535.1.1";   // Jane Doe, ACC1001, five series
inline const std::string kAngioStudy = "2.25.31415926535.1.2";   // Jane Doe, ACC1001
inline const std::string kHeadStudy = "2.25.31415926535.1.3";    // Jane Doe, ACC1002, with a RIS report
inline const std::string kBrainStudy = "2.25.31415926535.1.4";   // John Smith
inline const std::string kKneeStudy = "2.25.31415926535.1.5";    // Anna Müller, repository RESEARCH
inline const std::string kAxialSeries = "2.25.31415926535.2.1";  // CT, JPEG thumbnails
inline const std::string kLungSeries = "2.25.31415926535.2.2";   // CT, PNG thumbnails
inline const std::string kFolder = "6f1c2d3e-4b5a-4c7d-8e9f-0a1b2c3d4e5f";
inline const std::string kPhotograph = "2.25.31415926535.9.1";   // PNG, absolute thumbnail address
inline const std::string kDischargeSummary = "2.25.31415926535.9.2";  // PDF, relative thumbnail address
}  // namespace catalogue

class ListOperationTest : public OperationTest {
protected:
    void SetUp() override {
        OperationTest::SetUp();
        const std::string base = server->baseURL();
        orvix::Utilities::setHostURLProvider([base] { return std::optional<std::string>(base); });
        auto credential = net::URLCredential::credentialWithUser(server->user(), server->password(),
                                                                 net::URLCredentialPersistence::ForSession);
        auto login = perform({{orvix::OperationTypeKey, 13}, {"Credentials", credential}});
        ASSERT_TRUE(login->waitForResults(1));
        ASSERT_EQ(login->last()[orvix::SessionAuthenticationResultKey].integerValue(-1), 0);
    }
    void TearDown() override {
        orvix::Utilities::setHostURLProvider(nullptr);
        OperationTest::TearDown();
    }

    // /_control/catalogue with the query (fail.ROUTE, body.ROUTE, type.ROUTE, clear); asserts the server took it.
    void script(const std::string& query, const std::string& body = {}) {
        auto answer = server->control("POST", "/_control/catalogue?" + query, body, "text/plain");
        ASSERT_EQ(answer.status, 200) << answer.body;
    }
    // The targets (path and query as sent) that the catalogue's route received, in order.
    std::vector<std::string> received(const std::string& route) const {
        std::vector<std::string> targets;
        const std::string document = server->control("GET", "/_control/catalogue").body;
        static const std::regex kRequest(R"re(<request route="([a-z]+)" target="([^"]*)")re");
        for (std::sregex_iterator it(document.begin(), document.end(), kRequest), end; it != end; ++it) {
            if ((*it)[1] != route) continue;
            std::string target = (*it)[2];
            for (std::size_t at = target.find("&amp;"); at != std::string::npos; at = target.find("&amp;", at + 1))
                target.replace(at, 5, "&");
            targets.push_back(target);
        }
        return targets;
    }
    // The path of a target.
    static std::string pathOf(const std::string& target) { return target.substr(0, target.find('?')); }
    // The decoded query of a target, in order.
    static std::vector<std::pair<std::string, std::string>> queryOf(const std::string& target) {
        std::vector<std::pair<std::string, std::string>> query;
        const auto mark = target.find('?');
        if (mark == std::string::npos) return query;
        std::string rest = target.substr(mark + 1);
        std::size_t start = 0;
        while (start <= rest.size()) {
            std::size_t end = rest.find('&', start);
            if (end == std::string::npos) end = rest.size();
            const std::string pair = rest.substr(start, end - start);
            const auto equals = pair.find('=');
            query.emplace_back(net::removingPercentEncoding(pair.substr(0, equals)).value_or("?"),
                               equals == std::string::npos
                                   ? std::string()
                                   : net::removingPercentEncoding(pair.substr(equals + 1)).value_or("?"));
            start = end + 1;
        }
        return query;
    }

    // The result dictionary under the key of the requester's last answer.
    static base::Dictionary resultOf(const RecordingRequester& requester, const std::string& key) {
        if (requester.results.empty()) return {};
        const base::Dictionary* inner = requester.last()[key].dictionary();
        return inner ? *inner : base::Dictionary{};
    }
    // The objects of an array entry of a result, as T.
    template <class T>
    static std::vector<std::shared_ptr<T>> objectsOf(const base::Dictionary& result, const std::string& key) {
        std::vector<std::shared_ptr<T>> objects;
        if (const base::Array* array = result[key].array())
            for (const auto& value : *array) objects.push_back(value.objectAs<T>());
        return objects;
    }
    static std::int64_t statusOf(const base::Dictionary& result) { return result[orvix::OperationStatusKey].integerValue(-1); }
};

}  // namespace orvixtest
