/*
 * Sends this device's picture and sound to a set of peers over WebRTC and receives such a stream,
 * with a GStreamer pipeline on each side. The sending pipeline captures once and splits at two
 * tees, where each peer gets its own branch of queues, encoders, payloaders and webrtcbin. The
 * receiving pipeline starts with one webrtcbin and grows a decoding chain when a pad appears.
 * GStreamer calls back on its own threads, so signalling results go through the given Post and
 * carry weak references that drop what comes too late. Pictures go straight to the FrameSink on
 * the streaming thread.
 */
#include "platform/video/Media.h"
#include "platform/video/Offer.h"

#include <gst/app/gstappsink.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>
#include <nice/agent.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace kits::video {

namespace {

// A stream whose first picture has not come by then counts as failed.
constexpr guint kFirstPictureSeconds = 15;
// Test pictures carry their capture time (milliseconds, 32 bits, and an 8-bit check) as a strip of white and black
// blocks along the bottom, so the receiver can tell how long a picture took; VP8 keeps blocks that large intact.
constexpr int kStampBits = 40;
// Height of the strip in luma rows. It is even, so the half-height chroma planes get exactly 8
// rows, and the reader looks at the middle, 8 rows above the bottom edge.
constexpr int kStampRows = 16;

// Uses the system clock and not a steady one, because the stamp is compared with a clock read
// elsewhere, perhaps in another process.
std::int64_t realtimeMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Does not return null: a missing plugin throws, and the start and peer functions turn that into a
// reported failure. The new element has a floating reference, which the bin it is added to takes
// over.
GstElement* make(const char* factory) {
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (!element) throw std::runtime_error(std::string("the GStreamer element ") + factory + " is missing");
    return element;
}

// The filter keeps its own reference to the caps, so the parsed one is released here.
GstElement* capsFilter(const char* caps) {
    GstElement* filter = make("capsfilter");
    GstCaps* parsed = gst_caps_from_string(caps);
    g_object_set(filter, "caps", parsed, nullptr);
    gst_caps_unref(parsed);
    return filter;
}

// XORs the four bytes with a constant, so 0x01020304 gives 0x04 ^ 0x5a = 0x5e. The constant makes
// an all-black strip fail (value 0 needs 0x5a, not 0) and an all-white one too (0xffffffff needs
// 0x5a, not 0xff).
std::uint8_t stampCheck(std::uint32_t value) {
    return static_cast<std::uint8_t>((value ^ (value >> 8) ^ (value >> 16) ^ (value >> 24) ^ 0x5a) & 0xff);
}

// Buffer probe that draws the current time into the picture as it passes. Whatever it cannot stamp
// goes on unchanged, since the probe returns OK in each case.
GstPadProbeReturn stampPicture(GstPad* pad, GstPadProbeInfo* info, gpointer) {
    GstBuffer* buffer = gst_pad_probe_info_get_buffer(info);
    if (!buffer) return GST_PAD_PROBE_OK;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps) return GST_PAD_PROBE_OK;
    GstVideoInfo video;
    const bool known = gst_video_info_from_caps(&video, caps);
    gst_caps_unref(caps);
    // The drawing below relies on I420's layout: one full-size luma plane and two chroma planes of
    // half width and height.
    if (!known || GST_VIDEO_INFO_FORMAT(&video) != GST_VIDEO_FORMAT_I420) return GST_PAD_PROBE_OK;
    // This may copy the buffer and give up the old one, so the result has to be put back into the
    // probe info before anything else can return; otherwise the pad would push a buffer that is no
    // longer ours.
    buffer = gst_buffer_make_writable(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &video, buffer, GST_MAP_WRITE)) return GST_PAD_PROBE_OK;
    const int width = GST_VIDEO_FRAME_WIDTH(&frame), height = GST_VIDEO_FRAME_HEIGHT(&frame);
    const auto now = static_cast<std::uint32_t>(realtimeMillis() & 0xffffffffu);
    // The time takes the upper 32 bits and the check the lower 8, 40 in all, drawn from the
    // highest bit at the left.
    const std::uint64_t bits = (static_cast<std::uint64_t>(now) << 8) | stampCheck(now);
    // A width of 640 gives blocks of 16 pixels. A width that 40 does not divide leaves a few
    // unstamped columns at the right: 1290 gives blocks of 32 and 10 columns over.
    const int blockWidth = width / kStampBits;
    for (int plane = 0; plane < 3 && blockWidth > 0 && height > kStampRows; ++plane) {
        auto* data = static_cast<std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, plane));
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane);
        // Chroma coordinates are half the luma ones. At a height of 480 the strip covers luma rows
        // 464 to 479 and chroma rows 232 to 239.
        const int shift = plane == 0 ? 0 : 1;
        for (int y = (height - kStampRows) >> shift; y < height >> shift; ++y)
            for (int bit = 0; bit < kStampBits; ++bit) {
                const bool one = (bits >> (kStampBits - 1 - bit)) & 1;
                // 235 and 16 are white and black in video range; chroma 128 is neutral, so the
                // colours of the test card do not tint the blocks.
                const std::uint8_t value = plane == 0 ? (one ? 235 : 16) : 128;
                std::memset(data + y * stride + ((bit * blockWidth) >> shift), value,
                            static_cast<std::size_t>(blockWidth >> shift));
            }
    }
    gst_video_frame_unmap(&frame);
    return GST_PAD_PROBE_OK;
}

