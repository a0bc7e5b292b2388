#pragma once

namespace orvix {
// What the report form asks of the screen that owns it (the imaging viewer); both operations are required.
class DictationViewControllerDelegate {
public:
    virtual ~DictationViewControllerDelegate() = default;
    // Presents the report form for the study the viewer shows.
    virtual void displayDictationViewController() = 0;
    // Shows the floating dictation controls over the viewer when they are not shown, removes them when they are.
    virtual void toggleDictationOverlay() = 0;
};

}  // namespace orvix
