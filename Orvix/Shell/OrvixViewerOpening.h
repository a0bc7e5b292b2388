#pragma once
// The viewer's opening for the app controller: the viewer screen is made at a session's first series or non-DICOM
// load (or a dataset launch), connected, handed later series, image stacks and non-DICOM items, shown over the main
// view, and dropped when the session is cleared. The viewer itself is kept in the app workflow controller.
//
// It holds a weak reference to the app controller only (the viewer's delegate and the owner of the screens it shows
// on). Main thread only.
#include <memory>
#include <string>

namespace zentile {
class ZTGuid;
}  // namespace zentile

namespace orvix {

class ImagingServiceController;
class ImagingViewController;
class NonDicomInstance;
class OrvixAppController;
class Series;
class Volume;

class OrvixViewerOpening {
public:
    explicit OrvixViewerOpening(std::weak_ptr<OrvixAppController> app) : _app(std::move(app)) {}

    // A new viewer for the imaging session, set in the app workflow controller (replacing any earlier one).
    std::shared_ptr<ImagingViewController> makeImagingViewController(
        const std::shared_ptr<ImagingServiceController>& imaging) const;
    // The first load of a session makes the viewer and connects it; later ones go to it only while the server's
    // application is "Ready" (dropped otherwise). The viewer is shown either way.
    void loadImagingSession(const std::shared_ptr<Series>& series, const std::shared_ptr<Volume>& volume,
                            const std::shared_ptr<zentile::ZTGuid>& cellGuid) const;
    void didSelectVolume(const std::shared_ptr<Volume>& volume, const std::shared_ptr<zentile::ZTGuid>& cellGuid) const;
    void didLoadNonDicomInstance(const std::shared_ptr<NonDicomInstance>& instance,
                                 const std::shared_ptr<zentile::ZTGuid>& cellGuid) const;
    // The study browser leaves (without animation) and the viewer is shown over the main view.
    void showImagingView() const;
    // A new imaging session and viewer for the current session, titled with the path's last component; nothing is
    // shown or connected.
    void launchImageViewerFromPath(const std::string& path) const;
    // The viewer stops its call, leaves the main view and is dropped.
    void dropImagingViewController() const;

    // The title of a dataset's viewer: the path's last component, trailing slashes aside ("/" stays "/").
    static std::string datasetTitle(const std::string& path);

private:
    // The viewer of the first load: made, connected, told the delegate and the tracker.
    void createAndConnectImagingViewController() const;

    std::weak_ptr<OrvixAppController> _app;
};

}  // namespace orvix