// The capture time a stamped picture carries, in microseconds of CLOCK_REALTIME; 0 when it carries none.
std::int64_t readStamp(const std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow) {
    // Must divide as stampPicture does, on a picture of the same width, or the sampling points
    // drift off the blocks.
    const int blockWidth = width / kStampBits;
    // Blocks under 4 pixels, so pictures narrower than 160, are not read.
    if (blockWidth < 4 || height <= kStampRows) return 0;
    // Reads one row in the middle of the strip, and below the middle pixel of each block, as far
    // as possible from edges blurred by compression.
    const std::uint8_t* row = pixels + static_cast<std::size_t>(height - kStampRows / 2) * bytesPerRow;
    std::uint64_t bits = 0;
    for (int bit = 0; bit < kStampBits; ++bit) {
        const std::uint8_t* pixel = row + static_cast<std::size_t>(bit * blockWidth + blockWidth / 2) * 4;
        const int bright = (pixel[0] + pixel[1] + pixel[2]) / 3;
        // A wide band between the two limits is refused, so an ordinary picture is mostly rejected
        // here, and the check byte catches what is left.
        if (bright > 80 && bright < 176) return 0;  // neither white nor black: no stamp
        bits = (bits << 1) | (bright >= 176 ? 1 : 0);
    }
    const auto value = static_cast<std::uint32_t>(bits >> 8);
    if (stampCheck(value) != (bits & 0xff)) return 0;
    const std::int64_t now = realtimeMillis();
    // The subtraction wraps at 32 bits, so a stamp taken just before the low half of the clock
    // rolled over still works: 0x00000010 - 0xfffffff0 = 0x20, or 32 ms. Taking that from the full
    // clock restores the upper bits the stamp does not carry.
    const auto elapsed = static_cast<std::uint32_t>(static_cast<std::uint32_t>(now & 0xffffffffu) - value);
    return (now - elapsed) * 1000;
}

// What the webrtcbin signal handlers need. The owner is weak, so a handler neither keeps a closed
// connection alive nor reports for it.
struct WebrtcWatch {
    Post post;
    PeerCallbacks callbacks;
    std::weak_ptr<void> owner;
};

// Runs on a GStreamer thread. The text is copied because the signal's string does not outlive the
// handler, and the lambda takes copies of the watch's members because the watch may be deleted
// before it runs.
void onIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer data) {
    auto* watch = static_cast<WebrtcWatch*>(data);
    std::string text = candidate ? candidate : "";
    watch->post([owner = watch->owner, call = watch->callbacks.candidate, mline, text] {
        if (owner.lock()) call(static_cast<int>(mline), text);
    });
}

// Passes on the failed state alone; other changes, such as a passing disconnection, are left to
// ICE.
void onIceState(GstElement* webrtc, GParamSpec*, gpointer data) {
    auto* watch = static_cast<WebrtcWatch*>(data);
    GstWebRTCICEConnectionState state = GST_WEBRTC_ICE_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "ice-connection-state", &state, nullptr);
    if (state != GST_WEBRTC_ICE_CONNECTION_STATE_FAILED) return;
    watch->post([owner = watch->owner, call = watch->callbacks.failed] {
        if (owner.lock()) call();
    });
}

// Returns the lowest numbered video node that exists among 0 to 63, or an empty string. It checks
// existence only and does not open the device; the error code overload keeps a filesystem error
// from throwing.
std::string firstCamera() {
    std::error_code ignored;
    for (int index = 0; index < 64; ++index) {
        const std::string device = "/dev/video" + std::to_string(index);
        if (std::filesystem::exists(device, ignored)) return device;
    }
    return {};
}

// A monitor that does not start counts as no microphone, and the publisher then sends silence.
bool hasMicrophone() {
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
    bool found = false;
    if (gst_device_monitor_start(monitor)) {
        GList* devices = gst_device_monitor_get_devices(monitor);
        found = devices != nullptr;
        // The list and a reference to each device in it belong to the caller, so both are
        // released.
        g_list_free_full(devices, gst_object_unref);
        gst_device_monitor_stop(monitor);
    }
    gst_object_unref(monitor);
    return found;
}

// Sets a webrtcbin's session description from SDP text; false when the text is not SDP.
bool setDescription(GstElement* webrtc, GstWebRTCSDPType type, const std::string& text, const char* signal) {
    GstSDPMessage* sdp = nullptr;
    if (gst_sdp_message_new_from_text(text.c_str(), &sdp) != GST_SDP_OK || !sdp) return false;
    // The description takes over the parsed message, so freeing the description below frees both.
    GstWebRTCSessionDescription* description = gst_webrtc_session_description_new(type, sdp);
    // The null promise means nobody waits for the outcome: true says the text was parsed and
    // handed to webrtcbin, not that it was accepted.
    g_signal_emit_by_name(webrtc, signal, description, nullptr);
    gst_webrtc_session_description_free(description);
    return true;
}

// Travels through the promise and is deleted by onDescriptionCreated. The field is a string
// literal, "offer" or "answer", and the element is borrowed.
struct DescriptionReply {
    GstElement* webrtc;
    const char* field;
    Post post;
    std::function<void(std::string)> done;
};

