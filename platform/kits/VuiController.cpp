/*
 * Routes dictated text into the voice-enabled text views below a root view. Voice settings sit in
 * a table beside the views, keyed by address; synchronizeWithView reads it to build the bound
 * list, which both utterance paths search, so it has to run before anything can be focused or
 * written. Typed utterances are matched whole against the concept names, while recognised ones are
 * cut into words and may switch views several times. Both end in write, which puts the text into
 * the view that focusedView picks and posts the notification.
 */
#include "platform/kits/VuiController.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>

#include "platform/kits/SpeechSession.h"
#include "platform/kits/SpeechView.h"
#include "platform/kits/SpeechWrittenForm.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "platform/base/TextValues.h"

namespace kits {

const char* const VuiControllerDidWriteTextNotification = "VuiControllerDidWriteTextNotification";

namespace {

struct VoiceAttributes {
    std::weak_ptr<const ui::View> view;  // tells a live entry from one of a view that went away
    bool enabled = false;
    std::optional<std::string> conceptName;
};

std::map<const ui::View*, VoiceAttributes>& attributes() {
    static std::map<const ui::View*, VoiceAttributes> table;
    return table;
}

// The key is a bare address, which a new view can reuse after the old one is freed. The entry
// therefore counts only while its weak pointer still leads to this very view; otherwise it is
// erased, so that a new view does not inherit old settings.
VoiceAttributes* find(const ui::View& view) {
    auto& table = attributes();
    auto found = table.find(&view);
    if (found == table.end()) return nullptr;
    if (found->second.view.lock().get() != &view) {
        table.erase(found);
        return nullptr;
    }
    return &found->second;
}

// Finds or makes the view's entry. Entries of views that are gone are swept only when a new one is
// made, which keeps the table from growing with dead views. The view must be owned by a shared
// pointer, as shared_from_this needs it.
VoiceAttributes& entry(ui::View& view) {
    if (VoiceAttributes* existing = find(view)) return *existing;
    auto& table = attributes();
    std::erase_if(table, [](const auto& item) { return item.second.view.expired(); });
    VoiceAttributes& made = table[&view];
    made.view = std::static_pointer_cast<const ui::View>(view.shared_from_this());
    return made;
}

std::string folded(const std::string& text) { return base::asciiLowercased(base::trimmed(text, " \t\r\n")); }

// Walks the tree depth first, parents before children, which gives the bound list its order. A
// text view without voice is not bound, but its subviews are still searched.
void collect(const std::shared_ptr<ui::View>& view, std::vector<std::weak_ptr<ui::TextView>>& out) {
    if (auto text = std::dynamic_pointer_cast<ui::TextView>(view); text && isVoiceEnabled(*text)) {
        out.push_back(text);
        return;  // a text view's own subviews are its drawing
    }
    for (const auto& subview : view->subviews()) collect(subview, out);
}

}  // namespace

void setVoiceEnabled(ui::View& view, bool enabled) { entry(view).enabled = enabled; }

bool isVoiceEnabled(const ui::View& view) {
    const VoiceAttributes* found = find(view);
    return found && found->enabled;
}

void setConceptName(ui::View& view, const std::string& name) { entry(view).conceptName = name; }

std::optional<std::string> conceptName(const ui::View& view) {
    const VoiceAttributes* found = find(view);
    return found ? found->conceptName : std::nullopt;
}

std::shared_ptr<VuiController> VuiController::create(const std::shared_ptr<ui::View>& view) {
    auto controller = std::shared_ptr<VuiController>(new VuiController());
    controller->_view = view;
    SpeechSession::sharedSession()->setVuiController(controller);
    return controller;
}

// Rebuilds the list from nothing, so views added, removed or switched since the last call count
// only after it. The focus survives if its view is still bound; otherwise it goes to the first
// bound view, or to none when the list is empty.
void VuiController::synchronizeWithView() {
    _bound.clear();
    if (auto root = _view.lock()) collect(root, _bound);
    auto focused = _focused.lock();
    const bool stillBound = focused && std::any_of(_bound.begin(), _bound.end(), [&](const auto& weak) {
                                return weak.lock() == focused;
                            });
    if (!stillBound) _focused = _bound.empty() ? std::weak_ptr<ui::TextView>() : _bound.front();
}

std::shared_ptr<ui::TextView> VuiController::focusedView() const {
    // A bound view that has the keyboard's focus is the one spoken into.
    for (const auto& weak : _bound)
        if (auto view = weak.lock(); view && view->isFirstResponder()) return view;
    return _focused.lock();
}

// Only an utterance that is a concept name as a whole moves the focus; otherwise it is written as
// it came, with its case and blanks kept.
bool VuiController::handleUtterance(const std::string& utterance) {
    if (folded(utterance).empty()) return false;
    return focusByConceptName(utterance) || write(utterance);
}

namespace {

std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(folded(text));
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Words that go on with a sentence whose subject is the section's name, as in "findings are consistent with ...":
// after one of them the name is text, not a move.
bool continuesSentence(const std::string& word) {
    static const std::set<std::string, std::less<>> words = {
        "above",     "also",      "and",        "are",       "as",        "at",          "be",
        "been",      "below",     "but",        "can",       "compatible", "concerning", "consistent",
        "could",     "demonstrate", "demonstrated", "demonstrates", "described", "did",  "do",
        "does",      "favor",     "favors",     "for",       "from",      "had",         "has",
        "have",      "in",        "include",    "included",  "includes",  "including",   "indicate",
        "indicates", "is",        "may",        "might",     "noted",     "of",          "on",
        "or",        "remain",    "remained",   "remains",   "reported",  "reveal",      "revealed",
        "reveals",   "section",   "seen",       "should",    "show",      "showed",      "shows",
        "suggest",   "suggested", "suggesting", "suggests",  "support",   "supports",    "to",
        "was",       "were",      "which",      "will",      "with",      "would",       "comma",
    };
    return words.contains(word);
}

// Whether the spoken word at i (with the one before it) ends a sentence.
bool endsSpokenSentence(const std::vector<std::string>& words, std::size_t i) {
    const std::string& word = words[i];
    // A two-word mark is recognised at its second word, so "stop" ends a sentence only right after
    // "full", and never as the first word.
    const std::string before = i > 0 ? words[i - 1] : std::string();
    return word == "period" || (word == "stop" && before == "full") || (word == "mark" && before == "question") ||
           (word == "paragraph" && before == "new");
}

std::string joined(const std::vector<std::string>& words, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) out += (out.empty() ? "" : " ") + words[i];
    return out;
}

}  // namespace

