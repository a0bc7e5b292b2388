#pragma once
// A controller of one screenful of interface, and modal presentation between controllers.
//
// A presenting controller holds the controller it presents; the presented one knows its presenter weakly. A
// controller presents one controller at a time: presenting while something is already presented is refused
// (logged), as the platform does; callers that want the top-most controller follow presentedViewController to its
// end. Presentation happens at once (there is no animation); completions run on the main run loop in a later
// pass. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "base/Object.h"
#include "ui/InterfaceOrientation.h"

namespace ui {

class ViewController : public base::Object {
public:
    static std::shared_ptr<ViewController> create();

    std::shared_ptr<ViewController> presentedViewController() const { return _presentedViewController; }
    std::shared_ptr<ViewController> presentingViewController() const { return _presentingViewController.lock(); }

    void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                               std::function<void()> completion = {});
    // On a presenter: dismisses what it presents (and everything that one presents). On a presented controller:
    // asks its presenter to dismiss it.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});

    const std::string& title() const { return _title; }
    void setTitle(const std::string& title) { _title = title; }

    virtual unsigned long supportedInterfaceOrientations() const;

protected:
    ViewController() = default;
    // Called once the controller is on screen after a presentation, and once it has left it.
    virtual void viewDidAppear(bool animated);
    virtual void viewDidDisappear(bool animated);

private:
    std::string _title;
    std::shared_ptr<ViewController> _presentedViewController;
    std::weak_ptr<ViewController> _presentingViewController;
};

}  // namespace ui
