#pragma once
// Decides what a URL of the application's own schemes does, and, once the session it started has loaded the
// server's study-browser configuration, whether the URL's study parameters allow its launch.
//
// handleLaunchUrl, for every URL the platform opens the application with:
// - the current session's return URL is cleared (ending that session then opens none);
// - a repeat of the collaboration link the current, still active session came from changes nothing more;
// - an identity provider's return (isOAuthRedirect) goes to the current session controller's authenticateOAuthUrl,
//   but only while that controller awaits one (status oAuthRequired). Any other return is refused and logged with
//   its host only: a return that no sign-in asked for would otherwise make a session for whatever host it names and
//   send it the code, with no state to check it against;
// - any other URL starts a session from the URL once the user has agreed, and nothing ends before: with a session
//   signed in, the discard question first when the viewer holds an unsaved report, then whether to end the
//   session; then the link's own questions (SessionController::confirmLaunch). A decline, or a newer link, leaves
//   everything as it was. Agreed, a discard agreed to is done first (OrvixAppController::endDictation: the
//   dictation ends, the report is reset and its draft removed), so that the clear keeps nothing; then it sends
//   WorkflowActionClearControllers, WorkflowActionRestrictNavigation ("navigationState"
//   OrvixNavigationStateCollaborationParticipant while a collaboration session is still seen),
//   URLLaunchActionLaunchURL ("launchURL", which has the delegate make the session controller), sets the
//   session's restrictions, hands the controller the answers and calls startSession.
// It answers false only for a refused return, so that the caller can show what the window would otherwise lack.
//
// parseLaunchedURL ends the session with "Access Denied" unless isUrlValid, else sends URLLaunchActionImageViewer
// ("datasetPath") for an image-viewer launch with a "path", or URLLaunchActionStudyBrowser ("urlParams") for a study
// list, a series list or an image-viewer launch without a path. A launch parameter counts only as a non-empty string.
//
// Every action goes to the delegate's performAction, and only when a delegate exists and takes actions. Both
// references are weak: the app workflow controller owns this controller and the session controller. The URL is
// never logged with its query. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Orvix/SessionControl/SessionController.h"
#include "Orvix/TovUIElements/TovPresentedViewControllerDelegate.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"
#include "platform/net/URL.h"

namespace orvix {

class OrvixAppController;

// The keys of the actions it sends (besides "WorkflowActionType" and "URLLaunchActionType").
inline constexpr const char* URLLaunchParamsActionKey = "urlParams";
inline constexpr const char* URLLaunchDatasetPathActionKey = "datasetPath";

class OrvixURLLaunchController : public base::Object {
public:
    using Ref = std::shared_ptr<OrvixURLLaunchController>;
    static Ref create();

    virtual SessionController::Ref sessionController() const { return _sessionController.lock(); }
    virtual void setSessionController(std::weak_ptr<SessionController> controller) {
        _sessionController = std::move(controller);
    }
    virtual std::shared_ptr<TovPresentedViewControllerDelegate> delegate() const { return _delegate.lock(); }
    virtual void setDelegate(std::weak_ptr<TovPresentedViewControllerDelegate> delegate) {
        _delegate = std::move(delegate);
    }

    // False when the URL is an identity provider's return that no sign-in awaits (refused); true otherwise.
    virtual bool handleLaunchUrl(const net::URL& url);
    virtual void createAndConfigureSessionControllerWithURL(const net::URL& url);
    virtual bool isUrlValid();
    virtual void urlLaunchStudyBrowserWithUrlParams(const base::Dictionary& parameters);
    virtual void urlLaunchImageViewerWithUrlParams(const base::Dictionary& parameters);
    virtual void urlLaunchImageViewerFromPath(const std::string& path);
    virtual void parseLaunchedURL();
    virtual bool isValidString(const std::optional<std::string>& text);

    // An identity provider's return: the URL has a query holding both "code=" and "state=" (anywhere in it).
    static bool isOAuthRedirect(const net::URL& url);
    // Whether the parameters allow the launch mode: the decision of isUrlValid without a session.
    static bool areLaunchParametersValid(URLLaunchMode mode, const std::optional<base::Dictionary>& parameters);

protected:
    OrvixURLLaunchController() = default;

private:
    // Sends the action when the delegate takes actions.
    void send(const base::Dictionary& action);
    // A session controller is there whose session is signed in (or needs no sign-in) and has not ended.
    bool isSessionRunning() const;
    // The application controller behind the delegate, when there is one.
    std::shared_ptr<OrvixAppController> appController() const;
    // The viewer's check: a dictation runs or its report is not sent yet.
    bool hasUnsavedReport() const;
    void askThenStartSession(const net::URL& url);
    static void confirm(const std::string& title, const std::string& message, const std::string& confirmTitle,
                        std::function<void(bool)> then);
    void startSessionFromURL(const net::URL& url, const SessionController& confirmed);

    // The controller on which the latest link's questions are asked, until they are answered.
    SessionController::Ref _askingController;
    std::uint64_t _launches = 0;
    // The user agreed to discard the unsaved report for the latest link; done when that link goes ahead.
    bool _discardReport = false;

    std::weak_ptr<SessionController> _sessionController;
    std::weak_ptr<TovPresentedViewControllerDelegate> _delegate;
};

}  // namespace orvix
