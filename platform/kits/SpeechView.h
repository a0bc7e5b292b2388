#pragma once
// The speech-dictation kit's speech view, its speech bar: a strip shown at the bottom of the key window while
// recording, with a status line, the words heard and a text field. The status line tells what the recogniser does:
// that it opens the microphone, that it listens, or why nothing is heard. Beside it, the words heard: those of the
// utterance being decoded as they come, then the phrase as it was written into the section, which stays until the
// next speech begins. The words take up to two lines; where the state beside them would leave too little room (a
// phone's narrow bar), the state shows as a small mark instead and the words get the width. Words more than two
// lines hold drop their first words, so the latest stay in view.
// Each line typed into the field (ended by Return) is handed to the shared session as a heard utterance is, and the
// field is emptied, so a reader without a microphone dictates by typing. Main thread only.
#include <memory>

#include "platform/ui/TextFieldDelegate.h"
#include "platform/ui/View.h"

namespace ui {
class Label;
class TextField;
}  // namespace ui

namespace kits {

// Posted on the default center with the bar as object when it comes into a window and when it leaves it, so
// screens can keep their own bottom controls above it.
extern const char* const SpeechViewDidShowNotification;
extern const char* const SpeechViewDidHideNotification;

class SpeechView : public ui::View, public ui::TextFieldDelegate {
public:
    static constexpr double kHeight = 44;

    static std::shared_ptr<SpeechView> create(const ui::Rect& frame = {});

    const std::shared_ptr<ui::TextField>& field() const { return _field; }
    const std::shared_ptr<ui::Label>& statusLabel() const { return _status; }
    const std::shared_ptr<ui::Label>& heardLabel() const { return _heard; }
    // Shown in the state's place while the state gives its room to the words heard.
    const std::shared_ptr<ui::View>& stateMark() const { return _stateMark; }
    // The words heard, whole (the label may show only their latest).
    const std::string& heardWords() const { return _heardWords; }
    void setStatus(std::string text);
    void setHeard(std::string text);

    bool textFieldShouldReturn(ui::TextField& field) override;
    void layoutSubviews() override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    SpeechView() = default;
    void fitStatus();
    void layoutHeard(double x, double width, double height);
    std::shared_ptr<ui::Label> _status;
    std::shared_ptr<ui::View> _stateMark;
    std::shared_ptr<ui::Label> _heard;
    std::string _heardWords;
    std::shared_ptr<ui::TextField> _field;
};

}  // namespace kits
