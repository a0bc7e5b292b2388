#pragma once
// Holds profilers under slash paths and, while its update timer runs and the session is connected, writes each
// profiler's figures once per interval into the application state under "/Zentile/Profiler/Session-<session id>",
// from where they travel to the server like any other client change.
//
// Threads: registry, timer and updates belong to the main thread (the timer runs on the run loop of the thread
// that started it). Nothing in the framework starts the updating; a user of the framework does.
#include <map>
#include <memory>
#include <string>

#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace base {
class Timer;
}

namespace zentile {

class ZTFramework;
class ZTProfilerDelegate;
class ZTSimpleValueProfiler;

// The process-wide "/LastUpdated" profiler that every manager registers; each update sets it to the current date.
extern std::shared_ptr<ZTSimpleValueProfiler> _lastUpdated;

class ZTProfilerManager : public base::Object {
public:
    static std::shared_ptr<ZTProfilerManager> create();                                          // init
    static std::shared_ptr<ZTProfilerManager> create(const std::shared_ptr<ZTFramework>& framework);
    static std::shared_ptr<ZTProfilerManager> create(double interval);                           // initWithInterval:
    static std::shared_ptr<ZTProfilerManager> create(double interval, const std::shared_ptr<ZTFramework>& framework);
    ~ZTProfilerManager() override;

    // The framework; when none is held, the shared framework.
    std::shared_ptr<ZTFramework> framework();
    void setFramework(const std::shared_ptr<ZTFramework>& framework) { _framework = framework; }
    void setUpdateInterval(double seconds);
    // The running timer's interval; 0 while updating is off.
    double updateInterval() const;

    // An object that is not a ZTProfilerDelegate raises; a taken path is overwritten with a warning.
    void registerProfilerWithPath(const std::string& path, const std::shared_ptr<base::Object>& profiler);
    void unregisterProfilerWithPath(const std::string& path);
    std::shared_ptr<base::Object> profilerAtPath(const std::string& path) const;
    std::size_t profilerCount() const { return _profilers.size(); }

    bool isUpdating() const { return _updateTimer != nullptr; }
    void setIsUpdating(bool updating);
    void startUpdating();
    void stopUpdating();
    void onUpdateTimer(const base::Value& timer);

private:
    ZTProfilerManager() = default;
    void initWithInterval(double interval, const std::shared_ptr<ZTFramework>& framework);

    std::map<std::string, std::shared_ptr<base::Object>> _profilers;
    std::shared_ptr<base::Timer> _updateTimer;
    std::weak_ptr<ZTFramework> _framework;
    double _updateInterval = 1.0;
};

}  // namespace zentile
