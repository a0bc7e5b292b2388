#pragma once
// What the study browser hands to the controller that shows it (the app controller): loading into the viewer,
// reports, the bar and alerts, and the viewer's cine, dictation and menu when a study is closed. Every operation
// has a default that does nothing (or answers nothing), so a delegate takes only those it serves. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/IndexPath.h"

namespace zentile {
class ZTGuid;
}  // namespace zentile
namespace net {
class URL;
}

namespace orvix {

class NonDicomInstance;
class Series;
class Volume;

class OrvixStudyBrowserViewControllerDelegate {
public:
    virtual ~OrvixStudyBrowserViewControllerDelegate() = default;

    virtual void loadImagingSession(const std::shared_ptr<Series>& /*series*/, const std::shared_ptr<Volume>& /*volume*/,
                                    const std::shared_ptr<zentile::ZTGuid>& /*cellGuid*/) {}
    virtual void showReportWithText(const std::string& /*text*/, const std::string& /*title*/) {}
    virtual void showReportWithURL(const net::URL& /*url*/, const std::string& /*title*/) {}
    // The browser's lists were refreshed (after a search, a related search or a launch).
    virtual void didUpdateStudyBrowserView() {}
    virtual void didSelectVolume(const std::shared_ptr<Volume>& /*volume*/, const std::shared_ptr<zentile::ZTGuid>& /*cellGuid*/) {}
    virtual void didLoadNonDicomInstance(const std::shared_ptr<NonDicomInstance>& /*instance*/,
                                         const std::shared_ptr<zentile::ZTGuid>& /*cellGuid*/) {}
    virtual void enableRestrictedMode(bool /*restricted*/) {}
    virtual void cleanUpFailedImageViewerURLLaunch() {}
    // A launched search found nothing to open.
    virtual void alertNoSeries() {}
    virtual void closeDictation() {}
    virtual void closeCine() {}
    virtual void closeImageViewerMenu() {}
    // After the user agreed to end the active dictation for closing the loaded study at the row.
    virtual void endDictationAndCloseStudy(const ui::IndexPath& /*indexPath*/) {}
    virtual void endDictationAndLoadSeries() {}
    virtual void endDictation() {}
};

}  // namespace orvix
