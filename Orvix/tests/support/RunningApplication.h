#pragma once
// The program as the tests of whole screens start it: the brand's style, the settings' defaults with the
// demonstration servers off, no cookies, a fresh operation service, and the application object with its delegate
// installed as the platform's and the application services'. stop() clears the delegate's screens and controllers
// without a logout and empties the operation service and the cookie jar again.
//
// Before start() the test copies the shipped resources into its bundle (copyShippedResources) and writes its own
// configuration and settings.
#include <memory>

#include "Orvix/Services/AppServices.h"
#include "Orvix/Shell/OrvixApplication.h"
#include "Orvix/Shell/VarnelAppDelegate.h"

namespace orvixtest {

class ScopedAppBundle;
}  // namespace orvixtest
namespace zentile::test {
class ReferenceServer;
}
namespace orvixtest {

// The resources the program ships, copied into the test's bundle.
void copyShippedResources(ScopedAppBundle& bundle);

struct RunningApplication {
    void start();
    void stop();
    // The reference server added as the only (default) server, the program launched to its login, and its user
    // signed in (WorkflowActionAuthenticate) until the session accepts.
    void signInTo(const zentile::test::ReferenceServer& server);

    orvix::OrvixApplication::Ref application;
    orvix::VarnelAppDelegate::Ref delegate;
    std::shared_ptr<orvix::AppServices> previous;
};

}  // namespace orvixtest
