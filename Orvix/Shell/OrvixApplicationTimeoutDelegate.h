#pragma once
// What the application object reports to its delegate about the idle timer: the warning, some time before the
// idle timeout, and the timeout itself, with whether to tell the user (true when it ran out in the foreground,
// false when it ran out in the background). Main thread.
#include "platform/ui/ApplicationDelegate.h"

namespace orvix {

class OrvixApplication;

class OrvixApplicationTimeoutDelegate : public ui::ApplicationDelegate {
public:
    virtual void applicationWillIdleTimeout(OrvixApplication& application) = 0;
    virtual void applicationDidIdleTimeout(OrvixApplication& application, bool displayTimeoutAlert) = 0;
};

}  // namespace orvix
