// The /_control endpoints: what tests use to look into the server and to make it do things on cue.
#include "Server.h"

#include "StateTree.h"

namespace refserver {

namespace {

// Each handler takes the server's lock, most of them then pick a session through controlSession,
// and the result is written as a small XML text or an error status. The reading handlers turn live
// sessions, recorded batches, state and storage into XML without changing them. The acting ones go
// in at different depths: a diff is merged like a client's change, a push queues one finished
// part, raw bytes go straight into a connection's outbox, and acquisition scripts are lined up for
// later use. Request values are parsed before the lock where they can be, so a malformed number or
// body is mostly answered without touching a session.
void answer(httplib::Response& res, int status, const std::string& text, const char* type = "text/plain") {
    res.status = status;
    res.set_content(text, type);
}

// Three outcomes: nothing when the parameter is absent, which callers read as no filter; the
// number; or -1 for text that is no number. The -1 keeps a garbled filter from selecting
// everybody: "abc" gives -1, while "12x" gives 12.
std::optional<int> connectionParam(const httplib::Request& req) {
    if (!req.has_param("connection")) {
        return std::nullopt;
    }
    try {
        return std::stoi(req.get_param_value("connection"));
    } catch (const std::exception&) {
        return -1;
    }
}

void setAttribute(xmlNode* node, const char* name, const std::string& value) {
    xmlSetProp(node, BAD_CAST name, BAD_CAST value.c_str());
}

// A DiffScript given as the document's root, or as a child of it (the form of a "DiffScript" part).
xmlNode* diffScriptOf(xmlNode* root) {
    // Accepting null lets handleControlDiff pass on a body that did not parse and report it like a
    // missing script.
    if (root == nullptr) {
        return nullptr;
    }
    // libxml2 keeps the namespace prefix apart from the name, so a prefixed DiffScript root
    // matches too.
    if (std::string_view(reinterpret_cast<const char*>(root->name)) == "DiffScript") {
        return root;
    }
    return xml::firstChild(root, "DiffScript");
}

} // namespace

// The caller must hold the lock, and may use the returned pointer only while it does. On null the
// 404 is already written, so callers just return.
Session* Server::controlSession(const httplib::Request& req, httplib::Response& res) {
    Session* session = nullptr;
    std::string key = req.get_param_value("session");
    if (!key.empty()) {
        session = findSession(key);
    } else {
        // Without a key: the session made last, which is what a test with one client means.
        for (auto& [k, candidate] : _sessions) {
            // With createdOrder 3, 7 and 5 the session with 7 is chosen, whatever order the map
            // yields them in.
            if (session == nullptr || candidate.createdOrder > session->createdOrder) {
                session = &candidate;
            }
        }
    }
    if (session == nullptr) {
        answer(res, 404, "No such session");
    }
    return session;
}

void Server::handleControlSessions(const httplib::Request&, httplib::Response& res) {
    xml::Doc doc = xml::newDocument("sessions");
    xmlNode* root = xmlDocGetRootElement(doc.get());
    std::lock_guard lock(_mutex);
    std::vector<const Session*> ordered;
    for (const auto& [key, session] : _sessions) {
        ordered.push_back(&session);
    }
    // Sorts pointers by age, so a test finds the sessions in the order they were made and not in
    // the map's order. The pointers stay valid because the lock is held to the end.
    std::sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->createdOrder < b->createdOrder; });
    for (const Session* session : ordered) {
        xmlNode* element = xml::addChild(root, "session");
        setAttribute(element, "key", session->key);
        setAttribute(element, "application", session->application);
        setAttribute(element, "boundary", session->boundary);
        // An empty attribute stands for a session that has no owner yet.
        setAttribute(element, "owner", session->owner ? std::to_string(*session->owner) : "");
        for (const auto& [name, view] : session->views) {
            xmlNode* item = xml::addChild(element, "view");
            setAttribute(item, "name", name);
            setAttribute(item, "slice", std::to_string(view.state.slice));
            setAttribute(item, "windowWidth", std::to_string(view.state.windowWidth));
            setAttribute(item, "windowCenter", std::to_string(view.state.windowCenter));
            setAttribute(item, "zoom", std::to_string(view.state.zoom));
            setAttribute(item, "panX", std::to_string(view.state.panX));
            setAttribute(item, "panY", std::to_string(view.state.panY));
            // Only views with a viewer GUID get the two attributes below. There an empty text
            // means that the state holds no such element, or that no stack is recorded for the
            // view.
            if (auto guid = session->viewer.viewGuids.find(name); guid != session->viewer.viewGuids.end()) {
                xmlNode* uid = paths::resolve(xmlDocGetRootElement(session->state.get()),
                                              "/ViewList/GUID-" + guid->second + "/CurrentSopInstanceUid", false);
                setAttribute(item, "currentSopInstanceUid", uid != nullptr ? xml::textOr(uid) : "");
                auto stack = session->viewer.stackOfView.find(guid->second);
                setAttribute(item, "selectedStack", stack != session->viewer.stackOfView.end() ? stack->second : "");
            }
            setAttribute(item, "rotationX", std::to_string(view.state.rotationX));
            setAttribute(item, "rotationY", std::to_string(view.state.rotationY));
            // A value of the whole session, repeated on each of its views.
            if (session->viewer.enabled) setAttribute(item, "trackedPane", session->viewer.trackedPane);
            writeMeasurements(item, view.measurements);
        }
        for (const auto& [number, connection] : session->connections) {
            xmlNode* item = xml::addChild(element, "connection");
            setAttribute(item, "number", std::to_string(number));
            setAttribute(item, "sessionId", sessionIdForConnection(number));
            setAttribute(item, "user", connection->user);
            // Three separate stages: confirmed is a flag of its own, connected is set by
            // ConnectSession, and streaming tells whether a reader is attached to the outbox now.
            // A connection can be connected without streaming.
            setAttribute(item, "confirmed", connection->confirmed ? "true" : "false");
            setAttribute(item, "connected", connection->connected ? "true" : "false");
            setAttribute(item, "streaming", connection->outbox->isAttached() ? "true" : "false");
            setAttribute(item, "sequenceSent", std::to_string(connection->sequenceSent));
            setAttribute(item, "sequenceAcknowledged", connection->sequenceAcknowledged);
            // These are the connection's own subscriptions, with the size and formats it asked
            // for; the view elements directly under the session describe the shared views.
            for (const auto& [name, subscription] : connection->views) {
                xmlNode* view = xml::addChild(item, "view");
                setAttribute(view, "name", name);
                setAttribute(view, "width", std::to_string(subscription.width));
                setAttribute(view, "height", std::to_string(subscription.height));
                setAttribute(view, "interactive", subscription.interactive.mimeType);
                setAttribute(view, "fullQuality", subscription.fullQuality.mimeType);
            }
            for (const auto& [name, value] : connection->connectParameters) {
                xmlNode* parameter = xml::addChild(item, "parameter", value);
                setAttribute(parameter, "name", name);
            }
        }
    }
    answer(res, 200, xml::toString(root), "text/xml");
}

