#pragma once
// An object that receives touches and keyboard input. What a responder does not handle goes to its next
// responder (a view's controller when it is that controller's root view, else its superview; a controller's
// view's superview), so a touch that lands on a plain child reaches the parent that implements the handlers.
//
// The first responder receives typed text (KeyInput). Each window has at most one; a responder becomes it only
// when it can (canBecomeFirstResponder) and is in a window, after the current one agreed to resign.
#include <memory>
#include <string_view>
#include <vector>

#include "platform/base/Object.h"

namespace ui {

class Event;
class Touch;

using TouchSet = std::vector<std::shared_ptr<Touch>>;

// The keys of a desktop keyboard that a screen itself may act on; typed text and the editing keys go to the first
// responder's KeyInput instead.
enum class KeyCommand { Up, Down, PageUp, PageDown, Home, End, Escape, Delete };

class Responder : public base::Object {
public:
    virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    virtual bool resignFirstResponder() { return true; }
    virtual bool isFirstResponder() const { return false; }

    // Defaults pass the touches to the next responder.
    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);

    // A key command: true when taken. The default passes it to the next responder.
    virtual bool pressKey(KeyCommand key);

    // Whether the object is of the named class or a subclass of it. The default knows the dynamic class's own
    // name; each platform class adds its name, and a class whose subclasses should match by its name overrides
    // the same way (appearance rules match by these names).
    virtual bool isKindOfClassNamed(std::string_view name) const;

protected:
    Responder() = default;
};

}  // namespace ui
