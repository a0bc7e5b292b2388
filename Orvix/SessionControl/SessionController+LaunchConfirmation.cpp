// The questions asked before a launch URL's server is first contacted: a link chooses the server and may carry
// credentials, so the user confirms a server that is not in the list, and a password that would travel unencrypted.
#include "Orvix/Logging/Logger.h"
#include "Orvix/Servers/ServerEntryList.h"
#include "Orvix/Services/AppServices.h"
#include "Orvix/SessionControl/SessionController.h"
#include "Zentile/Session/ZTSessionAddress.h"
#include "platform/base/Bundle.h"

namespace orvix {

using namespace zentile;

namespace {

std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

// "%@" replaced in order; the arguments are inserted as they are.
std::string filled(std::string format, std::initializer_list<std::string> arguments) {
    // The search goes on behind each inserted text, so a "%@" inside an argument is not taken for
    // a placeholder: "%@ as %@" with "a%@" and "b" gives "a%@ as b", because the second search
    // starts at 3 and finds the placeholder at 7.
    std::size_t from = 0;
    for (const auto& argument : arguments) {
        const std::size_t at = format.find("%@", from);
        // Arguments left over are dropped; placeholders left over stay in the text.
        if (at == std::string::npos) break;
        format.replace(at, 2, argument);
        from = at + argument.size();
    }
    return format;
}

}  // namespace

// Compares the session's server with the user's list by host, port and scheme. A session whose
// server has no URL is absent from the list.
SessionController::ConfiguredListing SessionController::configuredListing() const {
    const auto mine = _session->server()->url();
    if (!mine) return ConfiguredListing::absent;
    // Read anew on each call, so a change to the list counts from the next question on.
    auto list = ServerEntryList::create();
    list->loadConfiguredServerList();
    ConfiguredListing found = ConfiguredListing::absent;
    for (const auto& entry : list->configuredServers()) {
        // The entry is put into a Server of its own so that both URLs compared below are built by
        // the same code.
        auto listed = Server::create();
        listed->setAddress(entry->serverAddress());
        listed->setSecureConnection(entry->isSecureConnection());
        const auto url = listed->url();
        if (!url || url->host() != mine->host() || url->effectivePort() != mine->effectivePort()) continue;
        // An exact match settles the matter at once, whereas the weaker finding below is only
        // remembered, because a later entry may still match exactly.
        if (url->scheme() == mine->scheme()) return ConfiguredListing::listed;
        // Only the step from secure to plain is noted. An entry listed as plain while the link is
        // secure leaves the result absent, so the question about an unknown server is asked.
        if (listed->secureConnection() && !_session->server()->secureConnection())
            found = ConfiguredListing::listedAsSecure;
    }
    return found;
}

// A server listed as secure but reached over a plain connection does not count as listed here.
bool SessionController::isServerInConfiguredList() const { return configuredListing() == ConfiguredListing::listed; }

bool SessionController::hasCompleteLaunchCredentials() const {
    const auto& credentials = _session->credentials();
    return credentials && !credentials->user().empty() && credentials->hasPassword();
}

// Asks the questions without starting the session. The agreement stays in this controller's flags,
// from where adoptLaunchConfirmation can carry it to another one. The callback is not called when
// askThen discards an outdated answer.
void SessionController::confirmLaunch(std::function<void(bool accepted)> then) {
    askLaunchQuestions([then = std::move(then)](SessionController&, bool accepted) {
        if (then) then(accepted);
    });
}

// Takes over the answers so the user is not asked twice. The servers are not compared here, so the
// caller has to pass a controller made for the same link. One that is not confirmed changes
// nothing, and this controller then asks for itself.
void SessionController::adoptLaunchConfirmation(const SessionController& confirmed) {
    if (!confirmed._launchConfirmed) return;
    _launchServerConfirmed = _launchCredentialsAnswered = _launchConfirmed = true;
    // Credentials the user declined to send unencrypted are not sent by this controller either.
    if (!confirmed._session->credentials()) _session->setCredentials(nullptr);
}

void SessionController::confirmLaunchThenContinue() {
    askLaunchQuestions([](SessionController& controller, bool accepted) {
        if (!accepted) {
            // Abandoned rather than ended: the server was not agreed to, so it gets no logout
            // request, and the return URL is not opened.
            controller.abandonSession();
            if (auto delegate = AppServices::applicationDelegate()) delegate->performAction({{WorkflowActionTypeKey, 11}});
            return;
        }
        controller.continueStart();
    });
}

// Each answer records itself in a flag and calls this method again, which then passes on to the
// next open question. For an unlisted server with complete credentials over a plain connection,
// the first pass asks about the server, the second about the password, and the third reports
// acceptance.
void SessionController::askLaunchQuestions(std::function<void(SessionController& controller, bool accepted)> done) {
    const std::string host = _session->server()->address().value_or("");
    // A declined server ends the questions; an agreed one goes on to the next.
    auto serverAnswered = [done](std::string declined) {
        // Everything is captured by value, since the answer can come after this method has
        // returned; the controller is handed in by askThen instead of being captured.
        return [done, declined = std::move(declined)](SessionController& controller, bool confirmed) {
            if (!confirmed) {
                Logger::logWarning(declined + controller._session->server()->address().value_or(""));
                done(controller, false);
                return;
            }
            controller._launchServerConfirmed = true;
            controller.askLaunchQuestions(done);
        };
    };
    if (!_launchServerConfirmed) {
        switch (configuredListing()) {
            case ConfiguredListing::listed: break;
            case ConfiguredListing::listedAsSecure:
                // The user listed the server as secure; a plain link would have the password typed on the login
                // screen (or the link's own) travel unencrypted.
                askThen(localized("Unencrypted Connection"),
                        filled(localized("A link asks to connect to %@ over a connection that is not encrypted, though "
                                         "your server list has it as a secure server. Others on the network could "
                                         "read the password you sign in with."),
                               {host}),
                        localized("Connect"),
                        serverAnswered("An unencrypted connection to a server listed as secure declined: "));
                return;
            case ConfiguredListing::absent:
                askThen(localized("Connect to Server?"),
                        filled(localized("A link asks to connect to the server %@, which is not in your server list. "
                                         "Connect only if you trust this server."),
                               {host}),
                        localized("Connect"),
                        serverAnswered("Connection to a server that is not in the server list declined: "));
                return;
        }
    }
    // Also reached for a listed server, which needs no question; the next pass then does not read
    // the list again.
    _launchServerConfirmed = true;
    if (!_launchCredentialsAnswered && hasCompleteLaunchCredentials() && !_session->server()->secureConnection()) {
        askThen(localized("Unencrypted Connection"),
                filled(localized("A link asks to sign in to %@ as %@ over a connection that is not encrypted. "
                                 "Others on the network could read the password."),
                       {host, _session->credentials()->user()}),
                localized("Sign In"), [done](SessionController& controller, bool confirmed) {
                    // Set for either answer, or the same question would come up again in the next
                    // pass. Declining here does not end the launch: it goes on without the link's
                    // credentials, and the user can sign in by hand.
                    controller._launchCredentialsAnswered = true;
                    if (!confirmed) {
                        Logger::logWarning("The link's credentials are not used: the connection is not encrypted");
                        controller._session->setCredentials(nullptr);
                    }
                    controller.askLaunchQuestions(done);
                });
        return;
    }
    _launchCredentialsAnswered = true;
    _launchConfirmed = true;
    done(*this, true);
}

// Shows a question and passes the answer on only if it still belongs to the start it was asked
// for.
void SessionController::askThen(const std::string& title, const std::string& message, const std::string& confirmTitle,
                                std::function<void(SessionController& controller, bool confirmed)> then) {
    auto delegate = AppServices::applicationDelegate();
    // A question left open does not keep the controller alive.
    std::weak_ptr<SessionController> weak = self();
    // startSession raises this number, so a question asked during start 1 and answered during
    // start 2 is dropped.
    const std::uint64_t start = _starts;
    auto answer = [weak, start, then = std::move(then)](bool confirmed) {
        auto controller = weak.lock();
        // An answer for a start that was followed by another one, or by the end of the session, changes nothing.
        if (!controller || controller->_starts != start || controller->_session->sessionState() == SessionState::ended)
            return;
        then(*controller, confirmed);
    };
    // With nobody to ask, the answer is no. It takes the same path as a real one, but arrives
    // before this method returns.
    if (!delegate) {
        Logger::logWarning("Nobody to ask about the link to " +
                           ZTSessionAddress::forLog(_session->launchURL() ? _session->launchURL()->absoluteString() : "") +
                           "; declined");
        answer(false);
        return;
    }
    delegate->showConfirmationAlert(title, message, confirmTitle, std::move(answer));
}

}  // namespace orvix
