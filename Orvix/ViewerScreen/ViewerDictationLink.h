#pragma once
// The viewer's dictation overlay and report screen. The features manager's dictation screen (there only when the
// server's configuration names a supported dictation service) owns the floating controls; the viewer shows them
// over itself, keeps them out of the way of split layouts and non-DICOM items, and presents the report form. An
// active dictation keeps other studies' images from loading. Without a dictation screen every operation here does
// nothing and the queries answer false. Holds only the viewer, weakly.
#include <memory>

namespace base {
class Object;
}  // namespace base

namespace orvix {

class ImagingViewController;

class ViewerDictationLink {
public:
    explicit ViewerDictationLink(std::weak_ptr<ImagingViewController> viewer);

    // The configuration names at least one dictation service.
    bool dictationIsAvailable() const;
    // The dictation screen records or holds a report not yet saved.
    bool dictationIsActive() const;
    // While a dictation is active only the items of the study it reports on load.
    bool canLoadNewimage(const std::shared_ptr<base::Object>& object) const;
    // The floating controls come over the viewer, or leave it.
    void toggleDictationOverlay() const;
    // The floating controls leave the viewer while it shows a non-DICOM item or a split layout.
    void updateDictationButtonVisibility() const;
    // The report form, for the viewer's series, presented from the viewer's parent; the viewer navigates.
    void displayDictationViewController() const;

private:
    std::weak_ptr<ImagingViewController> _viewer;
};

}  // namespace orvix
