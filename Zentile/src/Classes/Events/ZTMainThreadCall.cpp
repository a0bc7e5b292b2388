/*
 * Runs a call so that no exception leaves it, logging what was raised under the caller's label.
 * Posting to the main run loop wraps the call the same way, so a throwing call can't unwind into
 * the loop.
 */
#include "Events/ZTMainThreadCall.h"

#include <exception>

#include "Log/ZTLog.h"
#include "base/Exception.h"
#include "base/RunLoop.h"

void ZTRunContained(const std::function<void()>& call, const std::string& what) {
    try {
        call();
    } catch (const base::Exception& e) {
        ZTLogError("{} raised {}", what, e.description());
    } catch (const std::exception& e) {
        ZTLogError("{} raised {}", what, e.what());
    } catch (...) {
        ZTLogError("{} raised an unknown exception", what);
    }
}

void ZTPostToMainThread(std::function<void()> call, std::string what) {
    base::RunLoop::main().post(
        [call = std::move(call), what = std::move(what)] { ZTRunContained(call, what); });
}