// Example, with views named Findings and Impression and neither being edited: "findings clear
// lungs period impression normal" focuses Findings at word 0, passes over words 1 to 3, and
// "period" opens a new sentence. At word 4 "clear lungs period" is written into Findings, the
// focus moves to Impression, and the end writes "normal" there.
bool VuiController::handleRecognizedUtterance(const std::string& spoken) {
    const auto words = wordsOf(spoken);
    if (words.empty()) return false;
    _lastWritten.clear();
    _lastSections.clear();
    bool handled = false;
    std::size_t pending = 0;  // the first word not yet written
    auto writePending = [&](std::size_t to) {
        // The write stands first in the condition so that it runs even when an earlier part was
        // already handled.
        if (to > pending) handled = writeHeard(joined(words, pending, to)) || handled;
    };
    std::string named;  // the first section name that moved the focus
    bool sentenceStart = true;
    for (std::size_t i = 0; i < words.size();) {
        if (sentenceStart) {
            std::size_t length = 0;
            if (auto view = viewNamedAt(words, i, length);
                view && !(i + length < words.size() && continuesSentence(words[i + length]))) {
                // What was said before the name belongs to the old view, so it is written before
                // the focus moves.
                writePending(i);
                _focused = view;
                if (auto d = delegate()) d->vuiControllerDidFocusView(*view);
                handled = true;
                if (named.empty()) named = joined(words, i, i + length);
                i += length;
                pending = i;
                // The sentence start stays set, so a second name directly after the first moves
                // the focus again.
                continue;
            }
        }
        sentenceStart = endsSpokenSentence(words, i);
        ++i;
    }
    writePending(words.size());
    while (!_lastWritten.empty() && _lastWritten.back() == ' ') _lastWritten.pop_back();
    if (_lastWritten.empty()) {
        _lastWritten = named;
        if (auto view = _focused.lock(); view && !named.empty())
            if (auto name = conceptName(*view)) _lastSections.push_back(*name);
    }
    return handled;
}

