#pragma once
// Thread identity and per-thread storage.
//
// The main thread is the thread that loaded this library (the program's main, or the test runner's thread); the
// main run loop belongs to it. Names are kept in full for logs; the system-visible name is cut to 15 bytes.
#include <string>
#include <thread>

#include "platform/base/Value.h"

namespace base {

bool isMainThread();
std::thread::id mainThreadId();

void setCurrentThreadName(const std::string& name);
// The name given with setCurrentThreadName; "main" for an unnamed main thread, empty for other unnamed threads.
std::string currentThreadName();

// The calling thread's own dictionary. Only that thread may touch it; its values (objects included) live until
// the thread ends.
Dictionary& currentThreadDictionary();

}  // namespace base
