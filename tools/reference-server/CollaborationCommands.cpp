// Collaborations that the server-side application runs for a session's owner: "StartCollaboration" makes a share
// of the session and reports it under "/Collaboration" to every client; "EndCollaboration", or the end of the
// owner's connection, withdraws it. A share link opened in a browser is sent on to the application's launch
// address. Share ids, passwords and cookies are never logged.
#include "Server.h"

#include "Crypto.h"
#include "SignIns.h"
#include "StateTree.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace refserver {

namespace {

// Starting a share ties together two records that must change together, the entry in _shares and
// the id in session.collaborationShare, and then tells the clients through a diff on the session's
// state. Ending one undoes both records and is reached from the command as well as from the
// removal of the owner's connection. The audio-video call has no record here: its id lives in the
// state, so it is read back from there before and after each diff to notice a change. A share link
// is answered from _shares alone.
const char* kStartedPath = "/Collaboration/Started";
const char* kShareUrlPath = "/Collaboration/ShareURL";
const char* kDataAccessTokenPath = "/Collaboration/DataAccessToken";
const char* kAudioVideoCollaborationIdPath = "/Collaboration/AudioVideoCollaborationId";

// The value of "JSESSIONID=VALUE", or nothing for any other text.
std::optional<std::string> sessionCookieValue(const std::string& text) {
    const std::string prefix = std::string(SignIns::kCookieName) + "=";
    if (text.rfind(prefix, 0) != 0 || text.size() == prefix.size()) return std::nullopt;
    std::string value = text.substr(prefix.size());
    // A cookie string with further attributes is refused whole instead of being cut:
    // "JSESSIONID=a1" gives "a1", but "JSESSIONID=a1; Path=/" gives nothing.
    if (value.find_first_of("; \t\r\n") != std::string::npos) return std::nullopt;
    return value;
}

// A command parameter's text: the client sends each as an element of that name.
std::optional<std::string> parameter(xmlNode* command, const char* name) {
    xmlNode* element = xml::firstChild(command, name);
    // An absent element gives nothing, so each caller chooses its own default with value_or.
    if (element == nullptr) return std::nullopt;
    return xml::textOr(element);
}

} // namespace

// True means the command was taken, false lets dispatchCommand try its other types. Refusals are
// thrown, and dispatchCommand turns them into the response's exception.
bool Server::collaborationCommand(Session& session, const std::shared_ptr<Connection>& connection,
                                  const std::string& type, xmlNode* command, Outgoing& outgoing) {
    if (type == "StartCollaboration") {
        auto cookie = sessionCookieValue(parameter(command, "SessionCookie").value_or(""));
        // A valid cookie is not enough: it must belong to the same user as the connection that
        // sends the command.
        if (!cookie || _application->signedInUserOfCookie(*cookie) != connection->user) {
            throw std::invalid_argument("StartCollaboration needs the signed-in session cookie of the connection's user");
        }
        // The owner is optional, and an empty one equals no number, so nobody can start a share
        // before a participant has connected.
        if (session.owner != connection->number) {
            throw std::invalid_argument("Only the session's owner starts a collaboration");
        }
        // A second start replaces the running share.
        if (!session.collaborationShare.empty()) {
            // Once erased here, the earlier link is answered with 404. The session's id is
            // overwritten further down, so it needs no clearing.
            _shares.erase(session.collaborationShare);
            endAudioVideoCall(session);
        }
        Share share;
        share.id = randomGuidText();
        share.sessionKey = session.key;
        share.createdBy = connection->user;
        // The salt is new for each share, so equal passwords give different digests, and the
        // password itself is not kept.
        share.salt = randomHex(16);
        share.passwordDigest = sha256(share.salt + parameter(command, "password").value_or(""));
        long long timeoutMs = 0;
        try {
            // Text that is no number or does not fit counts as 0, which leaves the share without
            // an expiry. Leading digits are enough: "5000ms" gives 5000.
            timeoutMs = std::stoll(parameter(command, "timeout").value_or("0"));
        } catch (const std::exception&) {
            timeoutMs = 0;
        }
        if (timeoutMs > 0) {
            // The cap of 365 days is 31536000000 ms, more than 32 bits hold, hence the LL. It also
            // keeps a huge timeout from overflowing the sum with the current time.
            share.expires = Clock::now() + std::chrono::milliseconds(std::min<long long>(timeoutMs, 365LL * 24 * 3600 * 1000));
        }
        session.collaborationShare = share.id;
        const std::string origin = connection->origin.empty() ? "http://127.0.0.1:" + std::to_string(_port)
                                                              : connection->origin;
        // Reading the scripted variant also clears it, so it shapes one start and the next is
        // ordinary again.
        const std::string script = std::exchange(session.viewer.nextCollaborationStart, std::string());
        DiffScriptBuilder diff;
        diff.modifiedText(kStartedPath, "true");
        if (script == "noShareUrl") {
            // Only a URL left in the state by an earlier share has to be taken out; on a first
            // start there is none.
            if (paths::resolve(xmlDocGetRootElement(session.state.get()), kShareUrlPath, false) != nullptr) {
                diff.removed(kShareUrlPath);
            }
        } else if (script == "noSharePath") {
            diff.modifiedText(kShareUrlPath, origin + session.prefix + "/zentile/collaboration/" + share.id);
        } else {
            diff.modifiedText(kShareUrlPath, origin + session.prefix + "/zentile/share/" + share.id);
        }
        diff.modifiedText(kDataAccessTokenPath, randomHex(16));
        // The share is registered before the diff with its URL goes out. Using share.id as the key
        // is fine beside the move, because the members are only taken by the assignment, after the
        // key has been read.
        _shares[share.id] = std::move(share);
        applyAndBroadcast(session, diff.script(), -1, outgoing);
        return true;
    }
    if (type == "EndCollaboration") {
        if (session.owner != connection->number) {
            throw std::invalid_argument("Only the session's owner ends a collaboration");
        }
        endCollaboration(session, outgoing);
        return true;
    }
    return false;
}

