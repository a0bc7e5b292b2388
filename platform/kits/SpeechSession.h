#pragma once
// The speech-dictation kit's session: one per process, opened for an application name and a user with the
// licence and partner values of the dictation service, with a delegate that hears when recording starts and
// stops. While recording, the speech bar (SpeechView) shows at the bottom of the key window, and two kinds of
// utterance come in: the ones the recogniser hears (PocketSphinx on the microphone's sound, or on a file in its
// place: kits/SpeechSettings.h), and each line typed into the bar, which is taken as a heard one is. Tests hand
// utterances in as well (recognize: as a service that writes them itself would hand them, as they are). Every
// utterance goes to the latest voice-UI controller made (VuiController), which writes it into the focused
// voice-enabled text view or moves the focus by concept name; a heard or typed one is written in its written form
// first (spoken marks become marks: kits/SpeechWrittenForm.h), and the bar shows what it wrote, after the name of
// the section it went into ("Findings: The lungs are clear.").
//
// The recogniser loads with the first recording (kits/SpeechModule.h) and runs on threads of its own; what it
// hears is handed to the controller here, on the main thread, in the order heard. Ending a recording waits for the
// recogniser to finish the utterance under way, hands that in, and hands in a line typed into the bar but not yet
// sent, before the bar goes: nothing said or typed while recording is lost, and nothing arrives after the stop.
//
// Reports: after a successful startRecording, sessionDidStartRecording; whenever recording ends (stopRecording,
// close, or on its own, stopRecordingOnItsOwn), sessionDidStopRecording. Both come on the main thread, in a later
// pass of its run loop. startRecording refuses, with an error, when the session is not open, a refusal was
// scripted (refuseNextStart), or the recogniser cannot start (no speech module, no model, no audio file); the kit
// then tells the reader why in an alert of its own. With no microphone, recording goes on for typed lines and the
// bar says that nothing is heard; a microphone that fails after it was heard ends recording on its own, with the
// kit's alert saying why.
//
// The licence and partner values and the user are secrets of the service: they never reach a log line or a
// description; neither does what is dictated, and no sound is kept. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Exception.h"
#include "platform/base/Object.h"

namespace kits {

class SpeechView;
class VuiController;
namespace speech {
class Recognition;
class SessionListener;
}  // namespace speech

inline constexpr const char* SpeechKitErrorDomain = "kits.SpeechSession";
enum SpeechKitErrorCode : long long {
    SpeechKitErrorSessionNotOpen = 1,
    SpeechKitErrorRecordingRefused = 2,
    SpeechKitErrorRecognizerUnavailable = 3,
};

class SpeechSessionDelegate {
public:
    virtual ~SpeechSessionDelegate() = default;
    virtual void sessionDidStartRecording() {}
    virtual void sessionDidStopRecording() {}
};

class SpeechSession : public base::Object {
public:
    static std::shared_ptr<SpeechSession> sharedSession();
    ~SpeechSession() override;

    // Opens the session (again: the new values replace the old).
    void open(const std::string& applicationName, const std::optional<std::string>& user,
              const std::optional<std::string>& licenseGUID, const std::optional<std::string>& partnerGUID);
    // Stops recording (reported) and closes the session.
    void close();
    bool isOpen() const { return _open; }

    std::shared_ptr<SpeechSessionDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<SpeechSessionDelegate> delegate) { _delegate = std::move(delegate); }

    // False, with the error in the out place, when refused; a start while recording changes nothing.
    bool startRecording(base::Error* error = nullptr);
    void stopRecording();
    bool isRecording() const { return _recording; }

    // Hands one utterance in, as the service would have recognised it; false when not recording or no voice-UI
    // controller takes it.
    bool recognize(const std::string& utterance);
    // A line the reader typed into the bar: dictated as a heard utterance is (its written form, a section's name
    // at its start or after a sentence's end moving there), the bar then showing what it wrote where, as it does
    // for speech. False when not recording or nothing took it.
    bool dictateTypedLine(const std::string& line);
    // Recording ends as though the service ended it.
    void stopRecordingOnItsOwn();
    // The next startRecording fails with this error.
    void refuseNextStart(base::Error error) { _refusal = std::move(error); }
    // The speech bar while it shows (recording, with a voice-UI controller that has one), else none.
    std::shared_ptr<SpeechView> shownSpeechBar() const;
    // Puts the shown speech bar above what was presented over the window since it appeared.
    void bringSpeechBarToFront();

    // What the session was opened with, for tests.
    const std::string& applicationName() const { return _applicationName; }
    const std::optional<std::string>& user() const { return _user; }
    const std::optional<std::string>& licenseGUID() const { return _licenseGUID; }
    const std::optional<std::string>& partnerGUID() const { return _partnerGUID; }
    // How often recording was asked to start and to stop since the last reset (tests).
    int startRecordingRequests() const { return _startRequests; }
    int stopRecordingRequests() const { return _stopRequests; }
    // Closed, no delegate, no controller and no refusal, without reporting (tests).
    void reset();
    // Whether the recogniser runs for the recording under way (tests).
    bool isListening() const { return _recognition != nullptr; }
    // How many utterances the recogniser has heard that are not handed in yet (tests).
    std::size_t heardUtterancesWaiting() const;

    std::string description() const override;

private:
    friend class VuiController;
    friend class speech::SessionListener;
    SpeechSession() = default;
    bool startRecognizer(base::Error* error);
    void finishRecognizer();
    void deliverHeard();
    void showStatus(const std::string& status);
    void showHeard(const std::string& words);
    // What the controller's last utterance wrote, after the sections it went into.
    void showWritten(const VuiController& controller);
    void tellReader(const std::string& title, const std::string& reason);
    void handInTypedLine();
    void setVuiController(const std::shared_ptr<VuiController>& controller) { _vuiController = controller; }
    void recordingEnded();
    void showSpeechBar();
    void hideSpeechBar();

    bool _open = false;
    bool _recording = false;
    std::string _applicationName;
    std::optional<std::string> _user;
    std::uint64_t _dictation = 0;  // this opening's number, told to the recogniser (never 0 once open)
    std::optional<std::string> _licenseGUID;
    std::optional<std::string> _partnerGUID;
    std::weak_ptr<SpeechSessionDelegate> _delegate;
    std::weak_ptr<VuiController> _vuiController;
    std::optional<base::Error> _refusal;
    std::weak_ptr<SpeechView> _shownBar;
    int _startRequests = 0;
    int _stopRequests = 0;
    std::unique_ptr<speech::Recognition> _recognition;
    std::shared_ptr<speech::SessionListener> _listener;
};

}  // namespace kits
