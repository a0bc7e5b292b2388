/*
 * Turns a server-side frame list into a locally played loop. Catalogue updates fill two maps, one
 * from position to frame and one from frame id to position. Binary parts are matched to frames
 * through the second map, and each handled part triggers the next request, so fetching drives
 * itself once the first request is out. Playback is separate: display refreshes move the current
 * index, which wraps at both ends, and draw whatever is already held. All of this shares the
 * current index, the playback direction and the sets of requested and fetched positions, and
 * changes are reported to a weakly held delegate.
 */
#include "Zentile/Cine/ZTCinematicController.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "Zentile/Cine/ZTCineView.h"
#include "Zentile/Cine/ZTCinematicControllerDelegate.h"
#include "Zentile/Cine/ZTFrame.h"
#include "Zentile/Log/ZTLog.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Zentile/Mime/ZTMimePart.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTValueChangedEventArgs.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Zentile/Utility/ZTGuid.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Selector.h"
#include "platform/base/TextValues.h"
#include "platform/ui/DisplayLink.h"
#include "platform/graphics/Image.h"

namespace zentile {

namespace {

// The id is plain text without a terminator, so it must be cut out by this length. It is also the
// map key, so it has to match the catalogue's "Id" text exactly, letter case included.
constexpr std::size_t kFrameIdLength = 36;
constexpr std::size_t kRecordHeaderLength = 44;  // id, an unused 32-bit field, the data length
// Used when the catalogue gives no type or an empty one.
constexpr const char* kDefaultFrameMimeType = "image/jpeg";

// Only the first placeholder is replaced, and a format without one comes back unchanged.
// "/ImageLists/ImageList-%@" with "ab12" gives "/ImageLists/ImageList-ab12".
std::string formatPath(const char* format, const std::string& identifier) {
    std::string path = format;
    const auto at = path.find("%@");
    return at == std::string::npos ? path : path.replace(at, 2, identifier);
}

// The bytes are joined by hand so the result does not depend on the machine's byte order: 2C 01 00
// 00 gives 300. The caller must have checked that four bytes are there.
std::int32_t readInt32LE(const std::uint8_t* p) {
    // Each byte is widened to unsigned before shifting, since shifting a high top byte as a signed
    // int could overflow.
    const std::uint32_t v = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                            static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    // Copying the bits keeps negative values intact: FF FF FF FF becomes -1, which the length
    // check in onMimePartReceived relies on.
    std::int32_t out;
    std::memcpy(&out, &v, sizeof out);
    return out;
}

// The platform's reading of a text as an integer: leading blanks, an optional sign and the digits that follow; 0
// when there are none; saturated at the 64-bit limits.
std::int64_t integerValueOfText(const std::optional<std::string>& text) {
    if (!text) return 0;
    std::size_t i = 0;
    while (i < text->size() && std::isspace(static_cast<unsigned char>((*text)[i]))) ++i;
    bool negative = false;
    if (i < text->size() && ((*text)[i] == '+' || (*text)[i] == '-')) negative = (*text)[i++] == '-';
    std::int64_t value = 0;
    for (; i < text->size() && std::isdigit(static_cast<unsigned char>((*text)[i])); ++i) {
        const int digit = (*text)[i] - '0';
        // Tested before multiplying, so the sum cannot overflow. With 922337203685477580 read so
        // far, a 7 still fits and gives INT64_MAX, while an 8 saturates; with a minus sign that 8
        // gives INT64_MIN, which is the exact value.
        if (value > (INT64_MAX - digit) / 10) return negative ? INT64_MIN : INT64_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// The frame interval (display refreshes per step) for a frame period: whole refreshes, 1 to 60. A period that is
// a whole number of refreshes but lands a hair below it in floating point still counts as that number.
long frameIntervalFor(double frameDeltaT) {
    // The default period of 0.05 s is 3 refreshes of 1/60 s, so about 20 steps a second. Fractions
    // are dropped: 0.04 s is 2.4 refreshes and becomes 2.
    const double refreshes = std::floor(frameDeltaT / kDeviceFrameInterval + 1e-9);
    // Written as a negated comparison because every comparison with NaN is false. Zero, negative
    // and very short periods also end here, at one step per refresh.
    if (!(refreshes >= 1)) return 1;  // also for NaN
    if (refreshes > 60) return 60;
    return static_cast<long>(refreshes);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Creation

std::shared_ptr<ZTCinematicController> ZTCinematicController::create(const std::shared_ptr<ZTCineView>& view,
                                                                      const std::shared_ptr<ZTFramework>& framework) {
    return createWithServerVersion(view, framework, 2);
}

std::shared_ptr<ZTCinematicController> ZTCinematicController::createWithLegacyAppState(
    const std::shared_ptr<ZTCineView>& view, const std::shared_ptr<ZTFramework>& framework, bool useLegacyAppState) {
    return createWithServerVersion(view, framework, useLegacyAppState ? 0 : 2);
}

std::shared_ptr<ZTCinematicController> ZTCinematicController::createWithServerVersion(
    const std::shared_ptr<ZTCineView>& view, const std::shared_ptr<ZTFramework>& framework,
    std::int64_t serverVersion) {
    // Construction and setup are two steps because initWithView calls shared_from_this, which
    // needs an owning shared pointer to exist already. The constructor is private, so make_shared
    // cannot be used.
    auto controller = std::shared_ptr<ZTCinematicController>(new ZTCinematicController);
    controller->initWithView(view, framework, serverVersion);
    return controller;
}

std::string ZTCinematicController::makeUUID() { return ZTGuid::createGuid()->stringValue(); }

// The order matters: the identifier comes first because the paths, the part handler and the
// commands are all built from it, and the handlers are registered before "GenerateCine" is queued
// so that they are in place for its results.
void ZTCinematicController::initWithView(const std::shared_ptr<ZTCineView>& view,
                                         const std::shared_ptr<ZTFramework>& framework, std::int64_t serverVersion) {
    _framework = framework;
    _cineView = view;
    _ztServerVersion = serverVersion;

    const std::string identifier = makeUUID();
    // The letter case is settled once here. The same string then serves as path element, handler
    // key and command parameter, so these always agree.
    _cinematicGUID = (serverVersion == 0 || serverVersion == 1) ? base::asciiUppercased(identifier) : identifier;
    _cinematicPath = formatPath(serverVersion == 0 ? kCineLegacyPath : kCinePath, _cinematicGUID);

    auto self = std::static_pointer_cast<ZTCinematicController>(shared_from_this());
    if (auto manager = stateManager()) {
        manager->addValueChangedHandler(maxFramesPath(), self,
                                        base::Selector(&ZTCinematicController::onMaxFramesChanged, "onMaxFramesChanged:"));
        manager->addValueChangedHandler(frameCountPath(), self,
                                        base::Selector(&ZTCinematicController::onFrameCatalogUpdated,
                                                       "onFrameCatalogUpdated:"));
    }
    // Without a client nothing is generated and no part handler exists; the controller is still
    // created, with an empty catalogue.
    if (auto client = this->client()) {
        client->addMultipartHandler(_cinematicGUID, self,
                                    base::Selector(&ZTCinematicController::onMimePartReceived, "onMimePartReceived:"));
        client->queueCommand("GenerateCine", base::Dictionary{{"CinematicId", _cinematicGUID}});
    }
}

// The link is stopped and the delegate dropped before anything else, so the teardown sends no more
// notifications. The framework is held weakly: if it has gone, the handler removal and
// "DestroyCine" are skipped.
ZTCinematicController::~ZTCinematicController() {
    stopPlayback();
    _delegate.reset();
    // The paths hold this controller's own identifier, so every handler on them is this controller's.
    if (auto manager = stateManager()) {
        manager->removeAllValueChangedHandlers(maxFramesPath());
        manager->removeAllValueChangedHandlers(frameCountPath());
    }
    if (auto client = this->client()) {
        client->removeMultipartHandler(_cinematicGUID);
        client->queueCommand("DestroyCine", base::Dictionary{{"CinematicId", _cinematicGUID}});
    }
}

// Looked up anew on each call instead of being stored, so the controller never keeps the client
// alive. Callers must handle a null result.
std::shared_ptr<ZTWebClient> ZTCinematicController::client() const {
    auto framework = _framework.lock();
    return framework ? framework->client() : nullptr;
}

// Any missing link in the chain from framework to state to manager gives null, so callers need
// only one test.
std::shared_ptr<ZTXmlStateManager> ZTCinematicController::stateManager() const {
    auto framework = _framework.lock();
    auto state = framework ? framework->state() : nullptr;
    return state ? state->stateManager() : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Playback

void ZTCinematicController::playForward() { setPlaybackState(ZTCinePlaybackStateForward); }

void ZTCinematicController::playReverse() { setPlaybackState(ZTCinePlaybackStateReverse); }

void ZTCinematicController::pause() { setPlaybackState(ZTCinePlaybackStatePaused); }

// Pausing comes first here and in the other stepping methods, so that no refresh moves the index
// away from the chosen frame.
void ZTCinematicController::rewind() {
    pause();
    setCurrentFrameIndex(0);
}

void ZTCinematicController::ffwd() {
    pause();
    // Without frames this passes -1, which positionInRange turns into 0.
    setCurrentFrameIndex(_frameCount - 1);
}

void ZTCinematicController::stepBack() {
    pause();
    // Stepping back from the first frame wraps to the last: with 10 frames, 0 - 1 becomes 9.
    setCurrentFrameIndex(_currentFrameIndex - 1);
}

void ZTCinematicController::stepForward() {
    pause();
    setCurrentFrameIndex(_currentFrameIndex + 1);
}

void ZTCinematicController::queueCommand(const std::string&) {}

void ZTCinematicController::create() {}

// A change of direction also replaces the link, and any value other than forward or reverse leaves
// none running. The delegate hears of it last, when the link already matches the new state.
void ZTCinematicController::setPlaybackState(std::int64_t playbackState) {
    if (playbackState == _playbackState) return;
    _playbackState = playbackState;
    stopPlayback();
    if (playbackState == ZTCinePlaybackStateForward || playbackState == ZTCinePlaybackStateReverse) startPlayback();
    onPlaybackStateChanged();
}

void ZTCinematicController::startPlayback() {
    // Any running link goes first, so two links never advance the index at the same time. This is
    // also what lets setFrameDeltaT use this method as a restart.
    stopPlayback();
    // The direction is not given to the link; onTimer reads it from the playback state on each
    // refresh.
    auto link = ui::DisplayLink::displayLinkWithTarget(shared_from_this(),
                                                       base::Selector(&ZTCinematicController::onTimer, "onTimer:"));
    link->setFrameInterval(frameIntervalFor(_frameDeltaT));
    link->addToRunLoop(base::RunLoop::current());
    _displayLink = std::move(link);
}

void ZTCinematicController::stopPlayback() {
    // The link may hold the last reference to this controller: nothing here is touched after it lets go.
    auto link = std::move(_displayLink);
    // The member was emptied by the move before this call, so displayLink() already reports null
    // and a second stop finds nothing to do.
    if (link) link->invalidate();
}

void ZTCinematicController::setFrameDeltaT(double frameDeltaT) {
    _frameDeltaT = frameDeltaT;
    // The interval is set on the link only when it is started, so a running link has to be
    // replaced. When paused, the new period is just stored for the next start.
    if (_displayLink) startPlayback();
}

// Within this class only 1 is ever set; the buffering value 2 that checkBuffering looks for comes
// in through this public setter.
void ZTCinematicController::setState(std::int64_t state) {
    if (state == _state) return;
    _state = state;
    onStateChanged();
}

void ZTCinematicController::onTimer(const base::Value&) {
    // Neither end needs special treatment, because the setter wraps the index and the sequence
    // loops. With 10 frames, 9 goes on to 0 when playing forward, and 0 goes to 9 in reverse.
    setCurrentFrameIndex(_playbackState == ZTCinePlaybackStateForward ? _currentFrameIndex + 1
                                                                       : _currentFrameIndex - 1);
}

void ZTCinematicController::setCurrentFrameIndex(std::int64_t index) {
    if (index == _currentFrameIndex) return;
    // The remainder gives what adding or subtracting the frame count until the value is in range gives, without
    // a loop whose length the caller's value decides.
    _currentFrameIndex = positionInRange(index);
    // The index is already in range when the delegate is told, and the delegate is told before the
    // picture is drawn.
    onCurrentFrameIndexChanged();
    // The index moves even when there is nothing to draw; onMimePartReceived draws the frame later
    // if its data arrives while it is still the current one.
    if (auto frame = frameAtIndex(_currentFrameIndex)) displayFrame(frame);
}

std::int64_t ZTCinematicController::positionInRange(std::int64_t index) const {
    if (_frameCount <= 0) return 0;
    std::int64_t r = index % _frameCount;
    // The C++ remainder takes the sign of the dividend, so negative results need one count added:
    // with 10 frames, 23 gives 3 and -1 gives -1, then 9.
    return r < 0 ? r + _frameCount : r;
}

// Works in 32 bits to match the keys of the frame map and the position sets; positionInRange is
// the 64-bit counterpart. With 10 frames, -3 becomes 7.
std::int64_t ZTCinematicController::wrapIndex(std::int64_t index) const {
    if (_frameCount <= 0) return 0;
    const auto index32 = static_cast<std::int32_t>(index);
    const auto count32 = static_cast<std::int32_t>(std::min<std::int64_t>(_frameCount, INT32_MAX));
    std::int32_t r = index32 % count32;
    return r < 0 ? r + count32 : r;
}

bool ZTCinematicController::isFrameFetched(std::int64_t index) const {
    // Wrapping here lets checkBuffering count straight past either end of the catalogue.
    return _frameFetched.count(static_cast<std::int32_t>(wrapIndex(index))) != 0;
}

std::shared_ptr<ZTFrame> ZTCinematicController::frameAtIndex(std::int64_t index) const {
    // Unlike isFrameFetched this does not wrap. The range is checked before narrowing, because
    // 4294967296 would otherwise be cut to 0 and return the first frame.
    if (index < INT32_MIN || index > INT32_MAX) return nullptr;
    auto found = _frames.find(static_cast<std::int32_t>(index));
    return found != _frames.end() ? found->second : nullptr;
}

void ZTCinematicController::displayFrame(const std::shared_ptr<ZTFrame>& frame) {
    // A frame known from the catalogue but not yet fetched has no data, so the picture on screen
    // stays.
    if (!_cineView || !frame || !frame->frameData()) return;
    // Told apart by their signature, so a PNG frame shows whatever type the catalogue gave it.
    std::string error;
    auto image = ui::Image::imageWithData(*frame->frameData(), &error);
    if (!image) ZTLogVerbose("Cine frame {} does not decode: {}", frame->index(), error);
    _cineView->showCineImage(image);
}

// ---------------------------------------------------------------------------------------------------------------
// The frame catalogue

void ZTCinematicController::onFrameCatalogUpdated(std::shared_ptr<ZTValueChangedEventArgs>) {
    // Each update walks the whole catalogue but only adds what is new, so it can run any number of
    // times while the server is still writing frames.
    auto manager = stateManager();
    if (!manager) return;
    // Read without creating: the catalogue is the server's, and an empty element planted here would travel back
    // to it as a change of the client's.
    auto framesElement = manager->getTree(framesPath(), false);
    // A missing tree counts as an empty list, which sets the frame count to 0 below.
    const auto children = framesElement ? framesElement->children() : ZTXmlElement::List{};

    // The second bound keeps every position within the 32-bit keys used by the maps.
    for (std::size_t i = 0; i < children.size() && i <= static_cast<std::size_t>(INT32_MAX); ++i) {
        const auto index = static_cast<std::int32_t>(i);
        // A known frame is kept as it is. Replacing it would lose its image data while its
        // position stayed marked as fetched, so it would never be asked for again.
        if (_frames.count(index)) continue;
        const auto& element = children[i];
        auto frameId = element->getText("Id");
        if (!frameId || frameId->empty()) continue;  // a position without an id gets its frame once it has one

        auto frame = ZTFrame::create();
        frame->setIndex(index);
        frame->setFrameId(frameId);
        auto mimeType = element->getText("MimeType");
        frame->setMimeType(mimeType && !mimeType->empty() ? *mimeType : std::string(kDefaultFrameMimeType));

        // Quality and period describe the frame but do not decide whether it plays: a text that does not read as
        // a number is logged and gets the value of an empty one, so one damaged field loses no frame.
        std::int64_t quality = 0;
        if (auto qualityElement = element->childForName("EncodingQuality")) {
            // An absent element gives 0, an empty or unreadable one gives -1, and "85" gives 85.
            quality = -1;
            if (auto text = qualityElement->getText(); text && !text->empty()) {
                try {
                    quality = qualityElement->getTextAsInt32();
                } catch (const base::Exception& e) {
                    ZTLogWarn("Cine frame {}: EncodingQuality does not read as an integer ({})", index, e.reason());
                }
            }
        }
        frame->setEncodingQuality(quality);
        // Absent, empty and unreadable all give 0 here. The value is only stored with the frame;
        // the playing speed comes from _frameDeltaT.
        double deltaT = 0;
        if (auto deltaElement = element->childForName("DeltaT")) {
            if (auto text = deltaElement->getText(); text && !text->empty()) {
                try {
                    deltaT = static_cast<double>(deltaElement->getTextAsSingle());
                } catch (const base::Exception& e) {
                    ZTLogWarn("Cine frame {}: DeltaT does not read as a number ({})", index, e.reason());
                }
            }
        }
        frame->setDeltaT(deltaT);

        // Both maps are filled together: parts arrive by id and find the position here, while
        // playback looks up by position. If an id occurs twice, the later position gets the data.
        _frameIndex[*frameId] = index;
        _frames[index] = frame;
    }

    // Positions still without an id are counted too, so playback passes over them and keeps the
    // previous picture there.
    _frameCount = static_cast<std::int64_t>(children.size());
    if (auto delegate = _delegate.lock()) delegate->frameCountChanged(static_cast<std::int64_t>(children.size()));
    // The maximum is read again before fetching because fetchFrames compares against it. The
    // handler ignores its argument, so null will do.
    onMaxFramesChanged(nullptr);

    // Requests start from here only until the first image is in; after that, onMimePartReceived
    // keeps them going.
    if (_frameFetched.empty()) {
        setState(1);
        fetchFrames();
    }
}

void ZTCinematicController::onMaxFramesChanged(std::shared_ptr<ZTValueChangedEventArgs>) {
    auto manager = stateManager();
    // A missing value reads as 0 and replaces the initial 1000; a text such as "120 frames" reads
    // as 120.
    _maxFrameCount = manager ? integerValueOfText(manager->getValueWithAppStatePath(maxFramesPath())) : 0;
    if (auto delegate = _delegate.lock()) delegate->maxFrameCountChanged();
}

// ---------------------------------------------------------------------------------------------------------------
// Fetching frames

void ZTCinematicController::fetchFrames() {
    // Fetching ends when as many positions are fetched as the server announced. With nothing
    // fetched and a maximum of 0 the two are also equal, so no request goes out.
    if (static_cast<std::int64_t>(_frameFetched.size()) == _maxFrameCount) return;

    auto framesElement = ZTXmlElement::elementWithName("Frames");
    std::int64_t added = 0;
    // The search starts at the frame on screen and follows the direction of play. With 10 frames
    // and a request size of 5, forward from 8 asks for 8, 9, 0, 1, 2, and reverse from 1 asks for
    // 1, 0, 9, 8, 7. Paused counts as forward.
    std::int64_t position = _currentFrameIndex;
    // One lap of the catalogue at most: positions without a frame are passed over, never waited for.
    for (std::int64_t visited = 0; added < _frameRequestSize && visited < _frameCount; ++visited) {
        // Once every position has been asked for, another lap could find nothing.
        if (static_cast<std::int64_t>(_frameRequested.size()) >= _frameCount) break;
        const auto index = static_cast<std::int32_t>(wrapIndex(position));
        auto frame = frameAtIndex(index);
        if (!_frameRequested.count(index) && frame && frame->frameId()) {
            auto request = ZTXmlElement::elementWithName("Frame");
            request->addChild(ZTXmlElement::elementWithName("Id", *frame->frameId()));
            framesElement->addChild(request);
            // Marked when asked for, not when it arrives, so calls made while answers are still on
            // their way do not ask twice. Marks are never removed.
            _frameRequested.insert(index);
            ++added;
        }
        position = wrapIndex(_playbackState == ZTCinePlaybackStateReverse ? position - 1 : position + 1);
    }

    auto client = this->client();
    if (!client) return;
    base::Dictionary parameters;
    // The parameter name here and the command name below depend on the same version test and must
    // change together.
    if (_ztServerVersion == 0) {
        parameters.set("CinematicId", _cinematicGUID);
    } else {
        parameters.set("ImageListId", _cinematicGUID);
    }
    // This is the id under which initWithView registered the part handler.
    parameters.set("DestinationPath", _cinematicGUID);
    parameters.set("Frames", base::Value(framesElement));
    client->queueCommand(_ztServerVersion == 0 ? "CinematicFrameRequest" : "ImageListFrameRequest", parameters);
}

// ---------------------------------------------------------------------------------------------------------------
// Frame parts

void ZTCinematicController::onMimePartReceived(std::shared_ptr<ZTMimePart> part) {
    if (!part) return;
    // This is a reference into the part; the shared pointer taken by value keeps the bytes alive
    // for the whole call, even while delegates run.
    const base::Data& data = part->data();
    const std::uint8_t* bytes = data.bytes();
    const std::size_t length = data.length();

    if (length < 4) {
        ZTLogWarn("CineFrameBatch of {} bytes has no frame count; dropped", length);
    } else {
        // The part is a 4-byte count followed by that many records, each a 44-byte header and its
        // image data. A count of zero or less simply runs no loop.
        const std::int32_t count = readInt32LE(bytes);
        std::size_t offset = 4;
        for (std::int32_t record = 0; record < count; ++record) {
            // The offset never passes the length, because each step forward was checked against
            // what was left, so this unsigned subtraction cannot wrap.
            if (length - offset < kRecordHeaderLength) {
                ZTLogWarn("CineFrameBatch record {} of {} runs past the end of the part; the rest is dropped", record,
                          count);
                break;
            }
            // The length sits after the 36 bytes of id and the 4 unused bytes.
            const std::int32_t dataLength = readInt32LE(bytes + offset + 40);
            // The sign is tested before the cast, and the room left is found by subtracting, so no
            // sum can overflow. In a part of 148 bytes the first record starts at 4 and may claim
            // at most 148 - 4 - 44 = 100 bytes. A length of 0 passes, and that frame then counts
            // as fetched.
            if (dataLength < 0 || static_cast<std::size_t>(dataLength) > length - offset - kRecordHeaderLength) {
                ZTLogWarn("CineFrameBatch record {} of {} claims {} bytes that the part does not hold; the rest is "
                          "dropped",
                          record, count, dataLength);
                break;
            }
            const std::string frameId(reinterpret_cast<const char*>(bytes + offset), kFrameIdLength);
            auto known = _frameIndex.find(frameId);
            // A record whose id is not in the catalogue is skipped, but the offset still moves
            // past it, so the records after it are read correctly.
            if (known != _frameIndex.end()) {
                const std::int32_t index = known->second;
                auto frame = frameAtIndex(index);
                if (frame) {
                    frame->setFrameData(base::Data(bytes + offset + kRecordHeaderLength,
                                                   static_cast<std::size_t>(dataLength)));
                    _frames[index] = frame;
                    // Being a set, this counts a frame that arrives twice only once.
                    _frameFetched.insert(index);
                    onFrameReceived();
                    onValidFramesChanged();
                    // Playback may have reached this position before its data did, and the index
                    // setter will not draw it until the index changes.
                    if (index == _currentFrameIndex) displayFrame(frame);
                }
            }
            offset += kRecordHeaderLength + static_cast<std::size_t>(dataLength);
        }
    }

    // Runs after every non-null part, even one that was too short or broken off, so a damaged part
    // does not stop the chain of requests.
    checkBuffering();
    fetchFrames();
}

void ZTCinematicController::checkBuffering() {
    if (_state != 2) return;
    const bool forward = _playbackState == ZTCinePlaybackStateForward;
    const bool reverse = _playbackState == ZTCinePlaybackStateReverse;
    // When paused, or with a minimum below 1, there is nothing to wait for and buffering ends at
    // once.
    if ((forward || reverse) && _minimumBufferSize >= 1) {
        // Past one lap the positions repeat, so the check needs no more than the catalogue's length.
        const std::int64_t span = std::min(_minimumBufferSize, std::max<std::int64_t>(_frameCount, 1));
        // With a minimum of 60 and a catalogue of 24 frames, 24 positions are checked. With 200
        // frames, forward from 190, it is 190 to 199 and then 0 to 49.
        for (std::int64_t step = 0; step < span; ++step) {
            // One gap is enough to keep buffering; the next part brings another check.
            if (!isFrameFetched(forward ? _currentFrameIndex + step : _currentFrameIndex - step)) return;
        }
    }
    setState(1);
}

// ---------------------------------------------------------------------------------------------------------------
// Delegate forwarding

void ZTCinematicController::onStateChanged() {
    // Locking keeps the delegate alive during the call, and without one the event is dropped. The
    // other forwarding methods work the same way.
    if (auto delegate = _delegate.lock()) delegate->stateChanged();
}

void ZTCinematicController::onFrameDeltaTChanged() {
    if (auto delegate = _delegate.lock()) delegate->frameDeltaTChanged();
}

void ZTCinematicController::onFramePeriodChanged() {
    if (auto delegate = _delegate.lock()) delegate->framePeriodChanged();
}

void ZTCinematicController::onFramePeriodFactorChanged() {
    if (auto delegate = _delegate.lock()) delegate->framePeriodFactorChanged();
}

void ZTCinematicController::onFrameCountChanged() {
    if (auto delegate = _delegate.lock()) delegate->frameCountChanged(_frameCount);
}

void ZTCinematicController::onValidFramesChanged() {
    // Sent for each stored frame, right after onFrameReceived, so a part with 5 known frames makes
    // 5 such pairs of calls.
    if (auto delegate = _delegate.lock()) delegate->validFramesChanged();
}

void ZTCinematicController::onFrameReceived() {
    // Reports the total of distinct positions fetched so far, not the number of frames in the
    // part.
    if (auto delegate = _delegate.lock()) delegate->framesReceived(static_cast<std::int64_t>(_frameFetched.size()));
}

void ZTCinematicController::onFrameDiscarded() {
    if (auto delegate = _delegate.lock()) delegate->frameDiscarded();
}

void ZTCinematicController::onCurrentFrameIndexChanged() {
    if (auto delegate = _delegate.lock()) delegate->currentFrameIndexChanged();
}

void ZTCinematicController::onPlaybackStateChanged() {
    if (auto delegate = _delegate.lock()) delegate->playbackStateChanged();
}

void ZTCinematicController::onPresentationFramesPerSecondChanged() {
    if (auto delegate = _delegate.lock()) delegate->presentationFramesPerSecondChanged();
}

}  // namespace zentile
