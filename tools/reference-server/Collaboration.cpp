/*
 * Decides which changes a participant may make to the shared collaboration tree, and ends
 * connections that were marked as removed. A diff script is tried entry by entry on a copy of the
 * state; snapshots of the other participants' entries before and after show whether an entry
 * touches what its sender may not, and the caller gets back a script without the refused ones.
 * Removal takes two steps: a marked connection is scheduled with a grace time, then checked again
 * before it is ended. Both steps use the server's sessions and queue without locking, so their
 * callers must hold the lock.
 */
#include "Collaboration.h"

#include "Server.h"
#include "StateTree.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>

namespace refserver {

namespace {

const std::string kSessionPrefix = "SessionId-";

std::string trimmed(std::string text) {
    const char* blanks = " \t\r\n\f\v";
    size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string::npos) return {};
    size_t end = text.find_last_not_of(blanks);
    return text.substr(begin, end - begin + 1);
}

// Expects a normalized path. The levels above Collaboration count too, because a change there can
// replace everything below: /Zentile and /Zentile/Collaboration/Views are true, /Zentile/Layout
// and /ViewList are false.
bool touchesCollaboration(const std::string& normalizedPath) {
    auto parts = paths::components(normalizedPath);
    if (parts.empty()) return true; // the root
    if (parts[0] != "Zentile") return false;
    return parts.size() == 1 || parts[1] == "Collaboration";
}

// The element's markup without the children the owner may change.
std::string withoutOwnerFields(const xmlNode* session) {
    // The result is only compared with another one made the same way and never parsed, so it needs
    // no closing tag.
    std::string out = "<" + xml::qualifiedName(session) + ">";
    for (const xmlNode* child = session->children; child != nullptr; child = child->next) {
        // Text between the elements is kept in the result, so a change to it counts as a change
        // outside the owner's fields.
        if (xml::isElement(child)) {
            std::string name = xml::qualifiedName(child);
            if (name == "UserInfo" || name == "MarkupVisible") continue;
        }
        out += xml::toString(child);
    }
    return out;
}

// The other participants' entries, keyed "session S" (whole), "fixed S" (without the owner's fields) and
// "markup E S".
std::map<std::string, std::string> participantEntries(const xmlNode* root, const std::string& own) {
    // The sender's own entries are left out, which is what lets participants change their own data
    // freely: refusedEntry never sees them. A tree without a Collaboration element gives an empty
    // map.
    std::map<std::string, std::string> entries;
    const xmlNode* zentile = root != nullptr ? xml::firstChild(root, "Zentile") : nullptr;
    const xmlNode* collaboration = zentile != nullptr ? xml::firstChild(zentile, "Collaboration") : nullptr;
    if (collaboration == nullptr) return entries;
    auto isOther = [&own](const xmlNode* node, std::string& id) {
        std::string name = xml::qualifiedName(node);
        if (name.rfind(kSessionPrefix, 0) != 0) return false;
        id = name.substr(kSessionPrefix.size());
        return id != own;
    };
    std::string id;
    if (const xmlNode* sessions = xml::firstChild(collaboration, "Sessions")) {
        for (const xmlNode* session : xml::elementChildren(sessions)) {
            if (!isOther(session, id)) continue;
            // Both forms are needed: the whole text shows that something changed, the fixed one
            // shows whether the change went beyond what the owner may touch.
            entries["session " + id] = xml::toString(session);
            entries["fixed " + id] = withoutOwnerFields(session);
        }
    }
    if (const xmlNode* views = xml::firstChild(collaboration, "Views")) {
        for (const xmlNode* view : xml::elementChildren(views)) {
            const xmlNode* sessions = xml::firstChild(view, "Sessions");
            if (sessions == nullptr) continue;
            for (const xmlNode* session : xml::elementChildren(sessions)) {
                // The view's name is part of the key because a participant can have markup in
                // several views.
                if (isOther(session, id)) entries["markup " + xml::qualifiedName(view) + " " + id] = xml::toString(session);
            }
        }
    }
    return entries;
}

// The first entry of another participant that the change alters without the right to; empty when it may.
std::string refusedEntry(const std::map<std::string, std::string>& before,
                         const std::map<std::string, std::string>& after, const std::string& type, bool isOwner) {
    // Keys from both sides are needed: one found only before is a deletion, one found only after
    // is an addition.
    std::set<std::string> keys;
    for (const auto& [key, value] : before) keys.insert(key);
    for (const auto& [key, value] : after) keys.insert(key);
    // Null means that there is no entry, which has to stay distinct from an entry with equal text.
    auto valueOf = [](const std::map<std::string, std::string>& map, const std::string& key) -> const std::string* {
        auto found = map.find(key);
        return found == map.end() ? nullptr : &found->second;
    };
    for (const std::string& key : keys) {
        const std::string* was = valueOf(before, key);
        const std::string* is = valueOf(after, key);
        if (was != nullptr && is != nullptr && *was == *is) continue;
        if (key.rfind("fixed ", 0) == 0) continue; // judged with its "session" key
        if (key.rfind("session ", 0) == 0) {
            // The owner may change UserInfo and MarkupVisible of a participant that is there.
            std::string fixed = "fixed " + key.substr(8);
            const std::string* fixedWas = valueOf(before, fixed);
            const std::string* fixedIs = valueOf(after, fixed);
            // Both fixed texts must exist, so even the owner cannot add or remove a whole
            // participant. If the owner sets UserInfo/remove of participant 5, "session 5" differs
            // but "fixed 5" is equal, and the change passes.
            if (isOwner && fixedWas != nullptr && fixedIs != nullptr && *fixedWas == *fixedIs) continue;
            return key;
        }
        // "markup E S": the owner may remove it, or parts of it.
        if (isOwner && type == "Removed") continue;
        return key;
    }
    return {};
}

// "UserInfo/remove" of the participant reads true (in any case).
bool markedRemoved(xmlNode* root, const std::string& sessionId) {
    // The path goes through the participant's UserInfo, one of the fields refusedEntry lets the
    // owner change; that is how an owner can ask for a removal.
    const std::string path = "/Zentile/Collaboration/Sessions/" + kSessionPrefix + sessionId + "/UserInfo/remove";
    xmlNode* remove = paths::resolve(root, path, false);
    if (remove == nullptr) return false;
    // Blanks and case do not matter, so " True " counts. Any other text, or a missing element,
    // means not removed.
    std::string text = trimmed(xml::textOr(remove));
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text == "true";
}

} // namespace

