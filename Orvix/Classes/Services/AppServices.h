#pragma once
// The one way in which the application's subsystems reach the application delegate and its app controller: the
// current session, alerts, ending the session, the thumbnail cache, the window's traits, the idle timeout,
// opening URLs and workflow actions. The application shell implements it and installs its delegate once at start;
// tests install the recording double of tests/support. No subsystem reaches around it.
//
// Threads: every operation belongs to the main thread, except endSessionWithTitle, which any thread may call (the
// delegate hands its alert to the main thread), and applicationDelegate itself, which is safe everywhere. The
// accessor holds the installed delegate strongly, as the application keeps its delegate for the process's life.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "Orvix/Services/ThumbnailCache.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace net {
class URL;
}
namespace ui {
class Image;
}

namespace orvix {

class Session;

// The keys of a workflow action handed to performAction: an integer action, or a launch action of the launch-URL
// controller.
inline constexpr const char* WorkflowActionTypeKey = "WorkflowActionType";
inline constexpr const char* URLLaunchActionTypeKey = "URLLaunchActionType";
// True on an action the reader asked for in person (the menu's Logout), as opposed to one the program takes.
inline constexpr const char* WorkflowActionByReaderKey = "WorkflowActionByReader";

class AppServices : public base::Object {
public:
    // Thumbnails by item UID, bounded by their bytes (see ThumbnailCache).
    using ThumbnailCache = ::orvix::ThumbnailCache;

    // The installed delegate; none before the shell (or a test) installs one.
    static std::shared_ptr<AppServices> applicationDelegate();
    // Installs the delegate (none removes it); answers the one it replaces.
    static std::shared_ptr<AppServices> setApplicationDelegate(std::shared_ptr<AppServices> delegate);

    // The session of the app controller's session controller; none when there is none.
    virtual std::shared_ptr<Session> currentSession() const = 0;
    // An alert on the top-most screen with the title, the message and one "OK" that only closes it; returns at once.
    virtual void showModalAlert(const std::string& title, const std::optional<std::string>& message) = 0;
    // An alert on the top-most screen that asks the user before something is done on a link's behalf: the title,
    // the message, a button with confirmTitle and "Cancel". The completion runs once, on the main thread, with
    // whether the user confirmed; returns at once. A delegate that cannot ask answers no (the default).
    virtual void showConfirmationAlert(const std::string& title, const std::optional<std::string>& message,
                                       const std::string& confirmTitle, std::function<void(bool confirmed)> completion);
    // An alert (presented on the main thread, from any thread) whose "OK" ends the application session, opens the
    // session's return URL and returns to server selection.
    virtual void endSessionWithTitle(const std::string& title, const std::optional<std::string>& message) = 0;
    // The delegate's own cache, emptied on a memory warning and whenever the app controller clears its screens.
    virtual ThumbnailCache& thumbnailCache() = 0;
    virtual void clearThumbnailCache() = 0;
    // No on a phone; on a tablet yes while the window is horizontally compact and vertically regular.
    virtual bool isMultitasking() const = 0;
    virtual bool isAppWindowLandscapeOrientation() const = 0;
    virtual bool shouldAutorotate() const = 0;
    // The idle timeout of the application object, in seconds; 0 or less turns it off.
    virtual void updateIdleTimeoutSettings(double seconds) = 0;
    // Through the platform's application object; web addresses go to the system browser. notOpened runs on the
    // main loop when no program took the address (none could start, or it found nothing to open it with).
    virtual bool canOpenURL(const net::URL& url) const = 0;
    virtual void openURL(const net::URL& url, std::function<void()> notOpened = {}) = 0;
    // A workflow action for the app controller (WorkflowActionTypeKey or URLLaunchActionTypeKey with its values).
    virtual void performAction(const base::Dictionary& action) = 0;

protected:
    AppServices() = default;
};

}  // namespace orvix