// Finds the longest concept name spoken at this word. With views named "lung" and "lung bases",
// the words "lung bases clear" give the second view and length 2. Of equal names the one bound
// first wins. The length must come in as 0, since only longer names are considered, and it stays 0
// when nothing matches.
std::shared_ptr<ui::TextView> VuiController::viewNamedAt(const std::vector<std::string>& words, std::size_t at,
                                                         std::size_t& length) const {
    std::shared_ptr<ui::TextView> found;
    for (const auto& weak : _bound) {
        auto view = weak.lock();
        if (!view) continue;
        auto name = conceptName(*view);
        if (!name) continue;
        const auto said = wordsOf(*name);
        if (said.empty() || said.size() <= length || at + said.size() > words.size()) continue;
        if (std::equal(said.begin(), said.end(), words.begin() + static_cast<std::ptrdiff_t>(at))) {
            found = view;
            length = said.size();
        }
    }
    return found;
}

bool VuiController::writeHeard(const std::string& spoken) {
    auto target = focusedView();
    if (!target) return false;
    const std::string& content = target->text();
    // The text ahead of the insertion point tells whether the new part starts a sentence: up to
    // the caret while editing, else the whole content.
    const std::string before = target->isFirstResponder() ? content.substr(0, target->caretOffset()) : content;
    const std::string written = speech::writtenForm(spoken, speech::endsSentence(before));
    if (written.empty() || !write(written)) return false;
    // Several parts in a row for one view list its name once; a view without a concept name is not
    // listed.
    if (auto name = conceptName(*target); name && (_lastSections.empty() || _lastSections.back() != *name))
        _lastSections.push_back(*name);
    // On the bar's one line: each run of blanks and line breaks one blank.
    for (char c : written) {
        const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
        if (blank && (_lastWritten.empty() || _lastWritten.back() == ' ')) continue;
        _lastWritten += blank ? ' ' : c;
    }
    // The blank parts this piece from the next one; the caller strips the last.
    if (!_lastWritten.empty() && _lastWritten.back() != ' ') _lastWritten += ' ';
    return true;
}

bool VuiController::focusByConceptName(const std::string& utterance) {
    const std::string spoken = folded(utterance);
    for (const auto& weak : _bound) {
        auto view = weak.lock();
        if (!view) continue;
        if (auto name = conceptName(*view); name && folded(*name) == spoken) {
            _focused = view;
            if (auto d = delegate()) d->vuiControllerDidFocusView(*view);
            return true;
        }
    }
    return false;
}

bool VuiController::write(const std::string& text) {
    auto target = focusedView();
    if (!target) return false;
    // Remembers a view chosen for its keyboard focus, so that dictation stays with it after
    // editing ends.
    _focused = target;
    if (target->isFirstResponder()) {
        target->insertText(text);
    } else {
        std::string content = target->text();
        // "clear" followed by "lungs" becomes "clear lungs", but no blank is added to an empty
        // view, after a blank or line break, or before a mark. The cast is needed because isspace
        // is undefined for negative char values.
        const bool joins = content.empty() || std::isspace(static_cast<unsigned char>(content.back())) ||
                           speech::startsWithMark(text);
        if (!joins) content += ' ';
        target->setText(content + text);
    }
    base::NotificationCenter::defaultCenter()->postNotification(VuiControllerDidWriteTextNotification, target);
    return true;
}

}  // namespace kits
