#pragma once
// The viewer's controller of the arrangement of cells. It mirrors the server's "/Layout/CurrentLayoutName" as the
// client's layout mode, builds the layout model (which view sits in which cell, and where) from "/Layout/ImageCellList"
// and "/ViewList", keeps the primary view and cell identifiers, owns the selection of window presets, and sends the
// layout commands. One exists per layout view controller, which creates it with its manager and gives it the ordered
// array of its cells; the imaging session refers to it weakly.
//
// It posts CurrentLayoutNameChangeNotification (object: the controller) after every change of the layout name,
// also for a name it does not know. `layout` is replaced whole by updateLayoutModel, never changed in place.
// Main thread only; the state manager delivers its handler there.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Orvix/ImagingSession/ClientEngineBaseController.h"
#include "Orvix/Servers/Server.h"
#include "Zentile/Utility/ZTGuid.h"
#include "Orvix/Viewer/ClientEngineViewInteractionModel.h"
#include "Orvix/Viewer/TOVLayout.h"
#include "platform/graphics/Geometry.h"

namespace zentile {
class ZTValueChangedEventArgs;
class ZTXmlElement;
class ZTXmlStateManager;
}  // namespace zentile

namespace orvix {

class CellViewController;
class OrvixLayoutViewControllerManager;
class ServerRenderedViewController;

inline constexpr const char* CurrentLayoutNameChangeNotification = "CurrentLayoutNameChangeNotification";
// Posted by the layout's view controller (and the viewer after an unload) with the controller's `layout`.
inline constexpr const char* ClientEngineLayoutUpdatedNotification = "com.tovanelabs.orvix.ClientEngineLayoutUpdated";

// The server's layouts, by the names of "/Layout/CurrentLayoutName".
enum class OrvixLayoutMode : std::uint64_t {
    single2D = 0,             // "1x1"
    single3D = 1,             // "3d 1x1"
    mipMprThickSlab = 2,      // "MipMpr Thick Slab 1x1"
    mipMpr = 3,               // "MipMpr"
    splitSideBySide = 4,      // "1x2"
    splitOneAboveOther = 5,   // "2x1"
    quad = 6,                 // "2x2"
    fullScreen = 7,           // "Full Screen": one view of a split layout enlarged, set by the server only
};

class OrvixLayoutController : public ClientEngineBaseController {
public:
    using Ref = std::shared_ptr<OrvixLayoutController>;
    using CellViewControllers = std::vector<std::shared_ptr<CellViewController>>;
    // View infos by the lower-case text of their view identifier.
    using ViewList = std::unordered_map<std::string, TOVViewInfo::Ref>;

    // initWithFramework:server:layoutManager:
    static Ref create(const std::shared_ptr<zentile::ZTFramework>& framework, Server::Ref server,
                      const std::shared_ptr<OrvixLayoutViewControllerManager>& layoutManager);
    ~OrvixLayoutController() override;

    // The name of a mode, and the mode of a name (none for a name that is no layout's).
    static std::string layoutNameForMode(OrvixLayoutMode mode);
    static std::optional<OrvixLayoutMode> layoutModeForName(const std::string& name);

    // "Presets3D" in the 3D layout, else "Presets2D".
    std::string currentPresetGroup() const;
    // The names of the current group's presets, in order. The first call on a list that does not yet say it is
    // ordered marks it so ("OrderedChildName" = "Preset") and writes it back, so that later differences keep the
    // order; later calls write nothing.
    std::vector<std::string> presetsList();
    // The group's selected index (0 when absent).
    std::int64_t selectedPreset() const;
    // Writes the index to the group's "SelectedIndex" and asks for a server state update.
    void setPresetAppState(std::uint64_t index);

    // Rebuilds `layout` from the state: one sub-view per image cell whose view the view list holds, each with a view
    // info of its own; cells of unlisted views and cells whose identifiers are no GUIDs are skipped.
    void updateLayoutModel();
    bool isSplitView() const;
    // Refreshes the primary view identifier, and the primary cell identifier while it is still empty on a server
    // with reified layouts.
    void setupInitial2DViewGuids();
    void getSingleLayoutModeCellGuidFromAppState();
    void getSingleLayoutModeViewGuidFromAppState();
    // The primary cell identifier on servers with reified layouts; the primary view identifier (which is then
    // also the cell's) on the others.
    zentile::ZTGuid::Ref getSingleLayoutModeCellGuid() const;

    // The handler of "/Layout/CurrentLayoutName".
    void ztCurrentLayoutNameListener(const std::shared_ptr<zentile::ZTValueChangedEventArgs>& args);

