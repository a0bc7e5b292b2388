#pragma once
// What the help tests share: the shipped bundle with a configuration of the test's choosing (the shipped templates
// unless replaced), a reference server signed in through the form login, a current session on it through the
// recording application delegate, the stored server version, and a key window.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/Configuration/Version.h"
#include "Orvix/Preferences/UserPreferences.h"
#include "Operations/ListOperationTestSupport.h"
#include "Orvix/Servers/ServerInfo.h"
#include "Orvix/SessionControl/Session.h"
#include "platform/base/UserDefaults.h"
#include "support/RecordingAppServices.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedUiState.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

namespace orvixtest {

class HelpTest : public ListOperationTest {
protected:
    void SetUp() override {
        std::filesystem::copy(ScopedAppBundle::shippedResources(), bundle.path(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        ListOperationTest::SetUp();
        configure({});
        window = ScopedUiState::keyWindow();
    }
    void TearDown() override {
        window->setRootViewController(nullptr);
        ListOperationTest::TearDown();
    }

    // The shipped configuration with these features, its entries replaced or added by `entries`.
    void configure(const std::vector<std::string>& features, const base::Dictionary& entries = {}) {
        auto shipped = orvix::AppConfiguration::appConfigurationWithContentsOfFile(ScopedAppBundle::shippedResources() +
                                                                            "/configuration.plist");
        base::Array names;
        for (const auto& feature : features) names.push_back(feature);
        base::Dictionary configuration{
            {"features", names},
            {"userGuideURLTemplate", shipped->userGuideURLTemplate().value_or("")},
            {"htmlUserGuideURLTemplate", shipped->htmlUserGuideURLTemplate().value_or("")},
            {"ifuURLTemplate", shipped->IFUURLTemplate().value_or("")},
            {"aboutURLTemplate", shipped->aboutURLTemplate().value_or("")},
            {"ambientLightTestURLTemplate", shipped->ambientLightTestURLTemplate().value_or("")},
            {"contactURL", server->baseURL() + "/contact/"},
        };
        for (const auto& [key, value] : entries) configuration.set(key, value);
        bundle.writeConfiguration(configuration);
    }
    // A current session on the reference server (or at the address), speaking that protocol (none: no information).
    void useSession(const std::optional<std::string>& protocol, const std::optional<std::string>& address = std::nullopt) {
        const std::string base = address.value_or(server->baseURL());
        session = orvix::Session::createWithURL(*net::URL::parse("orvix" + base.substr(base.find(':'))));
        if (protocol) {
            auto info = orvix::ServerInfo::create();
            info->setProtocolVersion(orvix::Version::versionFromString(*protocol));
            session->server()->setServerInfo(info);
        }
        services->setCurrentSession(session);
    }
    void noSession() {
        session.reset();
        services->setCurrentSession(nullptr);
    }
    // The protocol of the server last checked, as the compatibility check keeps it (none: nothing stored).
    static void storeServerVersion(const std::optional<std::string>& version) {
        auto defaults = base::UserDefaults::standardUserDefaults();
        if (version) defaults->setObject(*version, orvix::UserDefaultStoredMostRecentServer);
        else defaults->removeObjectForKey(orvix::UserDefaultStoredMostRecentServer);
    }
    static std::shared_ptr<ui::TabBarController> tabsOf(const std::shared_ptr<ui::NavigationController>& screen) {
        return screen && !screen->viewControllers().empty()
                   ? std::dynamic_pointer_cast<ui::TabBarController>(screen->viewControllers().front())
                   : nullptr;
    }

    ScopedAppBundle bundle;
    ScopedUiState state;
    RecordingAppServices::Installation services = RecordingAppServices::install();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<orvix::Session> session;
};

}  // namespace orvixtest
