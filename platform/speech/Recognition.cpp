// A recognition: the audio pipeline (the microphone, or a file in its place) and a decoder on a thread of their
// own. The pipeline's sink hands each buffer's samples over on GStreamer's streaming thread; the recognition's
// thread decodes them and reads the pipeline's bus between them, so nothing of it runs on a main context; what
// GStreamer attaches to the thread's default context goes to a context of the thread's own.
#include "platform/speech/Recognition.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <vector>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/speech/Decoder.h"

namespace kits::speech {

namespace {

// How often the thread looks at the pipeline's bus while no sound comes.
constexpr auto kPullTimeout = std::chrono::milliseconds(20);

// WebRTC's noise suppressor, of GStreamer's bad plugins.
constexpr const char* kSuppressor = "webrtcdsp";

std::string suppressorMissing() {
    return std::string("the noise suppressor of GStreamer (") + kSuppressor +
           ", of its bad plugins) is not installed";
}

void linkDecodedPad(GstElement*, GstPad* pad, gpointer convert) {
    GstPad* sink = gst_element_get_static_pad(GST_ELEMENT(convert), "sink");
    if (!gst_pad_is_linked(sink)) gst_pad_link(pad, sink);
    gst_object_unref(sink);
}

// The room's noise (ventilation, fans, colleagues) taken out of the sound before the recogniser hears it, with the
// high-pass filter for the rumble below speech. No echo canceller: nothing is played back while dictating, and the
// canceller would wait for a probe of what is. At the suppressor's moderate level: the high one takes enough of a
// quiet room's speech with the noise that words are lost ("no acute disease" as "no imputed she's"), and heard no
// more of a noisy one. Its gain control stays off: it gained nothing, and the decoder follows the speaker's level
// itself (its cepstral mean).
GstElement* makeSuppressor() {
    GstElement* suppressor = gst_element_factory_make(kSuppressor, nullptr);
    if (!suppressor) return nullptr;
    g_object_set(suppressor, "echo-cancel", FALSE, "noise-suppression", TRUE, "high-pass-filter", TRUE,
                 "gain-control", FALSE, "experimental-agc", FALSE, nullptr);
    gst_util_set_object_arg(G_OBJECT(suppressor), "noise-suppression-level", "moderate");
    return suppressor;
}

// source ! [decodebin !] audioconvert ! audioresample ! 16 kHz mono S16 ! [suppressor !] appsink, the same chain
// for a microphone and for a file; nullptr when an element is missing (the reason in failure).
GstElement* buildPipeline(const RecognitionOptions& options, GstElement*& sink, std::string& failure) {
    GstElement* pipeline = gst_pipeline_new("speech");
    GstElement* source = options.audioFile ? gst_element_factory_make("filesrc", nullptr)
                                           : gst_element_factory_make("autoaudiosrc", nullptr);
    GstElement* decode = options.audioFile ? gst_element_factory_make("decodebin", nullptr) : nullptr;
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    GstElement* suppressor = options.suppressNoise ? makeSuppressor() : nullptr;
    sink = gst_element_factory_make("appsink", nullptr);
    const bool complete = source && convert && resample && filter && sink && (decode || !options.audioFile) &&
                          (suppressor || !options.suppressNoise);
    if (!complete) {
        for (GstElement* element : {source, decode, convert, resample, filter, suppressor, sink})
            if (element) gst_object_unref(gst_object_ref_sink(element));
        gst_object_unref(pipeline);
        failure = options.suppressNoise && !suppressor ? suppressorMissing()
                                                       : "the audio elements of GStreamer are not installed";
        return nullptr;
    }
    // The rate, format and layout the decoder reads, which the suppressor takes as they are.
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate", G_TYPE_INT, 16000,
                                        "channels", G_TYPE_INT, 1, "layout", G_TYPE_STRING, "interleaved", nullptr);
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    // A file stands in for a live device: at its own pace unless it should sound as a microphone would.
    g_object_set(sink, "sync", options.realTime && options.audioFile ? TRUE : FALSE, "emit-signals", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), source, convert, resample, filter, sink, nullptr);
    if (decode) {
        g_object_set(source, "location", options.audioFile->c_str(), nullptr);
        gst_bin_add(GST_BIN(pipeline), decode);
        gst_element_link(source, decode);
        g_signal_connect(decode, "pad-added", G_CALLBACK(linkDecodedPad), convert);
    } else {
        gst_element_link(source, convert);
    }
    if (suppressor) {
        gst_bin_add(GST_BIN(pipeline), suppressor);
        gst_element_link_many(convert, resample, filter, suppressor, sink, nullptr);
    } else {
        gst_element_link_many(convert, resample, filter, sink, nullptr);
    }
    return pipeline;
}