void Server::scheduleRemovedConnections(Session& session) {
    xmlNode* root = xmlDocGetRootElement(session.state.get());
    for (auto& [number, connection] : session.connections) {
        // The flag makes repeated calls harmless: a connection waiting for its end is not
        // scheduled again. The owner's connection is never scheduled, whatever its entry says.
        if (connection->removalDue || session.owner == number) continue;
        if (!markedRemoved(root, sessionIdForConnection(number))) continue;
        connection->removalDue = true;
        ViewerStep step;
        step.sessionKey = session.key;
        step.endConnection = number;
        // Keyed by the time it is due. The notification wakes whoever waits on the steps, as this
        // one may be due earlier than the one waited for.
        _viewerSteps.emplace(Clock::now() + std::chrono::milliseconds(_settings.removedGraceMs), step);
        _viewerStepsChanged.notify_all();
    }
}

// May erase the session when its last connection goes, so the caller must not use the reference
// afterwards.
void Server::endRemovedConnection(Session& session, int number) {
    auto found = session.connections.find(number);
    // Gone already: it left on its own within the grace.
    if (found == session.connections.end()) return;
    // Keeps the connection alive after it is taken out of the session, because its outbox is still
    // needed below.
    std::shared_ptr<Connection> connection = found->second;
    if (!markedRemoved(xmlDocGetRootElement(session.state.get()), sessionIdForConnection(number))) {
        // Clearing the flag lets a later mark schedule the connection anew, with a full grace
        // time.
        connection->removalDue = false; // taken back by the owner within the grace
        return;
    }
    std::fprintf(stderr, "reference-server: connection %d was removed and did not leave; ended\n", number);
    Outgoing outgoing;
    // A copy, because the key is still used while the session that holds it is being erased.
    const std::string key = session.key;
    removeConnection(session, number, outgoing);
    flush(session, outgoing);
    connection->outbox->finish();
    if (session.connections.empty()) {
        // Shares that lead to this session go with it. Erasing returns the next position, so the
        // loop does not step from an erased entry.
        for (auto it = _shares.begin(); it != _shares.end();) {
            it = it->second.sessionKey == key ? _shares.erase(it) : std::next(it);
        }
        _application->audioVideo().sessionEnded(key);
        _sessions.erase(key);
    }
}