// The answer of create-offer or create-answer: made the local description, its text handed on.
void onDescriptionCreated(GstPromise* promise, gpointer data) {
    auto* reply = static_cast<DescriptionReply*>(data);
    std::string text;
    // The promise has already settled when this runs, so the wait only fetches its result. On
    // anything but a reply the text stays empty, and that is how the receiver of the text learns
    // of the failure.
    if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED) {
        const GstStructure* structure = gst_promise_get_reply(promise);
        GstWebRTCSessionDescription* description = nullptr;
        if (structure) gst_structure_get(structure, reply->field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
        if (description) {
            // Asked for before the text is handed on, so the local description is on its way
            // before the other side can respond to it.
            g_signal_emit_by_name(reply->webrtc, "set-local-description", description, nullptr);
            gchar* sdp = gst_sdp_message_as_text(description->sdp);
            text = sdp ? sdp : "";
            g_free(sdp);
            gst_webrtc_session_description_free(description);
        }
    }
    gst_promise_unref(promise);
    // Posted on success and failure alike, so a caller gets one call for its request.
    reply->post([done = std::move(reply->done), text] { done(text); });
    delete reply;
}

// Asks webrtcbin for an offer or an answer and hands the text to done through post, empty on
// failure. The signal and the reply field are both picked from the same flag and have to match. No
// destroy function is given to the promise, because the callback deletes the reply itself.
void createDescription(GstElement* webrtc, bool offer, Post post, std::function<void(std::string)> done) {
    auto* reply = new DescriptionReply{webrtc, offer ? "offer" : "answer", std::move(post), std::move(done)};
    GstPromise* promise = gst_promise_new_with_change_func(onDescriptionCreated, reply, nullptr);
    g_signal_emit_by_name(webrtc, offer ? "create-offer" : "create-answer", nullptr, promise);
}

}  // namespace

// ---- shared pieces

void AudioCounter::add(const std::int16_t* samples, std::size_t count, int rate) {
    std::lock_guard guard(_lock);
    // A rate of zero or less falls back to 48000, which also keeps the divisions below defined.
    _rate = rate > 0 ? rate : 48000;
    for (std::size_t i = 0; i < count; ++i) {
        const bool negative = samples[i] < 0;
        // Only steps from negative to non-negative count, one per period of a plain tone, so 440
        // steps in 48000 samples at 48000 Hz read as 440 Hz. The sign is kept between calls, so a
        // step that falls between two buffers is not lost.
        if (_negative && !negative) ++_windowCrossings;
        _negative = negative;
        _windowSquares += static_cast<double>(samples[i]) * samples[i];
    }
    _windowSamples += count;
    _total += count;
    _published.seconds = static_cast<double>(_total) / _rate;
    // Until a window is full, the previous frequency and level stay published. Dividing by the
    // real window length keeps the figure right when the last buffer overshoots the second.
    if (_windowSamples >= static_cast<std::uint64_t>(_rate)) {
        const double seconds = static_cast<double>(_windowSamples) / _rate;
        _published.frequency = static_cast<double>(_windowCrossings) / seconds;
        // Root mean square against full scale: a sine at half volume reads about 0.35, silence 0.
        _published.level = std::sqrt(_windowSquares / static_cast<double>(_windowSamples)) / 32768.0;
        _windowSamples = 0;
        _windowCrossings = 0;
        _windowSquares = 0;
    }
}

// Copies under the lock, so the three figures belong together.
AudioStatistics AudioCounter::read() const {
    std::lock_guard guard(_lock);
    return _published;
}

// Makes a webrtcbin for either direction; both sides use it, so their transport settings stay
// alike. Throws when the element is missing.
GstElement* makeWebrtc(const std::string& name) {
    GstElement* webrtc = make("webrtcbin");
    gst_object_set_name(GST_OBJECT(webrtc), name.c_str());
    // Max-bundle puts sound and picture on one transport. The latency is the jitter buffer in
    // milliseconds: a larger value bears more network jitter but delays the picture.
    g_object_set(webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency", 40u, nullptr);
    GstWebRTCICE* ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    if (ice) {
        NiceAgent* agent = nullptr;
        // Looks the property up first, since asking GObject for a property the class does not have
        // logs a warning. Objects read this way come with a reference, hence the releases below.
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) g_object_get(ice, "agent", &agent, nullptr);
        if (agent) {
            NiceAddress loopback;
            nice_address_init(&loopback);
            if (nice_address_set_from_string(&loopback, "127.0.0.1")) nice_agent_add_local_address(agent, &loopback);
            g_object_unref(agent);
        }
        gst_object_unref(ice);
    }
    return webrtc;
}

// Connects the candidate and ICE state handlers. Call it before the element can start negotiating,
// or early signals are missed.
void watchWebrtc(GstElement* webrtc, Post post, const PeerCallbacks& callbacks, std::weak_ptr<void> owner) {
    auto* watch = new WebrtcWatch{std::move(post), callbacks, std::move(owner)};
    // One watch serves both handlers, and only this connection carries the delete; giving the
    // second one a delete too would free it twice.
    g_signal_connect_data(webrtc, "on-ice-candidate", G_CALLBACK(onIceCandidate), watch,
                          [](gpointer data, GClosure*) { delete static_cast<WebrtcWatch*>(data); }, GConnectFlags(0));
    g_signal_connect(webrtc, "notify::ice-connection-state", G_CALLBACK(onIceState), watch);
}

