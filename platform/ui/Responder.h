#pragma once
// An object that receives touches. What a responder does not handle goes to its next responder (a view's
// superview), so a touch that lands on a plain child reaches the parent that implements the handlers.
#include <memory>
#include <vector>

#include "base/Object.h"

namespace ui {

class Event;
class Touch;

using TouchSet = std::vector<std::shared_ptr<Touch>>;

class Responder : public base::Object {
public:
    virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }
    virtual bool canBecomeFirstResponder() const { return false; }

    // Defaults pass the touches to the next responder.
    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);

protected:
    Responder() = default;
};

}  // namespace ui
