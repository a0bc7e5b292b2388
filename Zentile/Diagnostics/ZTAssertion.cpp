/*
 * Turns a failed check into a log line and an alert while the caller runs on. The handler that
 * takes an object resolves its class name and forwards to the one that takes text, which builds
 * the alert's body and hands it to a short-lived assertion object. That object logs the body and
 * calls showModalErrorWithTitle, where the calling thread decides whether the alert is presented
 * directly or posted to the main run loop.
 */
#include "Zentile/Diagnostics/ZTAssertion.h"

#include <cstdlib>

#include "Zentile/Log/ZTLog.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Thread.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace zentile {

namespace {

constexpr const char* kAssertAbortKey = "ZTAssertAbort";

// "a/b/Reader.cpp" gives "Reader.cpp"; a path without a slash comes back whole, and one that ends
// in a slash gives an empty string.
std::string lastPathComponent(std::string_view path) {
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

void presentOnMainThread(const std::string& title, const std::string& message) {
    auto window = ui::Window::keyWindow();
    if (!window || !window->rootViewController()) return;  // the messages go to nobody
    // Follows the chain of presented controllers to its end, so an alert raised while another is
    // showing goes on top of it.
    std::shared_ptr<ui::ViewController> presenter = window->rootViewController();
    while (auto presented = presenter->presentedViewController()) presenter = presented;
    auto alert = ui::AlertController::alertControllerWithTitle(title, message, ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle("OK", ui::AlertActionStyle::Default));
    presenter->presentViewController(alert, true);
}

}  // namespace

bool ZTAssertion::ZTAssertHandler(bool condition, std::string_view selector, const base::Object* object,
                                  std::string_view file, std::int64_t lineNumber, const std::string& description,
                                  const std::optional<std::string>& message) {
    if (condition) return false;
    // The class name may be a temporary string. It lives until this full call returns, and the
    // callee copies it into its own text, so the view on it stays valid.
    return ZTAssertHandler(false, selector, object ? object->className() : std::string("(null)"), file, lineNumber,
                           description, message);
}

bool ZTAssertion::ZTAssertHandler(bool condition, std::string_view selector, std::string_view className,
                                  std::string_view file, std::int64_t lineNumber, const std::string& description,
                                  const std::optional<std::string>& message) {
    if (condition) return false;
    std::string place = fmt::format("[{} {}]\n{}:{}", className, selector, lastPathComponent(file), lineNumber);
    // The object must be owned by a shared_ptr, because _showAlertWithTitle calls
    // shared_from_this. The constructor is private, so make_shared can't be used here.
    auto assertion = std::shared_ptr<ZTAssertion>(new ZTAssertion);
    assertion->_showAlertWithTitle(description, place + "\n\n" + message.value_or(""));
    return true;
}

void ZTAssertion::_showAlertWithTitle(const std::string& title, const std::optional<std::string>& message) {
    const std::string text = message.value_or("");
    ZTLogVerbose("**** Assert: {}", text);
    showModalErrorWithTitle(title, text, shared_from_this());
}

void ZTAssertion::showModalErrorWithTitle(const std::string& title, const std::string& errorMessage,
                                          const std::shared_ptr<base::Object>&) {
    if (base::isMainThread()) {
        presentOnMainThread(title, errorMessage);
        return;
    }
    // Both strings are captured by copy, since the caller's references may be gone when the loop
    // runs this. The key window is looked up at that later moment too.
    base::RunLoop::main().post([title, errorMessage] { presentOnMainThread(title, errorMessage); });
}

void ZTAssertion::showErrorAndQuitWithTitle(const std::string& title, const std::string& errorMessage) {
    showModalErrorWithTitle(title, errorMessage);
    std::exit(2);
}

void ZTAssertion::runModal(const std::shared_ptr<ui::View>& view) {
    if (!view) return;
    // The loop below ends when something handled by the run loop hides the view or takes it out of
    // its superview. A view without a superview returns at once and stays unhidden.
    view->setHidden(false);
    while (!view->isHidden() && view->superview()) base::RunLoop::main().runFor(0.01);
}

void ZTAssertion::setDelegate(const base::Value& delegate) {
    // The entry belongs to the calling thread, so removeDelegate has to run on that same thread to
    // clear it.
    base::currentThreadDictionary().set(kAssertAbortKey, delegate);
}

void ZTAssertion::removeDelegate() { base::currentThreadDictionary().remove(kAssertAbortKey); }

}  // namespace zentile
