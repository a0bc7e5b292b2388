#pragma once
// Posts a handler call to the main thread's run loop. The call runs in a later pass, in posting order, also when
// posted from the main thread. Handlers run code of the framework's users: an exception escaping one is logged
// with what it was (`what`) and contained, and the loop goes on with the next call.
#include <functional>
#include <string>

namespace zentile {

void ZTPostToMainThread(std::function<void()> call, std::string what);

// Runs the call at once, containing and logging an escaping exception the same way.
void ZTRunContained(const std::function<void()>& call, const std::string& what);

}  // namespace zentile
