// The speech kit hearing: spoken sound from a file in the microphone's place goes through the recogniser and the
// voice-UI controller into the sections of a report, and its faults leave the reader told and nothing lost.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/kits/SpeechModule.h"
#include "platform/kits/SpeechSession.h"
#include "kits/SpeechTestSupport.h"
#include "platform/kits/SpeechView.h"
#include "kits/SpokenAudio.h"
#include "platform/kits/VuiController.h"
#include "support/TemporaryDirectory.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {

constexpr double kBound = 120.0;

using RecordingDelegate = testsupport::RecordingSpeechDelegate;
constexpr auto settle = testsupport::settleSpeechReports;

// A report form's three sections in a key window, bound to a voice-UI controller with the kit's speech bar.
class SpeechRecognitionTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::UserDefaults::setStorageDirectory(_defaults.path());
        session->reset();
        settle();  // reports an earlier test left on their way
        session->setDelegate(delegate);
        ui::AlertController::clearPresentedAlerts();
        window = ui::Window::create({0, 0, 600, 800});
        auto root = ui::ViewController::create();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        for (const auto& [view, name] : {std::pair{&clinical, "clinical history"}, std::pair{&findings, "findings"},
                                         std::pair{&impressions, "impressions"}}) {
            *view = ui::TextView::create({0, 0, 600, 100});
            kits::setVoiceEnabled(**view, true);
            kits::setConceptName(**view, name);
            root->view()->addSubview(*view);
        }
        controller = kits::VuiController::create(root->view());
        controller->setSpeechView(kits::SpeechView::create());
        controller->synchronizeWithView();
        session->open("APP", "reader", std::nullopt, std::nullopt);
    }
    void TearDown() override {
        session->reset();
        window.reset();
        base::UserDefaults::setStorageDirectory("");
    }

    void set(const char* key, const std::string& value) {
        base::UserDefaults::standardUserDefaults()->setObject(base::Value(value), key);
    }
    // The phrases said into a file that takes the microphone's place.
    void speak(const std::vector<testsupport::SpokenPhrase>& phrases) {
        const auto audio = testsupport::writeSpokenAudio(phrases, _files.file("spoken.wav"));
        ASSERT_TRUE(audio.ok) << audio.failure;
        set("speech_audio_file", _files.file("spoken.wav"));
    }
    std::string status() const {
        auto bar = session->shownSpeechBar();
        return bar ? bar->statusLabel()->text() : "(no bar)";
    }
    std::string heard() const {
        auto bar = session->shownSpeechBar();
        return bar ? bar->heardLabel()->text() : "(no bar)";
    }

    testsupport::TemporaryDirectory _defaults;
    testsupport::TemporaryDirectory _files;
    std::shared_ptr<kits::SpeechSession> session = kits::SpeechSession::sharedSession();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::TextView> clinical, findings, impressions;
    std::shared_ptr<kits::VuiController> controller;
};

TEST_F(SpeechRecognitionTest, SpokenSectionsLandWhereTheirConceptNamesPutTheFocus) {
    speak({{"cough and fever"},
           {"findings"},
           {"the lungs are clear period"},
           {"no pleural effusion", "rms"},
           {"impressions no acute disease", "rms"}});
    base::Error error;
    ASSERT_TRUE(session->startRecording(&error)) << error.localizedDescription;
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !impressions->text().empty(); }, kBound)) << status();
    // The bar keeps the phrase as it was written, the listening state beside it, until the next speech.
    EXPECT_EQ(heard(), "Impressions: No acute disease");
    EXPECT_EQ(status(), "Listening...");
    auto bar = session->shownSpeechBar();
    ASSERT_TRUE(bar);
    bar->layoutIfNeeded();
    EXPECT_LE(bar->statusLabel()->frame().maxX(), bar->heardLabel()->frame().minX());
    EXPECT_LE(bar->heardLabel()->frame().maxX(), bar->field()->frame().minX());
    EXPECT_FALSE(bar->statusLabel()->isTruncated());
    session->stopRecording();
    EXPECT_EQ(clinical->text(), "Cough and fever");
    EXPECT_EQ(findings->text(), "The lungs are clear. No pleural effusion");
    EXPECT_EQ(impressions->text(), "No acute disease");
    settle();
    EXPECT_EQ(delegate->reports, (std::vector<std::string>{"started", "stopped"}));
}

