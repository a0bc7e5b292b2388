#pragma once
// The application object: one per process (sharedApplication; the program's entry may install a subclass). It
// keeps the delegate, the lifecycle state, background execution time, the network-activity indicator's flag,
// the interface orientation (settable, as the headless platform has no status bar to ask) and the URLs it was
// asked to open; every touch event passes through sendEvent, which subclasses may override to watch input.
//
// Lifecycle: the headless platform has no system to report events, so the program's entry, a display backend or
// a test reports them through finishLaunching, becomeActive, resignActive, enterBackground, enterForeground,
// terminate and receiveMemoryWarning. Each changes the state, calls the delegate, then posts its notification on
// the default center with the application as the object. Returning to the foreground is two steps, as on the
// platform (enterForeground, then becomeActive), and a URL may be delivered between them (deliverURL).
//
// Background time: beginBackgroundTask gives an identifier (never BackgroundTaskInvalid) and keeps the handler;
// once the application has been in the background for the allowance (180 s unless set), every task still open
// has its handler called, and a task its handler left open is ended then (logged). Ending an unknown or ended
// identifier is logged and ignored. Timers run on the installed clock.
//
// Main thread only, except statusBarOrientation, which any thread may read.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Value.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/InterfaceOrientation.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Window.h"

namespace base {
class Timer;
}

namespace ui {

class Event;

enum class ApplicationState : long { Active = 0, Inactive = 1, Background = 2 };

using BackgroundTaskIdentifier = unsigned long;
inline constexpr BackgroundTaskIdentifier BackgroundTaskInvalid = 0;

extern const char* const ApplicationDidFinishLaunchingNotification;
extern const char* const ApplicationDidBecomeActiveNotification;
extern const char* const ApplicationWillResignActiveNotification;
extern const char* const ApplicationDidEnterBackgroundNotification;
extern const char* const ApplicationWillEnterForegroundNotification;
extern const char* const ApplicationWillTerminateNotification;
extern const char* const ApplicationDidReceiveMemoryWarningNotification;
// The launch options' key of the URL that launched the application.
extern const char* const ApplicationLaunchOptionsURLKey;

class Application : public Responder {
public:
    static std::shared_ptr<Application> sharedApplication();
    // The program's entry and tests install the process's application object; nullptr installs a plain one.
    static void setSharedApplication(std::shared_ptr<Application> application);
    static std::shared_ptr<Application> create();
    ~Application() override;

    // Held strongly, as the program's entry keeps its delegate for the life of the process.
    std::shared_ptr<ApplicationDelegate> delegate() const { return _delegate; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { _delegate = std::move(delegate); }

    std::shared_ptr<Window> keyWindow() const { return Window::keyWindow(); }
    // Back to front.
    std::vector<std::shared_ptr<Window>> windows() const { return Window::allWindows(); }

    InterfaceOrientation statusBarOrientation() const { return _statusBarOrientation.load(); }
    void setStatusBarOrientation(InterfaceOrientation orientation) { _statusBarOrientation = orientation; }

    ApplicationState applicationState() const { return _state; }

    // Touch events from the touch simulator or a backend: to the window of their touches.
    virtual void sendEvent(const Event& event);

    // Background execution time.
    BackgroundTaskIdentifier beginBackgroundTask(std::function<void()> expirationHandler);
    void endBackgroundTask(BackgroundTaskIdentifier identifier);
    bool isBackgroundTaskActive(BackgroundTaskIdentifier identifier) const;
    std::size_t activeBackgroundTaskCount() const { return _tasks.size(); }
    // Seconds left in the background; a very large number in the foreground.
    double backgroundTimeRemaining() const;
    double backgroundTimeAllowance() const { return _allowance; }
    // Tasks whose handler left them open when the time ran out (the platform would stop such an application).
    unsigned long backgroundTasksLeftOpenAtExpiry() const { return _leftOpen; }
    void setBackgroundTimeAllowance(double seconds) { _allowance = seconds > 0 ? seconds : 0; }

    // Opening URLs: http, https, mailto and the schemes registered with registerURLScheme can be opened. Each one opened
    // is handed to the URL opener, whose answer the completion gets, and kept by nothing here (an address may carry
    // patient details in its query). Without an opener (tests, headless runs) it is recorded in order instead
    // (openedURLs), and that succeeds. The program installs the desktop's opener (DesktopURLOpener::open, which runs
    // xdg-open).
    // The desktop's opener answers whether its program started; that program may find nothing to open the address
    // with only later. The opener then calls `settled` once (on any thread): false when the program failed soon
    // after its start, true once the program has the address (it ended succeeding, or ran past the time such a
    // failure shows in). openURL hands a false to the main loop as failedLater.
    using URLOpener = std::function<bool(const std::string& url)>;
    using ReportingURLOpener = std::function<bool(const std::string& url, std::function<void(bool opened)> settled)>;
    bool canOpenURL(const std::string& url) const;
    void openURL(const std::string& url, std::function<void(bool success)> completion = {},
                 std::function<void()> failedLater = {});
    // One answer for the address, on the main loop in a later pass: false when it could not be handed over or its
    // program found nothing to open it with, true once the opener has it (at once for an opener that reports nothing
    // later, and without an opener).
    void openURLWithOutcome(const std::string& url, std::function<void(bool opened)> outcome);
    const std::vector<std::string>& openedURLs() const { return _openedURLs; }
    void registerURLScheme(const std::string& scheme);
    void setURLOpener(URLOpener opener);
    void setReportingURLOpener(ReportingURLOpener opener) { _urlOpener = std::move(opener); }
    bool hasURLOpener() const { return static_cast<bool>(_urlOpener); }

    bool isNetworkActivityIndicatorVisible() const { return _networkActivityIndicatorVisible; }
    void setNetworkActivityIndicatorVisible(bool visible);

    // Lifecycle events (see above).
    bool finishLaunching(const base::Dictionary& options = {});
    void becomeActive();
    void resignActive();
    void enterBackground();
    void enterForeground();
    void terminate();
    void receiveMemoryWarning();
    // A URL handed to the application from outside (a link, another application).
    bool deliverURL(const std::string& url, const base::Dictionary& options = {});

    bool isKindOfClassNamed(std::string_view name) const override;

protected:
    Application() = default;

private:
    friend int ApplicationMain(std::shared_ptr<Application>, std::shared_ptr<ApplicationDelegate>,
                               const base::Dictionary&);
    void post(const char* name);
    // Hands the address to the opener (or records it); false when it cannot be opened or its program did not start.
    bool handOverURL(const std::string& url, std::function<void(bool)> settled);
    void armExpiry();
    void expireBackgroundTasks();

    std::shared_ptr<ApplicationDelegate> _delegate;
    std::atomic<InterfaceOrientation> _statusBarOrientation{InterfaceOrientation::Portrait};
    ApplicationState _state = ApplicationState::Inactive;
    struct Task {
        std::function<void()> expirationHandler;
        bool expired = false;
    };
    std::map<BackgroundTaskIdentifier, Task> _tasks;
    BackgroundTaskIdentifier _nextTask = 1;
    double _allowance = 180;
    double _enteredBackgroundAt = 0;
    unsigned long _leftOpen = 0;
    std::shared_ptr<base::Timer> _expiryTimer;
    std::vector<std::string> _openedURLs;
    ReportingURLOpener _urlOpener;
    std::vector<std::string> _schemes;
    bool _networkActivityIndicatorVisible = false;
    bool _runningMainLoop = false;
};

}  // namespace ui