namespace {
// State of one appsink, owned by it and freed through its destroy callback.
struct FrameDelivery {
    FrameSink sink;
    std::function<void()> firstFrame;
    bool first = true;
};

// Runs on the streaming thread for each sample and gives the sink its own tightly packed copy of
// the picture. An unusable sample is skipped with OK, so one bad picture does not stop the stream.
GstFlowReturn onSample(GstAppSink* appsink, gpointer data) {
    auto* delivery = static_cast<FrameDelivery*>(data);
    GstSample* sample = gst_app_sink_pull_sample(appsink);
    if (!sample) return GST_FLOW_OK;
    GstVideoInfo video;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (caps && buffer && gst_video_info_from_caps(&video, caps) && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        Frame frame;
        frame.width = GST_VIDEO_INFO_WIDTH(&video);
        frame.height = GST_VIDEO_INFO_HEIGHT(&video);
        frame.bytesPerRow = static_cast<std::size_t>(frame.width) * 4;
        const auto stride = static_cast<std::size_t>(GST_VIDEO_INFO_PLANE_STRIDE(&video, 0));
        const std::size_t size = frame.bytesPerRow * static_cast<std::size_t>(frame.height);
        // The last row need not have its padding: at 100 by 50 with a stride of 416, 416 * 49 +
        // 400 = 20784 bytes are enough. The copy then takes 400 * 50 = 20000.
        if (frame.width > 0 && frame.height > 0 && stride >= frame.bytesPerRow &&
            map.size >= stride * static_cast<std::size_t>(frame.height - 1) + frame.bytesPerRow) {
            frame.pixels = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[size]);
            for (int y = 0; y < frame.height; ++y)
                std::memcpy(frame.pixels.get() + static_cast<std::size_t>(y) * frame.bytesPerRow,
                            map.data + static_cast<std::size_t>(y) * stride, frame.bytesPerRow);
            // BGRx: the unused byte is opaque alpha for Cairo's ARGB32.
            for (std::size_t i = 3; i < size; i += 4) frame.pixels[i] = 0xff;
            frame.capturedAtMicros = readStamp(frame.pixels.get(), frame.width, frame.height, frame.bytesPerRow);
            // Told before the sink gets the picture, and only for one that passed the checks
            // above, so a skipped sample does not count as the first.
            if (delivery->first && delivery->firstFrame) delivery->firstFrame();
            delivery->first = false;
            delivery->sink(std::move(frame));
        }
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}
}  // namespace

// Sets an appsink up for live viewing: pictures are shown as they come rather than by timestamp,
// and when more than two wait the oldest is dropped, so a slow viewer loses pictures instead of
// gaining delay. The firstFrame function may be empty.
void deliverFrames(GstElement* appsink, FrameSink sink, std::function<void()> firstFrame) {
    g_object_set(appsink, "sync", FALSE, "max-buffers", 2u, "drop", TRUE, "emit-signals", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks,
                               new FrameDelivery{std::move(sink), std::move(firstFrame)},
                               [](gpointer data) { delete static_cast<FrameDelivery*>(data); });
}

// ---- publishing

class PeerLink : public std::enable_shared_from_this<PeerLink> {
public:
    // Covers a branch whose construction failed halfway; after an explicit end() this does
    // nothing.
    ~PeerLink() { end(); }

    // Takes the peer's branch out of the running pipeline. It needs the publisher's pipeline to be
    // still there, and clearing _publisher at the end makes a second call harmless.
    void end() {
        if (!_publisher) return;
        GstElement* pipeline = _publisher->_pipeline;
        // Let the tees go of the branch first, then stop what is left of it.
        for (auto& [tee, pad] : _teePads) {
            GstPad* peer = gst_pad_get_peer(pad);
            if (peer) {
                gst_pad_unlink(pad, peer);
                gst_object_unref(peer);
            }
            // Releasing takes the pad off the tee; the unref after it drops the reference that
            // linkFromTee handed over.
            gst_element_release_request_pad(tee, pad);
            gst_object_unref(pad);
        }
        _teePads.clear();
        for (GstElement* element : _elements) {
            // An element has to be in the NULL state before its last reference goes, and removing
            // it from the bin drops the bin's reference.
            gst_element_set_state(element, GST_STATE_NULL);
            gst_bin_remove(GST_BIN(pipeline), element);
        }
        _elements.clear();
        _publisher = nullptr;
    }

    // Borrowed; null marks a link that has ended.
    PublisherMedia* _publisher = nullptr;
    // Borrowed from the pipeline's bin, as are the pointers in _elements.
    GstElement* _webrtc = nullptr;
    std::vector<GstElement*> _elements;
    // The tees are borrowed, the pads are owned references.
    std::vector<std::pair<GstElement*, GstPad*>> _teePads;
};

