#include "platform/base/Thread.h"

#include <pthread.h>

#include <thread>

namespace base {

// Fixed on first use; the touch below makes that happen while the library loads, which is on the program's main
// thread (every static initialiser runs there too, so an earlier use from another file is just as good).
std::thread::id mainThreadId() {
    static const std::thread::id id = std::this_thread::get_id();
    return id;
}

namespace {

[[maybe_unused]] const std::thread::id mainThreadTouch = mainThreadId();

thread_local std::string threadName;

}  // namespace

bool isMainThread() { return std::this_thread::get_id() == mainThreadId(); }

void setCurrentThreadName(const std::string& name) {
    threadName = name;
    std::string shortName = name.substr(0, 15);
    pthread_setname_np(pthread_self(), shortName.c_str());
}

std::string currentThreadName() {
    if (threadName.empty() && isMainThread()) return "main";
    return threadName;
}

Dictionary& currentThreadDictionary() {
    thread_local Dictionary dictionary;
    return dictionary;
}

}  // namespace base
