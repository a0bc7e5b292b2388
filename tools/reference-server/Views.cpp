// Server-rendered views: the view commands, input, and the pictures they cause.
#include "Server.h"

#include "StateTree.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace refserver {

namespace {

// Each side is cut on its own: a ResizeView asking for 10000 by 500 gets 4096 by 500, not a
// scaled-down picture.
constexpr int kMaximumPictureSide = 4096;
constexpr double kSlicePixels = 4;      // a button-1 drag moves one slice per this many pixels
constexpr double kWindowPerPixel = 2;   // a button-2 drag: Hounsfield units per pixel
constexpr double kZoomPerStep = 1.1;    // "ZoomImage": the factor of one step

// Reads the number at the start of the child's text, so "12px" gives 12. Text without a leading
// number, or one too long for a long long, gives the fallback.
int intChild(xmlNode* parent, const char* name, int fallback) {
    std::string text = xml::childText(parent, name);
    try {
        size_t used = 0;
        long long value = std::stoll(text, &used, 10);
        // A number that fits a long long but not an int goes to the nearest limit: 3000000000
        // becomes 2147483647 instead of wrapping to a negative value.
        return static_cast<int>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
    } catch (const std::exception&) {
        return fallback;
    }
}

// Answers 0 where the text holds no number, which the input handlers take as position 0 or no
// wheel movement.
double numberChild(xmlNode* parent, const char* name) {
    try {
        double value = std::stod(xml::childText(parent, name));
        // std::stod reads "nan" and "inf" without throwing. A NaN would pass through std::clamp
        // unchanged and stay in the view state, so both become 0 here.
        return std::isfinite(value) ? value : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

// Reads one format of an "EncoderConfiguration"; keeps `format` where the element says nothing usable.
void readFormat(xmlNode* element, EncoderFormat& format) {
    // A configuration may carry just one of the two formats; the other then stays as it was.
    if (element == nullptr) {
        return;
    }
    std::string mimeType = xml::childText(element, "MimeType");
    // An unsupported type is passed over without an error. The client learns what is in effect
    // from the configuration that viewCommand sends back.
    if (isSupportedMimeType(mimeType)) {
        format.mimeType = mimeType;
    }
    std::string qualitySet = xml::childText(element, "QualityIsSet");
    if (qualitySet == "true" || qualitySet == "True" || qualitySet == "1") {
        // The present quality is the fallback for unreadable text. Readable numbers are held to 1
        // to 100, so 0 becomes 1 and 150 becomes 100.
        format.quality = std::clamp(intChild(element, "Quality", format.quality), 1, 100);
    }
}

void writeFormat(xmlNode* parent, const char* name, const EncoderFormat& format) {
    xmlNode* element = xml::addChild(parent, name);
    xml::addChild(element, "MimeType", format.mimeType);
    xml::addChild(element, "QualityIsSet", std::string("true"));
    xml::addChild(element, "Quality", std::to_string(format.quality));
    xml::addChild(element, "Parameters");
}

// Finds the session's view or makes it on first use. The view belongs to the session, so
// connections that name the same view share its slice, window, zoom and pan.
SessionView& viewNamed(Session& session, const std::string& name) {
    auto found = session.views.find(name);
    if (found == session.views.end()) {
        SessionView view;
        // A new view opens on the middle slice: 100 for a volume of 200.
        view.state.slice = Volume::phantom().depth() / 2;
        if (session.viewer.enabled &&
            (name.rfind("/Single2DView", 0) == 0 || session.viewer.viewGuids.count(name) != 0)) {
            view.state.variant = ViewState::kNothingShown; // until an image stack is selected into it
        }
        // Must come after the slice and variant are set, because key 36 in viewerInputEvent puts
        // `shown` back as the view's state.
        view.shown = view.state;
        found = session.views.emplace(name, view).first;
    }
    return found->second;
}

// Only sets flags; collectRenderJobs makes the pictures later. Several changes before that merge
// into one picture of the latest state, and the last call decides its quality, so a MouseUp turns
// a due interactive picture into a full-quality one.
void markDirty(Session& session, const std::string& viewName, bool interactive) {
    for (auto& [number, connection] : session.connections) {
        auto subscription = connection->views.find(viewName);
        if (subscription != connection->views.end()) {
            subscription->second.dirty = true;
            subscription->second.interactiveNext = interactive;
        }
    }
}

// The "Type" of a view of the imaging viewer's view list ("2d" for a view the list does not have).
std::string viewerViewType(Session& session, const std::string& viewName) {
    // The list is keyed by guid, so the view's name is first turned into its guid and the type is
    // then read from the session's state tree. If either step finds nothing, the view counts as
    // "2d".
    auto guid = session.viewer.viewGuids.find(viewName);
    if (guid == session.viewer.viewGuids.end()) return "2d";
    xmlNode* type = paths::resolve(xmlDocGetRootElement(session.state.get()), "/ViewList/GUID-" + guid->second + "/Type",
                                   false);
    return type != nullptr ? xml::textOr(type) : "2d";
}

// The number at a path of the session's state (0 for none).
double numberAt(Session& session, const std::string& path) {
    xmlNode* element = paths::resolve(xmlDocGetRootElement(session.state.get()), path, false);
    try {
        return element != nullptr ? std::stod(xml::textOr(element)) : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

// The acknowledgement is kept as text. Until it holds a number it counts as 0, so all that was
// sent counts as still in flight.
long long acknowledged(const Connection& connection) {
    try {
        return std::stoll(connection.sequenceAcknowledged);
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace

// Changes the sender's subscription to a view: which formats it gets and at what size. Apart from
// DisconnectView, each command also makes a new picture due for this connection alone.
void Server::viewCommand(Session& session, const std::shared_ptr<Connection>& connection, const std::string& type,
                         xmlNode* command, xmlNode* response) {
    std::string path = xml::childText(command, "Path");
    if (path.empty()) {
        throw std::invalid_argument(type + " needs the Path of a view");
    }
    // Handled before viewNamed so that disconnecting an unknown name creates no view. The
    // session's view stays, and a later ConnectView finds it at the same slice and zoom.
    if (type == "DisconnectView") {
        connection->views.erase(path);
        return;
    }
    // Called for its effect: the view must exist in the session, or input for it is ignored and
    // collectRenderJobs passes the subscription over.
    viewNamed(session, path);
    ViewSubscription& subscription = connection->views[path];
    if (type == "ConnectView" || type == "UpdateEncoderConfiguration") {
        if (xmlNode* configuration = xml::firstChild(command, "EncoderConfiguration")) {
            readFormat(xml::firstChild(configuration, "InteractiveFormat"), subscription.interactive);
            readFormat(xml::firstChild(configuration, "FullQualityFormat"), subscription.fullQuality);
        }
        // Written after the request was read, so the answer shows the formats now in effect,
        // including those the request left out or got refused.
        xmlNode* current = xml::addChild(response, "EncoderConfiguration");
        writeFormat(current, "InteractiveFormat", subscription.interactive);
        writeFormat(current, "FullQualityFormat", subscription.fullQuality);
    } else { // ResizeView, RefreshView
        int width = intChild(command, "Width", 0);
        int height = intChild(command, "Height", 0);
        // Both sides must be positive for a new size to count; a RefreshView without them keeps
        // the size already set.
        if (width > 0 && height > 0) {
            subscription.width = std::min(width, kMaximumPictureSide);
            subscription.height = std::min(height, kMaximumPictureSide);
        }
    }
    // Set directly rather than through markDirty, since other subscribers' pictures have not
    // changed. Until the subscription has a size, the picture stays due without being drawn.
    subscription.dirty = true;
    subscription.interactiveNext = false;
}

// Changes the shared view state, then marks the view for its subscribers. A drag is worked out
// from the position and state saved at MouseDown, not from the previous move, so lost or merged
// moves do not alter where it ends.
void Server::inputEvent(Session& session, xmlNode* command) {
    if (session.viewer.enabled) {
        viewerInputEvent(session, command); // the viewer speaks its own mouse model
        return;
    }
    std::string path = xml::childText(command, "Path");
    std::string event = xml::childText(command, "EventType");
    auto found = session.views.find(path);
    if (found == session.views.end()) {
        return; // input for a view nobody connected
    }
    SessionView& view = found->second;
    ViewState& state = view.state;
    double x = numberChild(command, "X");
    double y = numberChild(command, "Y");
    int buttons = intChild(command, "Buttons", 0);
    const int depth = Volume::phantom().depth();
    // A view showing an image stack scrolls within the stack.
    const int firstSlice = std::clamp(state.firstSlice, 0, depth - 1);
    // A negative lastSlice means up to the end of the volume: with 200 slices and a first slice of
    // 50, the range is 50 to 199. Using firstSlice as the lower bound keeps the range valid for
    // the clamps below.
    const int lastSlice = state.lastSlice < 0 ? depth - 1 : std::clamp(state.lastSlice, firstSlice, depth - 1);

    if (event == "MouseDown") {
        // The buttons pressed here decide what the drag does until MouseUp; the "Buttons" of the
        // moves in between are not consulted.
        view.dragButtons = buttons;
        view.dragX = x;
        view.dragY = y;
        view.dragStart = state;
    } else if (event == "MouseMove" && view.dragButtons != 0) {
        // Left button: window and level; right: zoom; middle: pan. Positions are picture pixels.
        double dx = x - view.dragX;
        double dy = y - view.dragY;
        // With several buttons down just one action runs: left goes before right, and right before
        // middle.
        if (view.dragButtons & 1) {
            // From a width of 400, 30 pixels to the right give 460. The lower limit of 1 keeps the
            // window from reaching zero or turning negative.
            state.windowWidth = std::clamp(view.dragStart.windowWidth + dx * 2, 1.0, 4000.0);
            state.windowCenter = std::clamp(view.dragStart.windowCenter - dy * 2, -1024.0, 3071.0);
        } else if (view.dragButtons & 2) {
            // The exponential makes equal distances give equal factors: a dy of -139 about doubles
            // the zoom, and coming back to dy 0 restores the starting zoom exactly.
            state.zoom = std::clamp(view.dragStart.zoom * std::exp(-dy / 200.0), 0.1, 20.0);
        } else if (view.dragButtons & 4) {
            state.panX = view.dragStart.panX + dx;
            state.panY = view.dragStart.panY + dy;
        }
        markDirty(session, path, true);
    } else if (event == "MouseUp") {
        // Read before the buttons are cleared. The end of a drag replaces the interactive pictures
        // with a full-quality one, while a release without a press causes no picture.
        bool dragged = view.dragButtons != 0;
        view.dragButtons = 0;
        if (dragged) {
            markDirty(session, path, false);
        }
    } else if (event == "MouseWheel") {
        // One notch (120) is one slice; the client's command filter may have summed several notches.
        double notches = numberChild(command, "Delta") / 120.0;
        // Rounds away from zero so that a small turn still moves a slice: a Delta of 40 is a third
        // of a notch and gives 1 step, -300 is -2.5 notches and gives -3.
        int steps = notches > 0 ? static_cast<int>(std::ceil(notches)) : static_cast<int>(std::floor(notches));
        state.slice = std::clamp(state.slice + steps, firstSlice, lastSlice);
        markDirty(session, path, false);
    } else if (event == "MouseDoubleClick") {
        // Starts from a default state, which resets window, zoom and pan, and carries over only
        // what says which images are shown. Without those fields the view would lose its stack.
        ViewState reset;
        reset.variant = state.variant;
        reset.segments = state.segments;
        reset.firstSlice = state.firstSlice;
        reset.lastSlice = state.lastSlice;
        // A stack reopens at its own middle: slices 100 to 199 give 149. A negative variant has no
        // stack, so the volume's middle is used.
        reset.slice = state.variant < 0 ? depth / 2 : (firstSlice + lastSlice) / 2;
        state = reset;
        markDirty(session, path, false);
    }
}

// The viewer's mouse model, positions in picture pixels: button 1 scrolls slices (pans with modifier 1; on a 3D
// view it turns the projection), button 2 sets the window (x its width, y its centre), the
// wheel moves one slice per unit of "Delta", key 36 goes back to what the view showed when its content was chosen.
void Server::viewerInputEvent(Session& session, xmlNode* command) {
    const std::string path = xml::childText(command, "Path");
    auto found = session.views.find(path);
    if (found == session.views.end()) return; // input for a view nobody connected
    SessionView& view = found->second;
    ViewState& state = view.state;
    const bool threeD = viewerViewType(session, path) == "3d";
    const std::string event = xml::childText(command, "EventType");
    const double x = numberChild(command, "X");
    const double y = numberChild(command, "Y");
    // A stack of several series counts its slices through all of them.
    int depth = Volume::phantom().depth();
    // Segments of 40 and 60 slices give a depth of 100, whatever the phantom's own depth is.
    if (state.segments) {
        depth = 0;
        for (const StackSegment& segment : *state.segments) depth += segment.depth;
    }
    const int firstSlice = std::clamp(state.firstSlice, 0, depth - 1);
    const int lastSlice = state.lastSlice < 0 ? depth - 1 : std::clamp(state.lastSlice, firstSlice, depth - 1);

    if (event == "MouseDown") {
        view.dragButtons = intChild(command, "Buttons", 0);
        // Kept for the whole drag like the buttons, so letting go of the modifier key halfway does
        // not turn a pan into scrolling.
        view.dragModifiers = intChild(command, "Modifiers", 0);
        view.dragX = x;
        view.dragY = y;
        view.dragStart = state;
    } else if (event == "MouseMove" && view.dragButtons != 0) {
        const double dx = x - view.dragX;
        const double dy = y - view.dragY;
        // Must be tested before plain button 1, which would match this case too.
        if ((view.dragButtons & 1) && (view.dragModifiers & 1)) {
            state.panX = view.dragStart.panX + dx;
            state.panY = view.dragStart.panY + dy;
        } else if (view.dragButtons & 1) {
            if (threeD) {
                rotateByDrag(state, view.dragStart, dx, dy);
                markDirty(session, path, true);
                // Leaves here because the code below would also scroll the slice.
                return;
            }
            // Whole steps only: a dy of 10 is 2.5 and moves 2 slices, a dy of -3 moves none. The
            // clamp comes before the cast to int, which a huge position would otherwise overflow.
            const double slices = std::clamp(std::trunc(dy / kSlicePixels), -double(depth), double(depth));
            state.slice = std::clamp(view.dragStart.slice + static_cast<int>(slices), firstSlice, lastSlice);
        } else if (view.dragButtons & 2) {
            state.windowWidth = std::clamp(view.dragStart.windowWidth + dx * kWindowPerPixel, 1.0, 4000.0);
            state.windowCenter = std::clamp(view.dragStart.windowCenter - dy * kWindowPerPixel, -1024.0, 3071.0);
        } else {
            // Other buttons change nothing, so no picture is made due.
            return;
        }
        markDirty(session, path, true);
    } else if (event == "MouseUp") {
        bool dragged = view.dragButtons != 0;
        view.dragButtons = 0;
        view.dragModifiers = 0;
        if (dragged) markDirty(session, path, false);
    } else if (event == "MouseWheel") {
        // "Delta" counts slices here, not 120ths of a notch as in inputEvent. Limiting it to the
        // depth keeps the addition below from overflowing and still reaches either end of the
        // stack.
        const int delta = std::clamp(intChild(command, "Delta", 0), -depth, depth);
        state.slice = std::clamp(state.slice + delta, firstSlice, lastSlice);
        markDirty(session, path, false);
    } else if (event == "KeyDown" && intChild(command, "KeyCode", 0) == 36) {
        state = view.shown;
        // Ends a drag in progress; otherwise the next MouseMove would work from dragStart and undo
        // the restored state.
        view.dragButtons = 0;
        markDirty(session, path, false);
    }
}

// "ZoomImage" ("Path", "X", "Y" in the sender's picture pixels, "Zoom" steps, "UseInteractiveQuality"): zooms by
// a factor per step about the point, which stays where it is; interactive pictures while the gesture goes on.
void Server::viewerZoom(Session& session, const Connection& connection, xmlNode* command) {
    const std::string path = xml::childText(command, "Path");
    if (path.empty()) throw std::invalid_argument("ZoomImage needs the Path of a view");
    auto found = session.views.find(path);
    if (found == session.views.end()) return; // a view nobody connected
    ViewState& state = found->second.state;
    const int steps = std::clamp(intChild(command, "Zoom", 0), -100, 100);
    const double zoom = std::clamp(state.zoom * std::pow(kZoomPerStep, steps), 0.1, 20.0);
    // Taken from the limited zoom, not from the steps. At a limit it is 1 and the pan stays put;
    // from 19, one step stops at 20 and gives about 1.053 instead of 1.1.
    const double factor = zoom / state.zoom;
    double width = 0;
    double height = 0;
    // X and Y are in the sender's pixels, so the centre comes from the sender's own picture size.
    // Without a size the offsets are 0 and the zoom is about the picture's centre.
    if (auto subscription = connection.views.find(path); subscription != connection.views.end()) {
        width = subscription->second.width;
        height = subscription->second.height;
    }
    // The point's offset from the picture's centre, without the pan, scales with the zoom.
    const double offsetX = width > 0 ? numberChild(command, "X") - width / 2 : 0;
    const double offsetY = height > 0 ? numberChild(command, "Y") - height / 2 : 0;
    // In a picture 800 wide, X 600 is 200 from the centre. With no pan and a factor of 1.1, that
    // spot would move to 220; the new pan of -20 brings it back to 200.
    state.panX = offsetX * (1 - factor) + state.panX * factor;
    state.panY = offsetY * (1 - factor) + state.panY * factor;
    state.zoom = zoom;
    markDirty(session, path, xml::childText(command, "UseInteractiveQuality") == "true");
}

// Copies what each due picture needs into a job, so that render can draw without looking at the
// session. Flags and counters are updated here, when the job is made, not when the picture is
// sent.
std::vector<RenderJob> Server::collectRenderJobs(Session& session) {
    std::vector<RenderJob> jobs;
    for (auto& [number, connection] : session.connections) {
        if (!connection->connected) {
            continue;
        }
        // The views take turns, from the one after the view served last: when the window fills, the views at the
        // end of the list must not wait behind those at its start again and again.
        std::vector<std::pair<const std::string, ViewSubscription>*> turns;
        for (auto& entry : connection->views) turns.push_back(&entry);
        const std::string& lastRendered = connection->lastRendered;
        auto next = std::find_if(turns.begin(), turns.end(),
                                 [&lastRendered](const auto* entry) { return entry->first > lastRendered; });
        // With views A, B and C and B served last, the order becomes C, A, B. If no name comes
        // after the last one served, the order stays as it is. Comparing names also works when
        // that view has since been disconnected.
        std::rotate(turns.begin(), next, turns.end());
        for (auto* entry : turns) {
            const std::string& name = entry->first;
            ViewSubscription& subscription = entry->second;
            if (!subscription.dirty || subscription.width <= 0 || subscription.height <= 0) {
                continue;
            }
            // Flow control: a client that has not acknowledged enough of what it got waits; its views
            // stay due and get one picture of their latest state when the acknowledgements come.
            long long inFlight = static_cast<long long>(connection->sequenceSent) + connection->framesPending -
                                 acknowledged(*connection);
            // Jobs handed out but not yet sent count too, including those from this loop: 12 sent,
            // 2 pending and 10 acknowledged make 4, which fills a window of 4. A window of 0 or
            // less turns the limit off. The break ends this connection's turn, not that of the
            // others.
            if (_settings.frameWindow > 0 && inFlight >= _settings.frameWindow) {
                break;
            }
            auto view = session.views.find(name);
            if (view == session.views.end()) {
                continue;
            }
            RenderJob job;
            job.connection = connection;
            job.sessionKey = session.key;
            job.viewName = name;
            job.state = view->second.state;
            if (session.viewer.enabled)
            {
                job.projection = projectionOfView(viewerViewType(session, name), session.viewer.trackedPane);
                job.projection.slabHalfThickness =
                    slabHalfThicknessOf(numberAt(session, "/MipMprView/Slab/Thickness"), job.projection.slabHalfThickness);
            }
            job.width = subscription.width;
            job.height = subscription.height;
            job.format = subscription.interactiveNext ? subscription.interactive : subscription.fullQuality;
            // PNG is lossless, so the viewer's quality setting is applied to the other formats
            // only.
            if (session.viewer.enabled && job.format.mimeType != "image/png") {
                job.format.quality = viewerJpegQuality(xmlDocGetRootElement(session.state.get()),
                                                       subscription.interactiveNext, job.format.quality);
            }
            job.measurements = view->second.measurements;
            if (session.viewer.enabled) {
                // Goes from the view's name to its guid, and from there to the stack shown in it.
                // If either is missing, the overlay is made with a null stack.
                auto guid = session.viewer.viewGuids.find(name);
                auto shown = guid != session.viewer.viewGuids.end() ? session.viewer.stackOfView.find(guid->second)
                                                                    : session.viewer.stackOfView.end();
                const ImageStack* stack =
                    shown != session.viewer.stackOfView.end() ? imageStackNamed(shown->second) : nullptr;
                job.overlay = overlayTexts(xmlDocGetRootElement(session.state.get()), session.viewer.metadataLevel,
                                           stack, job.state,
                                           job.projection.kind == Projection::Slice,
                                           session.viewer.confidentialVisible);
            }
            job.firstFrame = subscription.firstFrame;
            // Cleared before the picture is drawn, so a change that arrives during drawing sets it
            // again and gets its own picture.
            subscription.dirty = false;
            subscription.firstFrame = false;
            connection->lastRendered = name;
            // Paired with the decrement in render; each job must pass through there, or the
            // connection's window stays partly filled.
            connection->framesPending++;
            jobs.push_back(std::move(job));
        }
    }
    return jobs;
}

// Draws and encodes without holding the mutex, which is taken per job only to hand the picture
// over, so slow drawing does not hold up the rest of the server.
void Server::render(std::vector<RenderJob> jobs) {
    for (RenderJob& job : jobs) {
        std::string picture;
        try {
            auto pixels = renderProjection(Volume::phantom(), job.state, job.projection, job.width, job.height);
            // Measurements are drawn only on plain slices, not on the other projections. The
            // overlay comes afterwards and so lies on top of them.
            if (job.projection.kind == Projection::Slice)
                drawMeasurements(pixels, job.width, job.height, job.state, job.measurements);
            drawOverlay(pixels, job.width, job.height, job.overlay);
            picture = encodePicture(pixels, job.width, job.height, job.format);
        } catch (const std::exception& error) {
            // The picture stays empty, which the check below takes as a failure; the remaining
            // jobs still run.
            std::fprintf(stderr, "reference-server: rendering failed: %s\n", error.what());
        }
        std::lock_guard lock(_mutex);
        // Done before the checks below, so a failed picture or an ended session also frees its
        // place in the window. Otherwise collectRenderJobs would in time stop serving the
        // connection.
        job.connection->framesPending--;
        // Looked up again by key because the session may have ended while the picture was being
        // drawn.
        Session* session = findSession(job.sessionKey);
        if (session == nullptr || picture.empty()) {
            continue;
        }
        // A first picture at quality 80 carries "EncodingQuality=80;TtfsState=Started"; later ones
        // carry the quality alone.
        std::string parameters = "EncodingQuality=" + std::to_string(job.format.quality);
        if (job.firstFrame) {
            parameters += ";TtfsState=Started";
        }
        Outgoing outgoing;
        queueStateParts(outgoing, job.connection,
                        {Part{job.format.mimeType, job.viewName, parameters, std::move(picture)}});
        flush(*session, outgoing);
    }
}

} // namespace refserver