std::shared_ptr<PublisherMedia> PublisherMedia::start(const MediaOptions& options, FrameSink localView, Post post,
                                                      std::string& failure) {
    // Errors below are thrown and caught in this function: the caller gets null and the reason in
    // failure.
    auto media = std::shared_ptr<PublisherMedia>(new PublisherMedia());
    media->_options = options;
    media->_post = std::move(post);
    try {
        GstElement* pipeline = gst_pipeline_new("publisher");
        // Stored at once, so the destructor finds the pipeline if a later step throws.
        media->_pipeline = pipeline;
        // Test sources skip the search, so a real camera is not used even when there is one.
        const std::string camera = options.testSources ? std::string() : firstCamera();
        GstElement* videoSource = nullptr;
        GstElement* videoLast = nullptr;
        if (!camera.empty()) {
            videoSource = make("v4l2src");
            g_object_set(videoSource, "device", camera.c_str(), nullptr);
            GstElement* convert = make("videoconvert");
            gst_bin_add_many(GST_BIN(pipeline), videoSource, convert, nullptr);
            gst_element_link(videoSource, convert);
            videoLast = convert;
        } else {
            // The test sources' card (colour bars) is a test card; without a camera the picture is a plain grey
            // card that says so, never the bars, which would pass for a test card. Grey, not black: the window
            // showing it lies over a viewer whose background is black, and must be seen there.
            constexpr int kSolidColour = 17;
            constexpr guint kCardColour = 0xFF48484Au;  // ARGB
            videoSource = make("videotestsrc");
            // Live, so that the pictures come at the pace of the clock and not as fast as they can
            // be made.
            g_object_set(videoSource, "is-live", TRUE, "pattern", options.testSources ? options.pattern : kSolidColour,
                         nullptr);
            if (!options.testSources) g_object_set(videoSource, "foreground-color", kCardColour, nullptr);
            gst_bin_add(GST_BIN(pipeline), videoSource);
            videoLast = videoSource;
            if (!options.testSources) {
                // No camera: the test card says so, to this device and to the others.
                GstElement* overlay = make("textoverlay");
                g_object_set(overlay, "text", "No camera", "font-desc", "Sans Bold 32", "valignment", 4 /* center */,
                             "halignment", 1 /* center */, nullptr);
                gst_bin_add(GST_BIN(pipeline), overlay);
                gst_element_link(videoLast, overlay);
                videoLast = overlay;
            }
        }
        GstElement* scale = make("videoscale");
        GstElement* rate = make("videorate");
        // Fixes size and rate whatever the source gives, for example
        // "video/x-raw,format=I420,width=640,height=360,framerate=30/1". I420 is also the one
        // format stampPicture writes into.
        const std::string rawCaps = "video/x-raw,format=I420,width=" + std::to_string(options.width) +
                                    ",height=" + std::to_string(options.height) +
                                    ",framerate=" + std::to_string(options.framesPerSecond) + "/1";
        GstElement* format = capsFilter(rawCaps.c_str());
        GstElement* videoTee = make("tee");
        // Lets the tee carry on while a branch is not linked, as happens when peers come and go.
        g_object_set(videoTee, "allow-not-linked", TRUE, nullptr);
        GstElement* viewQueue = make("queue");
        // Leaky on the downstream side: old pictures are thrown away when the view lags, so it
        // does not hold up the tee and with it the peers.
        g_object_set(viewQueue, "leaky", 2, "max-size-buffers", 2u, nullptr);
        GstElement* viewConvert = make("videoconvert");
        GstElement* viewFormat = capsFilter("video/x-raw,format=BGRx");
        GstElement* view = make("appsink");
        gst_bin_add_many(GST_BIN(pipeline), scale, rate, format, videoTee, viewQueue, viewConvert, viewFormat, view,
                         nullptr);
        if (!gst_element_link_many(videoLast, scale, rate, format, videoTee, nullptr) ||
            !gst_element_link_many(videoTee, viewQueue, viewConvert, viewFormat, view, nullptr))
            throw std::runtime_error("the camera's picture does not convert");
        if (options.testSources) {
            // Stamped after the caps filter, where the format is settled, and ahead of the tee, so
            // the local view and the peers carry the same time.
            GstPad* pad = gst_element_get_static_pad(format, "src");
            gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, stampPicture, nullptr, nullptr);
            gst_object_unref(pad);
        }
        deliverFrames(view, std::move(localView), {});
        media->_videoTee = videoTee;

        GstElement* audioSource = nullptr;
        // Three cases: a tone for tests, the system's microphone if one is found, and otherwise
        // silence, so there is a sound track to send in each of them.
        if (options.testSources) {
            audioSource = make("audiotestsrc");
            g_object_set(audioSource, "is-live", TRUE, "wave", 0 /* sine */, "freq", options.toneFrequency, "volume",
                         0.5, nullptr);
        } else if (hasMicrophone()) {
            audioSource = make("autoaudiosrc");
        } else {
            audioSource = make("audiotestsrc");
            g_object_set(audioSource, "is-live", TRUE, "wave", 4 /* silence */, nullptr);
        }
        GstElement* audioConvert = make("audioconvert");
        GstElement* audioResample = make("audioresample");
        GstElement* audioFormat = capsFilter("audio/x-raw,rate=48000,channels=1");
        GstElement* audioTee = make("tee");
        g_object_set(audioTee, "allow-not-linked", TRUE, nullptr);
        // Keeps the sound running (and the pipeline playing) while no one receives it.
        GstElement* audioQueue = make("queue");
        g_object_set(audioQueue, "leaky", 2, nullptr);
        GstElement* audioIdle = make("fakesink");
        // Discards sound at once, and does not make the pipeline wait for a first buffer before it
        // changes state.
        g_object_set(audioIdle, "sync", FALSE, "async", FALSE, nullptr);
        gst_bin_add_many(GST_BIN(pipeline), audioSource, audioConvert, audioResample, audioFormat, audioTee, audioQueue,
                         audioIdle, nullptr);
        if (!gst_element_link_many(audioSource, audioConvert, audioResample, audioFormat, audioTee, audioQueue,
                                   audioIdle, nullptr))
            throw std::runtime_error("the microphone's sound does not convert");
        media->_audioTee = audioTee;
        // Only an outright failure counts; a live pipeline normally answers that it has no
        // preroll, and that is a success.
        if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            throw std::runtime_error("the capture does not start");
    } catch (const std::exception& error) {
        failure = error.what();
        return nullptr;  // the destructor sets what was made to NULL
    }
    return media;
}

// Peers go first, because PeerLink::end() still works on the pipeline that is released below.
PublisherMedia::~PublisherMedia() {
    removeAllPeers();
    if (_pipeline) {
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        gst_object_unref(_pipeline);
    }
}