xml::Doc admitParticipantChanges(const xmlNode* stateRoot, const xmlNode* diffScript, const std::string& ownSessionId,
                                 bool isOwner, int connectionNumber) {
    auto entries = xml::elementChildren(diffScript, "Diff");
    bool relevant = false;
    for (const xmlNode* diff : entries) {
        relevant = relevant || touchesCollaboration(paths::normalize(trimmed(xml::childText(diff, "Path"))));
    }
    // Null means that no entry concerns the collaboration tree and the script can be used as it
    // came. This also spares copying the state for the common case.
    if (!relevant) return nullptr;

    xml::Doc admitted = xml::newDocument("DiffScript");
    xmlNode* admittedRoot = xmlDocGetRootElement(admitted.get());
    // The state as the admitted entries so far leave it: each entry is judged on what it would change there.
    xml::Doc work(xmlCopyDoc(stateRoot->doc, 1));
    for (const xmlNode* diff : entries) {
        std::string path = paths::normalize(trimmed(xml::childText(diff, "Path")));
        // Passed on in its place so the order of the script is kept. It need not be merged into
        // the working copy, since the snapshots read only the collaboration tree.
        if (!touchesCollaboration(path)) {
            xml::appendCopy(admittedRoot, diff);
            continue;
        }
        // Each entry is merged into a copy of its own, so one that fails halfway or is refused
        // leaves the working state untouched.
        xml::Doc trial(xmlCopyDoc(work.get(), 1));
        xml::Doc single = xml::newDocument("DiffScript");
        xml::appendCopy(xmlDocGetRootElement(single.get()), diff);
        try {
            mergeDiffScript(xmlDocGetRootElement(trial.get()), xmlDocGetRootElement(single.get()));
        } catch (const DiffError&) {
            // Not this check's business: the script as a whole fails when it is applied.
            xml::appendCopy(admittedRoot, diff);
            continue;
        }
        std::string type = trimmed(xml::childText(diff, "Type"));
        std::string refused = refusedEntry(participantEntries(xmlDocGetRootElement(work.get()), ownSessionId),
                                           participantEntries(xmlDocGetRootElement(trial.get()), ownSessionId), type,
                                           isOwner);
        if (!refused.empty()) {
            std::fprintf(stderr, "reference-server: connection %d may not change %s (%s of %s); not applied\n",
                         connectionNumber, refused.c_str(), type.c_str(), path.c_str());
            // Only this entry is dropped. Those after it are judged as if it had never been sent.
            continue;
        }
        // From here on the admitted change is part of the state the next entries are compared
        // with.
        work = std::move(trial);
        xml::appendCopy(admittedRoot, diff);
    }
    return admitted;
}

void addViewMarkupContainers(const xmlNode* stateRoot, const std::vector<std::string>& viewNames,
                             DiffScriptBuilder& diff) {
    // Accepts names that can stand as an element name unchanged: a letter or underscore first,
    // then letters, digits, underscore, hyphen or dot. CT-1.2 passes and 1CT does not. Names that
    // start with xml or contain _x are left out as well.
    auto plain = [](const std::string& name) {
        if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
        for (char c : name) {
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
        }
        return name.rfind("xml", 0) != 0 && name.find("_x") == std::string::npos;
    };
    // One empty element serves as the value of every insertion.
    xml::Doc empty = xml::newDocument("Value");
    for (const std::string& name : viewNames) {
        if (!plain(name)) continue;
        std::string path = "/Zentile/Collaboration/Views/" + name + "/Sessions";
        // Only a missing container is inserted, so markup already stored under an existing one is
        // not replaced.
        if (paths::resolve(const_cast<xmlNode*>(stateRoot), path, false) == nullptr) {
            diff.inserted(path, xmlDocGetRootElement(empty.get()));
        }
    }
}

} // namespace refserver
