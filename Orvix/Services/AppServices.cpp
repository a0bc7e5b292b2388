/*
 * Keeps the process-wide application delegate behind a lock and gives confirmation alerts a
 * default answer of no.
 */
#include "Orvix/Services/AppServices.h"

#include <mutex>

#include "platform/base/RunLoop.h"

namespace orvix {

namespace {

struct Installed {
    std::mutex lock;
    std::shared_ptr<AppServices> delegate;
};

Installed& installed() {
    static auto* i = new Installed;  // lives as long as the process
    return *i;
}

}  // namespace

std::shared_ptr<AppServices> AppServices::applicationDelegate() {
    auto& i = installed();
    std::lock_guard<std::mutex> guard(i.lock);
    return i.delegate;
}

std::shared_ptr<AppServices> AppServices::setApplicationDelegate(std::shared_ptr<AppServices> delegate) {
    auto& i = installed();
    std::lock_guard<std::mutex> guard(i.lock);
    // After the swap the parameter holds the previous delegate. Returning it hands it to the
    // caller, so its destructor does not run while the lock is held.
    std::swap(i.delegate, delegate);
    return delegate;
}

void AppServices::showConfirmationAlert(const std::string&, const std::optional<std::string>&, const std::string&,
                                        std::function<void(bool)> completion) {
    // The refusal goes through the main run loop, so callers must not expect it on return.
    if (completion) base::RunLoop::main().post([completion = std::move(completion)] { completion(false); });
}

}  // namespace orvix
