#pragma once
// The viewer's title in the navigation bar: an image-viewer link's "title" parameter wins; a full-screen layout
// shows the patient of the full-screen study; a participant's title is the host's; a split layout of two patients'
// studies reads "Multiple Patients"; else the first tracked study's patient. Holds only the viewer, weakly.
#include <memory>

namespace base {
struct Notification;
}  // namespace base

namespace orvix {

class ImagingViewController;

class ViewerTitleUpdater {
public:
    explicit ViewerTitleUpdater(std::weak_ptr<ImagingViewController> viewer);

    void updateTitle() const;
    // The notification's "value" (true: the second study) names the full-screen study; then the title follows.
    void onUpdateFullScreenStudy(const base::Notification& notification) const;

private:
    std::weak_ptr<ImagingViewController> _viewer;
};

}  // namespace orvix