void Server::handleControlBatches(const httplib::Request& req, httplib::Response& res) {
    std::string key = req.get_param_value("session");
    auto connection = connectionParam(req);
    uint64_t since = 0;
    size_t minimum = 0;
    int waitSeconds = 0;
    try {
        if (req.has_param("since")) since = std::stoull(req.get_param_value("since"));
        if (req.has_param("min")) minimum = std::stoul(req.get_param_value("min"));
        // The wait is held between 0 and 60 seconds, so "wait=500" waits 60. With min left at 0
        // the condition is met at once and the request does not wait.
        if (req.has_param("wait")) waitSeconds = std::clamp(std::stoi(req.get_param_value("wait")), 0, 60);
    } catch (const std::exception&) {
        answer(res, 400, "since, min and wait are numbers");
        return;
    }
    std::unique_lock lock(_mutex);
    // Collected anew on each call, because batches may be added while the wait below has released
    // the lock. The pointers are good only until the lock is released again.
    auto matching = [&] {
        std::vector<const BatchRecord*> out;
        for (const BatchRecord& record : _batches) {
            if (record.index >= since && (key.empty() || record.sessionKey == key) &&
                (!connection || record.connection == *connection)) {
                out.push_back(&record);
            }
        }
        return out;
    };
    // A timeout is no error: the answer then holds whatever matches. With since=10, min=2 and
    // wait=5 it returns as soon as two matching batches from index 10 on exist, or after 5 seconds
    // with fewer. A stopping server ends the wait early.
    _batchRecorded.wait_for(lock, std::chrono::seconds(waitSeconds),
                            [&] { return _stopping || matching().size() >= minimum; });

    xml::Doc doc = xml::newDocument("batches");
    xmlNode* root = xmlDocGetRootElement(doc.get());
    // Counts the batches of all sessions, not just those listed. Sent as since in the next request
    // it continues without a gap or a repeat, as the list is made under the same lock.
    setAttribute(root, "next", std::to_string(_nextBatchIndex));
    for (const BatchRecord* record : matching()) {
        xmlNode* element = xml::addChild(root, "batch");
        setAttribute(element, "index", std::to_string(record->index));
        setAttribute(element, "session", record->sessionKey);
        setAttribute(element, "connection", std::to_string(record->connection));
        std::string error;
        // A batch whose recorded text does not parse is still listed, only without its commands.
        if (xml::Doc commands = xml::parse(record->commandsXml, error)) {
            xml::appendCopy(element, xmlDocGetRootElement(commands.get()));
        }
    }
    answer(res, 200, xml::toString(root), "text/xml");
}

