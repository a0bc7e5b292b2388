#pragma once
// Queues of work on threads.
//
// - main(): posts to RunLoop::main(); its tasks run on the main thread in posting order, in later passes.
// - serial(label): each call makes a new queue that owns one thread (named after the label) running that thread's
//   run loop; tasks run one at a time in posting order. Destroying the queue lets the tasks already posted run,
//   then ends and joins the thread (delayed tasks not yet due are dropped).
// - global(): one process-wide pool of a few threads; tasks may run concurrently and in any order.
//
// sync() waits until the task has run. On the queue's own thread (the main queue from the main thread, a serial
// queue from inside one of its tasks, the pool from a pool thread) it runs the task in place instead of waiting
// for itself. A task's exception is logged and contained, also for sync(). after() counts the installed clock.
#include <functional>
#include <memory>
#include <string>

#include "platform/base/Object.h"

namespace base {

class RunLoop;

class DispatchQueue : public Object {
public:
    static std::shared_ptr<DispatchQueue> main();
    static std::shared_ptr<DispatchQueue> serial(const std::string& label);
    static std::shared_ptr<DispatchQueue> global();

    ~DispatchQueue() override;

    void async(std::function<void()> task);
    void sync(std::function<void()> task);
    void after(double seconds, std::function<void()> task);
    bool isCurrent() const;
    const std::string& label() const { return _label; }

    std::string description() const override;

    struct Backend;  // how a kind of queue runs its tasks

private:
    DispatchQueue(std::string label, std::shared_ptr<Backend> backend);

    const std::string _label;
    const std::shared_ptr<const std::string> _sharedLabel;  // what the queue's tasks name it by
    std::shared_ptr<Backend> _backend;
};

}  // namespace base
