#pragma once
// Handler objects that record their calls, for the event tests.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Zentile/Events/ZTEventArgs.h"
#include "platform/base/Object.h"
#include "platform/base/Selector.h"
#include "platform/base/Value.h"

struct Call {
    std::string who;
    base::Value argument;
    std::thread::id thread;
};

// Shared by all recorders of one test, so the order across targets shows.
class CallLog {
public:
    void add(Call call) {
        std::lock_guard<std::mutex> guard(_lock);
        _calls.push_back(std::move(call));
    }
    std::vector<Call> calls() const {
        std::lock_guard<std::mutex> guard(_lock);
        return _calls;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& c : calls()) out.push_back(c.who);
        return out;
    }
    std::size_t size() const { return calls().size(); }

private:
    mutable std::mutex _lock;
    std::vector<Call> _calls;
};

class Recorder : public base::Object {
public:
    static std::shared_ptr<Recorder> create(std::string name, std::shared_ptr<CallLog> log) {
        return std::shared_ptr<Recorder>(new Recorder(std::move(name), std::move(log)));
    }

    void onEvent(const base::Value& v) { record(_name, v); }
    void onOther(const base::Value& v) { record(_name + ".other", v); }
    void onNoArgument() { record(_name + ".none", {}); }
    void onArgs(std::shared_ptr<zentile::ZTEventArgs> args) { record(_name + ".args", base::Value(args)); }
    // Runs the hook (if any) after recording: handlers that change the publisher mid-firing.
    void onHook(const base::Value& v) {
        record(_name, v);
        if (hook) hook(*this);
    }
    void onThrow(const base::Value& v) {
        record(_name, v);
        throw std::runtime_error("handler failure");
    }

    std::function<void(Recorder&)> hook;
    const std::string& name() const { return _name; }

private:
    Recorder(std::string name, std::shared_ptr<CallLog> log) : _name(std::move(name)), _log(std::move(log)) {}
    void record(std::string who, base::Value v) { _log->add({std::move(who), std::move(v), std::this_thread::get_id()}); }

    std::string _name;
    std::shared_ptr<CallLog> _log;
};

// Some other class, which does not implement Recorder's selectors.
class Bystander : public base::Object {
public:
    static std::shared_ptr<Bystander> create() { return std::shared_ptr<Bystander>(new Bystander); }

private:
    Bystander() = default;
};

inline const base::Selector kOnEvent(&Recorder::onEvent, "onEvent");
inline const base::Selector kOnOther(&Recorder::onOther, "onOther");
inline const base::Selector kOnNoArgument(&Recorder::onNoArgument, "onNoArgument");
inline const base::Selector kOnArgs(&Recorder::onArgs, "onArgs");
inline const base::Selector kOnHook(&Recorder::onHook, "onHook");
inline const base::Selector kOnThrow(&Recorder::onThrow, "onThrow");

// Pumps the main loop until the predicate holds (generous bound; never a fixed sleep).
bool pumpUntil(const std::function<bool()>& predicate);
// Runs what is queued on the main loop now and in the passes it causes.
void drainMainLoop();