namespace {
// Data of the negotiation signal, freed with its closure.
struct Negotiation {
    Post post;
    std::weak_ptr<void> owner;
    std::function<void(const std::string&)> description;
};

// Raised by webrtcbin once there is something to send. The offer is made asynchronously and
// reaches the description callback unless the peer has gone or the text is empty.
void onNegotiationNeeded(GstElement* webrtc, gpointer data) {
    auto* negotiation = static_cast<Negotiation*>(data);
    createDescription(webrtc, true, negotiation->post,
                      [owner = negotiation->owner, call = negotiation->description](std::string sdp) {
                          if (owner.lock() && !sdp.empty()) call(sdp);
                      });
}

// Links an element's always pad to a new request pad of a tee; the request pad is returned (owned).
GstPad* linkFromTee(GstElement* tee, GstElement* element) {
    GstPad* source = gst_element_request_pad_simple(tee, "src_%u");
    GstPad* sink = gst_element_get_static_pad(element, "sink");
    const bool linked = source && sink && gst_pad_link(source, sink) == GST_PAD_LINK_OK;
    if (sink) gst_object_unref(sink);
    // A pad that did not link is given back to the tee here, so null leaves the caller nothing to
    // release.
    if (!linked && source) {
        gst_element_release_request_pad(tee, source);
        gst_object_unref(source);
        return nullptr;
    }
    return source;
}

bool linkToWebrtc(GstElement* payloader, GstElement* webrtc) {
    GstPad* source = gst_element_get_static_pad(payloader, "src");
    // Requesting the sink pad is what makes webrtcbin create a transceiver for this track.
    GstPad* sink = gst_element_request_pad_simple(webrtc, "sink_%u");
    const bool linked = source && sink && gst_pad_link(source, sink) == GST_PAD_LINK_OK;
    if (linked) {
        GstWebRTCRTPTransceiver* transceiver = nullptr;
        g_object_get(sink, "transceiver", &transceiver, nullptr);
        if (transceiver) {
            // Send only, so the offer does not ask the peer to send media back.
            g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, nullptr);
            gst_object_unref(transceiver);
        }
    }
    if (source) gst_object_unref(source);
    if (sink) gst_object_unref(sink);
    return linked;
}
}  // namespace

// Builds a whole sending branch, with encoders of its own, and joins it to the tees last. A peer
// that already has a branch keeps it and the call is ignored.
void PublisherMedia::addPeer(const std::string& peer, PeerCallbacks callbacks) {
    if (_peers.count(peer)) return;
    auto link = std::make_shared<PeerLink>();
    link->_publisher = this;
    _peers[peer] = link;
    try {
        GstElement* webrtc = makeWebrtc("send-" + peer);
        link->_webrtc = webrtc;
        GstElement* videoQueue = make("queue");
        g_object_set(videoQueue, "leaky", 2, "max-size-buffers", 2u, nullptr);
        // Tuned for low delay over quality: the shortest deadline, a fast preset and no look-ahead
        // frames. A key frame comes at least every 60 pictures, or 2 seconds at 30 per second,
        // which limits how long a lost picture can disturb the view.
        GstElement* encoder = make("vp8enc");
        g_object_set(encoder, "deadline", static_cast<gint64>(1), "cpu-used", 8, "target-bitrate", 1500000,
                     "keyframe-max-dist", 60, "error-resilient", 1, "lag-in-frames", 0, "threads", 2, nullptr);
        GstElement* videoPay = make("rtpvp8pay");
        // Sound uses 97, since both tracks share one bundled transport and the payload type has to
        // tell them apart.
        g_object_set(videoPay, "pt", 96u, nullptr);
        GstElement* audioQueue = make("queue");
        g_object_set(audioQueue, "leaky", 2, nullptr);
        GstElement* opus = make("opusenc");
        GstElement* audioPay = make("rtpopuspay");
        g_object_set(audioPay, "pt", 97u, nullptr);
        // Recorded before they are added, so end() can remove them whichever later step fails.
        link->_elements = {videoQueue, encoder, videoPay, audioQueue, opus, audioPay, webrtc};
        for (GstElement* element : link->_elements) gst_bin_add(GST_BIN(_pipeline), element);

        std::weak_ptr<void> owner = link;
        // Connected before the payloaders are linked, because requesting webrtcbin's pads is what
        // makes it ask for negotiation.
        g_signal_connect_data(webrtc, "on-negotiation-needed", G_CALLBACK(onNegotiationNeeded),
                              new Negotiation{_post, owner, callbacks.description},
                              [](gpointer data, GClosure*) { delete static_cast<Negotiation*>(data); },
                              GConnectFlags(0));
        watchWebrtc(webrtc, _post, callbacks, owner);
        if (!gst_element_link_many(videoQueue, encoder, videoPay, nullptr) ||
            !gst_element_link_many(audioQueue, opus, audioPay, nullptr) || !linkToWebrtc(videoPay, webrtc) ||
            !linkToWebrtc(audioPay, webrtc))
            throw std::runtime_error("the sending branch does not link");
        // New elements start in NULL and have to catch up with the pipeline before the tees push
        // into them, or the first buffers are refused.
        for (GstElement* element : link->_elements) gst_element_sync_state_with_parent(element);
        GstPad* videoPad = linkFromTee(_videoTee, videoQueue);
        // Each pad is recorded as soon as it exists, so if the sound does not join, the picture's
        // pad is still released.
        if (videoPad) link->_teePads.emplace_back(_videoTee, videoPad);
        GstPad* audioPad = linkFromTee(_audioTee, audioQueue);
        if (audioPad) link->_teePads.emplace_back(_audioTee, audioPad);
        if (!videoPad || !audioPad) throw std::runtime_error("the sending branch does not join the capture");
    } catch (const std::exception& error) {
        spdlog::warn("A call's sending branch was not made: {}", error.what());
        // Drops the map's reference. The local one goes when the function returns, and the link's
        // destructor then takes down what was built.
        _peers.erase(peer);
        // No owner check here, unlike the other callbacks: the link is on its way out, and the
        // failure must still be told.
        _post([failed = callbacks.failed] { failed(); });
    }
}

