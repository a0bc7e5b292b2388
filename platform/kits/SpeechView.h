#pragma once
// The speech-dictation kit's speech view, its speech bar: a strip shown at the bottom of the key window while
// recording, with a status line, the words heard and a text field. The status line tells what the recogniser does:
// that it opens the microphone, that it listens, or why nothing is heard. Beside it, the words heard: those of the
// utterance being decoded as they come, then the phrase as it was written into the section, which stays until the
// next speech begins.
// Each line typed into the field (ended by Return) is handed to the shared session as one utterance and the field
// is emptied, so a reader without a microphone dictates by typing. Main thread only.
#include <memory>

#include "ui/TextFieldDelegate.h"
#include "ui/View.h"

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
    void setStatus(std::string text);
    void setHeard(std::string text);

    bool textFieldShouldReturn(ui::TextField& field) override;
    void layoutSubviews() override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    SpeechView() = default;
    void fitStatus();
    std::shared_ptr<ui::Label> _status;
    std::shared_ptr<ui::Label> _heard;
    std::shared_ptr<ui::TextField> _field;
};

}  // namespace kits
