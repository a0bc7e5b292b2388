/*
 * Follows what the first and the last view of the current layout show, and derives from it whether
 * images are on display. A change of the layout name decides whether one or two cells count; a
 * layout update then moves the tracked infos onto their cells. Moving an info registers a handler
 * on the state path of the cell's view and reads the value there at once, and later changes arrive
 * through the handler. The split flag is read during the layout update, so the name change has to
 * come first for the second cell to be followed.
 */
#include "Orvix/Viewer/OrvixStudyContentInImageViewerTracker.h"

#include "Orvix/Servers/OrvixVersionCompatibility.h"
#include "Orvix/Configuration/Utilities.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/Models/Study.h"
#include "Orvix/Servers/Server.h"
#include "Orvix/SessionControl/Session.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Orvix/Services/AppServices.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTValueChangedEventArgs.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/TOVLayout.h"
#include "Orvix/Viewer/ViewerStateText.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Selector.h"

namespace orvix {

using namespace zentile;

namespace {

// Registration and removal both take their selector from here, so that a removal names exactly the
// handler that was added.
base::Selector firstHandler() {
    return base::Selector(&OrvixStudyContentInImageViewerTracker::firstTrackedStudyChanged, "firstTrackedStudyChanged:");
}

base::Selector secondHandler() {
    return base::Selector(&OrvixStudyContentInImageViewerTracker::secondTrackedStudyChanged,
                          "secondTrackedStudyChanged:");
}

// The compatibility of the current session's server; a server not yet judged supports nothing newer than the oldest
// protocol.
OrvixVersionCompatibility::Ref currentVersionCompatibility() {
    // Any link of this chain may be absent. Callers dereference the result, so a shared fallback
    // object stands in where null would otherwise be returned.
    auto services = AppServices::applicationDelegate();
    auto session = services ? services->currentSession() : nullptr;
    auto server = session ? session->server() : nullptr;
    if (server && server->versionCompatibility()) return server->versionCompatibility();
    static const auto unjudged = OrvixVersionCompatibility::create(nullptr);
    return unjudged;
}

// A missing value and an empty one both count as no image stack.
bool isEmpty(const std::optional<std::string>& text) { return !text || text->empty(); }

}  // namespace

OrvixStudyContentInImageViewerTracker::OrvixStudyContentInImageViewerTracker()
    : _firstTrackedStudy(OrvixTrackedStudyInfo::create()), _secondTrackedStudy(OrvixTrackedStudyInfo::create()) {}

OrvixStudyContentInImageViewerTracker::Ref OrvixStudyContentInImageViewerTracker::create() {
    auto tracker = Ref(new OrvixStudyContentInImageViewerTracker());
    // The observers are set up after construction because initObservers calls shared_from_this,
    // which throws until a shared_ptr owns the object.
    tracker->initObservers();
    return tracker;
}

void OrvixStudyContentInImageViewerTracker::initObservers() {
    auto center = base::NotificationCenter::defaultCenter();
    std::weak_ptr<OrvixStudyContentInImageViewerTracker> weak =
        std::static_pointer_cast<OrvixStudyContentInImageViewerTracker>(shared_from_this());
    // Wraps a member function as a callback that holds the tracker weakly: the notification
    // center's copy does not keep the tracker alive, and a notification arriving after its end
    // does nothing.
    auto handler = [weak](void (OrvixStudyContentInImageViewerTracker::*member)(const base::Notification&)) {
        return [weak, member](const base::Notification& notification) {
            if (auto self = weak.lock()) ((*self).*member)(notification);
        };
    };
    center->addObserver(weak, CurrentLayoutNameChangeNotification, nullptr,
                        handler(&OrvixStudyContentInImageViewerTracker::onLayoutChanged));
    center->addObserver(weak, ClientEngineLayoutUpdatedNotification, nullptr,
                        handler(&OrvixStudyContentInImageViewerTracker::onLayoutUpdated));
}

OrvixStudyContentInImageViewerTracker::~OrvixStudyContentInImageViewerTracker() {
    base::NotificationCenter::defaultCenter()->removeObserver(this);
    // shared_from_this no longer works inside the destructor, so the handlers are removed with a
    // target made from the bare pointer.
    auto self = viewerstate::unownedTarget(this);
    stopFollowing(_firstFollowing, firstHandler(), self);
    stopFollowing(_secondFollowing, secondHandler(), self);
    _ztFramework.reset();
}

std::shared_ptr<ZTXmlStateManager> OrvixStudyContentInImageViewerTracker::stateManager() const {
    auto framework = _ztFramework.lock();
    auto state = framework ? framework->state() : nullptr;
    return state ? state->stateManager() : nullptr;
}

// ---- layout notifications

void OrvixStudyContentInImageViewerTracker::onLayoutChanged(const base::Notification& notification) {
    auto controller = std::dynamic_pointer_cast<OrvixLayoutController>(notification.object);
    if (!controller) return;
    // The flag is set before updateSharingImages because isDisplayingImages reads it: with "1x2"
    // either info may supply the image, with "1x1" only the first. The infos still hold the values
    // of their last move, since this handler does not touch their cells. The remaining modes, such
    // as "2x2", clear the flag and write nothing.
    switch (controller->layoutMode()) {
        case OrvixLayoutMode::splitSideBySide:
        case OrvixLayoutMode::splitOneAboveOther:
            _isTrackingSplitLayout = true;
            updateSharingImages();
            break;
        case OrvixLayoutMode::single2D:
            _isTrackingSplitLayout = false;
            updateSharingImages();
            break;
        default: _isTrackingSplitLayout = false; break;
    }
}

void OrvixStudyContentInImageViewerTracker::onLayoutUpdated(const base::Notification& notification) {
    auto layout = std::dynamic_pointer_cast<TOVLayout>(notification.object);
    if (!layout) return;
    const auto& views = layout->viewsInLayout();
    // Front and back are taken instead of indices 0 and 1, so a split layout that has only one
    // view so far puts both infos on the same cell.
    auto viewInfoAt = [&](bool last) -> TOVViewInfo::Ref {
        if (views.empty()) return nullptr;
        const auto& entry = last ? views.back() : views.front();
        return entry ? entry->viewInfo() : nullptr;
    };
    // A layout without views leaves the infos on no cell, so that they follow nothing.
    auto first = viewInfoAt(false);
    setFirstCellGuid(first ? first->cellguid() : nullptr);
    _firstTrackedStudy->setViewType(first ? std::optional<std::string>(first->type()) : std::nullopt);
    // Outside a split layout the second info stays on its last cell; isDisplayingImages does not
    // look at it then.
    if (_isTrackingSplitLayout) {
        auto second = viewInfoAt(true);
        setSecondCellGuid(second ? second->cellguid() : nullptr);
        _secondTrackedStudy->setViewType(second ? std::optional<std::string>(second->type()) : std::nullopt);
    }
}

// ---- following a cell

void OrvixStudyContentInImageViewerTracker::setFirstCellGuid(const ZTGuid::Ref& cellGuid) {
    moveInfo(_firstTrackedStudy, _firstFollowing, firstHandler(), cellGuid);
}

void OrvixStudyContentInImageViewerTracker::setSecondCellGuid(const ZTGuid::Ref& cellGuid) {
    moveInfo(_secondTrackedStudy, _secondFollowing, secondHandler(), cellGuid);
}

void OrvixStudyContentInImageViewerTracker::stopFollowing(Following& following, const base::Selector& handler,
                                                          const std::shared_ptr<base::Object>& target) {
    // The handler goes from the path it was registered on: by the time a cell is given up, the layout that named
    // its view may have gone, so the path cannot be worked out again.
    if (auto manager = following.manager.lock(); manager && following.path)
        manager->removeValueChangedHandler(*following.path, target, handler);
    // Reset even when nothing could be removed, for instance because the state manager is gone, so
    // a repeated call finds no path and does nothing.
    following = {};
}

// Puts an info on a cell, or on none for a null identifier. The old handler goes before the new
// one is added, so a layout update that names the same cell again does not leave two
// registrations, and the path is worked out afresh in case the cell now holds another view.
void OrvixStudyContentInImageViewerTracker::moveInfo(const OrvixTrackedStudyInfo::Ref& info, Following& following,
                                                     const base::Selector& handler, const ZTGuid::Ref& cellGuid) {
    auto self = shared_from_this();
    stopFollowing(following, handler, self);
    info->setCellGuid(cellGuid);
    auto manager = stateManager();
    auto viewGuid = cellGuid ? getViewGuidinCellGuid(*cellGuid) : nullptr;
    if (manager && viewGuid) {
        // The view's type selects the path to watch: a "ClientView" is followed by its non-DICOM
        // URL, other views by their selected volume, whose path also depends on the server's
        // version compatibility.
        following.path = cellContainsNonDicomForCellGuid(*cellGuid)
                             ? Utilities::pathForNonDicomUrlForViewGuid(*viewGuid)
                             : Utilities::pathForSelectedVolumeForViewGuid(*viewGuid, *currentVersionCompatibility());
        following.manager = manager;
        manager->addValueChangedHandler(*following.path, self, handler);
    }
    // The handler reports only later changes, so the present value is fetched here. When no path
    // was set, this clears the name left from the previous cell.
    takeValue(info, following, nullptr);
}

void OrvixStudyContentInImageViewerTracker::takeValue(const OrvixTrackedStudyInfo::Ref& info,
                                                      const Following& following,
                                                      const std::shared_ptr<ZTValueChangedEventArgs>& args) const {
    // A change brings its new value along; without arguments the value is read from the state
    // manager that the handler was registered with.
    if (args) {
        info->setImageStackName(args->getNewValue());
        return;
    }
    auto manager = following.manager.lock();
    info->setImageStackName(manager && following.path ? manager->getValueWithAppStatePath(*following.path)
                                                      : std::nullopt);
}

void OrvixStudyContentInImageViewerTracker::firstTrackedStudyChanged(const std::shared_ptr<ZTValueChangedEventArgs>& args) {
    takeValue(_firstTrackedStudy, _firstFollowing, args);
}

void OrvixStudyContentInImageViewerTracker::secondTrackedStudyChanged(
    const std::shared_ptr<ZTValueChangedEventArgs>& args) {
    takeValue(_secondTrackedStudy, _secondFollowing, args);
}

ZTGuid::Ref OrvixStudyContentInImageViewerTracker::getViewGuidinCellGuid(const ZTGuid& cellGuid) const {
    auto manager = stateManager();
    if (!manager) return nullptr;
    // The cell's view is looked up in the state's own cell list, not in the layout object, so the
    // answer reflects the state at the time of the call.
    auto imageCells = manager->getTree("/Layout/ImageCellList", false);
    return Utilities::getViewGuidinCellGuid(cellGuid, imageCells.get(), *currentVersionCompatibility());
}

bool OrvixStudyContentInImageViewerTracker::cellContainsNonDicomForCellGuid(const ZTGuid& cellGuid) const {
    auto manager = stateManager();
    auto viewGuid = manager ? getViewGuidinCellGuid(cellGuid) : nullptr;
    if (!viewGuid) return false;
    // A view without a type in the state compares unequal, so it is treated as an image view.
    return manager->getValueWithAppStatePath(Utilities::pathForViewGuid(*viewGuid) + "/Type") == "ClientView";
}

// ---- what the cells show

bool OrvixStudyContentInImageViewerTracker::isDisplayingImages() const {
    // In a split layout one named stack is enough: an empty first cell and a filled second one
    // give true. In the other layouts a first view of type "3d" or "MipMprThickSlab" counts even
    // without a stack name, whereas the split case ignores the view types.
    if (_isTrackingSplitLayout)
        return !isEmpty(_firstTrackedStudy->imageStackName()) || !isEmpty(_secondTrackedStudy->imageStackName());
    if (!isEmpty(_firstTrackedStudy->imageStackName())) return true;
    const auto& type = _firstTrackedStudy->viewType();
    return type && (*type == "3d" || *type == "MipMprThickSlab");
}

bool OrvixStudyContentInImageViewerTracker::isStudyAloneInView(const Study& study) const {
    // A split layout gives false even when both of its cells show this study.
    return !_isTrackingSplitLayout && _firstTrackedStudy->studyIdentifierKey() == study.hashedStudyKey();
}

void OrvixStudyContentInImageViewerTracker::updateSharingImages() {
    // Only a collaborating type of 1 publishes the value; for others the state stays untouched.
    if (_collaboratingType != 1) return;
    auto framework = _ztFramework.lock();
    auto state = framework ? framework->state() : nullptr;
    if (!state) return;
    state->setAppStatePathWithValue(kHostSharingImagesPath, isDisplayingImages() ? "true" : "false");
    // Queued after the value is written, so that the update can carry it. Without a client the
    // value is still set in the local state.
    if (auto client = framework->client()) client->queueServerStateUpdate();
}

void OrvixStudyContentInImageViewerTracker::studyWasUnLoadedWithKey(const std::string& key) {
    // The two checks are independent because both cells may show the same study, and then both
    // infos are replaced.
    if (_firstTrackedStudy->studyIdentifierKey() == key) replaceInfo(_firstTrackedStudy, _firstFollowing, firstHandler());
    if (_secondTrackedStudy->studyIdentifierKey() == key)
        replaceInfo(_secondTrackedStudy, _secondFollowing, secondHandler());
}

// The info is taken by reference so that the tracker's own member is exchanged. Whoever still
// holds the old object keeps its last values, while the tracker starts again without cell, view
// type or stack name.
void OrvixStudyContentInImageViewerTracker::replaceInfo(OrvixTrackedStudyInfo::Ref& info, Following& following,
                                                        const base::Selector& handler) {
    // The new info is on no cell, so it follows none until the next layout update places it.
    stopFollowing(following, handler, shared_from_this());
    info = OrvixTrackedStudyInfo::create();
}

}  // namespace orvix