void Server::endCollaboration(Session& session, Outgoing& outgoing) {
    // Without a running share nothing is sent, so this can be called for every departing owner and
    // a second call does nothing.
    if (session.collaborationShare.empty()) return;
    _shares.erase(session.collaborationShare);
    session.collaborationShare.clear();
    endAudioVideoCall(session);
    DiffScriptBuilder diff;
    diff.modifiedText(kStartedPath, "false");
    applyAndBroadcast(session, diff.script(), -1, outgoing);
}

void Server::endAudioVideoCall(const Session& session) {
    if (const std::string id = audioVideoCollaborationIdOf(session); !id.empty())
        _application->audioVideo().shareEnded(id, session.key);
}

void Server::audioVideoCallRenamed(const Session& session, const std::string& before, int writer) {
    const std::string now = audioVideoCollaborationIdOf(session);
    if (now == before) return;
    auto& calls = _application->audioVideo();
    // With "A" before, "B" now and writer 3, "B" is named for the user of connection 3 and then
    // "A" is given up. A writer of -1, or one that has left, has no user, so the new id is not
    // named here.
    if (!now.empty()) {
        auto connection = session.connections.find(writer);
        if (connection != session.connections.end()) calls.named(now, session.key, connection->second->user);
    }
    // The session's earlier call: its members follow the new id, and it ends unless another session still names it.
    if (!before.empty()) calls.unnamed(before, session.key);
}

std::string Server::audioVideoCollaborationIdOf(const Session& session) {
    xmlNode* root = session.state ? xmlDocGetRootElement(session.state.get()) : nullptr;
    // A path that cannot be resolved counts as no id, so callers only need to test for empty text.
    try {
        xmlNode* element = root ? paths::resolve(root, kAudioVideoCollaborationIdPath, false) : nullptr;
        return element ? xml::textOr(element) : std::string();
    } catch (const std::exception&) {
        return {};
    }
}

std::optional<std::string> Server::adoptAudioVideoCollaboration(const std::string& sessionKey,
                                                                const std::function<bool(const std::string&)>& known,
                                                                const std::function<std::string()>& make) {
    // The lock covers reading, making and storing the id, so two callers cannot both make one for
    // the same empty state. The known and make callbacks therefore run under it.
    std::lock_guard lock(_mutex);
    Session* session = findSession(sessionKey);
    if (session == nullptr) return std::nullopt;
    if (const std::string named = audioVideoCollaborationIdOf(*session); !named.empty() && known(named)) return named;
    const std::string made = make();
    DiffScriptBuilder diff;
    diff.modifiedText(kAudioVideoCollaborationIdPath, made);
    Outgoing outgoing;
    try {
        // The -1 sends the new id to every connected client. If the merge fails the state is
        // unchanged and the made id is dropped.
        applyAndBroadcast(*session, diff.script(), -1, outgoing);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "reference-server: naming the session's audio-video collaboration failed: %s\n",
                     error.what());
        return std::nullopt;
    }
    flush(*session, outgoing);
    return made;
}

void Server::handleShareLaunch(const httplib::Request& req, httplib::Response& res) {
    std::string token;
    // The token comes either from the path, as its second captured group, or from the query of a
    // joincollaboration request.
    if (req.path.find("/zentile/orvix/share/") != std::string::npos) {
        token = req.matches[2];
    } else {
        if (req.get_param_value("action") != "joincollaboration") {
            res.status = 404;
            res.set_content("Not found", "text/plain");
            return;
        }
        token = req.get_param_value("CollaborationToken");
    }
    {
        std::lock_guard lock(_mutex);
        auto found = _shares.find(token);
        // An unknown token, an expired share and a vanished session get the same answer.
        if (found == _shares.end() || found->second.hasExpired() ||
            findSession(found->second.sessionKey) == nullptr) {
            res.status = 404;
            res.set_content("Unknown share", "text/plain");
            return;
        }
    }
    std::string host = origin(req).substr(std::string_view("http://").size());
    // The password is passed on without being checked here, and is encoded because it may hold any
    // character. The token needs no encoding, as it has just matched a generated id.
    res.set_redirect("orvix://" + host + "/zentile/share/" + token +
                         "?share_password=" + percentEncode(req.get_param_value("share_password")),
                     302);
}

} // namespace refserver
