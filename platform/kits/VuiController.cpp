#include "kits/VuiController.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "kits/SpeechSession.h"
#include "kits/SpeechView.h"
#include "kits/SpeechWrittenForm.h"
#include "base/NotificationCenter.h"
#include "ui/TextView.h"
#include "ui/Window.h"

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

VoiceAttributes& entry(ui::View& view) {
    if (VoiceAttributes* existing = find(view)) return *existing;
    auto& table = attributes();
    std::erase_if(table, [](const auto& item) { return item.second.view.expired(); });
    VoiceAttributes& made = table[&view];
    made.view = std::static_pointer_cast<const ui::View>(view.shared_from_this());
    return made;
}

std::string folded(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    std::string out = text.substr(first, last - first + 1);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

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

bool VuiController::handleUtterance(const std::string& utterance) {
    if (folded(utterance).empty()) return false;
    return focusByConceptName(utterance) || write(utterance);
}

bool VuiController::handleRecognizedUtterance(const std::string& spoken) {
    if (folded(spoken).empty()) return false;
    if (focusByConceptName(spoken)) return true;
    const std::string written = speech::writtenForm(spoken);
    return !written.empty() && write(written);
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
    _focused = target;
    if (target->isFirstResponder()) {
        target->insertText(text);
    } else {
        std::string content = target->text();
        const bool joins = content.empty() || std::isspace(static_cast<unsigned char>(content.back())) ||
                           speech::startsWithMark(text);
        if (!joins) content += ' ';
        target->setText(content + text);
    }
    base::NotificationCenter::defaultCenter()->postNotification(VuiControllerDidWriteTextNotification, target);
    return true;
}

}  // namespace kits