void Server::handleControlState(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(_mutex);
    if (Session* session = controlSession(req, res)) {
        answer(res, 200, xml::toString(xmlDocGetRootElement(session->state.get())), "text/xml");
    }
}

void Server::handleControlStorage(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(_mutex);
    Session* session = controlSession(req, res);
    if (session == nullptr) {
        return;
    }
    xml::Doc doc = xml::newDocument("SessionStorage");
    xmlNode* root = xmlDocGetRootElement(doc.get());
    for (const auto& [key, value] : session->storage) {
        // The key goes into an attribute because a storage key need not be a valid element name.
        setAttribute(xml::addChild(root, "entry", value), "key", key);
    }
    answer(res, 200, xml::toString(root), "text/xml");
}

void Server::handleControlPush(const httplib::Request& req, httplib::Response& res) {
    Part part;
    part.contentDescription = req.get_param_value("description");
    // Only an absent type gets the default; one given as empty text stays empty.
    part.contentType = req.has_param("type") ? req.get_param_value("type") : "text/xml";
    part.contentParameters = req.get_param_value("parameters");
    part.data = req.body;
    // These values become header lines of the part, where a line break would start another header,
    // so they are checked before anything is queued.
    if (part.contentDescription.empty() || !isSafeHeaderValue(part.contentDescription) ||
        !isSafeHeaderValue(part.contentType) || !isSafeHeaderValue(part.contentParameters)) {
        answer(res, 400, "push needs a description; header values must be single lines");
        return;
    }
    std::lock_guard lock(_mutex);
    Session* session = controlSession(req, res);
    if (session == nullptr) {
        return;
    }
    auto only = connectionParam(req);
    Outgoing outgoing;
    for (auto& [number, connection] : session->connections) {
        // A connection named in the request gets the part even before its ConnectSession, which
        // lets a test send something too early. Without a name only connected ones get it.
        if (only ? number == *only : connection->connected) {
            queueParts(outgoing, connection, {part});
        }
    }
    // Taken before flush is handed the container.
    size_t count = outgoing.size();
    flush(*session, outgoing);
    answer(res, 200, "<pushed count=\"" + std::to_string(count) + "\"/>", "text/xml");
}

