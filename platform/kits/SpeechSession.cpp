/*
 * Joins the recogniser's thread to the main thread and drives a recording from start to stop.
 * startRecording gets a recogniser running, then sets the flag, puts up the bar and posts the
 * delegate's call. SessionListener queues recognised words under a lock and posts blocks to the
 * main queue; deliverHeard empties that queue into the controller, and showWritten puts the result
 * in the bar. An ordinary end goes through recordingEnded, which needs the flag, the bar and the
 * listener still in place while the last words are handed in; reset() skips that hand-in.
 */
#include "platform/kits/SpeechSession.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/base/DispatchQueue.h"
#include "platform/base/NotificationCenter.h"
#include "platform/kits/SpeechModule.h"
#include "platform/kits/SpeechRecognizer.h"
#include "platform/kits/SpeechSettings.h"
#include "platform/kits/SpeechView.h"
#include "platform/kits/VuiController.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/KeyboardFocus.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace kits {

namespace speech {

constexpr const char* kTypeInstead = ": type, then Return";

// Hears one recording's recogniser on its thread and brings what it hears to the main thread. What it recognised
// waits in a queue of its own, so that the end of the recording can take what has not been handed in yet; once
// the recording has ended (detach), whatever is still posted does nothing.
class SessionListener final : public RecognitionListener, public std::enable_shared_from_this<SessionListener> {
public:
    void recognitionDidStartListening() override {
        onMain([](SpeechSession& session) { session.showStatus("Listening..."); });
    }
    void recognitionDidHearPartial(const std::string& words) override {
        onMain([words](SpeechSession& session) { session.showHeard(words); });
    }
    void recognitionDidRecognize(const std::string& words) override {
        {
            // Queued before the block is posted, so the block finds the words unless an earlier
            // delivery has already taken them.
            std::lock_guard guard(_lock);
            _heard.push_back(words);
        }
        onMain([](SpeechSession& session) {
            session.deliverHeard();
            session.showStatus("Listening...");
        });
    }
    // Silence from the start leaves the recording open for typed lines; a failure after sound was
    // heard ends it. The stop runs in a main-queue block because it calls finish(), which joins
    // the recognition's own thread and so cannot run on it.
    void recognitionDidLoseAudio(const std::string& reason, bool heardAnything) override {
        onMain([reason, heardAnything](SpeechSession& session) {
            if (!heardAnything) {
                spdlog::warn("Dictation hears no microphone: {}", reason);
                session.showStatus(std::string("No microphone is heard") + kTypeInstead);
                return;
            }
            spdlog::warn("Dictation's microphone stopped: {}", reason);
            session.stopRecordingOnItsOwn();
            session.tellReader("Dictation Stopped",
                               "The microphone stopped (" + reason + "). What was dictated so far is kept.");
        });
    }
    void recognitionDidFailToLoad(const std::string& reason) override {
        onMain([reason](SpeechSession& session) {
            spdlog::error("Dictation's speech recognition does not load: {}", reason);
            session.showStatus("Speech recognition is unavailable (" + reason + ")" + kTypeInstead);
        });
    }

    std::size_t waiting() {
        std::lock_guard guard(_lock);
        return _heard.size();
    }
    std::deque<std::string> take() {
        std::lock_guard guard(_lock);
        return std::exchange(_heard, {});
    }
    // Main thread.
    void detach() { _detached = true; }

private:
    // The block holds the listener alive until it runs, even if the session has dropped it by
    // then. _detached is tested when the block runs, not when it is posted, so blocks already
    // queued at the end of a recording are caught too.
    template <typename Work>
    void onMain(Work work) {
        auto self = shared_from_this();
        base::DispatchQueue::main()->async([self, work] {
            if (!self->_detached) work(*SpeechSession::sharedSession());
        });
    }

    std::mutex _lock;
    std::deque<std::string> _heard;
    bool _detached = false;  // main thread
};

}  // namespace speech

std::shared_ptr<SpeechSession> SpeechSession::sharedSession() {
    static std::shared_ptr<SpeechSession> session(new SpeechSession());
    return session;
}

SpeechSession::~SpeechSession() = default;

void SpeechSession::open(const std::string& applicationName, const std::optional<std::string>& user,
                         const std::optional<std::string>& licenseGUID, const std::optional<std::string>& partnerGUID) {
    _applicationName = applicationName;
    _user = user;
    _licenseGUID = licenseGUID;
    _partnerGUID = partnerGUID;
    // Each opening is a reader's session of its own: its first recording starts from the model's sound level,
    // its later ones from what the recogniser learnt of this reader.
    static std::atomic<std::uint64_t> openings{0};
    // Counting up first gives the first opening 1 and leaves 0 to mean no session. The number
    // reaches the recogniser in startRecognizer, so opening again during a recording affects only
    // the next one.
    _dictation = ++openings;
    _open = true;
}

