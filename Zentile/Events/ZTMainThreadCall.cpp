/*
 * Runs a handler call inside a catch-all, either at once or from a closure posted to the main run
 * loop.
 */
#include "Zentile/Events/ZTMainThreadCall.h"

#include <exception>

#include "Zentile/Log/ZTLog.h"
#include "platform/base/Exception.h"
#include "platform/base/RunLoop.h"

namespace zentile {

void ZTRunContained(const std::function<void()>& call, const std::string& what) {
    try {
        call();
    } catch (const base::Exception& e) {
        ZTLogError("{} raised {}", what, e.description());
    } catch (const std::exception& e) {
        ZTLogError("{} raised {}", what, e.what());
    } catch (...) {
        // A thrown value of neither type carries no text to log, so only `what` identifies the
        // call.
        ZTLogError("{} raised an unknown exception", what);
    }
}

void ZTPostToMainThread(std::function<void()> call, std::string what) {
    base::RunLoop::main().post(
        [call = std::move(call), what = std::move(what)] { ZTRunContained(call, what); });
}

}  // namespace zentile
