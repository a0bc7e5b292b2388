/*
 * Measures inactivity with one repeating timer whose fire date is moved rather than the timer
 * being remade. Input events pass through sendEvent to resetIdleTimer, which pushes the fire date
 * out and notes the start time; if the timer does fire, idleTimerExceeded uses _hasWarned to
 * choose between the warning and the timeout. Going to the background removes the timer but keeps
 * the start time, so the return can tell by the clock whether the period has run out. If it has,
 * the report waits for the activation notification that follows.
 */
#include "Orvix/Shell/OrvixApplication.h"

#include <algorithm>
#include <cstdio>

#include "Orvix/Logging/Logger.h"
#include "Orvix/Shell/OrvixApplicationTimeoutDelegate.h"
#include "platform/base/Clock.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Timer.h"
#include "platform/kits/AudioSession.h"
#include "platform/ui/Event.h"

namespace orvix {

namespace {

base::Date now() { return base::Clock::current()->now(); }

base::Date after(double seconds) { return base::Date{now().timeIntervalSince1970 + seconds}; }

}  // namespace

OrvixApplication::Ref OrvixApplication::create() {
    // Made in two steps because init calls shared_from_this, which works only once a shared_ptr
    // owns the object.
    auto application = Ref(new OrvixApplication);
    application->init();
    return application;
}

void OrvixApplication::init() {
    _hasWarned = false;
    _processTimeoutOnDidBecomeActive = false;
    auto center = base::NotificationCenter::defaultCenter();
    // The handlers capture only this weak reference, so they do not keep the application alive,
    // and a notification that arrives after its end calls nothing.
    std::weak_ptr<OrvixApplication> weak = std::static_pointer_cast<OrvixApplication>(shared_from_this());
    auto handle = [weak](void (OrvixApplication::*handler)(const base::Notification&)) {
        return [weak, handler](const base::Notification& notification) {
            if (auto self = weak.lock()) ((*self).*handler)(notification);
        };
    };
    center->addObserver(weak, ui::ApplicationDidEnterBackgroundNotification, nullptr,
                        handle(&OrvixApplication::applicationDidEnterBackgroundNotification));
    center->addObserver(weak, ui::ApplicationWillEnterForegroundNotification, nullptr,
                        handle(&OrvixApplication::applicationWillEnterForegroundNotification));
    center->addObserver(weak, ui::ApplicationDidBecomeActiveNotification, nullptr,
                        handle(&OrvixApplication::applicationDidBecomeActiveNotification));
}

OrvixApplication::~OrvixApplication() {
    base::NotificationCenter::defaultCenter()->removeObserver(this);
    cancelIdleTimer();
}

// Null when the delegate is absent or of another type; the callers then skip the report, but the
// timer steps around it still run.
OrvixApplicationTimeoutDelegate* OrvixApplication::timeoutDelegate() {
    auto* delegate = dynamic_cast<OrvixApplicationTimeoutDelegate*>(this->delegate().get());
    if (!delegate) Logger::logError("The application's delegate takes no idle timeouts");
    return delegate;
}

void OrvixApplication::setIdleTimeout(double seconds) {
    if (seconds < 0) {
        Logger::logWarning("A negative idle timeout (" + std::to_string(seconds) + " s) switches the idle timeout off");
        seconds = 0;
    }
    _idleTimeout = seconds;
    // Applies the new value at once: a running timer moves to the new warning time, counted from
    // now, and 0 removes it.
    resetIdleTimer();
}

// With 300 s the warning comes at 270 s; with 60 s both terms give 30 s; with 40 s the half wins,
// 20 s instead of 10 s.
double OrvixApplication::calculateWarnInterval() const {
    // A timeout under a minute would otherwise warn at once after every activity, the warning's own "OK" included.
    return std::max(_idleTimeout - kWarningLeadTime, _idleTimeout / 2);
}

void OrvixApplication::resetIdleTimer() {
    if (_idleTimeout > 0) {
        if (_idleTimer) {
            _idleTimer->setFireDate(after(calculateWarnInterval()));
        } else {
            startIdleTimer();
        }
        _startTime = now();
    } else {
        cancelIdleTimer();
    }
    // Also takes back a warning already given, so that the next firing warns again instead of
    // reporting the timeout.
    _hasWarned = false;
}

void OrvixApplication::startIdleTimer() {
    cancelIdleTimer();
    // Repeating, because one timer serves two firings: after the warning, processWarning moves it
    // to the timeout, which a one-shot timer, finished by its first firing, would not allow.
    _idleTimer = base::Timer::scheduledTimer(calculateWarnInterval(), weak_from_this(),
                                             base::Selector(&OrvixApplication::idleTimerExceeded, "idleTimerExceeded"),
                                             base::Value(), true);
}

void OrvixApplication::cancelIdleTimer() {
    if (!_idleTimer) return;
    // The member is emptied before invalidate runs, so code reached from there already finds no
    // timer, while the local keeps the object alive for the call.
    auto timer = std::move(_idleTimer);
    _idleTimer = nullptr;
    timer->invalidate();
}

void OrvixApplication::cancelTimeout() { _processTimeoutOnDidBecomeActive = false; }

void OrvixApplication::idleTimerExceeded() {
    if (!_hasWarned) {
        processWarning();
        _hasWarned = true;
    } else {
        processTimeoutDisplayTimeoutAlert(true);
    }
}

void OrvixApplication::processWarning() {
    // Sets the rest of the period, counted from the warning: of 300 s, 270 s have gone and 30 s
    // remain; of 40 s, 20 s have gone and 20 s remain.
    if (_idleTimer) _idleTimer->setFireDate(after(_idleTimeout - calculateWarnInterval()));
    if (auto* delegate = timeoutDelegate()) delegate->applicationWillIdleTimeout(*this);
}

void OrvixApplication::processTimeoutDisplayTimeoutAlert(bool displayTimeoutAlert) {
    // The timer repeats, so it has to go or it would report the timeout again. The next event
    // makes a new one through resetIdleTimer.
    cancelIdleTimer();
    if (auto* delegate = timeoutDelegate()) delegate->applicationDidIdleTimeout(*this, displayTimeoutAlert);
}

void OrvixApplication::sendEvent(const ui::Event& event) {
    // Dispatch comes first, so an idle timeout changed by an event handler is already in force
    // when the new period starts.
    ui::Application::sendEvent(event);
    // Every event is a person's input (touches, key presses standing for the on-screen keyboard's touches, a
    // wheel's turn): a reader who only scrolls or types is not idle.
    resetIdleTimer();
}

void OrvixApplication::applicationDidEnterBackgroundNotification(const base::Notification&) {
    cancelIdleTimer();
    kits::AudioSession::sharedInstance()->setActive(false);  // an error changes nothing here
}

void OrvixApplication::applicationWillEnterForegroundNotification(const base::Notification&) {
    // The exact end counts as run out: with a start at 1000 and a timeout of 300, a return at 1300
    // is a timeout and one at 1299 is not. A return in time gets a full new period; the time spent
    // in the background is not deducted.
    if (_startTime && _idleTimeout > 0 && _startTime->timeIntervalSince1970 + _idleTimeout <= now().timeIntervalSince1970) {
        Logger::logInfo("Application timed out while in the background");
        _processTimeoutOnDidBecomeActive = true;
    } else {
        Logger::logInfo("Application returning from background and resetting idle timer");
        resetIdleTimer();
    }
    kits::AudioSession::sharedInstance()->setActive(true);  // an error changes nothing here
}

void OrvixApplication::applicationDidBecomeActiveNotification(const base::Notification&) {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    Logger::logInfo("-[OrvixApplication<" + std::string(address) + "> applicationDidBecomeActiveNotification:] invoked");
    if (_processTimeoutOnDidBecomeActive) {
        processTimeoutDisplayTimeoutAlert(false);
        _processTimeoutOnDidBecomeActive = false;
    } else {
        // Activation itself counts as activity, even without a stay in the background before it.
        // This branch is also taken after cancelTimeout, and makes the timer anew if the
        // background removed it.
        resetIdleTimer();
    }
}

bool OrvixApplication::isKindOfClassNamed(std::string_view name) const {
    return name == "OrvixApplication" || ui::Application::isKindOfClassNamed(name);
}

}  // namespace orvix