void SpeechSession::close() {
    if (_recording) recordingEnded();
    _open = false;
}

bool SpeechSession::startRecording(base::Error* error) {
    auto refuse = [error](base::Error reason) {
        if (error) *error = std::move(reason);
        return false;
    };
    // Counted before any check, so refused starts and starts during a recording are included.
    ++_startRequests;
    if (!_open) return refuse({SpeechKitErrorDomain, SpeechKitErrorSessionNotOpen, "The dictation session is not open", {}});
    // A scripted refusal serves once: it is cleared here and the start after it goes ahead. A
    // start on a closed session returns earlier and leaves it in place.
    if (_refusal) {
        base::Error reason = std::move(*_refusal);
        _refusal.reset();
        return refuse(std::move(reason));
    }
    if (_recording) return true;
    if (!startRecognizer(error)) return false;
    _recording = true;
    // The bar must come first, since showStatus does nothing without one. The recogniser may
    // already be running, but its own statuses wait in the main queue and so replace this one
    // later.
    showSpeechBar();
    showStatus("Opening the microphone...");
    auto self = std::static_pointer_cast<SpeechSession>(shared_from_this());
    base::DispatchQueue::main()->async([self] {
        if (auto d = self->delegate()) d->sessionDidStartRecording();
    });
    return true;
}

// Options, engine and recognition are tried in turn, and each step runs only if the one before it
// succeeded, so failure holds the reason from the step that stopped the chain.
bool SpeechSession::startRecognizer(base::Error* error) {
    std::string failure;
    auto options = speech::recognitionOptions(failure);
    const speech::Engine* engine = options ? speech::engine(&failure) : nullptr;
    if (options) options->session = _dictation;
    auto listener = std::make_shared<speech::SessionListener>();
    if (engine) _recognition = engine->start(*options, listener, failure);
    if (!_recognition) {
        spdlog::error("Dictation cannot start its speech recognition: {}", failure);
        tellReader("Dictation Unavailable", failure);
        if (error) *error = {SpeechKitErrorDomain, SpeechKitErrorRecognizerUnavailable, failure, {}};
        return false;
    }
    // The listener may be called on its own thread before this line, but its blocks run on the
    // main thread only after this call, when _listener is set.
    _listener = std::move(listener);
    return true;
}

// The order matters: finish() may queue a last utterance, deliverHeard needs _listener to fetch
// it, and only then may the listener be detached. Blocks still posted for those utterances then do
// nothing.
void SpeechSession::finishRecognizer() {
    if (!_recognition) return;
    _recognition->finish();  // the utterance under way is recognised before this returns
    _recognition.reset();
    deliverHeard();
    _listener->detach();
    _listener.reset();
}

// Takes the whole queue at once. If two utterances are waiting when the first one's block runs,
// both are handed in there and the second block finds nothing.
void SpeechSession::deliverHeard() {
    if (!_listener) return;
    auto controller = _vuiController.lock();
    for (const std::string& words : _listener->take())
        if (controller && controller->handleRecognizedUtterance(words)) showWritten(*controller);
}