// A reading room's noise (ventilation, workstations' fans) that a headset hears 20 dB below the reader is taken out
// before the recogniser hears the sound: the report is written as in a quiet room, and the sections' names still
// move the focus. The room is heard a while before the reader speaks, as it is when recording starts.
TEST_F(SpeechRecognitionTest, DictationInANoisyRoomIsWrittenAsInAQuietOne) {
    const auto quiet = testsupport::writeSpokenAudio({{"findings"},
                                                      {"there is no pneumothorax period"},
                                                      {"no pleural effusion"},
                                                      {"impressions no acute disease"}},
                                                     _files.file("quiet.wav"), 1.5);
    ASSERT_TRUE(quiet.ok) << quiet.failure;
    const auto noisy = testsupport::mixRoomNoise(quiet, _files.file("quiet.wav"), testsupport::RoomNoise::pink, 20,
                                                 "slt", _files.file("noisy.wav"));
    ASSERT_TRUE(noisy.ok) << noisy.failure;
    set("speech_audio_file", _files.file("noisy.wav"));
    base::Error error;
    ASSERT_TRUE(session->startRecording(&error)) << error.localizedDescription;
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !impressions->text().empty(); }, kBound))
        << status() << " / " << clinical->text() << " / " << findings->text();
    session->stopRecording();
    // The room heard before the reader's first words may come out as a short word of its own ("if"), no more.
    EXPECT_EQ(clinical->text().find(' '), std::string::npos) << clinical->text();
    EXPECT_EQ(findings->text(), "There is no pneumothorax. No pleural effusion");
    EXPECT_EQ(impressions->text(), "No acute disease");
}

// A word unfit for a medical record stays out of the recogniser's vocabulary: where the model would rather hear
// it, the fit word that sounds alike is written.
TEST_F(SpeechRecognitionTest, AnUnfitWordIsNeverHeardEvenWhereTheModelFavoursIt) {
    _files.write("model/words.dict", "the DH AH\nlungs L AH NG Z\nare AA R\nclear K L IH R\nshit K L IH R\n");
    _files.write("model/general.lm", R"(\data\
ngram 1=7
ngram 2=7

\1-grams:
-99 <s> -0.3
-1.0 </s>
-1.0 the -0.3
-1.0 lungs -0.3
-1.0 are -0.3
-3.0 clear -0.3
-0.5 shit -0.3

\2-grams:
-0.1 <s> the
-0.1 the lungs
-0.1 lungs are
-0.05 are shit
-2.0 are clear
-0.1 shit </s>
-0.1 clear </s>

\end\
)");
    std::filesystem::create_directory_symlink("/usr/share/pocketsphinx/model/en-us/en-us", _files.file("model/acoustic"));
    set("speech_model_path", _files.file("model"));
    set("speech_report_model_path", "");
    speak({{"the lungs are clear"}, {"the lungs are clear", "rms"}});
    ASSERT_TRUE(session->startRecording());
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] { return clinical->text().find("clear") != clinical->text().rfind("clear"); }, kBound))
        << status() << " / " << clinical->text();
    session->stopRecording();
    EXPECT_EQ(clinical->text(), "The lungs are clear the lungs are clear");
}

// Whatever keeps the recogniser from hearing, recording goes on for typed lines and the bar says why, naming the
// damaged file; a line typed but not yet sent is handed in when recording stops.
TEST_F(SpeechRecognitionTest, WhenNothingCanBeHeardTheBarSaysWhyAndTypingStillDictates) {
    const std::string model = "/usr/share/pocketsphinx/model/en-us";
    std::string noise(300, '\0');
    unsigned seed = 73;
    for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
    _files.write("noise.wav", "RIFF this is no sound at all");
    _files.write("damaged/acoustic/mdef", "no model");
    _files.write("damaged/acoustic/means", "no model");
    _files.write("damaged/words.dict", "word W ER D\n");
    _files.write("damaged/general.lm", "no language model");
    _files.write("noise-dictionary/words.dict", noise);
    _files.write("noise-language/general.lm", noise);
    _files.write("noise-report.lm", noise);
    for (const char* folder : {"noise-dictionary", "noise-language"}) {
        const std::string at = _files.file(folder);
        std::filesystem::create_directory_symlink(model + "/en-us", at + "/acoustic");
        if (!std::filesystem::exists(at + "/words.dict"))
            std::filesystem::create_symlink(model + "/cmudict-en-us.dict", at + "/words.dict");
        if (!std::filesystem::exists(at + "/general.lm"))
            std::filesystem::create_symlink(model + "/en-us.lm.bin", at + "/general.lm");
    }
    const std::string unavailable = "Speech recognition is unavailable (";
    const struct {
        const char* name;
        std::string audioFile;
        std::string modelPath;
        std::string reportModel;
        std::string status;
    } cases[] = {
        {"a file that is no sound", _files.file("noise.wav"), model, "", "No microphone is heard: type, then Return"},
        {"a damaged acoustic model", "", _files.file("damaged"), "",
         unavailable + "the speech model in " + _files.file("damaged/acoustic") + " is damaged"},
        {"a dictionary of random bytes", "", _files.file("noise-dictionary"), "",
         unavailable + "the dictionary " + _files.file("noise-dictionary/words.dict") + " is damaged"},
        {"a damaged language model", "", _files.file("noise-language"), "",
         unavailable + "the language model " + _files.file("noise-language/general.lm") + " is damaged"},
        {"a damaged report model", "", model, _files.file("noise-report.lm"),
         unavailable + "the report language model " + _files.file("noise-report.lm") + " is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.audioFile.empty())
            speak({{"no acute disease"}});
        else
            set("speech_audio_file", c.audioFile);
        set("speech_model_path", c.modelPath);
        set("speech_report_model_path", c.reportModel);
        clinical->setText("");
        delegate->reports.clear();
        base::Error error;
        ASSERT_TRUE(session->startRecording(&error)) << error.localizedDescription;
        ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return status().starts_with(c.status); }, kBound))
            << status();
        auto bar = session->shownSpeechBar();
        ASSERT_TRUE(bar);
        bar->field()->setText("typed line");
        bar->textFieldShouldReturn(*bar->field());
        bar->field()->setText("and one not yet sent");
        session->stopRecording();
        EXPECT_EQ(clinical->text(), "Typed line and one not yet sent");
        settle();
        EXPECT_EQ(delegate->reports, (std::vector<std::string>{"started", "stopped"}));
        EXPECT_TRUE(ui::AlertController::presentedAlerts().empty());
    }
}