// An unknown name is ignored, so removing twice does no harm. Once the link is gone, callbacks
// already posted for it find their weak owner expired and are dropped.
void PublisherMedia::removePeer(const std::string& peer) {
    auto found = _peers.find(peer);
    if (found == _peers.end()) return;
    auto link = std::move(found->second);
    _peers.erase(found);
    link->end();
}

void PublisherMedia::removeAllPeers() {
    // The map is emptied before the links end, so _peers does not list a peer whose branch is
    // being taken apart.
    auto peers = std::move(_peers);
    _peers.clear();
    for (auto& [name, link] : peers) link->end();
}

// An answer for a peer that has left meanwhile is ignored, as are its candidates below.
void PublisherMedia::answer(const std::string& peer, const std::string& sdp) {
    auto found = _peers.find(peer);
    if (found == _peers.end()) return;
    if (!setDescription(found->second->_webrtc, GST_WEBRTC_SDP_TYPE_ANSWER, sdp, "set-remote-description"))
        spdlog::warn("A call's answer was not a session description; it is ignored");
}

void PublisherMedia::candidate(const std::string& peer, int mline, const std::string& candidate) {
    auto found = _peers.find(peer);
    if (found == _peers.end()) return;
    g_signal_emit_by_name(found->second->_webrtc, "add-ice-candidate", static_cast<guint>(mline), candidate.c_str());
}

// ---- subscribing

