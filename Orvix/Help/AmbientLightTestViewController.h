#pragma once
// The instructions page of the ambient-light test: the localised instructions (the "Ambient Light Test
// Instructions" entry of the "AmbientLightTest" table, with the brand's product name in its placeholder) and a
// "Perform Light Test" button that pushes the first pattern page. The pattern pages' answer comes back here: a
// pass goes on to the delegate (the help screen, which closes), a failure pops back to this page.
//
// Main thread only; the delegate is held weakly.
#include <memory>

#include "Orvix/Help/AmbientLightTestImageViewController.h"
#include "platform/ui/ViewController.h"

namespace ui {
class Button;
class TextView;
}  // namespace ui

namespace orvix {

class AmbientLightTestViewController;

class AmbientLightTestViewControllerDelegate {
public:
    virtual ~AmbientLightTestViewControllerDelegate() = default;
    virtual void ambientLightTestViewControllerDidFinishWithTestResult(AmbientLightTestViewController& page,
                                                                       bool result) = 0;
};

class AmbientLightTestViewController : public ui::ViewController, public AmbientLightTestImageViewControllerDelegate {
public:
    using Ref = std::shared_ptr<AmbientLightTestViewController>;
    static Ref create();

    std::shared_ptr<ui::TextView> textView() const { return _textView.lock(); }
    std::shared_ptr<ui::Button> performTestButton() const { return _performTestButton.lock(); }
    std::shared_ptr<AmbientLightTestViewControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<AmbientLightTestViewControllerDelegate> delegate) { _delegate = std::move(delegate); }

    void performTestButtonPressed();
    // The names of the pattern pages, in order.
    static const std::vector<std::string>& patternNames();

    void loadView() override;
    void viewDidLoad() override;
    void ambientLightTestImageViewControllerDidFinishWithTestResult(AmbientLightTestImageViewController& page,
                                                                    bool result) override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    AmbientLightTestViewController() = default;

    std::weak_ptr<ui::TextView> _textView;
    std::weak_ptr<ui::Button> _performTestButton;
    std::weak_ptr<AmbientLightTestViewControllerDelegate> _delegate;
};

}  // namespace orvix
