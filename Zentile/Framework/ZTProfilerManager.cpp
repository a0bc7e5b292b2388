/*
 * Keeps a registry of profilers by path and, on each timer tick, copies their figures into the
 * application state as one batch. Creation registers the shared "/LastUpdated" profiler first.
 * startUpdating() then schedules a repeating timer whose ticks reach onUpdateTimer(), until
 * stopUpdating() or the destructor invalidates it. Timer and framework are both reached without
 * ownership cycles: the timer's callback and the manager's framework link are weak. A tick that
 * finds no connected client or no state writes nothing and leaves the timer running.
 */
#include "Zentile/Framework/ZTProfilerManager.h"

#include <mutex>

#include "Zentile/Diagnostics/ZTProfilerDelegate.h"
#include "Zentile/Diagnostics/ZTSimpleValueProfiler.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Zentile/Log/ZTLog.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Clock.h"
#include "platform/base/Exception.h"
#include "platform/base/Timer.h"

namespace zentile {

std::shared_ptr<ZTSimpleValueProfiler> _lastUpdated;

namespace {
// Guards the one-time creation of _lastUpdated, so managers made concurrently all register the
// same object.
std::once_flag lastUpdatedOnce;
}

std::shared_ptr<ZTProfilerManager> ZTProfilerManager::create() { return create(1.0, nullptr); }

std::shared_ptr<ZTProfilerManager> ZTProfilerManager::create(const std::shared_ptr<ZTFramework>& framework) {
    return create(1.0, framework);
}

std::shared_ptr<ZTProfilerManager> ZTProfilerManager::create(double interval) { return create(interval, nullptr); }

std::shared_ptr<ZTProfilerManager> ZTProfilerManager::create(double interval,
                                                             const std::shared_ptr<ZTFramework>& framework) {
    auto manager = std::shared_ptr<ZTProfilerManager>(new ZTProfilerManager());
    manager->initWithInterval(interval, framework);
    return manager;
}

// Runs once from create(), before the manager is handed out, so profilerCount() starts at 1 rather
// than 0. The interval is only stored here; no timer exists until startUpdating().
void ZTProfilerManager::initWithInterval(double interval, const std::shared_ptr<ZTFramework>& framework) {
    _framework = framework;
    _updateInterval = interval;
    std::call_once(lastUpdatedOnce, [] { _lastUpdated = ZTSimpleValueProfiler::create(base::Value()); });
    registerProfilerWithPath("/LastUpdated", _lastUpdated);
}

ZTProfilerManager::~ZTProfilerManager() {
    if (_updateTimer) _updateTimer->invalidate();
}

// Resolves the fallback lazily and remembers it, which also lets later timer ticks find the shared
// framework. The link stays weak, so a framework that has been released is replaced by the shared
// one on the next call.
std::shared_ptr<ZTFramework> ZTProfilerManager::framework() {
    auto framework = _framework.lock();
    if (!framework) {
        framework = ZTFramework::sharedInstance();
        _framework = framework;
    }
    return framework;
}

// Takes effect at the next startUpdating(); a running timer keeps the interval it was scheduled
// with. Setting 5 while stopped still makes updateInterval() return 0, and 5 should be expected
// only once the timer has been started.
void ZTProfilerManager::setUpdateInterval(double seconds) {
    if (seconds != _updateInterval) _updateInterval = seconds;
}

double ZTProfilerManager::updateInterval() const { return _updateTimer ? _updateTimer->timeInterval() : 0.0; }

void ZTProfilerManager::registerProfilerWithPath(const std::string& path, const std::shared_ptr<base::Object>& profiler) {
    // The cast also yields null for a null profiler, so that raises too. The check comes before
    // the map is touched, so a rejected call leaves an existing entry in place.
    if (!std::dynamic_pointer_cast<ZTProfilerDelegate>(profiler)) {
        throw base::Exception(base::NSInternalInconsistencyException,
                              "-[" + className() + "] Cannot register a profiler that does not conform to ZTProfilerDelegate!");
    }
    if (_profilers.count(path)) {
        ZTLogWarn("A profiler already exists at that path. Overwriting");
    }
    _profilers[path] = profiler;
}

// An unknown path is ignored. Figures that earlier ticks wrote to the state are not removed here.
void ZTProfilerManager::unregisterProfilerWithPath(const std::string& path) { _profilers.erase(path); }

std::shared_ptr<base::Object> ZTProfilerManager::profilerAtPath(const std::string& path) const {
    auto entry = _profilers.find(path);
    return entry == _profilers.end() ? nullptr : entry->second;
}

void ZTProfilerManager::setIsUpdating(bool updating) {
    if (updating) {
        startUpdating();
    } else {
        stopUpdating();
    }
}

void ZTProfilerManager::startUpdating() {
    if (_updateTimer) {
        ZTLogWarn("timer already started!");
        return;
    }
    // shared_from_this() needs the manager to be owned by a shared_ptr, which create() ensures.
    // The callback holds it weakly so that a running timer does not keep the manager alive.
    std::weak_ptr<ZTProfilerManager> weak = std::static_pointer_cast<ZTProfilerManager>(shared_from_this());
    _updateTimer = base::Timer::scheduledTimer(_updateInterval, true, [weak](base::Timer& timer) {
        if (auto manager = weak.lock()) {
            manager->onUpdateTimer(base::Value());
        } else {
            timer.invalidate();
        }
    });
}

void ZTProfilerManager::stopUpdating() {
    if (!_updateTimer) {
        ZTLogWarn("Cannot stop a timer that is not running!");
        return;
    }
    _updateTimer->invalidate();
    // isUpdating() and startUpdating() test this pointer, so clearing it is what allows a later
    // restart.
    _updateTimer.reset();
}

void ZTProfilerManager::onUpdateTimer(const base::Value&) {
    // Uses the held link directly instead of framework(), so a tick does not create or fall back
    // to the shared framework. The local strong pointer keeps the framework alive until the tick
    // ends.
    auto framework = _framework.lock();
    auto client = framework ? framework->client() : nullptr;
    if (!client || !client->isConnected()) return;
    auto state = framework->state();
    if (!state) return;

    // Stamped before the loop, so the "/LastUpdated" entry written below carries this tick's time.
    if (_lastUpdated) _lastUpdated->setValue(base::Value(base::wallNow()));
    const auto sessionId = client->sessionId();
    // Registered paths are appended unchanged and so need their leading slash: for session id
    // "42", "/LastUpdated" becomes "/Zentile/Profiler/Session-42/LastUpdated".
    const std::string prefix =
        "/Zentile/Profiler/Session-" + (sessionId ? sessionId->stringValue() : std::string("(null)"));

    auto stateManager = state->stateManager();
    stateManager->startChanges();
    try {
        // The loop walks the live map, so profilerInfo() must not unregister its own path: the
        // erase would invalidate the iterator in use.
        for (const auto& [path, profiler] : _profilers) {
            auto source = std::dynamic_pointer_cast<ZTProfilerDelegate>(profiler);
            if (!source) continue;
            stateManager->setTree(prefix + path, source->profilerInfo());
        }
    } catch (...) {
        // A profiler or a write that raises must not leave the batch open: no state handler would run again.
        stateManager->finishChanges(true);
        throw;
    }
    // Placed outside the try block so that an exception from this call does not finish the batch a
    // second time.
    stateManager->finishChanges(true);
}

}  // namespace zentile