std::shared_ptr<SubscriberMedia> SubscriberMedia::start(const MediaOptions& options, FrameSink remoteView, Post post,
                                                        PeerCallbacks callbacks, std::function<void()> connected,
                                                        std::shared_ptr<AudioCounter> audio, std::string& failure) {
    auto media = std::shared_ptr<SubscriberMedia>(new SubscriberMedia());
    media->_options = options;
    media->_view = std::move(remoteView);
    media->_post = std::move(post);
    media->_callbacks = std::move(callbacks);
    media->_connected = std::move(connected);
    media->_audio = std::move(audio);
    try {
        media->_pipeline = gst_pipeline_new("subscriber");
        media->_webrtc = makeWebrtc("receive");
        gst_bin_add(GST_BIN(media->_pipeline), media->_webrtc);
        // The pipeline belongs to the media object, so its handlers hold weak references only;
        // strong ones would form a cycle and neither would be freed.
        std::weak_ptr<void> owner = media;
        PeerCallbacks watched = media->_callbacks;
        std::weak_ptr<SubscriberMedia> weak = media;
        // Sends an ICE failure through fail(), so it is reported at most once along with the other
        // causes.
        watched.failed = [weak] {
            if (auto subscriber = weak.lock()) subscriber->fail();
        };
        watchWebrtc(media->_webrtc, media->_post, watched, owner);
        // The signal needs a plain pointer, so the weak reference lives on the heap and is deleted
        // with the closure.
        g_signal_connect_data(media->_webrtc, "pad-added", G_CALLBACK(padAdded), new std::weak_ptr<SubscriberMedia>(weak),
                              [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<SubscriberMedia>*>(data); },
                              GConnectFlags(0));
        if (gst_element_set_state(media->_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            throw std::runtime_error("the receiving pipeline does not start");
        // No picture in time: the stream counts as failed.
        media->_timeout = g_timeout_source_new_seconds(kFirstPictureSeconds);
        g_source_set_callback(
            media->_timeout,
            [](gpointer data) -> gboolean {
                auto* target = static_cast<std::weak_ptr<SubscriberMedia>*>(data);
                // The weak reference covers a subscription already closed, and _sawFrame one whose
                // first picture has arrived though its report is still waiting in post.
                if (auto subscriber = target->lock(); subscriber && !subscriber->_sawFrame) subscriber->fail();
                return G_SOURCE_REMOVE;
            },
            new std::weak_ptr<SubscriberMedia>(weak),
            [](gpointer data) { delete static_cast<std::weak_ptr<SubscriberMedia>*>(data); });
        // Fires on the context of the thread that called start, or the global default one if it
        // has none, so that context must be running for the timeout to work.
        g_source_attach(media->_timeout, g_main_context_get_thread_default());
    } catch (const std::exception& error) {
        failure = error.what();
        return nullptr;
    }
    return media;
}

// Cancels the timer, then stops the pipeline while the members still exist; the sound probe uses a
// bare pointer to the counter held in _audio.
SubscriberMedia::~SubscriberMedia() {
    if (_timeout) {
        g_source_destroy(_timeout);
        g_source_unref(_timeout);
    }
    if (_pipeline) {
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        gst_object_unref(_pipeline);
    }
}

// Shares _reported with the first-picture report in padAdded, so a subscription tells its user one
// outcome, connected or failed, whichever comes first.
void SubscriberMedia::fail() {
    if (_reported) return;
    _reported = true;
    if (_callbacks.failed) _callbacks.failed();
}

// Answers a publisher's offer. The text passes playableOffer first, and its result, not the
// original text, is what webrtcbin gets; a refusal, unreadable text or an empty answer each end in
// fail().
void SubscriberMedia::offer(const std::string& text) {
    std::string reason;
    const auto sdp = playableOffer(text, reason);
    if (!sdp) {
        spdlog::warn("A stream is refused: {}", reason);
        fail();
        return;
    }
    if (!setDescription(_webrtc, GST_WEBRTC_SDP_TYPE_OFFER, *sdp, "set-remote-description")) {
        fail();
        return;
    }
    std::weak_ptr<SubscriberMedia> weak = shared_from_this();
    // Asked for without waiting for the remote description, since webrtcbin works through such
    // requests in order.
    createDescription(_webrtc, false, _post, [weak](std::string answer) {
        auto subscriber = weak.lock();
        if (!subscriber) return;
        if (answer.empty()) {
            subscriber->fail();
            return;
        }
        // Called directly, because this lambda already arrives through post.
        subscriber->_callbacks.description(answer);
    });
}

void SubscriberMedia::candidate(int mline, const std::string& candidate) {
    g_signal_emit_by_name(_webrtc, "add-ice-candidate", static_cast<guint>(mline), candidate.c_str());
}

namespace {
// Probe that only reads. The caps filter it sits behind fixes 16-bit mono at 48000, so 1920 bytes
// are 960 samples, or 20 ms.
GstPadProbeReturn countSound(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* counter = static_cast<AudioCounter*>(data);
    GstBuffer* buffer = gst_pad_probe_info_get_buffer(info);
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        counter->add(reinterpret_cast<const std::int16_t*>(map.data), map.size / 2, 48000);
        gst_buffer_unmap(buffer, &map);
    }
    return GST_PAD_PROBE_OK;
}
}  // namespace

// On a streaming thread of webrtcbin: the decoding chain of a received stream.
void SubscriberMedia::padAdded(GstElement*, GstPad* pad, gpointer data) {
    // Keeps the media object alive until this function returns. Pads that are not sources carry
    // nothing to decode and are skipped.
    auto media = static_cast<std::weak_ptr<SubscriberMedia>*>(data)->lock();
    if (!media || GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    // A new pad may not have its caps settled yet; the caps it could take also name the media
    // kind.
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* structure = caps ? gst_caps_get_structure(caps, 0) : nullptr;
    const gchar* kind = structure ? gst_structure_get_string(structure, "media") : nullptr;
    // Copied because the string belongs to the caps, which are released on the next line.
    const std::string mediaKind = kind ? kind : "";
    if (caps) gst_caps_unref(caps);
    try {
        std::vector<GstElement*> chain;
        if (mediaKind == "video") {
            GstElement* sink = make("appsink");
            chain = {make("rtpvp8depay"), make("vp8dec"), make("videoconvert"), capsFilter("video/x-raw,format=BGRx"),
                     sink};
            std::weak_ptr<SubscriberMedia> weak = media;
            Post post = media->_post;
            deliverFrames(sink, media->_view, [weak, post] {
                // Set at once on the streaming thread, so the timeout does not fail a stream whose
                // report is still queued; the report itself goes through post.
                if (auto subscriber = weak.lock()) subscriber->_sawFrame = true;
                post([weak] {
                    auto subscriber = weak.lock();
                    if (!subscriber || subscriber->_reported) return;
                    subscriber->_reported = true;
                    if (subscriber->_connected) subscriber->_connected();
                });
            });
        } else if (mediaKind == "audio") {
            GstElement* format = capsFilter("audio/x-raw,format=S16LE,rate=48000,channels=1");
            GstElement* sink = make(media->_options.playSound ? "autoaudiosink" : "fakesink");
            // With sync on, the silent sink takes sound at playing speed, so the counter ahead of
            // it sees the same pace as with a real output.
            if (!media->_options.playSound) g_object_set(sink, "sync", TRUE, nullptr);
            chain = {make("rtpopusdepay"), make("opusdec"), make("audioconvert"), make("audioresample"), format, sink};
            GstPad* counted = gst_element_get_static_pad(format, "src");
            gst_pad_add_probe(counted, GST_PAD_PROBE_TYPE_BUFFER, countSound, media->_audio.get(), nullptr);
            gst_object_unref(counted);
        } else {
            return;
        }
        // Elements must share a bin before they can be linked, so all are added first.
        for (GstElement* element : chain) gst_bin_add(GST_BIN(media->_pipeline), element);
        bool linked = true;
        // The link call stands left of the &&, so the remaining links are still made after one has
        // failed.
        for (std::size_t i = 0; i + 1 < chain.size(); ++i) linked = gst_element_link(chain[i], chain[i + 1]) && linked;
        // Brought to the pipeline's state before the incoming pad is linked, so the first packets
        // find running elements.
        for (GstElement* element : chain) gst_element_sync_state_with_parent(element);
        GstPad* sink = gst_element_get_static_pad(chain.front(), "sink");
        const GstPadLinkReturn result = gst_pad_link(pad, sink);
        gst_object_unref(sink);
        if (!linked || result != GST_PAD_LINK_OK)
            throw std::runtime_error("the " + mediaKind + " does not link (" + gst_pad_link_get_name(result) + ")");
    } catch (const std::exception& error) {
        // A stream that is not decoded shows nothing: the subscription fails now rather than at the timeout.
        spdlog::warn("A received stream is not decoded: {}", error.what());
        std::weak_ptr<SubscriberMedia> weak = media;
        // Posted because this is a streaming thread, while _reported and the callbacks are
        // otherwise handled in posted functions.
        media->_post([weak] {
            if (auto subscriber = weak.lock()) subscriber->fail();
        });
    }
}

}  // namespace kits::video