// GStreamer's noise suppressor out of its registry while this lives, as on a machine without its bad plugins.
class SuppressorMissing {
public:
    SuppressorMissing() {
        gst_init(nullptr, nullptr);
        _feature = gst_registry_lookup_feature(gst_registry_get(), "webrtcdsp");
        if (_feature) gst_registry_remove_feature(gst_registry_get(), _feature);
    }
    ~SuppressorMissing() {
        if (!_feature) return;
        gst_registry_add_feature(gst_registry_get(), _feature);
        gst_object_unref(_feature);
    }
    SuppressorMissing(const SuppressorMissing&) = delete;
    SuppressorMissing& operator=(const SuppressorMissing&) = delete;
    bool hid() const { return _feature != nullptr; }

private:
    GstPluginFeature* _feature = nullptr;
};

// What the recogniser needs and is not there refuses the start with the reason, which the kit's alert tells.
TEST_F(SpeechRecognitionTest, AMissingModelModuleOrFileRefusesTheStartWithTheReason) {
    speak({{"no acute disease"}});
    const std::string spoken = _files.file("spoken.wav");
    const struct {
        const char* name;
        const char* key;
        std::string value;
        std::string reason;
        bool withoutSuppressor = false;
    } cases[] = {
        {"no model", "speech_model_path", _files.file("nowhere"),
         "No speech model is found in " + _files.file("nowhere")},
        {"no audio file", "speech_audio_file", _files.file("gone.wav"), "The audio file " + _files.file("gone.wav")},
        {"no module", nullptr, _files.file("libnone.so"), "the speech module does not load"},
        {"no noise suppressor", "speech_audio_file", spoken,
         "The noise suppressor of GStreamer (webrtcdsp, of its bad plugins) is not installed", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* key : {"speech_model_path", "speech_audio_file"})
            base::UserDefaults::standardUserDefaults()->removeObjectForKey(key);
        if (c.key)
            set(c.key, c.value);
        else
            kits::speech::setModulePathForTesting(c.value);
        ui::AlertController::clearPresentedAlerts();
        base::Error error;
        {
            std::optional<SuppressorMissing> missing;
            if (c.withoutSuppressor) {
                ASSERT_TRUE(missing.emplace().hid()) << "GStreamer has its noise suppressor";
            }
            EXPECT_FALSE(session->startRecording(&error));
        }
        kits::speech::setModulePathForTesting(std::nullopt);
        EXPECT_EQ(error.code, kits::SpeechKitErrorRecognizerUnavailable);
        EXPECT_TRUE(error.localizedDescription.starts_with(c.reason)) << error.localizedDescription;
        EXPECT_FALSE(session->isRecording());
        EXPECT_FALSE(session->shownSpeechBar());
        const auto alerts = ui::AlertController::presentedAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->alertTitle(), "Dictation Unavailable");
        EXPECT_EQ(alerts[0]->message(), error.localizedDescription);
        window->rootViewController()->dismissViewControllerAnimated(false, nullptr);
    }
    settle();
    EXPECT_TRUE(delegate->reports.empty());
}

