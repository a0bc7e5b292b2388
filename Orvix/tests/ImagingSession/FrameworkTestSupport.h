#pragma once
// What the imaging-session tests share: pumping the main loop until a condition holds, the server's control
// answers read as XML, and a framework connected to a reference server of its own.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Zentile/Framework/ZTFramework.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/Transport/ZTBasicAuthorizationInfo.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/RunLoop.h"
#include "support/ReferenceServer.h"

namespace orvixtest::imaging {

inline constexpr double kPatience = 20.0;

// An object to hold notification registrations.
struct Observer : base::Object {};

inline bool pumpUntil(const std::function<bool()>& condition, double seconds = kPatience) {
    return base::RunLoop::main().runUntil(condition, seconds);
}

// Runs what the main loop holds now, and what that posted, a bounded number of rounds.
inline void drainMainLoop() {
    for (int round = 0; round < 50; ++round) {
        bool ran = false;
        base::RunLoop::main().post([&ran] { ran = true; });
        pumpUntil([&ran] { return ran; });
        if (base::RunLoop::main().pendingTaskCount() == 0) return;
    }
}

inline std::shared_ptr<zentile::ZTXmlElement> controlXml(const zentile::test::ReferenceServer& server,
                                                const std::string& pathAndQuery) {
    auto answer = server.control("GET", pathAndQuery);
    if (answer.status != 200) return nullptr;
    return zentile::ZTXmlElement::elementWithXMLString(answer.body);
}

// Every recorded command of the type, in the order the server received them.
inline std::vector<std::shared_ptr<zentile::ZTXmlElement>> commandsOfType(const std::shared_ptr<zentile::ZTXmlElement>& batches,
                                                                 const std::string& type) {
    std::vector<std::shared_ptr<zentile::ZTXmlElement>> out;
    if (!batches) return out;
    for (const auto& batch : batches->elementsForName("batch")) {
        auto commands = batch->childForName("commands");
        if (!commands) continue;
        for (const auto& command : commands->elementsForName("command")) {
            if (command->getChildText("__Type") == type) out.push_back(command);
        }
    }
    return out;
}

// A framework whose web client has connected to the reference server and received its state.
class ConnectedFrameworkTest : public zentile::test::ReferenceServerTest {
protected:
    void SetUp() override {
        ReferenceServerTest::SetUp();
        framework = zentile::ZTFramework::create();
        framework->client()->setAuthorizationInfo(
            zentile::ZTBasicAuthorizationInfo::create(server->user(), server->password()));
        base::Dictionary parameters;
        parameters.set("AcceptLanguage", "en-GB");
        framework->client()->connect(server->applicationURL(), parameters);
        ASSERT_TRUE(pumpUntil([this] { return framework->isStateInitialized(); }));
    }
    void TearDown() override {
        if (framework) {
            auto client = framework->client();
            if (client->isConnected()) client->disconnectSynchronous();
            pumpUntil([&] { return !client->isConnected() && !client->disconnectionInProgress(); });
            drainMainLoop();
            framework.reset();
            drainMainLoop();
        }
        ReferenceServerTest::TearDown();
    }

    // Waits until the server has recorded a command of the type and answers every one of them.
    std::vector<std::shared_ptr<zentile::ZTXmlElement>> waitForCommands(const std::string& type, std::size_t count = 1) {
        std::vector<std::shared_ptr<zentile::ZTXmlElement>> found;
        pumpUntil([&] {
            found = commandsOfType(controlXml(*server, "/_control/batches"), type);
            return found.size() >= count;
        });
        return found;
    }
    // The text at the path of the server's copy of the state (nullopt when missing).
    std::optional<std::string> serverValue(const std::string& path) {
        auto state = controlXml(*server, "/_control/state");
        if (!state) return std::nullopt;
        return state->getText(path);
    }

    std::shared_ptr<zentile::ZTFramework> framework;
};

}  // namespace orvixtest::imaging