    // "ChangeLayout": sets the mode at once, then asks for the mode's layout ("1x1" for the single layout, full
    // screen and any other value) around the primary view.
    void cmdChangeLayout(OrvixLayoutMode mode);
    void cmdLinkViews(bool enable, const std::string& linkType);
    // Writes the interaction mode (and the annotation type, when given) into the state; they go to the server with
    // the next state update.
    void cmdSetInteractionMode(const std::string& mode, const std::optional<std::string>& annotationType);
    void cmdShowGspsData(bool show);
    void cmdSetConfidentialMetadataVisibility(bool visible);
    // "SetMPRTrackedView", and the pane becomes trackedMprView; nothing while this client may not interact.
    void cmdTrackMprViewPane(const std::string& panePath);
    // Tracks the next pane of the cycle Acquisition → Ortho1 → Ortho2 (the reverse to the left): in mipMprThickSlab
    // always, in mipMpr only from the thick-slab pane.
    void cycleMprViewsRight(bool right, const std::shared_ptr<ServerRenderedViewController>& serverRenderedView);
    // "ZoomImage" by delta × 0.1 steps (rounded half away from zero) about the image position of the point; true
    // when sent. Nothing while this client may not interact, for a zero step at interactive quality, or for a view
    // that no connected cell shows.
    bool cmdZoom(int x, int y, int delta, const std::string& viewName, bool useInteractiveQuality);
    // To the cell of the identifier (the single layout's cell for none), and kept for the next rebuild.
    void setKOSOPInstanceUIDs(const std::set<std::string>& uids, const zentile::ZTGuid::Ref& cellGuid);
    // Hands kept key-object UIDs to the first cell; kept while the layout has none.
    void updateKO();
    void cancelCurrentInteractions();
    // The first cell, in layout order, whose server-rendered view has that name.
    std::shared_ptr<CellViewController> cellViewControllerContainingViewName(const std::string& viewName);
    void updateInputTransmissionEnabled();

    // Writes one state value and asks for a server state update; without a path or a value, logs an error line
    // and writes nothing.
    void setAppStatePathWithValue(const std::optional<std::string>& path, const std::optional<std::string>& value);

    // The entries of a "/ViewList" element that are view infos, by view identifier; a later entry with the same
    // identifier replaces an earlier one.
    ViewList getViewListFromXml(const zentile::ZTXmlElement& viewListXml) const;
    // The view info of the identifier with the cell's identifier set (the view's own without reified layouts);
    // none when the list has no such view or the cell's identifier is no GUID.
    TOVViewInfo::Ref getViewInfoForGuid(const std::string& viewGuid, const ViewList& viewList,
                                        const zentile::ZTXmlElement& imageCell) const;
    // (x0, y0, x1 - x0, y1 - y0) of an image cell, in the layout's normalised coordinates (origin bottom-left).
    static ui::Rect getCellRectFromImageCell(const zentile::ZTXmlElement& imageCell);

    std::weak_ptr<OrvixLayoutViewControllerManager> layoutManager() const { return _layoutManager; }
    const zentile::ZTGuid::Ref& primary2DViewGuid() const { return _primary2DViewGuid; }
    void setPrimary2DViewGuid(zentile::ZTGuid::Ref guid) { _primary2DViewGuid = std::move(guid); }
    const zentile::ZTGuid::Ref& primary2DCellGuid() const { return _primary2DCellGuid; }
    void setPrimary2DCellGuid(zentile::ZTGuid::Ref guid) { _primary2DCellGuid = std::move(guid); }
    const std::optional<std::set<std::string>>& cachedKOSOPInstanceUIDs() const { return _cachedKOSOPInstanceUIDs; }
    void setCachedKOSOPInstanceUIDs(std::optional<std::set<std::string>> uids) {
        _cachedKOSOPInstanceUIDs = std::move(uids);
    }
    // None until first built.
    const TOVLayout::Ref& layout() const { return _layout; }
    void setLayout(TOVLayout::Ref layout) { _layout = std::move(layout); }
    OrvixLayoutMode layoutMode() const { return _layoutMode; }
    void setLayoutMode(OrvixLayoutMode mode) { _layoutMode = mode; }
    const Server::Ref& server() const { return _server; }
    const ClientEngineViewInteractionModel::Ref& layoutModel() const { return _layoutModel; }
    void setLayoutModel(ClientEngineViewInteractionModel::Ref model) { _layoutModel = std::move(model); }
    const std::string& trackedMprView() const { return _trackedMprView; }
    void setTrackedMprView(std::string panePath) { _trackedMprView = std::move(panePath); }
    bool canInteract() const { return _canInteract; }
    // False also cancels the current interactions.
    void setCanInteract(bool canInteract);
    // The cells of the current layout in layout order; the array belongs to the layout's view controller.
    std::shared_ptr<CellViewControllers> orderedCellViewControllers() const { return _orderedCellViewControllers.lock(); }
    void setOrderedCellViewControllers(const std::shared_ptr<CellViewControllers>& cells) {
        _orderedCellViewControllers = cells;
    }

private:
    OrvixLayoutController() = default;
    void initWithFramework(const std::shared_ptr<zentile::ZTFramework>& framework, Server::Ref server,
                           const std::shared_ptr<OrvixLayoutViewControllerManager>& layoutManager);
    std::shared_ptr<zentile::ZTXmlStateManager> stateManager() const;
    bool serverSupportsReifiedLayouts() const;
    // The first image cell's child of that name as an identifier; none when there is no cell or it is no GUID.
    zentile::ZTGuid::Ref firstImageCellGuid(const std::string& childName) const;

    std::recursive_mutex _lock;
    std::weak_ptr<OrvixLayoutViewControllerManager> _layoutManager;
    zentile::ZTGuid::Ref _primary2DViewGuid;
    zentile::ZTGuid::Ref _primary2DCellGuid;
    std::optional<std::set<std::string>> _cachedKOSOPInstanceUIDs;
    TOVLayout::Ref _layout;
    OrvixLayoutMode _layoutMode = OrvixLayoutMode::single2D;
    Server::Ref _server;
    ClientEngineViewInteractionModel::Ref _layoutModel;
    std::string _trackedMprView;
    bool _canInteract = true;
    std::weak_ptr<CellViewControllers> _orderedCellViewControllers;

    // The state manager the name handler was registered with, so that it is removed from that one.
    std::weak_ptr<zentile::ZTXmlStateManager> _handlerStateManager;
};

}  // namespace orvix
