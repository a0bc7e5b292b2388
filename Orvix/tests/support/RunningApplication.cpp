#include "support/RunningApplication.h"

#include <filesystem>

#include "Appearance/TovAppearance.h"
#include "Foundation/NSUserDefaults+TOVExtensions.h"
#include "Foundation/UserPreferences.h"
#include "Operations/OrvixOperationService.h"
#include "Session/Session.h"
#include "Session/SessionController.h"
#include "Shell/OrvixAppController.h"
#include "base/UserDefaults.h"
#include "net/CookieStore.h"
#include "support/ScopedAppBundle.h"
#include "ui/Application.h"

namespace orvixtest {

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
    OrvixOperationService::destroyInstance();
    application = OrvixApplication::create();
    ui::Application::setSharedApplication(application);
    delegate = VarnelAppDelegate::create();
    application->setDelegate(delegate);
    previous = AppServices::setApplicationDelegate(delegate);
}

void RunningApplication::stop() {
    if (const auto& controller = delegate->orvixAppController()->sessionController())
        controller->session()->setLogoutWhenSessionEnds(false);
    delegate->orvixAppController()->clearViewAndWorkflowControllers();
    application->setDelegate(nullptr);
    AppServices::setApplicationDelegate(previous);
    OrvixOperationService::destroyInstance();
    net::CookieStore::shared()->removeAllCookies();
}

}  // namespace orvixtest