std::string errorText(GstMessage* message) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    std::string text = error && error->message ? error->message : "the audio input failed";
    if (error) g_error_free(error);
    g_free(debug);
    return text;
}

class PipelineRecognition final : public Recognition {
public:
    PipelineRecognition(RecognitionOptions options, std::shared_ptr<RecognitionListener> listener)
        : _options(std::move(options)), _listener(std::move(listener)) {
        _thread = std::thread([this] { run(); });
    }
    ~PipelineRecognition() override { finish(); }

    void finish() override {
        {
            std::lock_guard guard(_lock);
            _finishing = true;
        }
        _wake.notify_all();
        if (_thread.joinable()) _thread.join();
    }

private:
    bool finishing() {
        std::lock_guard guard(_lock);
        return _finishing;
    }

    // After the sound has gone: nothing more to hear until finish.
    void waitForFinish() {
        std::unique_lock guard(_lock);
        _wake.wait(guard, [this] { return _finishing; });
    }

    void run() {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        listen();
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    void listen() {
        std::string failure;
        GstElement* sink = nullptr;
        GstElement* pipeline = buildPipeline(_options, sink, failure);
        if (!pipeline) {
            _listener->recognitionDidLoseAudio(failure, false);
            waitForFinish();
            return;
        }
        GstBus* bus = gst_element_get_bus(pipeline);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &PipelineRecognition::takeSample;
        callbacks.eos = &PipelineRecognition::takeEnd;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
        gst_bus_set_sync_handler(bus, &PipelineRecognition::takeMessage, this, nullptr);
        if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            std::lock_guard guard(_lock);
            failure = _failure.empty() ? "the audio input does not open" : _failure;
        } else {
            pump(failure);
        }
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(bus);
        gst_object_unref(pipeline);
        const bool heard = _heard;
        if (_decoder) {
            _decoder->endUtterance(_events);
            Decoder::release(std::move(_decoder));
        }
        if (!failure.empty()) {
            _listener->recognitionDidLoseAudio(failure, heard);
            waitForFinish();
        }
    }

