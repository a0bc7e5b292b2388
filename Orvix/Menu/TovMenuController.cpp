/*
 * Decides which entries the viewer's menu offers, and builds them as a tree of menu items from
 * flags, the layout controller and the collaboration model. A public builder first derives the
 * shared flags with computeFlags, then makes a root and lets one small method per entry append to
 * it. Each of those methods judges its own conditions: an entry that makes no sense in the current
 * state is left out, while one that is only blocked for now is added disabled. The order of the
 * calls is the order of the entries. The submenus for presets and slab thickness are separate
 * trees, built on request.
 */
#include "Orvix/Menu/TovMenuController.h"

#include <string>

#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/Device/TovDeviceUtilities.h"
#include "Orvix/ImagingSession/ClientEngineCollaborationModel.h"
#include "Orvix/Servers/OrvixVersionCompatibility.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "platform/base/Bundle.h"
#include "platform/base/Exception.h"

namespace orvix {

using namespace zentile;

namespace {

constexpr std::int64_t kThicknessEntries = 51;  // 0 mm to 50 mm

// The English text is itself the lookup key, so rewording a title in this code also changes which
// translation is looked up.
std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

using Mode = OrvixLayoutMode;
bool isMode(std::uint64_t mode, Mode a) { return mode == static_cast<std::uint64_t>(a); }

// Only the title is localised; the image name goes through unchanged. Without an image name the
// panel's tile falls back to its default picture.
TovMenuModel::Ref item(const std::string& english, const std::optional<std::string>& image, std::int64_t tag,
                       bool enabled, std::int64_t group) {
    return TovMenuModel::create(localized(english), image, tag, enabled, group);
}

}  // namespace

TovMenuController::Ref TovMenuController::create() { return Ref(new TovMenuController()); }

std::uint64_t TovMenuController::collaboratingType() const {
    auto model = collaborationModel();
    // Having no collaboration model counts as not collaborating, so entries reserved for working
    // alone stay on offer.
    return model ? model->collaboratingType() : CollaboratingTypeNone;
}

std::uint64_t TovMenuController::layoutMode() const {
    auto controller = viewLayoutController();
    // Without a layout controller the mode reads as 0, so callers need no null test of their own.
    return controller ? static_cast<std::uint64_t>(controller->layoutMode()) : 0;
}

void TovMenuController::computeFlags() {
    // Both conditions are needed: permission to interact and a ready app. These values are stored,
    // not live, so they must be worked out again before a tree is built from changed state.
    _isMenuEnabled = _allowedToInteract && _appStatusReady;
    _isCollaborationParticipant = collaboratingType() == CollaboratingTypeParticipant;
}

TovMenuModel::Ref TovMenuController::makeRoot() const {
    // The root carries the same tag as the View Mode entry below it, so the tag alone does not
    // tell the two apart.
    return TovMenuModel::create(localized("Main menu"), TovMenuTagViewMode, true, TovMenuGroupRoot);
}

TovMenuModel::Ref TovMenuController::createMainMenu() {
    // Many entries depend on the layout mode, so a missing layout controller is treated as a
    // caller's error here. The basic menu has no such demand.
    if (!viewLayoutController())
        throw base::Exception(base::NSInternalInconsistencyException,
                              "Creating main menu with viewlayoutcontroller intialized");
    // Must come before the entry methods, which read the flags it sets.
    computeFlags();
    auto root = makeRoot();
    // The panel appends items to their section in the order it meets them, so moving one of these
    // calls moves its tile within the section.
    createViewModeMenu(root);
    createLayoutViewMenu(root);
    createMeasureMenu(root);
    createCineMenu(root);
    createCollaborationMenu(root);
    createPresetsMenu(root);
    createResetMenu(root);
    createThicknessMenu(root);
    createLensMenu(root);
    createImageExchangeMenu(root);
    createLinkedScrollMenu(root);
    // This second kind of linked scrolling depends on the server's version as well as on the
    // conditions its own method checks.
    if (OrvixVersionCompatibility::serverSupportsLinkedScrollingBySliceNumber())
        createLinkedScrollBySliceNumberMenu(root);
    createMetaDataMenu(root);
    createGspsMenu(root);
    createJpegMenu(root);
    createDictationMenu(root);
    createAppStateViewerMenu(root);
    createHelpMenu(root, true);
    createLogoutMenu(root);
    return root;
}

// The short menu reads no layout, so it can be built before a viewer has one. The caller decides
// whether Help can be used; the main menu always enables it.
TovMenuModel::Ref TovMenuController::createBasicMenuWithHelpEnabled(bool helpEnabled) {
    computeFlags();
    auto root = makeRoot();
    createAppStateViewerMenu(root);
    createHelpMenu(root, helpEnabled);
    createLogoutMenu(root);
    return root;
}

// Does not refresh the flags: the entry uses those left by the last tree built. Cine's own
// conditions still apply, so the root may come back unchanged, and an added entry lands after
// those already there.
void TovMenuController::addCineOptionToMenu(const TovMenuModel::Ref& root) { createCineMenu(root); }

TovMenuModel::Ref TovMenuController::createPresetSubMenu() {
    // Null means that there is no preset menu at all, whereas a missing layout controller gives a
    // root without children. Callers have to expect both.
    if (!_usingServerRendering) return nullptr;
    computeFlags();
    auto root = item("Presets", "Presets", TovMenuTagPresets, _isMenuEnabled, TovMenuGroupTools);
    auto controller = viewLayoutController();
    if (!controller) return root;
    const auto presets = controller->presetsList();
    const std::int64_t selected = controller->selectedPreset();
    for (std::size_t i = 0; i < presets.size(); ++i) {
        // Preset names are the server's and shown as they stand.
        auto child = TovMenuModel::create(presets[i], "Presets", TovMenuTagPresets, true, TovMenuGroupTools);
        // The index is the place in the controller's preset list. It ties a chosen tile back to
        // its preset, because all the children share one tag.
        child->setIndex(static_cast<std::int64_t>(i));
        // A negative selection marks nothing. With 2 selected, only the third child is marked.
        child->setSelected(selected >= 0 && selected == static_cast<std::int64_t>(i));
        root->childMenus().push_back(std::move(child));
    }
    return root;
}

TovMenuModel::Ref TovMenuController::createThicknessSubMenu() {
    const auto mode = layoutMode();
    // The same test as in createThicknessMenu, so the submenu can be built in just those states in
    // which the main menu offers its entry.
    if (!_usingServerRendering || !(isMode(mode, Mode::mipMprThickSlab) || isMode(mode, Mode::mipMpr))) return nullptr;
    computeFlags();
    auto root = item("Slab Thickness", std::nullopt, TovMenuTagSlabThickness, _isMenuEnabled, TovMenuGroupTools);
    // Looked up once, ahead of the loop, as the same pattern serves all the titles.
    const std::string format = localized("%d mm");
    for (std::int64_t i = 0; i < kThicknessEntries; ++i) {
        const auto at = format.find("%d");
        // Puts the number in place of the first "%d", wherever the translation has it: for 5, "%d
        // mm" becomes "5 mm". A translation without the placeholder is used as it stands.
        const std::string title =
            at == std::string::npos ? format : format.substr(0, at) + std::to_string(i) + format.substr(at + 2);
        auto child = TovMenuModel::create(title, "Thickness", TovMenuTagSlabThickness, true, TovMenuGroupTools);
        child->setIndex(i);
        // The index is the thickness in millimetres, so it can be compared directly. A current
        // value that equals none of 0 to 50 leaves all entries unmarked.
        child->setSelected(i == _slabThickness);
        root->childMenus().push_back(std::move(child));
    }
    return root;
}

void TovMenuController::createViewModeMenu(const TovMenuModel::Ref& parent) {
    if (!notParticipant() || !_appStatusReady) return;
    auto menu = item("View Mode", std::nullopt, TovMenuTagViewMode, _isMenuEnabled, TovMenuGroupView);
    const auto mode = layoutMode();
    if (auto controller = viewLayoutController(); controller && controller->layoutModel()) {
        const auto& model = controller->layoutModel();
        // The model's two answers play different parts: enabled decides whether the mode is
        // listed, available whether its tile can be chosen.
        if (model->twoDEnabled()) {
            auto child = item("2D", "2D", TovMenuTag2D, model->twoDAvailable(), TovMenuGroupView);
            child->setSelected(isMode(mode, Mode::single2D));
            menu->childMenus().push_back(std::move(child));
        }
        // While non-DICOM content is visible, 3D and MIP/MPR are left out whatever the model says;
        // 2D is not affected.
        if (model->threeDEnabled() && !_isNonDicomVisible) {
            auto child = item("3D", "3D", TovMenuTag3D, model->threeDAvailable(), TovMenuGroupView);
            child->setSelected(isMode(mode, Mode::single3D));
            menu->childMenus().push_back(std::move(child));
        }
        if (model->mipMprEnabled() && !_isNonDicomVisible) {
            auto child = item("MIP/MPR", "MipMpr", TovMenuTagMipMpr, model->mipMprAvailable(), TovMenuGroupView);
            child->setSelected(isMode(mode, Mode::mipMprThickSlab));
            menu->childMenus().push_back(std::move(child));
        }
    }
    parent->childMenus().push_back(std::move(menu));
}

void TovMenuController::createLayoutViewMenu(const TovMenuModel::Ref& parent) {
    // Offered on iPad only, and not during dictation. createDictationMenu has the matching rule,
    // leaving its entry out in split view.
    if (!notParticipant() || !_appStatusReady || !TovDeviceUtilities::isIPad() || _isDictationActive) return;
    auto menu = item("Layouts", std::nullopt, TovMenuTagLayouts, _isMenuEnabled, TovMenuGroupView);
    const auto mode = layoutMode();
    // The one child is the change on offer, not the current state: either split mode offers the
    // single view, and other modes offer the split.
    if (isMode(mode, Mode::splitSideBySide) || isMode(mode, Mode::splitOneAboveOther))
        menu->childMenus().push_back(item("Single View", "SingleLayout", TovMenuTagSingleView, true, TovMenuGroupView));
    else
        menu->childMenus().push_back(item("Split View", "SplitLayout", TovMenuTagSplitView, true, TovMenuGroupView));
    parent->childMenus().push_back(std::move(menu));
}

void TovMenuController::createMeasureMenu(const TovMenuModel::Ref& parent) {
    const auto mode = layoutMode();
    // Measuring is offered in the single 2D mode and the two split modes, so for instance single
    // 3D has no such entry.
    const bool modeAllows = isMode(mode, Mode::single2D) || isMode(mode, Mode::splitSideBySide) ||
                            isMode(mode, Mode::splitOneAboveOther);
    if (!modeAllows || !notParticipant() || !_usingServerRendering) return;
    parent->childMenus().push_back(
        item("Measure", "MeasurementTools", TovMenuTagMeasure, _isMenuEnabled, TovMenuGroupTools));
}

void TovMenuController::createCineMenu(const TovMenuModel::Ref& parent) {
    // Stricter than the participant test used elsewhere: collaboration in any role removes Cine,
    // not just taking part in someone else's session.
    if (!isMode(layoutMode(), Mode::single2D) || collaboratingType() != CollaboratingTypeNone || !_usingServerRendering)
        return;
    parent->childMenus().push_back(item("Cine", "MobileCineIcon", TovMenuTagCine, _isMenuEnabled, TovMenuGroupTools));
}

void TovMenuController::createCollaborationMenu(const TovMenuModel::Ref& parent) {
    // Added without conditions and enabled by the app status alone, so a user who may not interact
    // with the images can still reach it.
    parent->childMenus().push_back(
        item("Collaboration", "CollabList", TovMenuTagCollaboration, _appStatusReady, TovMenuGroupTools));
}

void TovMenuController::createPresetsMenu(const TovMenuModel::Ref& parent) {
    if (!_usingServerRendering) return;
    parent->childMenus().push_back(item("Presets", "Presets", TovMenuTagPresets, _isMenuEnabled, TovMenuGroupTools));
}

void TovMenuController::createResetMenu(const TovMenuModel::Ref& parent) {
    // Enabled by the permission to interact alone; the app status is not consulted here.
    parent->childMenus().push_back(item("Reset", "Reset", TovMenuTagReset, _allowedToInteract, TovMenuGroupTools));
}

void TovMenuController::createThicknessMenu(const TovMenuModel::Ref& parent) {
    const auto mode = layoutMode();
    if (!_usingServerRendering || !(isMode(mode, Mode::mipMprThickSlab) || isMode(mode, Mode::mipMpr))) return;
    parent->childMenus().push_back(
        item("Slab Thickness", "Thickness", TovMenuTagSlabThickness, _isMenuEnabled, TovMenuGroupTools));
}

void TovMenuController::createLensMenu(const TovMenuModel::Ref& parent) {
    // The lens belongs to single 3D mode alone, and needs server rendering.
    if (!_usingServerRendering || !isMode(layoutMode(), Mode::single3D)) return;
    parent->childMenus().push_back(item("Lens", "Search", TovMenuTagLens, _isMenuEnabled, TovMenuGroupTools));
}

void TovMenuController::createImageExchangeMenu(const TovMenuModel::Ref& parent) {
    if (!_isImageExchangeEnabled || !notParticipant()) return;
    parent->childMenus().push_back(item("Share Study", "Share", TovMenuTagShareStudy, _appStatusReady, TovMenuGroupTools));
}

void TovMenuController::createLinkedScrollMenu(const TovMenuModel::Ref& parent) {
    if (!notParticipant() || !_appStatusReady || !_isSplitView) return;
    auto menu = item("Linked Scrolling", std::nullopt, TovMenuTagLinkedScrolling, _isMenuEnabled, TovMenuGroupTools);
    // The child shows the state now in force, unlike the Layouts entry: while linking is on, the
    // "On" item is listed with its own tag.
    if (_isLinkScrollingEnabled)
        menu->childMenus().push_back(
            item("Link On Position", "LinkScrollingOn", TovMenuTagLinkOnPosition, true, TovMenuGroupTools));
    else
        menu->childMenus().push_back(
            item("Link Off Position", "LinkScrollingOff", TovMenuTagLinkOffPosition, true, TovMenuGroupTools));
    parent->childMenus().push_back(std::move(menu));
}

void TovMenuController::createLinkedScrollBySliceNumberMenu(const TovMenuModel::Ref& parent) {
    if (!notParticipant() || !_appStatusReady || !_isSplitView) return;
    // The title matches the entry for linking by position, but tag and flag are separate. In the
    // panel the children stand in for their parents, so their different titles keep the two apart.
    auto menu = item("Linked Scrolling", std::nullopt, TovMenuTagLinkedScrollingBySliceNumber, _isMenuEnabled,
                     TovMenuGroupTools);
    if (_isLinkScrollingBySliceNumberEnabled)
        menu->childMenus().push_back(
            item("Link On Number", "LinkScrollingOn", TovMenuTagLinkOnNumber, true, TovMenuGroupTools));
    else
        menu->childMenus().push_back(
            item("Link Off Number", "LinkScrollingOff", TovMenuTagLinkOffNumber, true, TovMenuGroupTools));
    parent->childMenus().push_back(std::move(menu));
}

void TovMenuController::createMetaDataMenu(const TovMenuModel::Ref& parent) {
    if (!notParticipant() || !_isDicomVisible) return;
    static const char* const kImages[] = {"MetadataOff", "MetadataLimited", "MetadataFull"};
    // Must come before the array is indexed, as there are only three pictures, for states 0 to 2.
    if (_metadataState > 2) return;
    // The state picks both the picture and the tag: state 1 gives "MetadataLimited" and the tag
    // one above TovMenuTagMetadataOff. The three tags therefore have to stay consecutive and in
    // the order of the pictures.
    parent->childMenus().push_back(item("Metadata Display", kImages[_metadataState],
                                        TovMenuTagMetadataOff + static_cast<std::int64_t>(_metadataState),
                                        _appStatusReady, TovMenuGroupTools));
}

void TovMenuController::createGspsMenu(const TovMenuModel::Ref& parent) {
    const auto mode = layoutMode();
    if (!notParticipant() || !_usingServerRendering || isMode(mode, Mode::single3D) ||
        isMode(mode, Mode::mipMprThickSlab))
        return;
    auto menu = item("GSPS Display", std::nullopt, TovMenuTagGsps, _appStatusReady, TovMenuGroupTools);
    // As with linked scrolling, the child names the current state and carries that state's tag.
    if (_isGSPSEnabled)
        menu->childMenus().push_back(item("GSPS On", "GSPSOn", TovMenuTagGspsOn, true, TovMenuGroupTools));
    else
        menu->childMenus().push_back(item("GSPS Off", "GSPSOff", TovMenuTagGspsOff, true, TovMenuGroupTools));
    parent->childMenus().push_back(std::move(menu));
}

void TovMenuController::createJpegMenu(const TovMenuModel::Ref& parent) {
    if (!notParticipant() || !_usingServerRendering) return;
    parent->childMenus().push_back(
        item("JPEG Quality", "ImageQuality", TovMenuTagJpegQuality, _appStatusReady, TovMenuGroupTools));
}

void TovMenuController::createDictationMenu(const TovMenuModel::Ref& parent) {
    // Dictation needs a user working alone with a single view; collaboration of any type, a split
    // view or visible non-DICOM content removes the entry.
    if (collaboratingType() != CollaboratingTypeNone || !_isDictationEnabled || _isSplitView || _isNonDicomVisible)
        return;
    parent->childMenus().push_back(
        item("Dictation", "Dictation", TovMenuTagDictation, _appStatusReady, TovMenuGroupTools));
}

void TovMenuController::createAppStateViewerMenu(const TovMenuModel::Ref& parent) {
    // The entry exists only where the app's configuration has the feature, and it is then enabled
    // whatever the other flags say.
    if (!AppConfiguration::sharedAppConfiguration()->hasFeature(AppFeatureAppStateDisplay)) return;
    // Shown as it stands, not localised.
    parent->childMenus().push_back(
        TovMenuModel::create("App State Viewer", std::nullopt, TovMenuTagAppStateViewer, true, TovMenuGroupOther));
}

void TovMenuController::createHelpMenu(const TovMenuModel::Ref& parent, bool isHelpEnabled) {
    parent->childMenus().push_back(item("Help", "Help", TovMenuTagHelp, isHelpEnabled, TovMenuGroupOther));
}

void TovMenuController::createLogoutMenu(const TovMenuModel::Ref& parent) {
    // Has no condition and is enabled in both the main and the basic menu, so the session can be
    // ended even while the app is not ready.
    parent->childMenus().push_back(item("Logout", "EndSession", TovMenuTagLogout, true, TovMenuGroupOther));
}

}  // namespace orvix