// A loud, odd sound: seconds of a low buzz, rich in harmonics, between short silences, then the spoken file then
// (16 kHz mono S16 WAV, as writeSpokenAudio writes it), as one such file.
void writeBuzzThen(const std::string& path, double seconds, const std::string& then) {
    constexpr int kRate = 16000;
    std::vector<std::int16_t> samples(static_cast<std::size_t>((seconds + 1.6) * kRate), 0);
    const std::size_t from = static_cast<std::size_t>(0.8 * kRate);
    for (std::size_t i = 0; i < static_cast<std::size_t>(seconds * kRate); ++i) {
        double value = 0;
        for (int harmonic = 1; harmonic <= 12; ++harmonic)
            value += std::sin(2 * M_PI * 110.0 * harmonic * static_cast<double>(i) / kRate) / harmonic;
        samples[from + i] = static_cast<std::int16_t>(9000 * value);
    }
    std::ifstream spoken(then, std::ios::binary);
    spoken.seekg(44);
    for (char bytes[2]; spoken.read(bytes, 2);)
        samples.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[0]) |
                                                    (static_cast<std::uint8_t>(bytes[1]) << 8)));
    auto put = [](std::ofstream& out, std::uint32_t value, int bytes) {
        for (int k = 0; k < bytes; ++k) out.put(static_cast<char>((value >> (8 * k)) & 0xff));
    };
    std::ofstream out(path, std::ios::binary);
    const auto size = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    put(out, 36 + size, 4);
    out.write("WAVEfmt ", 8);
    put(out, 16, 4);
    put(out, 1, 2);
    put(out, 1, 2);
    put(out, kRate, 4);
    put(out, kRate * 2, 4);
    put(out, 2, 2);
    put(out, 16, 2);
    out.write("data", 4);
    put(out, size, 4);
    for (const std::int16_t sample : samples) put(out, static_cast<std::uint16_t>(sample), 2);
}

// The recogniser learns the sound level of what it hears and keeps its decoder from one recording to the next: a
// new dictation session (another reader at a shared workstation) starts from the model's own level, so a reader
// after one who sounded quite unlike them is heard as well as the first reader of the day.
TEST_F(SpeechRecognitionTest, ANewSessionIsHeardAsWellAsTheFirstAfterAnOddSoundingOne) {
    const char* const phrase = "there is a small pleural effusion on the left";
    auto anyText = [&] { return clinical->text() + findings->text() + impressions->text(); };
    auto dictate = [&](const std::string& reader) {
        session->close();
        for (auto* view : {&clinical, &findings, &impressions}) (*view)->setText("");
        session->open("APP", reader, std::nullopt, std::nullopt);
        EXPECT_TRUE(session->startRecording());
        EXPECT_TRUE(base::RunLoop::main().runUntil([&] { return !anyText().empty(); }, kBound)) << status();
        session->stopRecording();
        return anyText();
    };
    speak({{phrase}});
    const std::string first = dictate("first reader");
    ASSERT_TRUE(first.starts_with("There is a small")) << first;
    // The buzz is heard as no words; the phrase after it shows the odd reader's session has been heard through.
    ASSERT_TRUE(testsupport::writeSpokenAudio({{"no acute disease", "awb"}}, _files.file("odd.wav")).ok);
    writeBuzzThen(_files.file("buzz.wav"), 8, _files.file("odd.wav"));
    set("speech_audio_file", _files.file("buzz.wav"));
    dictate("odd reader");
    speak({{phrase}});
    EXPECT_EQ(dictate("next reader"), first);
}

TEST_F(SpeechRecognitionTest, AStopWhileAnUtteranceIsDecodedWritesItsWordsSoFar) {
    speak({{"there is a small nodule in the left upper lobe of the lung"}});
    set("speech_audio_realtime", "YES");
    ASSERT_TRUE(session->startRecording());
    // The bar shows the words as they come; stop while they do.
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] { return heard().find("small") != std::string::npos; }, kBound)) << status();
    ASSERT_TRUE(clinical->text().empty()) << "the utterance has not ended";
    session->stopRecording();
    // How far the decoder got before the stop depends on the machine's load; what it had heard is written.
    const std::string written = clinical->text();
    EXPECT_TRUE(written.starts_with("There is a small")) << written;
    settle();
    EXPECT_EQ(clinical->text(), written) << "nothing comes after the stop";
    EXPECT_EQ(delegate->reports, (std::vector<std::string>{"started", "stopped"}));
}

TEST_F(SpeechRecognitionTest, ACloseHandsInWhatWasHeardAndNothingArrivesAfterIt) {
    speak({{"cough and fever"}, {"no acute disease"}});
    ASSERT_TRUE(session->startRecording());
    // Both utterances heard and on their way to the main thread, which has not run them yet.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(static_cast<int>(kBound));
    while (session->heardUtterancesWaiting() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(session->heardUtterancesWaiting(), 2u);
    EXPECT_TRUE(clinical->text().empty());
    session->close();
    EXPECT_EQ(clinical->text(), "Cough and fever no acute disease");
    settle();
    EXPECT_EQ(clinical->text(), "Cough and fever no acute disease");
    EXPECT_EQ(delegate->reports, (std::vector<std::string>{"started", "stopped"}));
}

}  // namespace