    // On the pipeline's streaming thread: the sound is copied out there, so that what crosses to the recognition's
    // thread passes under a lock of ours.
    static GstFlowReturn takeSample(GstAppSink* sink, gpointer self) {
        auto& recognition = *static_cast<PipelineRecognition*>(self);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample) return GST_FLOW_OK;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const auto* samples = reinterpret_cast<const std::int16_t*>(map.data);
            std::vector<std::int16_t> chunk(samples, samples + map.size / sizeof(std::int16_t));
            gst_buffer_unmap(buffer, &map);
            std::lock_guard guard(recognition._lock);
            recognition._sound.push_back(std::move(chunk));
        }
        gst_sample_unref(sample);
        recognition._wake.notify_all();
        return GST_FLOW_OK;
    }
    // On the thread that posts it: an error is read there; no message piles up on the bus of a long recording.
    static GstBusSyncReply takeMessage(GstBus*, GstMessage* message, gpointer self) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            auto& recognition = *static_cast<PipelineRecognition*>(self);
            std::string text = errorText(message);
            {
                std::lock_guard guard(recognition._lock);
                if (recognition._failure.empty()) recognition._failure = std::move(text);
            }
            recognition._wake.notify_all();
        }
        return GST_BUS_DROP;
    }
    static void takeEnd(GstAppSink*, gpointer self) {
        auto& recognition = *static_cast<PipelineRecognition*>(self);
        {
            std::lock_guard guard(recognition._lock);
            recognition._ended = true;
        }
        recognition._wake.notify_all();
    }

    // Until finish, an error, or the end of the file; failure says which error.
    void pump(std::string& failure) {
        for (;;) {
            g_main_context_iteration(g_main_context_get_thread_default(), FALSE);
            std::deque<std::vector<std::int16_t>> sound;
            bool ended = false;
            {
                std::unique_lock guard(_lock);
                _wake.wait_for(guard, kPullTimeout,
                               [this] { return _finishing || _ended || !_sound.empty() || !_failure.empty(); });
                if (!_failure.empty()) {
                    failure = _failure;
                    return;
                }
                if (_finishing) return;
                sound.swap(_sound);
                ended = _ended;
            }
            for (const auto& chunk : sound) {
                hear(chunk);
                if (_failedToLoad) return;
            }
            if (ended) {
                // A file's end is the silence after its last words.
                if (_decoder) _decoder->endUtterance(_events);
                waitForFinish();
                return;
            }
        }
    }

    void hear(const std::vector<std::int16_t>& chunk) {
        if (!_heard) {
            _heard = true;
            // The decoder loads once sound comes, so a machine without a microphone never loads it; what comes
            // meanwhile waits in the queue.
            std::string failure;
            _decoder = Decoder::acquire(_options, failure);
            if (!_decoder) {
                _failedToLoad = true;
                _listener->recognitionDidFailToLoad(failure);
                return;
            }
            _listener->recognitionDidStartListening();
        }
        _decoder->process(chunk.data(), chunk.size(), _events);
    }

    const RecognitionOptions _options;
    const std::shared_ptr<RecognitionListener> _listener;
    const Decoder::Events _events{
        [this](const std::string& words) { _listener->recognitionDidHearPartial(words); },
        [this](const std::string& words) { _listener->recognitionDidRecognize(words); },
    };
    std::unique_ptr<Decoder> _decoder;  // the thread's own
    bool _heard = false;                // the thread's own
    bool _failedToLoad = false;         // the thread's own
    std::mutex _lock;
    std::condition_variable _wake;
    bool _finishing = false;
    std::deque<std::vector<std::int16_t>> _sound;  // under _lock
    bool _ended = false;                           // under _lock
    std::string _failure;                          // under _lock: the pipeline's first error
    std::thread _thread;
};

}  // namespace

std::unique_ptr<Recognition> startRecognition(const RecognitionOptions& options,
                                              std::shared_ptr<RecognitionListener> listener, std::string& failure) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    const std::pair<std::string, const char*> required[] = {
        {(fs::path(options.acousticModel) / "mdef").string(), "acoustic model"},
        {options.dictionary, "dictionary"},
        {options.languageModel, "language model"},
        {options.domainModel, "report language model"},
    };
    for (const auto& [path, what] : required) {
        if (&path == &required[3].first && path.empty()) continue;
        if (!fs::is_regular_file(path, ignored)) {
            failure = std::string("The speech model's ") + what + " is missing (" + path + ")";
            return nullptr;
        }
    }
    if (options.suppressNoise) {
        GstElementFactory* factory = gst_element_factory_find(kSuppressor);
        if (!factory) {
            failure = suppressorMissing();
            failure[0] = 'T';
            return nullptr;
        }
        gst_object_unref(factory);
    }
    if (options.audioFile && !fs::is_regular_file(*options.audioFile, ignored)) {
        failure = "The audio file " + *options.audioFile + " is missing";
        return nullptr;
    }
    return std::make_unique<PipelineRecognition>(options, std::move(listener));
}

}  // namespace kits::speech
