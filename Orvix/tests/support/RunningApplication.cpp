/*
 * Brings up the application inside a test process, signs it in to a reference server and takes it
 * down again. start() resets shared state and installs the application and its delegate but does
 * not launch; signInTo() adds the server, launches and drives the main run loop until the session
 * is accepted. stop() relies on the delegate made by start(), so the order is start, optionally
 * signInTo, then stop.
 */
#include "support/RunningApplication.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Orvix/Appearance/TovAppearance.h"
#include "Orvix/Configuration/SettingsBundleDefaults.h"
#include "Orvix/Preferences/UserPreferences.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Orvix/ServerScreens/TovLoginViewController.h"
#include "Orvix/Servers/ServerEntry.h"
#include "Orvix/Servers/ServerEntryList.h"
#include "Orvix/SessionControl/Session.h"
#include "Orvix/SessionControl/SessionController.h"
#include "Orvix/Shell/OrvixAppController.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/net/CookieStore.h"
#include "support/ReferenceServer.h"
#include "support/ScopedAppBundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest {

namespace {
// Applies to each of the two waits in signInTo separately, not to the sign-in as a whole.
constexpr double kSignInPatience = 30;
}

// Files of the same name in the bundle are overwritten, so a test's own configuration has to be
// written after this call. A failed copy throws std::filesystem::filesystem_error.
void copyShippedResources(ScopedAppBundle& bundle) {
    std::filesystem::copy(ScopedAppBundle::shippedResources(), bundle.path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

void RunningApplication::start() {
    TovAppearance::applyBrandStyle();
    auto defaults = base::UserDefaults::standardUserDefaults();
    defaults->registerDefaults(tovSettingsBundleDefaults());
    defaults->setBool(false, UserDefaultDemoServerMode);
    net::CookieStore::shared()->removeAllCookies();
    // Any operation service left by an earlier test goes before the new application and delegate
    // exist.
    OrvixOperationService::destroyInstance();
    application = OrvixApplication::create();
    ui::Application::setSharedApplication(application);
    delegate = VarnelAppDelegate::create();
    application->setDelegate(delegate);
    // Keeps the displaced services delegate so that stop() can put it back.
    previous = AppServices::setApplicationDelegate(delegate);
}

// A failed ASSERT leaves only this function, and the caller carries on; a test that needs the
// session must check for a fatal failure after the call.
void RunningApplication::signInTo(const zentile::test::ReferenceServer& server) {
    auto entry = ServerEntry::create();
    entry->setServerName("Reference");
    entry->setServerAddress("127.0.0.1:" + std::to_string(server.port()));
    ServerEntryList::create()->addServerEntry(entry);
    const auto& app = delegate->orvixAppController();
    ASSERT_TRUE(delegate->applicationDidFinishLaunchingWithOptions(*application, {}));
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] {
            // The cast gives null both when nothing is presented and when another controller is,
            // so the wait goes on until the login screen itself appears.
            return std::dynamic_pointer_cast<TovLoginViewController>(
                       app->orvixMainNavigationController()->presentedViewController()) != nullptr;
        },
        kSignInPatience));
    delegate->performAction({{WorkflowActionTypeKey, 8}, {"UserName", server.user()}, {"Password", server.password()}});
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] {
            // The controller is fetched anew on each check and may still be null while the sign-in
            // is under way.
            const auto& controller = app->sessionController();
            return controller && controller->authenticationStatus() == SessionAuthenticationStatus::accepted;
        },
        kSignInPatience));
}

void RunningApplication::stop() {
    // The logout flag has to be cleared before the controllers are, since clearing them may end
    // the session. Without a session controller, as when signInTo was not called, there is nothing
    // to change.
    if (const auto& controller = delegate->orvixAppController()->sessionController())
        controller->session()->setLogoutWhenSessionEnds(false);
    delegate->orvixAppController()->clearViewAndWorkflowControllers();
    application->setDelegate(nullptr);
    AppServices::setApplicationDelegate(previous);
    OrvixOperationService::destroyInstance();
    net::CookieStore::shared()->removeAllCookies();
}

}  // namespace orvixtest
