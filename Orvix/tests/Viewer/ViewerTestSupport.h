#pragma once
// What the viewer's tests share: a framework whose client state the test fills, the recording application
// delegate with a current session on a server of a chosen protocol, the application log, and builders of the
// layout's state elements.
//
// Waiting is always "pump the main run loop until a condition holds", with a generous bound.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Orvix/Configuration/Version.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/Servers/Server.h"
#include "Orvix/Servers/ServerInfo.h"
#include "Orvix/SessionControl/Session.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/RunLoop.h"
#include "support/LogCapture.h"
#include "support/RecordingAppServices.h"

namespace viewertest {

inline constexpr double kPatience = 20.0;

inline bool pumpUntil(const std::function<bool()>& condition, double seconds = kPatience) {
    return base::RunLoop::main().runUntil(condition, seconds);
}

// Runs everything the main loop has been handed so far (state handlers included: they are posted).
inline void drainMainLoop() {
    auto done = std::make_shared<std::atomic<bool>>(false);
    base::RunLoop::main().post([done] { done->store(true); });
    pumpUntil([done] { return done->load(); });
}

inline zentile::ZTXmlElement::Ref xml(const std::string& text) {
    auto element = zentile::ZTXmlElement::elementWithXMLString(text);
    EXPECT_TRUE(element) << text;
    return element;
}

// An object to observe notifications with (or to post as an object of no interest).
inline std::shared_ptr<base::Object> makeObserver() {
    struct Observer : base::Object {};
    return std::make_shared<Observer>();
}

// A server whose compatibility is judged from that protocol.
inline orvix::Server::Ref serverWithProtocol(const std::string& protocol) {
    auto server = orvix::Server::create();
    auto info = orvix::ServerInfo::create();
    info->setProtocolVersion(orvix::Version::versionFromString(protocol));
    server->setServerInfo(info);
    return server;
}

// One "/ViewList" entry: "GUID-" and the identifier as its name.
inline std::string viewEntry(const std::string& guid, const std::string& type, const std::string& name) {
    return "<GUID-" + guid + "><Type>" + type + "</Type><ViewName>" + name + "</ViewName></GUID-" + guid + ">";
}

// One "/Layout/ImageCellList" entry; no "CellGuid" child when none is given.
inline std::string imageCell(const std::string& viewGuid, const std::optional<std::string>& cellGuid, double x0,
                             double x1, double y0, double y1) {
    auto number = [](double value) { return std::to_string(value); };
    return "<ImageCell><ViewGuid>" + viewGuid + "</ViewGuid>" +
           (cellGuid ? "<CellGuid>" + *cellGuid + "</CellGuid>" : std::string()) + "<x0>" + number(x0) + "</x0><x1>" +
           number(x1) + "</x1><y0>" + number(y0) + "</y0><y1>" + number(y1) + "</y1></ImageCell>";
}

// Fixed identifiers that read well in failures.
inline std::string guidText(int n) {
    char text[37];
    std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012x", n, n);
    return text;
}

// A framework of its own (not connected) whose client state the test writes, and a current session whose server
// speaks the protocol the test chooses.
class ViewerStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        framework = zentile::ZTFramework::create();
        session = orvix::Session::createWithURL(*net::URL::parse("http://127.0.0.1:1"));
        useProtocol("4.1.0");
        app->setCurrentSession(session);
    }
    void TearDown() override { drainMainLoop(); }

    void useProtocol(const std::string& protocol) { session->setServer(serverWithProtocol(protocol)); }
    const orvix::Server::Ref& server() const { return session->server(); }
    std::shared_ptr<zentile::ZTApplicationState> state() const { return framework->state(); }
    std::shared_ptr<zentile::ZTXmlStateManager> stateManager() const { return framework->state()->stateManager(); }

    // The client state becomes the body inside "ApplicationState", as a state document would make it, and the
    // handlers it raises have run.
    void loadState(const std::string& body) {
        state()->initialize(xml("<ApplicationState>" + body + "</ApplicationState>"));
        state()->clearChanges();
        drainMainLoop();
    }
    // A server's change of one value, delivered to the handlers. A path the tree lacks is written as the client's
    // own change (and is then among what the next state update sends).
    void serverSets(const std::string& path, const std::string& value) {
        if (stateManager()->getValueWithAppStatePath(path))
            state()->merge(xml("<DiffScript><Diff><Type>Modified</Type><Path>" + path + "/</Path><Value>" + value +
                               "</Value></Diff></DiffScript>"));
        else
            state()->setAppStatePathWithValue(path, value);
        drainMainLoop();
    }
    // The subtree at the path replaced by the element, delivered to the handlers.
    void replaceTree(const std::string& path, const std::string& element) {
        stateManager()->deleteTree(path);
        stateManager()->setTree(path, xml(element));
        drainMainLoop();
    }
    // What the next state update would send (and, producing it, counts as sent).
    std::string pendingDifference() { return state()->difference()->XMLString(); }
    // The value at the path in the tree as the server is known to have it (after the differences produced so far).
    std::optional<std::string> sentValue(const std::string& path) {
        auto root = state()->copyServerState();
        return root ? root->getText(path.substr(1)) : std::nullopt;
    }

    orvixtest::RecordingAppServices::Installation app = orvixtest::RecordingAppServices::install();
    orvixtest::LogCapture log;
    std::shared_ptr<zentile::ZTFramework> framework;
    orvix::Session::Ref session;
};

}  // namespace viewertest
