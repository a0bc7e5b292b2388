/*
 * Runs tasks on the main run loop, on a run loop thread owned by one queue, or on a shared pool,
 * each behind the same Backend interface. DispatchQueue drops empty tasks and wraps the others so
 * that their exceptions are logged, then hands them to its backend. Delays become one-shot timers
 * on a run loop; the pool has no loop of its own, so it borrows a serial backend for timing and
 * moves each task over when it is due. The main and global queues are created on first use and
 * stay until the process ends.
 */
#include "platform/base/DispatchQueue.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Thread.h"
#include "platform/base/Timer.h"

namespace base {

namespace {

// An exception that left a thread's function would end the process through std::terminate, so
// everything thrown stops here. Exception derives from std::exception and must be caught before
// it.
void runContained(const std::function<void()>& task, const std::string& label) {
    try {
        task();
    } catch (const Exception& e) {
        spdlog::error("Dispatch queue '{}': a task raised {}", label, e.description());
    } catch (const std::exception& e) {
        spdlog::error("Dispatch queue '{}': a task raised {}", label, e.what());
    } catch (...) {
        spdlog::error("Dispatch queue '{}': a task raised an unknown exception", label);
    }
}

}  // namespace

// DispatchQueue passes in non-empty tasks already wrapped in runContained; a backend decides just
// where and when they run.
struct DispatchQueue::Backend {
    virtual ~Backend() = default;
    virtual void post(std::function<void()> task) = 0;
    virtual void after(double seconds, std::function<void()> task) = 0;
    virtual bool isCurrent() const = 0;
};

namespace {

// Scheduling a one-shot timer on a loop from any thread.
void addDelayed(RunLoop& loop, double seconds, std::function<void()> task) {
    loop.addTimer(Timer::timer(seconds, false, [task = std::move(task)](Timer&) { task(); }));
}

class MainBackend final : public DispatchQueue::Backend {
public:
    void post(std::function<void()> task) override { RunLoop::main().post(std::move(task)); }
    void after(double seconds, std::function<void()> task) override {
        addDelayed(RunLoop::main(), seconds, std::move(task));
    }
    bool isCurrent() const override { return isMainThread(); }
};

class SerialBackend final : public DispatchQueue::Backend {
public:
    explicit SerialBackend(const std::string& label) {
        std::promise<std::shared_ptr<RunLoop>> started;
        auto future = started.get_future();
        // The thread captures the label and the promise by value and nothing of this object, whose
        // _loop isn't set yet.
        _thread = std::thread([label, started = std::move(started)]() mutable {
            setCurrentThreadName(label);
            auto loop = RunLoop::current().handle();
            started.set_value(loop);
            loop->run();
        });
        // Waits until the new thread has handed over its own run loop, so post() has a loop to use
        // as soon as the constructor returns.
        _loop = future.get();
    }

    ~SerialBackend() override {
        // Tasks posted before this one still run; the loop then ends and its thread with it.
        auto loop = _loop;
        // The task holds the loop by shared_ptr because, after a detach, it runs when this object
        // is already gone.
        _loop->post([loop] { loop->stop(); });
        // A thread can't join itself: join() would throw, and an exception leaving a destructor
        // ends the process.
        if (_thread.get_id() == std::this_thread::get_id())
            _thread.detach();  // the last owner let go from inside one of the queue's own tasks
        else
            _thread.join();
    }

    void post(std::function<void()> task) override { _loop->post(std::move(task)); }
    void after(double seconds, std::function<void()> task) override { addDelayed(*_loop, seconds, std::move(task)); }
    bool isCurrent() const override { return _loop->isCurrent(); }

private:
    std::shared_ptr<RunLoop> _loop;
    std::thread _thread;
};

// One flag per thread, set by pool workers at their start. The timer thread leaves it false, since
// it merely passes tasks on.
thread_local bool onGlobalPool = false;

class GlobalBackend final : public DispatchQueue::Backend {
public:
    GlobalBackend() {
        // hardware_concurrency() may return 0 when the count is unknown, which gives 2 threads; 3
        // cores give 3 and 16 give 4.
        unsigned count = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
        for (unsigned i = 0; i < count; ++i) {
            // Detached: the pool lives as long as the process.
            std::thread([this, i] {
                setCurrentThreadName("global." + std::to_string(i));
                onGlobalPool = true;
                work();
            }).detach();
        }
    }

