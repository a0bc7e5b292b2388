#pragma once
// The framework's check for conditions that only a fault can break. A failed check does not stop the program: it
// writes a verbose line and presents one modal alert (title: the check's description; body: "[Class operation]",
// "file:line", an empty line, then the check's message) with a single "OK" button, and the caller carries on.
//
// Alerts belong to the main thread: called on another thread, the presentation is handed to the main run loop.
// The alert is presented on the top-most controller of the key window; without a key window or root controller
// nothing is presented. Nothing waits for the user.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace ui {
class View;
}

namespace zentile {

class ZTAssertion : public base::Object {
public:
    // False when the condition holds (nothing else happens); true when it fails, after logging and alerting.
    // `object` names the class (nullptr: use `className`); `message` is the check's message, already formatted.
    static bool ZTAssertHandler(bool condition, std::string_view selector, const base::Object* object,
                                std::string_view file, std::int64_t lineNumber, const std::string& description,
                                const std::optional<std::string>& message);
    // The same for a check in a static member or a free function.
    static bool ZTAssertHandler(bool condition, std::string_view selector, std::string_view className,
                                std::string_view file, std::int64_t lineNumber, const std::string& description,
                                const std::optional<std::string>& message);

    // An alert with one "OK" button on the top-most controller; returns at once. The delegate is not used.
    static void showModalErrorWithTitle(const std::string& title, const std::string& errorMessage,
                                        const std::shared_ptr<base::Object>& delegate = nullptr);
    // Presents the alert, then ends the process at once with exit status 2.
    [[noreturn]] static void showErrorAndQuitWithTitle(const std::string& title, const std::string& errorMessage);
    // Shows the view, then runs the main run loop in slices of 0.01 s while it stays visible in a superview.
    static void runModal(const std::shared_ptr<ui::View>& view);
    // The calling thread's "ZTAssertAbort" entry (nothing reads it).
    static void setDelegate(const base::Value& delegate);
    static void removeDelegate();

    // Logs "**** Assert: <text>" (verbose) and presents the alert with the title and the text.
    void _showAlertWithTitle(const std::string& title, const std::optional<std::string>& message);

private:
    ZTAssertion() = default;
};

// A check inside a member function: ZTAssert(header.ok(), "Internal Error", "contentLength({}) != data length({})",
// a, b). The message is only built when the check fails; the result is true when it failed.
#define ZTAssert(condition, description, ...)                                                                             \
    ((condition) ? false                                                                                                  \
                 : ::zentile::ZTAssertion::ZTAssertHandler(false, __func__, this, __FILE__, __LINE__, (description),      \
                                                ::fmt::format(__VA_ARGS__)))
// The same where there is no object: the class is named.
#define ZTAssertInClass(className, condition, description, ...)                                                              \
    ((condition) ? false                                                                                                     \
                 : ::zentile::ZTAssertion::ZTAssertHandler(false, __func__, std::string_view(className), __FILE__, __LINE__, \
                                                (description), ::fmt::format(__VA_ARGS__)))

}  // namespace zentile
