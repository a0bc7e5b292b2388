/*
 * Holds the viewer's current layout mode and layout model, and turns requests from the screens
 * into queued server commands or application state writes. The mode changes in two ways:
 * cmdChangeLayout sets it at once, and the listener on the layout name path follows what the state
 * reports. updateLayoutModel rebuilds the model from the view list and the image cell list, and
 * the first image cell supplies the primary identifiers that later commands use. The _canInteract
 * flag gates zooming and pane tracking. Objects come from create, since the listener is registered
 * through shared_from_this.
 */
#include "Orvix/Viewer/OrvixLayoutController.h"

#include <array>
#include <utility>

#include "Orvix/Logging/Logger.h"
#include "Orvix/Servers/OrvixVersionCompatibility.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTValueChangedEventArgs.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Zentile/Utility/ZTTruncate.h"
#include "Orvix/Viewer/CellViewController.h"
#include "Orvix/Viewer/OrvixLayoutViewControllerManager.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "Orvix/Viewer/ViewerStateText.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Selector.h"
#include "platform/base/TextValues.h"

namespace orvix {

using namespace zentile;

namespace {

// The first path is watched for changes and the two lists are read to build the model. The pane
// paths also serve as view names: three form the tracking cycle, while the thick slab pane is only
// compared with the view a request came from.
constexpr const char* kCurrentLayoutNamePath = "/Layout/CurrentLayoutName";
constexpr const char* kImageCellListPath = "/Layout/ImageCellList";
constexpr const char* kViewListPath = "/ViewList";
constexpr const char* kAcquisitionPanePath = "/MipMprView/AcquisitionPane";
constexpr const char* kOrtho1PanePath = "/MipMprView/Ortho1Pane";
constexpr const char* kOrtho2PanePath = "/MipMprView/Ortho2Pane";
constexpr const char* kThickSlabPanePath = "/MipMprView/ThickSlabPane";

// Read in both directions, so modes and names must each stay unique. Names are matched exactly,
// including case and spaces.
constexpr std::array<std::pair<OrvixLayoutMode, const char*>, 8> kLayoutNames{{
    {OrvixLayoutMode::single2D, "1x1"},
    {OrvixLayoutMode::single3D, "3d 1x1"},
    {OrvixLayoutMode::mipMprThickSlab, "MipMpr Thick Slab 1x1"},
    {OrvixLayoutMode::mipMpr, "MipMpr"},
    {OrvixLayoutMode::splitSideBySide, "1x2"},
    {OrvixLayoutMode::splitOneAboveOther, "2x1"},
    {OrvixLayoutMode::quad, "2x2"},
    {OrvixLayoutMode::fullScreen, "Full Screen"},
}};

// Registration and removal both take their selector from here, so the two cannot drift apart.
base::Selector layoutNameListener() {
    return base::Selector(&OrvixLayoutController::ztCurrentLayoutNameListener, "ztCurrentLayoutNameListener:");
}

// Absent text and text that does not parse both give null, so callers have one failure to test
// for.
ZTGuid::Ref guidFromText(const std::optional<std::string>& text) {
    ZTGuid::Ref guid;
    if (!ZTGuid::tryParseGuid(text, guid)) return nullptr;
    return guid;
}

}  // namespace

OrvixLayoutController::Ref OrvixLayoutController::create(
    const std::shared_ptr<ZTFramework>& framework, Server::Ref server,
    const std::shared_ptr<OrvixLayoutViewControllerManager>& layoutManager) {
    // Two steps, because shared_from_this does not work until a shared_ptr owns the object, which
    // is not yet so inside the constructor.
    auto controller = Ref(new OrvixLayoutController());
    controller->initWithFramework(framework, std::move(server), layoutManager);
    return controller;
}

void OrvixLayoutController::initWithFramework(const std::shared_ptr<ZTFramework>& framework, Server::Ref server,
                                              const std::shared_ptr<OrvixLayoutViewControllerManager>& layoutManager) {
    ClientEngineBaseController::initWithFramework(framework);
    _server = std::move(server);
    // The identifiers start as the empty guid, not as null, and are later replaced only by
    // non-null ones. That is why other methods call stringValue and isGuidEmpty on them without a
    // check.
    _primary2DViewGuid = ZTGuid::emptyGuid();
    _primary2DCellGuid = ZTGuid::emptyGuid();
    _layoutModel = ClientEngineViewInteractionModel::create(framework);
    _trackedMprView = kAcquisitionPanePath;
    _canInteract = true;
    _layoutManager = layoutManager;
    if (auto manager = stateManager()) {
        manager->addValueChangedHandler(kCurrentLayoutNamePath, shared_from_this(), layoutNameListener());
        // The destructor must remove the handler from the manager it was added to, whichever
        // manager the framework hands out by then.
        _handlerStateManager = manager;
    }
}

// shared_from_this would throw here, as the last owner is already gone, so the target to remove is
// given through unownedTarget. If the manager has gone first, there is nothing to undo.
OrvixLayoutController::~OrvixLayoutController() {
    if (auto manager = _handlerStateManager.lock())
        manager->removeValueChangedHandler(kCurrentLayoutNamePath, viewerstate::unownedTarget(this),
                                           layoutNameListener());
}

// Null as soon as one link of the chain is missing; the readers below treat that as a state with
// no content.
std::shared_ptr<ZTXmlStateManager> OrvixLayoutController::stateManager() const {
    auto zt = framework();
    auto state = zt ? zt->state() : nullptr;
    return state ? state->stateManager() : nullptr;
}

// An unknown server or version counts as not supporting them, which makes the view guid stand in
// for the cell guid.
bool OrvixLayoutController::serverSupportsReifiedLayouts() const {
    return _server && _server->versionCompatibility() && _server->versionCompatibility()->serverSupportsReifiedLayouts();
}

// ---- layout names and modes

std::string OrvixLayoutController::layoutNameForMode(OrvixLayoutMode mode) {
    for (const auto& [value, name] : kLayoutNames)
        if (value == mode) return name;
    return "1x1";
}

std::optional<OrvixLayoutMode> OrvixLayoutController::layoutModeForName(const std::string& name) {
    for (const auto& [value, layoutName] : kLayoutNames)
        if (name == layoutName) return value;
    return std::nullopt;
}

bool OrvixLayoutController::isSplitView() const {
    return _layoutMode == OrvixLayoutMode::splitSideBySide || _layoutMode == OrvixLayoutMode::splitOneAboveOther;
}

// A null value or a name outside the table keeps the previous mode, but the notification is posted
// all the same. It comes after the assignment, so observers already read the new mode.
void OrvixLayoutController::ztCurrentLayoutNameListener(const std::shared_ptr<ZTValueChangedEventArgs>& args) {
    if (args && args->getNewValue()) {
        if (auto mode = layoutModeForName(*args->getNewValue())) _layoutMode = *mode;
    }
    postNotificationName(CurrentLayoutNameChangeNotification, shared_from_this());
}

// ---- presets

std::string OrvixLayoutController::currentPresetGroup() const {
    // Only the single 3D layout uses the 3D group; the MipMpr modes fall under the 2D one. The
    // preset list and the selected index both take their path from here and so switch groups
    // together with the mode.
    return _layoutMode == OrvixLayoutMode::single3D ? "Presets3D" : "Presets2D";
}

std::vector<std::string> OrvixLayoutController::presetsList() {
    std::vector<std::string> names;
    auto manager = stateManager();
    if (!manager) return names;
    const std::string path = currentPresetGroup() + "/Presets";
    // Reading never creates the list: a state without presets stays as it is.
    auto presets = manager->getTree(path, false);
    if (!presets) return names;
    // An existing list that lacks the ordered-child attribute gets it and is written back, so this
    // read can change the state. Once the attribute is stored, later calls skip the write.
    if (!presets->attributeForName(kOrderedChildName)) {
        presets->addAttribute(ZTXmlElement::attributeWithName(kOrderedChildName, "Preset"));
        manager->setTree(path, presets);
    }
    // A preset without text yields an empty string and is not dropped, so the positions of those
    // after it do not shift.
    for (const auto& preset : presets->elementsForName("Preset")) names.push_back(preset->getText().value_or(""));
    return names;
}

std::int64_t OrvixLayoutController::selectedPreset() const {
    auto manager = stateManager();
    auto value = manager ? manager->getValueWithAppStatePath(currentPresetGroup() + "/SelectedIndex") : std::nullopt;
    // A missing or non-numeric index reads as 0, the same as a stored 0.
    return value ? base::textIntegerValue(*value).value_or(0) : 0;
}

void OrvixLayoutController::setPresetAppState(std::uint64_t index) {
    setAppStatePathWithValue(currentPresetGroup() + "/SelectedIndex", std::to_string(index));
}

// ---- the layout model

OrvixLayoutController::ViewList OrvixLayoutController::getViewListFromXml(const ZTXmlElement& viewListXml) const {
    ViewList views;
    views.reserve(viewListXml.childCount());
    for (const auto& child : viewListXml.children()) {
        // Children that give no view info are left out. If two share a view guid, the later one
        // replaces the earlier.
        if (auto info = TOVViewInfo::create(*child)) views[info->viewguid()->stringValue()] = std::move(info);
    }
    return views;
}

// Writes the cell guid into the info found in viewList, not into a copy, so the list passed in is
// changed. With reified layouts a cell without a readable CellGuid gives null; otherwise the view
// guid doubles as the cell guid.
TOVViewInfo::Ref OrvixLayoutController::getViewInfoForGuid(const std::string& viewGuid, const ViewList& viewList,
                                                           const ZTXmlElement& imageCell) const {
    auto found = viewList.find(viewGuid);
    if (found == viewList.end()) return nullptr;
    auto info = found->second;
    if (serverSupportsReifiedLayouts()) {
        auto cellGuid = guidFromText(imageCell.getChildText("CellGuid"));
        if (!cellGuid) return nullptr;
        info->setCellguid(std::move(cellGuid));
    } else {
        info->setCellguid(info->viewguid());
    }
    return info;
}

ui::Rect OrvixLayoutController::getCellRectFromImageCell(const ZTXmlElement& imageCell) {
    auto edge = [&](const char* name) { return viewerstate::textFloatValue(imageCell.getChildText(name)); };
    const float x0 = edge("x0"), x1 = edge("x1"), y0 = edge("y0"), y1 = edge("y1");
    // The state stores edges, the rectangle wants origin and size: x0 = 0.5 and x1 = 1 become x
    // 0.5 and width 0.5.
    return ui::Rect(x0, y0, x1 - x0, y1 - y0);
}

void OrvixLayoutController::updateLayoutModel() {
    auto manager = stateManager();
    auto viewListXml = manager ? manager->getTree(kViewListPath, false) : nullptr;
    auto imageCells = manager ? manager->getTree(kImageCellListPath, false) : nullptr;
    // Stands in for a missing view list, so that each cell simply finds no view and is skipped.
    if (!viewListXml) viewListXml = ZTXmlElement::elementWithName("ViewList");
    auto layout = TOVLayout::create();
    if (imageCells) {
        for (const auto& imageCell : imageCells->children()) {
            auto viewGuid = guidFromText(imageCell->getChildText("ViewGuid"));
            if (!viewGuid) continue;
            // A list of its own for each cell, so that a view two cells show has a view info per cell.
            auto viewList = getViewListFromXml(*viewListXml);
            auto info = getViewInfoForGuid(viewGuid->stringValue(), viewList, *imageCell);
            if (!info) continue;
            layout->addSubViewInfo(TOVLayoutSubViewInfo::create(std::move(info), getCellRectFromImageCell(*imageCell)));
        }
    }
    // The model is replaced in one step after the loop. Without image cells the old layout does
    // not linger: an empty one takes its place.
    _layout = std::move(layout);
}

// ---- primary identifiers

ZTGuid::Ref OrvixLayoutController::firstImageCellGuid(const std::string& childName) const {
    auto manager = stateManager();
    auto imageCells = manager ? manager->getTree(kImageCellListPath, false) : nullptr;
    if (!imageCells) return nullptr;
    auto cells = imageCells->children();
    if (cells.empty()) return nullptr;
    return guidFromText(cells.front()->getChildText(childName));
}

// A failed read keeps the identifier already held, so a state without image cells does not wipe
// it. The cell guid below is treated the same way.
void OrvixLayoutController::getSingleLayoutModeViewGuidFromAppState() {
    if (auto guid = firstImageCellGuid("ViewGuid")) _primary2DViewGuid = std::move(guid);
}

void OrvixLayoutController::getSingleLayoutModeCellGuidFromAppState() {
    if (auto guid = firstImageCellGuid("CellGuid")) _primary2DCellGuid = std::move(guid);
}

void OrvixLayoutController::setupInitial2DViewGuids() {
    getSingleLayoutModeViewGuidFromAppState();
    // The view guid is read afresh on each call, but the cell guid only while it is still empty,
    // so one that has been found stays.
    if (serverSupportsReifiedLayouts() && _primary2DCellGuid->isGuidEmpty()) getSingleLayoutModeCellGuidFromAppState();
}

ZTGuid::Ref OrvixLayoutController::getSingleLayoutModeCellGuid() const {
    return serverSupportsReifiedLayouts() ? _primary2DCellGuid : _primary2DViewGuid;
}

// ---- commands and state writes

void OrvixLayoutController::cmdChangeLayout(OrvixLayoutMode mode) {
    _layoutMode = mode;
    base::Dictionary parameters;
    // Full screen is requested from the server as "1x1", while _layoutMode has just been set to
    // fullScreen; the difference exists on this side only.
    parameters.set("RequestedLayoutName", layoutNameForMode(mode == OrvixLayoutMode::fullScreen
                                                                ? OrvixLayoutMode::single2D
                                                                : mode));
    parameters.set("ViewGuid", _primary2DViewGuid->stringValue());
    queueCommand("ChangeLayout", parameters);
}

void OrvixLayoutController::cmdLinkViews(bool enable, const std::string& linkType) {
    base::Dictionary parameters;
    // The flag's spelling depends on the command: "1" and "0" here, "True" and "False" for
    // ShowGspsData, "true" and "false" for ZoomImage. Keep them apart when sharing code.
    parameters.set("Enable", enable ? "1" : "0");
    parameters.set("LinkType", linkType);
    queueCommand("LinkViews", parameters);
}

void OrvixLayoutController::cmdSetInteractionMode(const std::string& mode,
                                                  const std::optional<std::string>& annotationType) {
    auto zt = framework();
    auto state = zt ? zt->state() : nullptr;
    if (!state) return;
    state->setAppStatePathWithValue("/Single2DView/InteractionMode", mode);
    // Without an annotation type the one stored earlier stays in the state.
    if (annotationType) state->setAppStatePathWithValue("/Single2DView/Annotation/Type", *annotationType);
}

void OrvixLayoutController::cmdShowGspsData(bool show) {
    base::Dictionary parameters;
    parameters.set("Enable", show ? "True" : "False");
    queueCommand("ShowGspsData", parameters);
}

void OrvixLayoutController::cmdSetConfidentialMetadataVisibility(bool visible) {
    base::Dictionary parameters;
    parameters.set("Visible", visible ? "1" : "0");
    queueCommand("SetConfidentialMetadataVisibility", parameters);
}

void OrvixLayoutController::cmdTrackMprViewPane(const std::string& panePath) {
    // When interaction is off, the tracked pane is left as it was too, so cycling does not run
    // ahead of the commands queued.
    if (!_canInteract) return;
    base::Dictionary parameters;
    parameters.set("Path", panePath);
    queueCommand("SetMPRTrackedView", parameters);
    _trackedMprView = panePath;
}

void OrvixLayoutController::cycleMprViewsRight(bool right,
                                              const std::shared_ptr<ServerRenderedViewController>& serverRenderedView) {
    const bool fromThickSlab = serverRenderedView && serverRenderedView->viewName() == std::optional<std::string>(kThickSlabPanePath);
    // Cycling applies in the thick slab layout, whatever the view, and in the MipMpr layout only
    // when the request comes from its thick slab pane.
    if (!(_layoutMode == OrvixLayoutMode::mipMprThickSlab || (_layoutMode == OrvixLayoutMode::mipMpr && fromThickSlab)))
        return;
    static constexpr std::array<const char*, 3> kCycle{kAcquisitionPanePath, kOrtho1PanePath, kOrtho2PanePath};
    // A tracked path outside the cycle counts as the acquisition pane.
    std::size_t index = 0;
    for (std::size_t i = 0; i < kCycle.size(); ++i)
        if (_trackedMprView == kCycle[i]) index = i;
    // The size is added before subtracting because the index is unsigned. Left from 0 gives (0 + 3
    // - 1) % 3 = 2, the second ortho pane; right from 2 gives 3 % 3 = 0.
    index = right ? (index + 1) % kCycle.size() : (index + kCycle.size() - 1) % kCycle.size();
    cmdTrackMprViewPane(kCycle[index]);
}

bool OrvixLayoutController::cmdZoom(int x, int y, int delta, const std::string& viewName, bool useInteractiveQuality) {
    if (!_canInteract) return false;
    const float scaled = static_cast<float>(delta) * 0.1f;
    // Ten units of delta make one step. The half is added with delta's sign because the cast
    // truncates toward zero: 17 gives 2.2 and so 2, -17 gives -2, and 4 gives 0.9 and so 0.
    const auto steps = static_cast<std::ptrdiff_t>(scaled + (delta < 0 ? -0.5f : 0.5f));
    // A zero step is dropped only at interactive quality. With the flag false the command still
    // goes out with a zoom of 0.
    if (steps == 0 && useInteractiveQuality) return false;
    auto cell = cellViewControllerContainingViewName(viewName);
    if (!cell || !cell->isConnected()) return false;
    const auto location = cell->locationFromLocalPoint({static_cast<double>(x), static_cast<double>(y)});
    base::Dictionary parameters;
    parameters.set("Path", viewName);
    parameters.set("X", std::to_string(truncateToInt32(location.x)));
    parameters.set("Y", std::to_string(truncateToInt32(location.y)));
    parameters.set("Zoom", std::to_string(steps));
    parameters.set("UseInteractiveQuality", useInteractiveQuality ? "true" : "false");
    queueCommand("ZoomImage", parameters);
    return true;
}

void OrvixLayoutController::setKOSOPInstanceUIDs(const std::set<std::string>& uids, const ZTGuid::Ref& cellGuid) {
    auto guid = cellGuid ? cellGuid : getSingleLayoutModeCellGuid();
    if (guid && !(*guid == *ZTGuid::emptyGuid())) {
        if (auto manager = _layoutManager.lock())
            if (auto cell = manager->cellViewControllerWithCellGuid(guid)) cell->setKoSopInstanceUids(uids);
    }
    // The set is kept whether or not a cell took it just now, so updateKO can hand it to the first
    // cell once cells exist.
    _cachedKOSOPInstanceUIDs = uids;
}

void OrvixLayoutController::updateKO() {
    // An absent cache means nothing is waiting; an empty set is a value of its own and is still
    // passed on. The cache is cleared only after a cell has received it.
    if (!_cachedKOSOPInstanceUIDs) return;
    auto cells = orderedCellViewControllers();
    if (!cells || cells->empty()) return;
    cells->front()->setKoSopInstanceUids(*_cachedKOSOPInstanceUIDs);
    _cachedKOSOPInstanceUIDs.reset();
}

void OrvixLayoutController::setCanInteract(bool canInteract) {
    // The flag is set before cancelling, so a zoom or tracking request made during the
    // cancellation is already refused.
    _canInteract = canInteract;
    if (!canInteract) cancelCurrentInteractions();
}

void OrvixLayoutController::cancelCurrentInteractions() {
    if (auto cells = orderedCellViewControllers())
        for (const auto& cell : *cells) cell->cancelCurrentInteractions();
}

std::shared_ptr<CellViewController> OrvixLayoutController::cellViewControllerContainingViewName(
    const std::string& viewName) {
    // The lock covers both fetching the cells and searching them. The shared pointer returned
    // keeps the cell alive after the lock is released.
    std::lock_guard guard(_lock);
    if (auto cells = orderedCellViewControllers())
        for (const auto& cell : *cells)
            if (cell->hasServerRenderedViewWithViewName(viewName)) return cell;
    return nullptr;
}

void OrvixLayoutController::updateInputTransmissionEnabled() {
    if (auto manager = _layoutManager.lock()) manager->updateInputTransmissionEnabled();
}

void OrvixLayoutController::setAppStatePathWithValue(const std::optional<std::string>& path,
                                                     const std::optional<std::string>& value) {
    // An empty value is allowed and is written; only a missing one is refused, as are a missing
    // and an empty path.
    if (!path || path->empty() || !value) {
        Logger::logError("Internal Error: Path and Value must be specified for app state changes");
        return;
    }
    auto zt = framework();
    auto state = zt ? zt->state() : nullptr;
    if (!state) return;
    state->setAppStatePathWithValue(*path, *value);
    // Queued after the write, so the new value is already in place. Without a client the change is
    // made in the state but no update is queued here.
    if (auto client = zt->client()) client->queueServerStateUpdate();
}

}  // namespace orvix