    void post(std::function<void()> task) override {
        {
            std::lock_guard<std::mutex> guard(_lock);
            _tasks.push_back(std::move(task));
        }
        // Notified after the lock is released, so the woken worker doesn't run straight into a
        // held mutex.
        _wakeup.notify_one();
    }

    void after(double seconds, std::function<void()> task) override {
        // The timer thread is started by the first delayed task; callers arriving at the same time
        // wait until it exists.
        std::call_once(_timersOnce, [this] { _timers = std::make_unique<SerialBackend>("global.timers"); });
        // Moving the task out of the callback works because the timer fires once; a second run
        // would post an empty function.
        _timers->after(seconds, [this, task = std::move(task)]() mutable { post(std::move(task)); });
    }

    bool isCurrent() const override { return onGlobalPool; }

private:
    void work() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> guard(_lock);
                // The predicate covers spurious wakeups and tasks posted before this worker began
                // to wait, whose notification it missed.
                _wakeup.wait(guard, [&] { return !_tasks.empty(); });
                task = std::move(_tasks.front());
                _tasks.pop_front();
            }
            // Runs without the lock, so other workers can take tasks meanwhile and the task itself
            // can post more.
            runContained(task, "global");
        }
    }

    std::mutex _lock;
    std::condition_variable _wakeup;
    std::deque<std::function<void()>> _tasks;
    std::once_flag _timersOnce;
    std::unique_ptr<SerialBackend> _timers;
};

}  // namespace

// The shared label is copied from _label, as the parameter has been moved from by then; this
// relies on _label being declared first.
DispatchQueue::DispatchQueue(std::string label, std::shared_ptr<Backend> backend)
    : _label(std::move(label)), _sharedLabel(std::make_shared<const std::string>(_label)), _backend(std::move(backend)) {}

DispatchQueue::~DispatchQueue() = default;

std::shared_ptr<DispatchQueue> DispatchQueue::main() {
    // Never destroyed, like the main loop it posts to.
    static auto* queue =
        new std::shared_ptr<DispatchQueue>(new DispatchQueue("main", std::make_shared<MainBackend>()));
    return *queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::serial(const std::string& label) {
    return std::shared_ptr<DispatchQueue>(new DispatchQueue(label, std::make_shared<SerialBackend>(label)));
}

std::shared_ptr<DispatchQueue> DispatchQueue::global() {
    static auto* queue =
        new std::shared_ptr<DispatchQueue>(new DispatchQueue("global", std::make_shared<GlobalBackend>()));
    return *queue;
}

void DispatchQueue::async(std::function<void()> task) {
    if (!task) return;
    // The label is shared, not copied: a task is posted for every hand-off between threads.
    _backend->post([task = std::move(task), label = _sharedLabel] { runContained(task, *label); });
}

void DispatchQueue::sync(std::function<void()> task) {
    if (!task) return;
    // Waiting here would block the thread that has to run the task. Run in place, it goes ahead of
    // tasks still waiting in the queue.
    if (_backend->isCurrent()) {
        runContained(task, _label);
        return;
    }
    // Shared because std::function needs a copyable callable, and so that the promise outlives
    // set_value() even if the waiting caller has already returned.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    // The task can be captured by reference since this frame stays until the wait ends.
    // runContained lets no exception out, so the promise is fulfilled even when the task throws.
    _backend->post([&task, done, label = _label] {
        runContained(task, label);
        done->set_value();
    });
    finished.wait();
}

void DispatchQueue::after(double seconds, std::function<void()> task) {
    if (!task) return;
    _backend->after(seconds, [task = std::move(task), label = _sharedLabel] { runContained(task, *label); });
}

bool DispatchQueue::isCurrent() const { return _backend->isCurrent(); }

std::string DispatchQueue::description() const { return "<DispatchQueue: " + _label + ">"; }

}  // namespace base
