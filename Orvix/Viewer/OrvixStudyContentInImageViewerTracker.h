#pragma once
// Which study each tracked cell of the viewer shows, for the study browser (which marks loaded studies, closes one
// and reopens a series in the right place) and for the host of a shared session (who tells the participants whether
// images are shown at all). It tracks the first cell, and the second one of a split layout: one info per cell, whose
// study fields the study browser fills and whose image-stack name follows the state of the cell's view.
//
// It hears CurrentLayoutNameChangeNotification (the layout controller) and ClientEngineLayoutUpdatedNotification
// (with a TOVLayout) from any sender. A host (CollaboratingTypeHost) writes "/Collaboration/HostSharingImages" when
// the layout becomes split or single and when updateSharingImages is called. The server's compatibility is that of
// the current session's server (AppServices). Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Zentile/Utility/ZTGuid.h"
#include "Orvix/Viewer/OrvixTrackedStudyInfo.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Object.h"
#include "platform/base/Selector.h"
#include "platform/ui/IndexPath.h"

namespace zentile {
class ZTFramework;
class ZTValueChangedEventArgs;
class ZTXmlStateManager;
}  // namespace zentile

namespace orvix {

class Study;
class StudyContentManager;

inline constexpr const char* kHostSharingImagesPath = "/Collaboration/HostSharingImages";

class OrvixStudyContentInImageViewerTracker : public base::Object {
public:
    using Ref = std::shared_ptr<OrvixStudyContentInImageViewerTracker>;

    static Ref create();
    ~OrvixStudyContentInImageViewerTracker() override;

    // Move the first or the second info to a cell: its old handler goes, it follows the cell view's document address
    // (a client view) or selected stack, and takes the value there at once.
    void setFirstCellGuid(const zentile::ZTGuid::Ref& cellGuid);
    void setSecondCellGuid(const zentile::ZTGuid::Ref& cellGuid);

    // Either cell of a split layout shows a stack or document; else the first does, or its view is a 3D or
    // thick-slab view.
    bool isDisplayingImages() const;
    // The layout is not split and the study is the first cell's.
    bool isStudyAloneInView(const Study& study) const;
    // Host only: writes "true" or "false" after isDisplayingImages and queues a state update.
    void updateSharingImages();
    // Each info of that study becomes a new empty one on no cell.
    void studyWasUnLoadedWithKey(const std::string& key);
    bool cellContainsNonDicomForCellGuid(const zentile::ZTGuid& cellGuid) const;
    // The view that the cell shows; none when the image-cell list does not list the cell.
    zentile::ZTGuid::Ref getViewGuidinCellGuid(const zentile::ZTGuid& cellGuid) const;

    // The handlers of the two infos' followed paths; without arguments they read the path's value now.
    void firstTrackedStudyChanged(const std::shared_ptr<zentile::ZTValueChangedEventArgs>& args);
    void secondTrackedStudyChanged(const std::shared_ptr<zentile::ZTValueChangedEventArgs>& args);

    const OrvixTrackedStudyInfo::Ref& firstTrackedStudy() const { return _firstTrackedStudy; }
    void setFirstTrackedStudy(OrvixTrackedStudyInfo::Ref info) { _firstTrackedStudy = std::move(info); }
    const OrvixTrackedStudyInfo::Ref& secondTrackedStudy() const { return _secondTrackedStudy; }
    void setSecondTrackedStudy(OrvixTrackedStudyInfo::Ref info) { _secondTrackedStudy = std::move(info); }
    const OrvixTrackedStudyInfo::Ref& fullScreenTrackedStudy() const { return _fullScreenTrackedStudy; }
    void setFullScreenTrackedStudy(OrvixTrackedStudyInfo::Ref info) { _fullScreenTrackedStudy = std::move(info); }
    bool isTrackingSplitLayout() const { return _isTrackingSplitLayout; }
    void setIsTrackingSplitLayout(bool split) { _isTrackingSplitLayout = split; }
    const std::optional<std::string>& pendingStudyIdentifierKey() const { return _pendingStudyIdentifierKey; }
    void setPendingStudyIdentifierKey(std::optional<std::string> key) { _pendingStudyIdentifierKey = std::move(key); }
    const std::optional<ui::IndexPath>& pendingSeriesIndexPath() const { return _pendingSeriesIndexPath; }
    void setPendingSeriesIndexPath(std::optional<ui::IndexPath> path) { _pendingSeriesIndexPath = std::move(path); }
    // A CollaboratingType: 0 none, 1 host, 2 participant.
    std::uint64_t collaboratingType() const { return _collaboratingType; }
    void setCollaboratingType(std::uint64_t type) { _collaboratingType = type; }
    std::shared_ptr<StudyContentManager> pendingStudyContentManager() const { return _pendingStudyContentManager.lock(); }
    void setPendingStudyContentManager(const std::shared_ptr<StudyContentManager>& manager) {
        _pendingStudyContentManager = manager;
    }
    std::shared_ptr<zentile::ZTFramework> ztFramework() const { return _ztFramework.lock(); }
    void setZtFramework(const std::shared_ptr<zentile::ZTFramework>& framework) { _ztFramework = framework; }

private:
    // What one info follows: the path of its handler and the state manager it is registered with.
    struct Following {
        std::optional<std::string> path;
        std::weak_ptr<zentile::ZTXmlStateManager> manager;
    };

    OrvixTrackedStudyInfo::Ref _firstTrackedStudy;
    OrvixTrackedStudyInfo::Ref _secondTrackedStudy;
    OrvixTrackedStudyInfo::Ref _fullScreenTrackedStudy;
    bool _isTrackingSplitLayout = false;
    std::optional<std::string> _pendingStudyIdentifierKey;
    std::optional<ui::IndexPath> _pendingSeriesIndexPath;
    std::uint64_t _collaboratingType = 0;
    std::weak_ptr<StudyContentManager> _pendingStudyContentManager;
    std::weak_ptr<zentile::ZTFramework> _ztFramework;

    Following _firstFollowing;
    Following _secondFollowing;

    OrvixStudyContentInImageViewerTracker();
    void initObservers();
    void onLayoutChanged(const base::Notification& notification);
    void onLayoutUpdated(const base::Notification& notification);
    std::shared_ptr<zentile::ZTXmlStateManager> stateManager() const;
    void moveInfo(const OrvixTrackedStudyInfo::Ref& info, Following& following, const base::Selector& handler,
                  const zentile::ZTGuid::Ref& cellGuid);
    void stopFollowing(Following& following, const base::Selector& handler, const std::shared_ptr<base::Object>& target);
    void replaceInfo(OrvixTrackedStudyInfo::Ref& info, Following& following, const base::Selector& handler);
    void takeValue(const OrvixTrackedStudyInfo::Ref& info, const Following& following,
                   const std::shared_ptr<zentile::ZTValueChangedEventArgs>& args) const;
};

}  // namespace orvix
