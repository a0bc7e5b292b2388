// The questions asked before a launch URL's server is first contacted: a link chooses the server and may carry
// credentials, so the user confirms a server that is not in the list, and a password that would travel unencrypted.
#include "Foundation/Logger.h"
#include "Servers/ServerEntryList.h"
#include "Services/AppServices.h"
#include "Session/SessionController.h"
#include "Session/ZTSessionAddress.h"
#include "base/Bundle.h"

namespace {

std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

// "%@" replaced in order; the arguments are inserted as they are.
std::string filled(std::string format, std::initializer_list<std::string> arguments) {
    // The search resumes behind each inserted argument, so a "%@" inside an argument is not
    // filled. With "to %@ as %@" and the arguments "a%@b" and "joe", the first insert ends at 7
    // and the result is "to a%@b as joe". Surplus placeholders stay and surplus arguments are
    // dropped.
    std::size_t from = 0;
    for (const auto& argument : arguments) {
        const std::size_t at = format.find("%@", from);
        if (at == std::string::npos) break;
        format.replace(at, 2, argument);
        from = at + argument.size();
    }
    return format;
}

}  // namespace

bool SessionController::isServerInConfiguredList() const {
    const auto mine = _session->server()->url();
    // A server without a usable URL counts as not listed, so the user is asked.
    if (!mine) return false;
    auto list = ServerEntryList::create();
    list->loadConfiguredServerList();
    for (const auto& entry : list->configuredServers()) {
        // Each entry goes through a Server of its own, so both sides of the comparison are URLs
        // formed in the same way. Host and effective port decide; paths are not compared.
        auto listed = Server::create();
        listed->setAddress(entry->serverAddress());
        listed->setSecureConnection(entry->isSecureConnection());
        const auto url = listed->url();
        if (url && url->host() == mine->host() && url->effectivePort() == mine->effectivePort()) return true;
    }
    return false;
}

// A user name alone is not complete: without a password there is nothing for the second question
// to protect.
bool SessionController::hasCompleteLaunchCredentials() const {
    const auto& credentials = _session->credentials();
    return credentials && !credentials->user().empty() && credentials->hasPassword();
}

// Works in passes: each pass asks at most one question and returns, and the answer sets its flag
// and calls this again. When nothing is left to ask, the start continues. The flags must be set
// before the call, or the same question would come back.
void SessionController::confirmLaunchThenContinue() {
    const std::string host = _session->server()->address().value_or("");
    if (!_launchServerConfirmed && !isServerInConfiguredList()) {
        askThen(localized("Connect to Server?"),
                filled(localized("A link asks to connect to the server %@, which is not in your server list. "
                                 "Connect only if you trust this server."),
                       {host}),
                localized("Connect"), [](SessionController& controller, bool confirmed) {
                    if (!confirmed) {
                        Logger::logWarning("Connection to a server that is not in the server list declined: " +
                                           controller._session->server()->address().value_or(""));
                        // The session is given up before the delegate is told to move on, so the
                        // action does not meet a session still starting.
                        controller.abandonSession();
                        if (auto delegate = AppServices::applicationDelegate())
                            delegate->performAction({{WorkflowActionTypeKey, 11}});
                        return;
                    }
                    controller._launchServerConfirmed = true;
                    controller.confirmLaunchThenContinue();
                });
        return;
    }
    // Reached by a confirmed server or by a listed one. Setting the flag spares later passes from
    // loading the list again.
    _launchServerConfirmed = true;
    if (!_launchCredentialsAnswered && hasCompleteLaunchCredentials() && !_session->server()->secureConnection()) {
        askThen(localized("Unencrypted Connection"),
                filled(localized("A link asks to sign in to %@ as %@ over a connection that is not encrypted. "
                                 "Others on the network could read the password."),
                       {host, _session->credentials()->user()}),
                localized("Sign In"), [](SessionController& controller, bool confirmed) {
                    controller._launchCredentialsAnswered = true;
                    if (!confirmed) {
                        Logger::logWarning("The link's credentials are not used: the connection is not encrypted");
                        // Declining here drops only the credentials. The launch goes on without
                        // them, unlike a declined server, which ends the session.
                        controller._session->setCredentials(nullptr);
                    }
                    controller.confirmLaunchThenContinue();
                });
        return;
    }
    _launchCredentialsAnswered = true;
    _launchConfirmed = true;
    continueStart();
}

void SessionController::askThen(const std::string& title, const std::string& message, const std::string& confirmTitle,
                                std::function<void(SessionController& controller, bool confirmed)> then) {
    auto delegate = AppServices::applicationDelegate();
    std::weak_ptr<SessionController> weak = self();
    // Remembers which start the question belongs to. If it was asked at start 3 and a new start
    // has made the count 4, the late answer is ignored. The weak pointer keeps an open question
    // from holding the controller alive.
    const std::uint64_t start = _starts;
    auto answer = [weak, start, then = std::move(then)](bool confirmed) {
        auto controller = weak.lock();
        // An answer for a start that was followed by another one, or by the end of the session, changes nothing.
        if (!controller || controller->_starts != start || controller->_session->sessionState() == SessionState::ended)
            return;
        // The locked pointer keeps the controller alive through the callback, even if that
        // abandons the session.
        then(*controller, confirmed);
    };
    if (!delegate) {
        Logger::logWarning("Nobody to ask about the link to " +
                           ZTSessionAddress::forLog(_session->launchURL() ? _session->launchURL()->absoluteString() : "") +
                           "; declined");
        // Runs the callback at once, before askThen returns, so callers must do nothing after
        // asking except return.
        answer(false);
        return;
    }
    delegate->showConfirmationAlert(title, message, confirmTitle, std::move(answer));
}
