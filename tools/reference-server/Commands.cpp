// The commands a client posts on its command channel, and the parts the server answers with.
#include "Server.h"

#include "Collaboration.h"
#include "StateTree.h"
#include "Viewer.h"

#include <cstdio>

namespace refserver {

namespace {

// A command runs through dispatchCommand, which checks the sender's rights, offers it to the
// viewer and collaboration handlers and then to the built-in types, and turns whatever they throw
// into one response. Changes of the shared state meet in applyAndBroadcast, which merges a diff
// and queues the same diff for the other clients. Nothing is written to a client directly: replies
// and broadcasts gather in the Outgoing that the caller passes in. ConnectSession has to come
// first for a client, since broadcasts skip a connection until it has received the whole state.
const char* kParticipantsPath = "/Zentile/Collaboration/Sessions/SessionId-";
const char* kOwnerSessionPath = "/Zentile/Collaboration/OwnerSession";

// Serves both the full copy sent at connecting and each later change, so a client reads one shape
// for both.
void storageEntry(const std::string& key, const std::string& action, const std::string& suppressId,
                         const std::string& value, xmlNode* root) {
    xmlNode* params = xml::addChild(root, "SessionStorageParams");
    xml::addChild(params, "key", key);
    xml::addChild(params, "action", action);
    xml::addChild(params, "suppressId", suppressId);
    xml::addChild(params, "value", value);
}

// Counts only participants that have completed ConnectSession; a connection that is merely open
// does not make a view shared.
bool othersConnected(const Session& session, int number) {
    for (const auto& [other, connection] : session.connections) {
        if (other != number && connection->connected) return true;
    }
    return false;
}

} // namespace

void Server::dispatchCommand(Session& session, const std::shared_ptr<Connection>& connection, xmlNode* command,
                             Outgoing& outgoing) {
    std::string type = xml::childText(command, "__Type");
    if (type.empty()) {
        return; // the client's command filter leaves empty elements in place of the commands it dropped
    }
    std::string responseId = xml::childText(command, "response-id");
    xml::Doc responseDoc = xml::newDocument("CommandResponse");
    xmlNode* response = xmlDocGetRootElement(responseDoc.get());
    xml::addChild(response, "response-id", responseId);
    // Filled by the handlers' exceptions and written out after them, so success and failure share
    // one way of replying.
    std::optional<std::pair<std::string, std::string>> failure;
    if (session.viewer.enabled) {
        // The participants' rights: a command without the right has no effect (its batch is recorded all the same).
        if (auto refusal = participantRefusal(xmlDocGetRootElement(session.state.get()),
                                              sessionIdForConnection(connection->number),
                                              session.owner == connection->number, type)) {
            std::fprintf(stderr, "reference-server: connection %d may not send %s: %s; ignored\n", connection->number,
                         type.c_str(), refusal->c_str());
            // The refused command is answered without an exception, so to the client it looks like
            // one that succeeded, and it does not keep waiting for its response-id.
            if (!responseId.empty()) {
                queueParts(outgoing, connection, {Part{"text/xml", "CommandResponses", "", xml::toString(response)}});
            }
            return;
        }
    }
    try {
        // The first handler that returns true takes the command, so the viewer's commands win over
        // the types listed below.
        if (session.viewer.enabled && viewerCommand(session, connection, type, command, outgoing)) {
            // the viewer application's own commands
        } else if (collaborationCommand(session, connection, type, command, outgoing)) {
            // the application's collaborations
        } else if (type == "ConnectSession") {
            connectSession(session, connection, command, outgoing);
        } else if (type == "ChangeState") {
            changeState(session, connection, command, outgoing);
        } else if (type == "SessionStorage") {
            sessionStorage(session, command, outgoing);
        } else if (type == "UpdateSequenceId") {
            connection->sequenceAcknowledged = xml::childText(command, "SequenceId");
        } else if (type == "InputEvent") {
            inputEvent(session, command);
            // Runs after inputEvent, so that it sees the view as the event left it.
            if (session.viewer.enabled) viewerSliceChanged(session, xml::childText(command, "Path"), outgoing);
        } else if (type == "ConnectView" || type == "DisconnectView" || type == "ResizeView" || type == "RefreshView" ||
                   type == "UpdateEncoderConfiguration") {
            viewCommand(session, connection, type, command, response);
            // Covers a view opened while others are present; connectSession covers the opposite
            // order, a participant joining when views exist. The -1 sends the containers to the
            // sender too, which did not make them itself.
            if (type == "ConnectView" && othersConnected(session, connection->number)) {
                DiffScriptBuilder containers;
                addViewMarkupContainers(xmlDocGetRootElement(session.state.get()), {xml::childText(command, "Path")},
                                        containers);
                if (!containers.empty()) applyAndBroadcast(session, containers.script(), -1, outgoing);
            }
        } else if (type == "GenerateCine" || type == "ImageListFrameRequest" || type == "CinematicFrameRequest" ||
                   type == "DestroyCine") {
            cineCommand(session, connection, type, command, outgoing);
        }
        // "Ping" needs nothing but its response; other commands are recorded and otherwise ignored.
    } catch (const DiffError& error) {
        // A DiffError is reported as ArgumentException. Everything else, including the
        // invalid_argument thrown for a missing key or script, is reported as
        // InvalidOperationException.
        failure.emplace("ArgumentException", error.what());
    } catch (const std::exception& error) {
        failure.emplace("InvalidOperationException", error.what());
    }
    // A command without a response-id gets no reply, so this log line is then the only trace of
    // its failure.
    if (failure) {
        std::fprintf(stderr, "reference-server: %s refused: %s\n", type.c_str(), failure->second.c_str());
    }
    if (!responseId.empty()) {
        if (failure) {
            xmlNode* exception = xml::addChild(response, "response-exception");
            xml::addChild(exception, "RuntimeType", failure->first);
            xml::addChild(exception, "Message", failure->second);
            xml::addChild(exception, "StackTrace", std::string());
        }
        queueParts(outgoing, connection, {Part{"text/xml", "CommandResponses", "", xml::toString(response)}});
    }
}

void Server::connectSession(Session& session, const std::shared_ptr<Connection>& connection, xmlNode* command,
                            Outgoing& outgoing) {
    // A repeated ConnectSession replaces the parameters, so none of the earlier ones linger.
    connection->connectParameters.clear();
    for (xmlNode* parameter : xml::elementChildren(command)) {
        std::string name = xml::qualifiedName(parameter);
        if (name != "__Type" && name != "response-id" && name != "sequence") {
            // A parameter with child elements is kept as its XML, a plain one as its text.
            connection->connectParameters[name] =
                xml::elementChildren(parameter).empty() ? xml::textOr(parameter) : xml::toString(parameter);
        }
    }

    // Every participant has an entry in the collaboration subtree; the first one owns the session.
    std::string sessionId = sessionIdForConnection(connection->number);
    std::string participantPath = kParticipantsPath + sessionId;
    xmlNode* root = xmlDocGetRootElement(session.state.get());
    // A client that connects again already has its entry: it keeps it, nothing is broadcast, and
    // it only receives the state and storage once more.
    if (paths::resolve(root, participantPath, false) == nullptr) {
        xml::Doc valueDoc = xml::newDocument("Value");
        xmlNode* value = xmlDocGetRootElement(valueDoc.get());
        xmlNode* userInfo = xml::addChild(value, "UserInfo");
        xml::addChild(userInfo, "UserName", connection->user);
        if (session.viewer.enabled) {
            xml::addChild(userInfo, "jointime", joinTimeText(session.viewer.lastJoinTime));
        }
        xml::addChild(value, "MarkupVisible", std::string("True"));
        DiffScriptBuilder diff;
        diff.inserted(participantPath, value);
        // Ownership goes to the first participant whose entry is made. removeConnection does not
        // hand it on.
        if (!session.owner) {
            session.owner = connection->number;
            diff.modifiedText(kOwnerSessionPath, sessionId);
        }
        std::vector<std::string> viewNames;
        // The containers of existing views travel in the same script as the new entry, so the
        // other clients never see the participant without them.
        for (const auto& [name, view] : session.views) viewNames.push_back(name);
        addViewMarkupContainers(root, viewNames, diff);
        // The joining client is left out because it gets the whole state just below. This call
        // replaces session.state, so root must not be used after it.
        applyAndBroadcast(session, diff.script(), connection->number, outgoing);
    }

    // Set after the broadcast and before the state is queued: the client's first state part is
    // then the full document, and later diffs build on it.
    connection->connected = true;
    queueStateParts(outgoing, connection,
                    {Part{"text/xml", "ApplicationState", "", stateDocument(session, *connection)}});
    if (!session.storage.empty()) {
        xml::Doc doc = xml::newDocument("SessionStorage");
        xmlNode* storage = xmlDocGetRootElement(doc.get());
        for (const auto& [key, value] : session.storage) {
            storageEntry(key, "set", "", value, storage);
        }
        queueParts(outgoing, connection, {Part{"text/xml", "SessionStorage", "", xml::toString(storage)}});
    }
}

void Server::changeState(Session& session, const std::shared_ptr<Connection>& connection, xmlNode* command,
                         Outgoing& outgoing) {
    xmlNode* script = xml::firstChild(command, "DiffScript");
    if (script == nullptr) {
        throw std::invalid_argument("ChangeState carries no DiffScript");
    }
    // Another participant's entries in the collaboration subtree change only as the rights allow.
    xml::Doc admitted = admitParticipantChanges(xmlDocGetRootElement(session.state.get()), script,
                                                sessionIdForConnection(connection->number),
                                                session.owner == connection->number, connection->number);
    // No document means the script applies as it is; a document without any Diff means every entry
    // was refused. In the second case the command ends quietly, without an exception.
    if (admitted) {
        script = xmlDocGetRootElement(admitted.get());
        if (xml::elementChildren(script, "Diff").empty()) return;
    }
    // Declared outside the block because script may point into it until the merge is done, just as
    // it may point into admitted. This second filter sees only what the first one let through, and
    // the owner skips it.
    xml::Doc withinRights;
    if (session.viewer.enabled && session.owner != connection->number) {
        withinRights = admitParticipantRights(xmlDocGetRootElement(session.state.get()), script,
                                              sessionIdForConnection(connection->number), connection->number);
        if (withinRights) {
            script = xmlDocGetRootElement(withinRights.get());
            if (xml::elementChildren(script, "Diff").empty()) return;
        }
    }
    std::vector<std::string> watched;
    // The values are taken before the merge, so that viewerStateChanged can compare them with the
    // new state.
    if (session.viewer.enabled) watched = viewerWatchedValues(session);
    applyAndBroadcast(session, script, connection->number, outgoing);
    if (session.viewer.enabled) viewerStateChanged(session, watched, outgoing);
}

void Server::sessionStorage(Session& session, xmlNode* command, Outgoing& outgoing) {
    std::string key = xml::childText(command, "key");
    std::string value = xml::childText(command, "value");
    std::string action = xml::childText(command, "action");
    // Passed on in the echo without being interpreted here.
    std::string suppressId = xml::childText(command, "suppressId");
    if (key.empty()) {
        throw std::invalid_argument("SessionStorage needs a key");
    }
    if (action == "set") {
        session.storage[key] = value;
    } else if (action == "delete") {
        // Deleting a key that is not stored is no error and is still echoed. The echo carries an
        // empty value, whatever the client sent with the delete.
        session.storage.erase(key);
        value.clear();
    } else {
        // Thrown before anything is stored or sent, so an unknown action leaves the storage
        // untouched.
        throw std::invalid_argument("SessionStorage action must be set or delete");
    }
    xml::Doc doc = xml::newDocument("SessionStorage");
    xmlNode* root = xmlDocGetRootElement(doc.get());
    storageEntry(key, action, suppressId, value, root);
    std::string body = xml::toString(root);
    // Every client of the session hears of the change, the sender too: its copy changes only on this echo.
    for (auto& [number, other] : session.connections) {
        if (other->connected) {
            queueParts(outgoing, other, {Part{"text/xml", "SessionStorage", "", body}});
        }
    }
}

void Server::removeConnection(Session& session, int number, Outgoing& outgoing) {
    std::string participantPath = kParticipantsPath + sessionIdForConnection(number);
    xmlNode* root = xmlDocGetRootElement(session.state.get());
    // A failure is only logged, so that the share, the connection and its guests are still cleaned
    // up below.
    try {
        if (paths::resolve(root, participantPath, false) != nullptr) {
            DiffScriptBuilder diff;
            diff.removed(participantPath);
            applyAndBroadcast(session, diff.script(), number, outgoing);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "reference-server: removing a participant failed: %s\n", error.what());
    }
    // The owner's collaboration ends with the owner's connection.
    if (session.owner == number) endCollaboration(session, outgoing);
    session.connections.erase(number);
    std::lock_guard guests(_guestsMutex);
    for (auto it = _guests.begin(); it != _guests.end();) {
        // Drops the guests that came through this connection of this session. Erasing yields the
        // next iterator, so the loop must not advance a second time.
        it = it->second.sessionKey == session.key && it->second.connection == number ? _guests.erase(it) : std::next(it);
    }
}

void Server::applyAndBroadcast(Session& session, const xmlNode* diffScript, int exceptConnection, Outgoing& outgoing) {
    // All or nothing: a script that fails half-way leaves the session's state as it was.
    const std::string callBefore = audioVideoCollaborationIdOf(session);
    xml::Doc copy(xmlCopyDoc(session.state.get(), 1));
    mergeDiffScript(xmlDocGetRootElement(copy.get()), diffScript);
    // Replaces the whole document: every node pointer taken from the earlier state is invalid from
    // here on, those held by callers included.
    session.state = std::move(copy);
    // The connection left out of the broadcast is also taken as the writer of the change, so a
    // diff sent with -1 has no writer.
    audioVideoCallRenamed(session, callBefore, exceptConnection);
    if (session.viewer.enabled) scheduleRemovedConnections(session);
    // The script is turned into text after the earlier state is gone, so it must not be a part of
    // session.state. Clients receive the change and not the result, so each depends on having had
    // all the scripts since its full state.
    std::string body = "<Session>" + xml::toString(diffScript) + "</Session>";
    for (auto& [number, connection] : session.connections) {
        if (connection->connected && number != exceptConnection) {
            queueStateParts(outgoing, connection, {Part{"text/xml", "DiffScript", "", body}});
        }
    }
}

std::string Server::stateDocument(const Session& session, const Connection& connection) const {
    // The SessionID is the receiving participant's own, so the text differs for each client
    // although the state is shared.
    return "<Session><SessionID>" + sessionIdForConnection(connection.number) + "</SessionID>" +
           xml::toString(xmlDocGetRootElement(session.state.get())) + "</Session>";
}

} // namespace refserver
