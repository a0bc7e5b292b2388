#pragma once
// What the session tests share: a bundle whose configuration names the reference server's plug-in, a documents
// directory for the user's server list, the recording application delegate, a fresh operation service and cookie
// jar, a reference server per test, and a recorder of the controller's announced statuses.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Orvix/Configuration/AppConfiguration.h"
#include "Operations/OperationTestSupport.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Orvix/Servers/ServerEntryList.h"
#include "Orvix/SessionControl/SessionController.h"
#include "platform/base/UserDefaults.h"
#include "platform/net/CookieStore.h"
#include "support/LogCapture.h"
#include "support/RecordingAppServices.h"
#include "support/ReferenceServer.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedDocumentsDirectory.h"

namespace orvixtest {

using Status = orvix::SessionAuthenticationStatus;

// Every status announced, in order, read inside the announcement.
class StatusRecorder : public base::Object {
public:
    static std::shared_ptr<StatusRecorder> observe(const orvix::SessionController::Ref& controller) {
        std::shared_ptr<StatusRecorder> recorder(new StatusRecorder);
        controller->addObserver(recorder, orvix::SessionControllerAuthenticationStatusKey, [raw = recorder.get()](base::Object& object, const std::string&) {
            raw->statuses.push_back(static_cast<orvix::SessionController&>(object).authenticationStatus());
        });
        return recorder;
    }
    bool waitFor(Status status) const {
        return pumpUntil([&] { return !statuses.empty() && statuses.back() == status; });
    }
    std::vector<Status> statuses;

private:
    StatusRecorder() = default;
};

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        net::CookieStore::shared()->removeAllCookies();
        orvix::OrvixOperationService::destroyInstance();
        configure({});
        base::UserDefaults::standardUserDefaults()->setBool(true, "logging_preference");
        server = std::make_unique<zentile::test::ReferenceServer>(serverArguments());
    }
    void TearDown() override {
        // Requests still under way report later, perhaps inside another test: ended sessions ignore them.
        for (const auto& controller : controllers) {
            controller->session()->setLogoutWhenSessionEnds(false);
            controller->endSessionOpenReturnURL(false);
        }
        controllers.clear();
        orvix::OrvixOperationService::destroyInstance();
        server.reset();
        net::CookieStore::shared()->removeAllCookies();
    }
    virtual std::vector<std::string> serverArguments() const { return {}; }

    // The configuration: the reference server's plug-in and these features.
    void configure(const std::set<std::string>& features) {
        base::Array names(features.begin(), features.end());
        bundle.writeConfiguration({{"compatiblePluginNames", "imageviewer"}, {"features", names}});
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(server->port()); }
    net::URL url(const std::string& text) const { return *net::URL::parse(text); }
    // The URL the shell makes for a picked server.
    net::URL serverURL() const { return url("http://" + address()); }
    // A launch URL for the reference server.
    net::URL launchURL(const std::string& pathAndQuery) const { return url("orvix://" + address() + pathAndQuery); }
    // The reference server in the user's list, so that launches to it ask nothing about the server.
    void listServer() const {
        auto entry = orvix::ServerEntry::create();
        entry->setServerName("reference");
        entry->setServerAddress(address());
        orvix::ServerEntryList::create()->addServerEntry(entry);
    }

    orvix::SessionController::Ref makeController(const net::URL& from, bool launched) {
        auto controller = orvix::SessionController::create(from, launched);
        recorder = StatusRecorder::observe(controller);
        controllers.push_back(controller);
        return controller;
    }
    // The operation kept in the shared service's slot for the kind (none: no such request was made).
    std::shared_ptr<base::Object> kept(orvix::OrvixOperation kind) const {
        return orvix::OrvixOperationService::getSharedInstance()->keptOperation(kind);
    }
    std::vector<std::string> alertTitles() const {
        std::vector<std::string> titles;
        for (const auto& call : app->callsNamed("showModalAlert")) titles.push_back(call.arguments["title"].textValue());
        return titles;
    }
    std::string lastAlertMessage() const {
        auto alerts = app->callsNamed("showModalAlert");
        return alerts.empty() ? std::string() : alerts.back().arguments["message"].textValue();
    }
    // /_control/application with the query; asserts that the server took it.
    void control(const std::string& query) {
        auto answer = server->control("POST", "/_control/application?" + query, {}, "text/plain");
        ASSERT_EQ(answer.status, 200) << answer.body;
    }
    // The "JSESSIONID" cookies the shared jar holds for the server.
    std::size_t sessionCookies() const {
        std::size_t count = 0;
        for (const auto& cookie : net::CookieStore::shared()->cookiesForURL(serverURL()))
            if (cookie.name == "JSESSIONID") ++count;
        return count;
    }
    // Signs the reference server's user in (typed on the login screen) from a controller that asked for it.
    void login(const orvix::SessionController::Ref& controller, const std::string& password) {
        controller->authenticateSessionWithUserName(server->user(), password);
    }

    ScopedAppBundle bundle;
    ScopedDocumentsDirectory documents;
    RecordingAppServices::Installation app = RecordingAppServices::install();
    LogCapture log;
    std::unique_ptr<zentile::test::ReferenceServer> server;
    std::shared_ptr<StatusRecorder> recorder;
    std::vector<orvix::SessionController::Ref> controllers;
};

}  // namespace orvixtest