namespace {

// "clinical history" as "Clinical History".
std::string titled(std::string name) {
    bool start = true;
    for (char& c : name) {
        if (start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        start = c == ' ';
    }
    return name;
}

}  // namespace

// Sections "findings" and "impression" with the text "Clear." show as "Findings, Impression:
// Clear."; with no section the text stands alone. If the one section and the text are both
// "findings", the bar shows just "Findings".
void SpeechSession::showWritten(const VuiController& controller) {
    std::string sections;
    for (const auto& name : controller.lastSections()) sections += (sections.empty() ? "" : ", ") + titled(name);
    const std::string& written = controller.lastWritten();
    // A line that only moved to a section shows the section's name alone.
    const bool movedOnly = controller.lastSections().size() == 1 && written == controller.lastSections().front();
    if (sections.empty() || movedOnly) showHeard(sections.empty() ? written : sections);
    else showHeard(sections + ": " + written);
}

bool SpeechSession::dictateTypedLine(const std::string& line) {
    if (!_recording) return false;
    auto controller = _vuiController.lock();
    if (!controller || !controller->handleRecognizedUtterance(line)) return false;
    showWritten(*controller);
    return true;
}

std::size_t SpeechSession::heardUtterancesWaiting() const {
    return _listener ? _listener->waiting() : 0;
}

void SpeechSession::stopRecording() {
    ++_stopRequests;
    if (_recording) recordingEnded();
}

// Unlike stopRecording, this leaves the count of stop requests alone.
void SpeechSession::stopRecordingOnItsOwn() {
    if (_recording) recordingEnded();
}

// Spoken words go in before the typed line. _recording is cleared only after that line, because
// dictateTypedLine refuses when it is false, and the bar is hidden last because hiding empties its
// field.
void SpeechSession::recordingEnded() {
    finishRecognizer();
    handInTypedLine();
    _recording = false;
    hideSpeechBar();
    auto self = std::static_pointer_cast<SpeechSession>(shared_from_this());
    base::DispatchQueue::main()->async([self] {
        if (auto d = self->delegate()) d->sessionDidStopRecording();
    });
}

// The line is copied before the field is emptied, and the field is emptied whether or not a
// controller takes the line.
void SpeechSession::handInTypedLine() {
    auto bar = _shownBar.lock();
    if (!bar || bar->field()->text().empty()) return;
    const std::string line = bar->field()->text();
    bar->field()->setText("");
    dictateTypedLine(line);
}

// Goes through handleUtterance, not handleRecognizedUtterance as heard and typed lines do, and
// leaves the bar's text unchanged.
bool SpeechSession::recognize(const std::string& utterance) {
    if (!_recording) return false;
    auto controller = _vuiController.lock();
    return controller && controller->handleUtterance(utterance);
}

// "Listening..." is matched by its exact text, so the listener's calls must use the same wording.
// After an utterance the listener shows what was written and then this status; a different string
// would wipe those words at once.
void SpeechSession::showStatus(const std::string& status) {
    auto bar = _shownBar.lock();
    if (!bar) return;
    bar->setStatus(status);
    // A message of the kit's takes the words' place.
    if (status != "Listening...") bar->setHeard("");
}

void SpeechSession::showHeard(const std::string& words) {
    if (auto bar = _shownBar.lock()) bar->setHeard(words);
}

// With no key window or no view controller to present from, no alert appears; startRecognizer's
// caller still gets the reason through its error.
void SpeechSession::tellReader(const std::string& title, const std::string& reason) {
    auto window = ui::Window::keyWindow();
    auto presenter = window ? ui::topViewControllerOfWindow(window) : nullptr;
    if (!presenter) return;
    auto alert = ui::AlertController::alertControllerWithTitle(title, reason, ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle("OK", ui::AlertActionStyle::Default, nullptr));
    presenter->presentViewController(alert, true, nullptr);
}

// Without a controller, its bar or a key window, recording goes on with no bar, and the status and
// heard-words calls do nothing.
void SpeechSession::showSpeechBar() {
    auto controller = _vuiController.lock();
    auto window = ui::Window::keyWindow();
    if (!controller || !controller->speechView() || !window) return;
    const auto& bar = controller->speechView();
    const ui::Rect bounds = window->bounds();
    bar->setFrame({0, bounds.size.height - SpeechView::kHeight, bounds.size.width, SpeechView::kHeight});
    // The flexible top margin keeps the bar at the bottom edge when the window's height changes.
    bar->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleTopMargin);
    window->addSubview(bar);
    bar->field()->becomeFirstResponder();
    // Set before the notification, so an observer that asks for shownSpeechBar() gets the bar.
    _shownBar = bar;
    base::NotificationCenter::defaultCenter()->postNotification(SpeechViewDidShowNotification, bar);
}

void SpeechSession::hideSpeechBar() {
    // The local pointer keeps the bar alive through its removal and the notification, by which
    // time _shownBar is already empty. With no bar showing, nothing is posted, so reset() can call
    // this at any time.
    if (auto bar = _shownBar.lock()) {
        bar->field()->resignFirstResponder();
        bar->field()->setText("");
        bar->setStatus("");
        bar->setHeard("");
        bar->removeFromSuperview();
        _shownBar.reset();
        base::NotificationCenter::defaultCenter()->postNotification(SpeechViewDidHideNotification, bar);
    }
    _shownBar.reset();
}

// A bar that still exists but has been taken out of its window counts as not shown.
std::shared_ptr<SpeechView> SpeechSession::shownSpeechBar() const {
    auto bar = _shownBar.lock();
    return bar && bar->window() ? bar : nullptr;
}

void SpeechSession::bringSpeechBarToFront() {
    auto bar = shownSpeechBar();
    if (!bar) return;
    if (auto superview = bar->superview()) superview->bringSubviewToFront(bar);
    bar->field()->becomeFirstResponder();
}

// Unlike close(), this drops queued utterances and a typed line and tells no delegate. The
// listener is detached as well as released, because posted blocks hold references of their own.
// _dictation is kept; the next open() replaces it with a new number.
void SpeechSession::reset() {
    if (_recognition) {
        _recognition->finish();
        _recognition.reset();
    }
    if (_listener) _listener->detach();
    _listener.reset();
    hideSpeechBar();
    _open = false;
    _recording = false;
    _applicationName.clear();
    _user.reset();
    _licenseGUID.reset();
    _partnerGUID.reset();
    _delegate.reset();
    _vuiController.reset();
    _refusal.reset();
    _startRequests = 0;
    _stopRequests = 0;
}

std::string SpeechSession::description() const {
    return std::string("<SpeechSession ") + (_open ? "open" : "closed") + (_recording ? ", recording>" : ">");
}

}  // namespace kits
