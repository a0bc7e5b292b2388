/*
 * Forwards touches and key commands along the nextResponder chain until an override handles them
 * without calling the base; at the chain's end touches are dropped and a key command reports
 * false.
 */
#include "platform/ui/Responder.h"

namespace ui {

void Responder::touchesBegan(const TouchSet& touches, const Event& event) {
    if (auto next = nextResponder()) next->touchesBegan(touches, event);
}

void Responder::touchesMoved(const TouchSet& touches, const Event& event) {
    if (auto next = nextResponder()) next->touchesMoved(touches, event);
}

void Responder::touchesEnded(const TouchSet& touches, const Event& event) {
    if (auto next = nextResponder()) next->touchesEnded(touches, event);
}

void Responder::touchesCancelled(const TouchSet& touches, const Event& event) {
    if (auto next = nextResponder()) next->touchesCancelled(touches, event);
}

bool Responder::pressKey(KeyCommand key) {
    auto next = nextResponder();
    return next && next->pressKey(key);
}

// className() yields just the dynamic class's name, so the base name is compared as a literal for
// subclasses to match it too.
bool Responder::isKindOfClassNamed(std::string_view name) const { return name == "Responder" || className() == name; }

}  // namespace ui
