#pragma once
// The speech-dictation kit's voice-UI controller: made for a view, it binds the voice-enabled text views below it
// (synchronizeWithView) and receives the session's utterances. A typed utterance that is a bound view's concept name
// (without regard to case and surrounding blanks) moves the focus to that view; any other text goes into the
// focused view (at its caret when it is being edited, else at its end, after a blank when the text does not end
// in one and the new text does not start with a mark that joins the word before it). The focus starts on the first view bound, and follows a bound view that takes the keyboard's focus.
//
// Voice input is switched on per view (setVoiceEnabled, setConceptName), any view; only text views take text.
// Making a controller makes it the session's receiver of utterances. Text written into a view that is not being
// edited is set on it, which posts no text-view change; VuiControllerDidWriteTextNotification (object: the view)
// tells of every write, edited or not. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Object.h"

namespace ui {
class TextView;
class View;
}  // namespace ui

namespace kits {

class SpeechView;

extern const char* const VuiControllerDidWriteTextNotification;

class VuiControllerDelegate {
public:
    virtual ~VuiControllerDelegate() = default;
    virtual void vuiControllerDidFocusView(ui::View&) {}
};

void setVoiceEnabled(ui::View& view, bool enabled);
bool isVoiceEnabled(const ui::View& view);
void setConceptName(ui::View& view, const std::string& name);
std::optional<std::string> conceptName(const ui::View& view);

class VuiController : public base::Object {
public:
    static std::shared_ptr<VuiController> create(const std::shared_ptr<ui::View>& view);

    std::shared_ptr<ui::View> view() const { return _view.lock(); }
    const std::shared_ptr<SpeechView>& speechView() const { return _speechView; }
    void setSpeechView(std::shared_ptr<SpeechView> speechView) { _speechView = std::move(speechView); }
    std::shared_ptr<VuiControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<VuiControllerDelegate> delegate) { _delegate = std::move(delegate); }

    // Binds the voice-enabled text views below the view, in reading order of the view tree.
    void synchronizeWithView();
    const std::vector<std::weak_ptr<ui::TextView>>& boundViews() const { return _bound; }
    std::shared_ptr<ui::TextView> focusedView() const;

    // The session's utterance; false when no bound view takes it.
    bool handleUtterance(const std::string& utterance);
    // One the recogniser heard, in its written form (kits/SpeechWrittenForm.h). A concept name at its start or
    // after a sentence's end ("period", "full stop", "question mark", "new paragraph") moves the focus, and what
    // follows lands in that view, unless it goes on with the name as a sentence's subject ("findings are
    // consistent with ..."); a concept name inside a sentence is text. Each part starts with a capital where it
    // starts a sentence in its view.
    bool handleRecognizedUtterance(const std::string& spoken);
    // What the last recognised utterance wrote, as written, its line breaks blanks (or the concept name it moved
    // the focus to, when it wrote nothing).
    const std::string& lastWritten() const { return _lastWritten; }
    // The concept names of the views the last recognised utterance wrote into, in order (or of the one it moved
    // the focus to, when it wrote nothing).
    const std::vector<std::string>& lastSections() const { return _lastSections; }

private:
    VuiController() = default;
    bool focusByConceptName(const std::string& utterance);
    bool write(const std::string& text);
    bool writeHeard(const std::string& spoken);
    std::shared_ptr<ui::TextView> viewNamedAt(const std::vector<std::string>& words, std::size_t at,
                                              std::size_t& length) const;

    std::weak_ptr<ui::View> _view;
    std::shared_ptr<SpeechView> _speechView;
    std::weak_ptr<VuiControllerDelegate> _delegate;
    std::vector<std::weak_ptr<ui::TextView>> _bound;
    std::weak_ptr<ui::TextView> _focused;
    std::string _lastWritten;
    std::vector<std::string> _lastSections;
};

}  // namespace kits