void Server::handleControlDiff(const httplib::Request& req, httplib::Response& res) {
    std::string error;
    xml::Doc doc = xml::parse(req.body, error);
    xmlNode* script = diffScriptOf(doc ? xmlDocGetRootElement(doc.get()) : nullptr);
    if (script == nullptr) {
        answer(res, 400, "diff needs a DiffScript");
        return;
    }
    std::lock_guard lock(_mutex);
    Session* session = controlSession(req, res);
    if (session == nullptr) {
        return;
    }
    // By default nobody is left out. Naming a connection makes the diff look like that client's
    // own change: it does not receive it, and it counts as the writer.
    int exceptConnection = -1;
    if (req.has_param("except")) {
        try {
            exceptConnection = std::stoi(req.get_param_value("except"));
        } catch (const std::exception&) {
            exceptConnection = -1;
        }
    }
    Outgoing outgoing;
    try {
        // Goes to the merge directly, without the participants' rights that changeState applies
        // first. A script that fails leaves the state as it was and is answered with 422.
        applyAndBroadcast(*session, script, exceptConnection, outgoing);
    } catch (const std::exception& failure) {
        answer(res, 422, failure.what());
        return;
    }
    flush(*session, outgoing);
    answer(res, 200, "<merged/>", "text/xml");
}

void Server::handleControlRaw(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(_mutex);
    Session* session = controlSession(req, res);
    if (session == nullptr) {
        return;
    }
    auto only = connectionParam(req);
    // A missing parameter and an unknown number both end at end(), and so in the same 404: raw
    // bytes are meant for one stream and are not broadcast.
    auto found = only ? session->connections.find(*only) : session->connections.end();
    if (found == session->connections.end()) {
        answer(res, 404, "raw needs the connection of the session");
        return;
    }
    // The body enters the outbox exactly as it came, without the headers that queueParts would be
    // given, so a test can send broken or partial framing.
    found->second->outbox->enqueue(req.body);
    answer(res, 200, "<queued/>", "text/xml");
}

void Server::handleControlEndStream(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(_mutex);
    Session* session = controlSession(req, res);
    if (session == nullptr) {
        return;
    }
    auto only = connectionParam(req);
    int ended = 0;
    for (auto& [number, connection] : session->connections) {
        // Without a number every stream of the session ends, including those of connections that
        // have not completed ConnectSession. The connections themselves stay in the session.
        if (!only || number == *only) {
            connection->outbox->finish();
            ended++;
        }
    }
    answer(res, 200, "<ended count=\"" + std::to_string(ended) + "\"/>", "text/xml");
}

void Server::handleControlAcquire(const httplib::Request& req, httplib::Response& res) {
    int count = 1;
    try {
        // Held between 0 and 1000. A count of 0 is useful together with clear, to empty the queue
        // and add nothing; text that is no number counts as 1.
        if (req.has_param("count")) count = std::clamp(std::stoi(req.get_param_value("count")), 0, 1000);
    } catch (const std::exception&) {
        count = 1;
    }
    std::lock_guard lock(_mutex);
    // Clearing comes before adding, so one request can replace the waiting scripts.
    if (req.get_param_value("clear") == "true") {
        _scripts.clear();
    }
    AcquisitionScript script = scriptFromRequest(req);
    for (int i = 0; i < count; ++i) {
        // Each acquisition gets its own copy, placed behind those still waiting.
        _scripts.push_back(script);
    }
    // Reports the length of the whole queue, not the number added: 2 waiting and count=3 give 5.
    answer(res, 200, "<scripted count=\"" + std::to_string(_scripts.size()) + "\"/>", "text/xml");
}

} // namespace refserver
