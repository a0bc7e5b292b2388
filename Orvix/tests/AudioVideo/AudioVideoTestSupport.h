#pragma once
// What the audio-video tests share: the signed-in operation fixture with a recorded server protocol that allows
// audio-video, the scripts and the request record of the reference server's configuration routes, and result
// dictionaries without the service's generation stamp.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "Operations/ListOperationTestSupport.h"
#include "Orvix/Preferences/UserPreferences.h"
#include "platform/base/UserDefaults.h"

namespace orvixtest {

class AudioVideoOperationTest : public ListOperationTest {
protected:
    void SetUp() override {
        recordProtocol("4.1.0");
        ListOperationTest::SetUp();
    }
    void TearDown() override {
        ListOperationTest::TearDown();
        base::UserDefaults::standardUserDefaults()->removeObjectForKey(orvix::UserDefaultStoredMostRecentServer);
    }
    static void recordProtocol(const std::string& version) {
        base::UserDefaults::standardUserDefaults()->setObject(base::Value(version), orvix::UserDefaultStoredMostRecentServer);
    }
    // /_control/configuration with the query; asserts the server took it.
    void configure(const std::string& query, const std::string& body = {}) {
        auto answer = server->control("POST", "/_control/configuration?" + query, body, "text/plain");
        ASSERT_EQ(answer.status, 200) << answer.body;
    }
    // The targets (path and query) that the configuration route received, in order.
    std::vector<std::string> targets(const std::string& route) const {
        std::vector<std::string> found;
        const std::string document = server->control("GET", "/_control/configuration").body;
        static const std::regex kRequest(R"re(<request route="([a-z]+)"[^>]* target="([^"]*)")re");
        for (std::sregex_iterator it(document.begin(), document.end(), kRequest), end; it != end; ++it)
            if ((*it)[1] == route) found.push_back((*it)[2]);
        return found;
    }
    // The result as the operation built it: without the generation the service stamps on it.
    static base::Dictionary unstamped(base::Dictionary result) {
        result.remove(orvix::OperationGenerationKey);
        return result;
    }
    static std::string show(const base::Dictionary& result) { return base::Value(result).description(); }
};

}  // namespace orvixtest
