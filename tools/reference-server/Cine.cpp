// Cine frame lists: "GenerateCine" turns the slices of a view into a frame list in the state, the frame requests
// are answered with "CineFrameBatch" parts, "DestroyCine" takes the list away again.
#include "Crypto.h"
#include "Server.h"
#include "StateTree.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace refserver {

namespace {

// The cine identifier is appended as it stands and becomes the last path component, so a slash in
// it would add levels to the path. GenerateCine refuses such identifiers before it builds the
// path.
constexpr const char* kImageListPath = "/ImageLists/ImageList-";
constexpr int kDefaultFrameSide = 256;
constexpr double kFrameDeltaT = 0.05;
// The id is written into a batch without a length of its own, so this width is part of the format:
// the slice number of a record starts 36 bytes after the record does.
constexpr size_t kFrameIdLength = 36;

// Writes the low byte first whatever the host's byte order, so 258 (0x102) becomes 02 01 00 00.
// The cast to unsigned keeps the shifts well defined for negative values.
void putInt32(std::string& out, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
    out.push_back(static_cast<char>((v >> 16) & 0xff));
    out.push_back(static_cast<char>((v >> 24) & 0xff));
}

// The view the list shows: the first the connection watches, else the session's first, else a fresh one.
void chooseView(const Session& session, const Connection& connection, CineList& list) {
    // The defaults go in first, so a list is usable on every way out of this function: middle
    // slice, 256 by 256. The code below only replaces what it knows better.
    list.state.slice = Volume::phantom().depth() / 2;
    list.width = kDefaultFrameSide;
    list.height = kDefaultFrameSide;
    for (const auto& [name, subscription] : connection.views) {
        auto view = session.views.find(name);
        // A connection can still be subscribed to a name the session no longer has; the search
        // then goes on with its next view.
        if (view == session.views.end()) continue;
        list.state = view->second.state;
        // Both sides must be known. A subscription with only one of them keeps the default square
        // rather than mixing the two.
        if (subscription.width > 0 && subscription.height > 0) {
            list.width = subscription.width;
            list.height = subscription.height;
        }
        // Frames are whole pictures: a view that takes tiles gets its frames as JPEG.
        if (subscription.fullQuality.mimeType == "image/png" || subscription.fullQuality.mimeType == "image/jpeg") {
            list.format = subscription.fullQuality;
        }
        // The first subscribed view that exists decides alone; later ones are not looked at, even
        // if this one gave no size or format.
        return;
    }
    // There is no subscription to take a size or format from here, so only the state is replaced
    // and the frames stay 256 by 256.
    if (!session.views.empty()) list.state = session.views.begin()->second.state;
}

// The catalogue as the client reads it: Frames (one Frame per position, in order), FrameCount, MaxFrames.
xml::Doc catalogue(const CineList& list) {
    // The position of a Frame element stands for its slice, because GenerateCine fills the list
    // from slice 0 upwards. Reordering list.frames would change what the client plays.
    xml::Doc doc = xml::newDocument("Value");
    xmlNode* value = xmlDocGetRootElement(doc.get());
    xmlNode* frames = xml::addChild(value, "Frames");
    for (const CineFrame& frame : list.frames) {
        xmlNode* element = xml::addChild(frames, "Frame");
        xml::addChild(element, "Id", frame.id);
        xml::addChild(element, "MimeType", list.format.mimeType);
        xml::addChild(element, "EncodingQuality", std::to_string(list.format.quality));
        xml::addChild(element, "DeltaT", std::to_string(kFrameDeltaT));
    }
    // Both counts are the same number because the list is complete as soon as it is published.
    xml::addChild(value, "FrameCount", std::to_string(list.frames.size()));
    xml::addChild(value, "MaxFrames", std::to_string(list.frames.size()));
    return doc;
}

} // namespace

