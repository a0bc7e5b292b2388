#pragma once
// The root screen of the main navigation controller: the container in which the session's screens are shown as
// child screens (TovUIElements/ContentControllerPresentation.h) and from which the modal screens are presented.
// Main thread only.
#include <memory>

#include "platform/ui/ViewController.h"

namespace orvix {

class OrvixMainViewController : public ui::ViewController {
public:
    using Ref = std::shared_ptr<OrvixMainViewController>;
    static Ref create();
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    OrvixMainViewController() = default;
};

}  // namespace orvix
