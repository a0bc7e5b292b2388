/*
 * Runs the application's lifecycle, its background tasks, the routing of events and the opening of
 * URLs. State moves between Active and Background by way of Inactive, and each step sets the state
 * first, then tells the delegate, then posts the notification. Entering the background starts one
 * timer shared by all open tasks; returning to the foreground or ending the last task cancels it.
 * URLs pass through one gate, handOverURL, whose results are reported through the main run loop.
 */
#include "platform/ui/Application.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <limits>

#include "platform/base/Clock.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"
#include "platform/base/TextValues.h"

namespace ui {

// The lifecycle methods below post these with the application as object, after the matching
// delegate call.
const char* const ApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
const char* const ApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
const char* const ApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
const char* const ApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
const char* const ApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
const char* const ApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
const char* const ApplicationDidReceiveMemoryWarningNotification = "UIApplicationDidReceiveMemoryWarningNotification";
const char* const ApplicationLaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";

namespace {

// Call with installLock held: both the first creation and any replacement go through this
// reference.
std::shared_ptr<Application>& installed() {
    static auto* application = new std::shared_ptr<Application>(Application::create());
    return *application;
}

std::mutex& installLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

}  // namespace

std::shared_ptr<Application> Application::create() { return std::shared_ptr<Application>(new Application); }

Application::~Application() {
    // The timer's callback holds only a weak pointer, so this merely spares the run loop a timer
    // with nothing to do.
    if (_expiryTimer) _expiryTimer->invalidate();
}

std::shared_ptr<Application> Application::sharedApplication() {
    std::lock_guard<std::mutex> guard(installLock());
    return installed();
}

void Application::setSharedApplication(std::shared_ptr<Application> application) {
    // Declared before the guard, so it is destroyed after it: the old application's destructor
    // then runs with the lock free.
    std::shared_ptr<Application> previous;  // released outside the lock
    std::lock_guard<std::mutex> guard(installLock());
    // Null installs a fresh application, so sharedApplication never returns null.
    previous = std::exchange(installed(), application ? std::move(application) : create());
}

// The first touch that has a window decides, and that window gets the whole event once, even if
// other touches belong elsewhere. Without such a touch the application handles it itself.
void Application::sendEvent(const Event& event) {
    for (const auto& touch : event.allTouches()) {
        if (auto window = std::dynamic_pointer_cast<Window>(touch->window())) {
            window->sendEvent(event);
            return;
        }
    }
    sendTouchEvent(event);
}

// ---- lifecycle

void Application::post(const char* name) {
    base::NotificationCenter::defaultCenter()->postNotification(name, shared_from_this());
}

bool Application::finishLaunching(const base::Dictionary& options) {
    // Delegates and observers may replace the shared application; keep holds this one until the
    // method returns. The other lifecycle methods do the same.
    auto keep = shared_from_this();
    _state = ApplicationState::Inactive;
    // The delegate's answer is only passed back: a false does not stop the activation below. No
    // delegate counts as true.
    bool answer = _delegate ? _delegate->applicationDidFinishLaunchingWithOptions(*this, options) : true;
    post(ApplicationDidFinishLaunchingNotification);
    becomeActive();
    return answer;
}

void Application::becomeActive() {
    if (_state == ApplicationState::Active) return;
    auto keep = shared_from_this();
    // From the background, the foreground callbacks come first and leave the state Inactive, then
    // activation follows.
    if (_state == ApplicationState::Background) enterForeground();
    _state = ApplicationState::Active;
    if (_delegate) _delegate->applicationDidBecomeActive(*this);
    post(ApplicationDidBecomeActiveNotification);
}

void Application::resignActive() {
    if (_state != ApplicationState::Active) return;
    auto keep = shared_from_this();
    _state = ApplicationState::Inactive;
    if (_delegate) _delegate->applicationWillResignActive(*this);
    post(ApplicationWillResignActiveNotification);
}

void Application::enterBackground() {
    if (_state == ApplicationState::Background) return;
    auto keep = shared_from_this();
    // Does nothing when already Inactive, so the resign callbacks are not sent twice.
    resignActive();
    _state = ApplicationState::Background;
    // Taken before the delegate is called, because a task begun in there arms the timer from this
    // time.
    _enteredBackgroundAt = base::monotonicNow();
    if (_delegate) _delegate->applicationDidEnterBackground(*this);
    post(ApplicationDidEnterBackgroundNotification);
    armExpiry();
}

void Application::enterForeground() {
    if (_state != ApplicationState::Background) return;
    auto keep = shared_from_this();
    // Stops the countdown without ending the tasks; those still open get a new allowance on the
    // next entry into the background.
    if (_expiryTimer) {
        _expiryTimer->invalidate();
        _expiryTimer.reset();
    }
    _state = ApplicationState::Inactive;
    if (_delegate) _delegate->applicationWillEnterForeground(*this);
    post(ApplicationWillEnterForegroundNotification);
}

void Application::terminate() {
    auto keep = shared_from_this();
    if (_delegate) _delegate->applicationWillTerminate(*this);
    post(ApplicationWillTerminateNotification);
    // Stops the loop only if this application is the one running it.
    if (_runningMainLoop) base::RunLoop::main().stop();
}

// The delegate hears first, then the controllers of the key window only, then the observers.
void Application::receiveMemoryWarning() {
    auto keep = shared_from_this();
    if (_delegate) _delegate->applicationDidReceiveMemoryWarning(*this);
    if (auto window = keyWindow())
        for (const auto& controller : window->allViewControllers()) controller->didReceiveMemoryWarning();
    post(ApplicationDidReceiveMemoryWarningNotification);
}

bool Application::deliverURL(const std::string& url, const base::Dictionary& options) {
    auto keep = shared_from_this();
    return _delegate ? _delegate->applicationOpenURL(*this, url, options) : false;
}

// ---- background time

BackgroundTaskIdentifier Application::beginBackgroundTask(std::function<void()> expirationHandler) {
    // Identifiers are handed out in sequence, so ending a task twice does not hit a later one.
    BackgroundTaskIdentifier id = _nextTask++;
    _tasks[id] = Task{std::move(expirationHandler)};
    if (_state == ApplicationState::Background) armExpiry();
    return id;
}

void Application::endBackgroundTask(BackgroundTaskIdentifier identifier) {
    if (_tasks.erase(identifier) == 0) {
        spdlog::warn("Can't end background task {}: no such task is running", identifier);
        return;
    }
    // With no task left there is nothing to expire; a later beginBackgroundTask in the background
    // arms a new timer.
    if (_tasks.empty() && _expiryTimer) {
        _expiryTimer->invalidate();
        _expiryTimer.reset();
    }
}

bool Application::isBackgroundTaskActive(BackgroundTaskIdentifier identifier) const {
    return _tasks.count(identifier) > 0;
}

// Outside the background the time is unlimited, shown as the largest double. With an allowance of
// 30, entering at 100 and asking at 112 leaves 18; past 130 it stays 0.
double Application::backgroundTimeRemaining() const {
    if (_state != ApplicationState::Background) return std::numeric_limits<double>::max();
    double left = _enteredBackgroundAt + _allowance - base::monotonicNow();
    return left > 0 ? left : 0;
}

// One timer serves all tasks, since the deadline counts from entering the background and not from
// each task's start. A task begun late therefore gets only what remains.
void Application::armExpiry() {
    if (_tasks.empty() || _expiryTimer) return;
    std::weak_ptr<Application> weak = std::static_pointer_cast<Application>(shared_from_this());
    _expiryTimer = base::Timer::scheduledTimer(backgroundTimeRemaining(), false, [weak](base::Timer&) {
        if (auto app = weak.lock()) app->expireBackgroundTasks();
    });
}

void Application::expireBackgroundTasks() {
    auto keep = shared_from_this();
    // Cleared before the handlers run, or armExpiry would see a timer and arm none for a task they
    // begin.
    _expiryTimer.reset();
    if (_state != ApplicationState::Background) return;
    // The identifiers are gathered first because handlers may begin or end tasks, which changes
    // _tasks during the walk. A task begun by a handler is not in this list and is left for the
    // next timer.
    std::vector<BackgroundTaskIdentifier> due;
    for (auto& [id, task] : _tasks)
        if (!task.expired) due.push_back(id);
    for (auto id : due) {
        auto it = _tasks.find(id);
        if (it == _tasks.end()) continue;  // an earlier handler ended it
        it->second.expired = true;
        // Copied, because a handler normally ends its own task, which destroys the stored function
        // while it is still running.
        auto handler = it->second.expirationHandler;
        if (handler) handler();
    }
    // What is still there was not ended by its handler; it is removed and counted in _leftOpen.
    for (auto id : due) {
        if (_tasks.erase(id)) {
            ++_leftOpen;
            spdlog::warn("Background task {} was not ended before its time ran out; ending it", id);
        }
    }
}

// ---- URLs, indicator

bool Application::canOpenURL(const std::string& url) const {
    // Only the part before the first colon counts, in lower case: "MAILTO:x" passes as mailto,
    // while ":x" and a text without a colon are refused.
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    const std::string scheme = base::asciiLowercased(url.substr(0, colon));
    if (scheme == "http" || scheme == "https" || scheme == "mailto") return true;
    for (const auto& s : _schemes)
        if (s == scheme) return true;
    return false;
}

void Application::setURLOpener(URLOpener opener) {
    // An empty opener leaves this null, and handOverURL goes back to recording URLs.
    _urlOpener = nullptr;
    if (opener)
        _urlOpener = [opener = std::move(opener)](const std::string& url, std::function<void(bool)> settled) {
            // Adapts an opener that knows only whether it started: a start counts as settled with
            // success at once, while a failed start is told by the return value alone.
            const bool started = opener(url);
            if (started && settled) settled(true);
            return started;
        };
}

// Returns whether opening started; settled brings the final result. A refused URL returns false
// without calling settled, so callers must handle that case. With no opener installed, the URL is
// listed in _openedURLs and counts as opened.
bool Application::handOverURL(const std::string& url, std::function<void(bool)> settled) {
    if (!canOpenURL(url)) return false;
    if (_urlOpener) return _urlOpener(url, std::move(settled));
    _openedURLs.push_back(url);
    if (settled) settled(true);
    return true;
}

void Application::openURL(const std::string& url, std::function<void(bool)> completion,
                          std::function<void()> failedLater) {
    // Here settled serves only for failures reported by the opener; success is already covered by
    // completion.
    const bool ok = handOverURL(url, [failedLater](bool opened) {
        if (!opened && failedLater) base::RunLoop::main().post(failedLater);
    });
    // Posted, not called directly, and it tells only whether the start worked: completion can get
    // true and failedLater still run afterwards.
    if (completion) base::RunLoop::main().post([completion, ok] { completion(ok); });
}

void Application::openURLWithOutcome(const std::string& url, std::function<void(bool opened)> outcome) {
    // The opener settles once, but a start that failed is answered here: whichever comes first counts.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto answer = [outcome = std::move(outcome), answered](bool opened) {
        // exchange tests and sets in one step, so just one answer passes even if two arrive
        // together. The flag is shared because answer is copied when handed over.
        if (answered->exchange(true) || !outcome) return;
        base::RunLoop::main().post([outcome, opened] { outcome(opened); });
    };
    if (!handOverURL(url, answer)) answer(false);
}

void Application::registerURLScheme(const std::string& scheme) {
    // Stored in lower case because canOpenURL compares exactly with a lowered scheme: "MyApp" is
    // kept as "myapp".
    _schemes.push_back(base::asciiLowercased(scheme));
}

void Application::setNetworkActivityIndicatorVisible(bool visible) {
    // Observers of the key are told only of real changes, with the new value stored between the
    // two calls.
    if (visible == _networkActivityIndicatorVisible) return;
    willChangeValueForKey("networkActivityIndicatorVisible");
    _networkActivityIndicatorVisible = visible;
    didChangeValueForKey("networkActivityIndicatorVisible");
}

bool Application::isKindOfClassNamed(std::string_view name) const {
    return name == "Application" || Responder::isKindOfClassNamed(name);
}

}  // namespace ui