// Takes no lock itself although it changes the session and the job queues, so the caller must hold
// the server's lock. Any type other than the two tested first is treated as a frame request.
// Requests are only queued here; renderCine makes the pictures later.
void Server::cineCommand(Session& session, const std::shared_ptr<Connection>& connection, const std::string& type,
                         xmlNode* command, Outgoing& outgoing) {
    if (type == "GenerateCine") {
        std::string id = xml::childText(command, "CinematicId");
        if (id.empty() || id.find('/') != std::string::npos) {
            throw std::invalid_argument("GenerateCine needs a CinematicId without slashes");
        }
        // The list gets its own copy of the view's state, so scrolling or windowing the view
        // afterwards does not alter the frames.
        CineList list;
        list.id = id;
        list.path = kImageListPath + id;
        chooseView(session, *connection, list);
        // Every slice gets a fresh id, and the order is the playing order: a depth of 3 gives
        // frames for slices 0, 1 and 2.
        for (int slice = 0; slice < Volume::phantom().depth(); ++slice) {
            list.frames.push_back(CineFrame{randomGuidText(), slice});
        }
        // The catalogue and the path must be read before the list is moved into the session below,
        // which leaves the local one without its contents.
        xml::Doc value = catalogue(list);
        DiffScriptBuilder diff;
        diff.inserted(list.path, xmlDocGetRootElement(value.get()));
        // An identifier used before replaces its list. The new frames have new ids, so requests
        // with the old ids match nothing any more.
        session.cineLists[id] = std::move(list);
        applyAndBroadcast(session, diff.script(), -1, outgoing);
        return;
    }

    if (type == "DestroyCine") {
        std::string id = xml::childText(command, "CinematicId");
        auto found = session.cineLists.find(id);
        if (found == session.cineLists.end()) {
            return; // a list this session never made, or already destroyed
        }
        DiffScriptBuilder diff;
        // The path has to be taken before the erase, which makes the iterator invalid.
        diff.removed(found->second.path);
        session.cineLists.erase(found);
        applyAndBroadcast(session, diff.script(), -1, outgoing);
        return;
    }

    // "ImageListFrameRequest" and its legacy form "CinematicFrameRequest".
    std::string id = xml::childText(command, type == "CinematicFrameRequest" ? "CinematicId" : "ImageListId");
    auto found = session.cineLists.find(id);
    if (found == session.cineLists.end()) {
        throw std::invalid_argument(type + " names no frame list of this session");
    }
    const CineList& list = found->second;
    CineJob job;
    // The shared pointer keeps the connection alive until the job is done, while the session is
    // only remembered by key, because it may end before the rendering does.
    job.connection = connection;
    job.sessionKey = session.key;
    job.destination = xml::childText(command, "DestinationPath");
    // The destination is sent as a header value of the part, so one that is missing or not fit for
    // a header is replaced by the list's identifier.
    if (job.destination.empty() || !isSafeHeaderValue(job.destination)) {
        job.destination = id;
    }
    job.state = list.state;
    job.width = list.width;
    job.height = list.height;
    job.format = list.format;
    // The answer follows the order of the request. An id the list does not know is dropped
    // silently, and one named twice is rendered twice.
    for (xmlNode* frame : xml::elementChildren(xml::firstChild(command, "Frames"), "Frame")) {
        std::string frameId = xml::childText(frame, "Id");
        for (const CineFrame& known : list.frames) {
            if (known.id == frameId) {
                job.frames.push_back(known);
                break;
            }
        }
    }
    // A request that names no frame gets no answer: an empty part would only bring back another empty request.
    if (!job.frames.empty()) {
        (_cineHeldSessions.count(session.key) != 0 ? _heldCineJobs : _cineJobs).push_back(std::move(job));
    }
}

// Each job becomes one body: a four-byte count, then for each frame its id, slice, picture size
// and picture. One frame with a 1000-byte picture makes 4 + 36 + 4 + 4 + 1000 = 1048 bytes. The
// lock is taken only after a job's pictures are made, so slow rendering does not hold up the
// server, and callers must not hold it.
void Server::renderCine(std::vector<CineJob> jobs) {
    for (CineJob& job : jobs) {
        std::string body;
        int32_t count = 0;
        putInt32(body, 0); // the count, written once the frames are in
        for (const CineFrame& frame : job.frames) {
            ViewState state = job.state;
            // Only the slice differs between frames; window and the other settings come from the
            // state the job carries.
            state.slice = frame.slice;
            std::string picture;
            try {
                auto pixels = renderView(Volume::phantom(), state, job.width, job.height);
                picture = encodePicture(pixels, job.width, job.height, job.format);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "reference-server: rendering a cine frame failed: %s\n", error.what());
                // Nothing has been added to the body yet at this point, so a failed frame leaves
                // no partial record and is not counted.
                continue;
            }
            body += frame.id.substr(0, kFrameIdLength);
            putInt32(body, frame.slice);
            putInt32(body, static_cast<int32_t>(picture.size()));
            body += picture;
            count++;
        }
        std::string counted;
        putInt32(counted, count);
        // Four bytes replace four bytes, so the records behind them do not move.
        body.replace(0, 4, counted);

        std::lock_guard lock(_mutex);
        // The session is looked up again under the lock, since it may have ended during the
        // rendering. A batch in which every frame failed is not sent either.
        Session* session = findSession(job.sessionKey);
        if (session == nullptr || count == 0) {
            continue;
        }
        Outgoing outgoing;
        queueParts(outgoing, job.connection, {Part{"application/octet-stream", job.destination, "", std::move(body)}});
        flush(*session, outgoing);
    }
}

void Server::handleControlHoldCine(const httplib::Request& req, httplib::Response& res) {
    const std::string hold = req.get_param_value("holdCine");
    if (hold != "true" && hold != "false") {
        res.status = 400;
        res.set_content("holdCine is true or false", "text/plain");
        return;
    }
    // Jobs are moved here under the lock and rendered after it is released, because renderCine
    // takes the same lock.
    std::vector<CineJob> released;
    {
        std::lock_guard lock(_mutex);
        Session* session = controlSession(req, res);
        if (session == nullptr) return;
        if (hold == "true") {
            _cineHeldSessions.insert(session->key);
        } else {
            _cineHeldSessions.erase(session->key);
            // Splits the held jobs without changing the order on either side: A1 B1 A2 released
            // for session A becomes B1, then A1 A2. The tail is moved out and then erased, and
            // other sessions' jobs stay held.
            auto theirs = std::stable_partition(_heldCineJobs.begin(), _heldCineJobs.end(),
                                                [&](const CineJob& job) { return job.sessionKey != session->key; });
            released.assign(std::make_move_iterator(theirs), std::make_move_iterator(_heldCineJobs.end()));
            _heldCineJobs.erase(theirs, _heldCineJobs.end());
        }
    }
    // Counted before the move, after which the vector's size can no longer be relied on.
    const size_t count = released.size();
    // Rendered outside the lock, in the order they were asked for.
    renderCine(std::move(released));
    res.status = 200;
    res.set_content("<cine held=\"" + hold + "\" released=\"" + std::to_string(count) + "\"/>", "text/xml");
}

} // namespace refserver
