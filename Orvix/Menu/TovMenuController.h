#pragma once
// Turns a snapshot of the viewer's state into the tree of the viewer's menu. The snapshot is set by the menu
// screen before each build; every build makes a new tree that the caller owns, and nothing of an earlier tree is
// kept or reused. The main menu needs the layout controller (its mode, layout model and presets) and raises
// NSInternalInconsistencyException without one; the short menu needs nothing. Main thread only.
#include <cstdint>
#include <memory>

#include "Orvix/Menu/TovMenuModel.h"
#include "platform/base/Object.h"

namespace orvix {

class ClientEngineCollaborationModel;
class OrvixLayoutController;

class TovMenuController : public base::Object {
public:
    using Ref = std::shared_ptr<TovMenuController>;
    static Ref create();

    // The root (title "Main menu", tag 0, group 3) of the full menu.
    TovMenuModel::Ref createMainMenu();
    // The root of the short menu: App State Viewer (when configured), Help, Logout.
    TovMenuModel::Ref createBasicMenuWithHelpEnabled(bool helpEnabled);
    // Appends the Cine item under its rule.
    void addCineOptionToMenu(const TovMenuModel::Ref& root);
    // The submenus' roots, or nothing when their rule does not hold.
    TovMenuModel::Ref createPresetSubMenu();
    TovMenuModel::Ref createThicknessSubMenu();

    // Each appends its item (with its children) to the parent when its rule holds.
    void createViewModeMenu(const TovMenuModel::Ref& parent);
    void createLayoutViewMenu(const TovMenuModel::Ref& parent);
    void createLinkedScrollMenu(const TovMenuModel::Ref& parent);
    void createLinkedScrollBySliceNumberMenu(const TovMenuModel::Ref& parent);
    void createPresetsMenu(const TovMenuModel::Ref& parent);
    void createMeasureMenu(const TovMenuModel::Ref& parent);
    void createCineMenu(const TovMenuModel::Ref& parent);
    void createLensMenu(const TovMenuModel::Ref& parent);
    void createThicknessMenu(const TovMenuModel::Ref& parent);
    void createCollaborationMenu(const TovMenuModel::Ref& parent);
    void createMetaDataMenu(const TovMenuModel::Ref& parent);
    void createJpegMenu(const TovMenuModel::Ref& parent);
    void createDictationMenu(const TovMenuModel::Ref& parent);
    void createGspsMenu(const TovMenuModel::Ref& parent);
    void createResetMenu(const TovMenuModel::Ref& parent);
    void createHelpMenu(const TovMenuModel::Ref& parent, bool isHelpEnabled);
    void createAppStateViewerMenu(const TovMenuModel::Ref& parent);
    void createImageExchangeMenu(const TovMenuModel::Ref& parent);
    void createLogoutMenu(const TovMenuModel::Ref& parent);

    // ---- the snapshot
    bool allowedToInteract() const { return _allowedToInteract; }
    void setAllowedToInteract(bool value) { _allowedToInteract = value; }
    bool usingServerRendering() const { return _usingServerRendering; }
    void setUsingServerRendering(bool value) { _usingServerRendering = value; }
    bool appStatusReady() const { return _appStatusReady; }
    void setAppStatusReady(bool value) { _appStatusReady = value; }
    bool isSplitView() const { return _isSplitView; }
    void setIsSplitView(bool value) { _isSplitView = value; }
    bool isGSPSEnabled() const { return _isGSPSEnabled; }
    void setIsGSPSEnabled(bool value) { _isGSPSEnabled = value; }
    bool isLinkScrollingEnabled() const { return _isLinkScrollingEnabled; }
    void setIsLinkScrollingEnabled(bool value) { _isLinkScrollingEnabled = value; }
    bool isLinkScrollingBySliceNumberEnabled() const { return _isLinkScrollingBySliceNumberEnabled; }
    void setIsLinkScrollingBySliceNumberEnabled(bool value) { _isLinkScrollingBySliceNumberEnabled = value; }
    bool isDictationEnabled() const { return _isDictationEnabled; }
    void setIsDictationEnabled(bool value) { _isDictationEnabled = value; }
    bool isDictationActive() const { return _isDictationActive; }
    void setIsDictationActive(bool value) { _isDictationActive = value; }
    bool isNonDicomVisible() const { return _isNonDicomVisible; }
    void setIsNonDicomVisible(bool value) { _isNonDicomVisible = value; }
    bool isDicomVisible() const { return _isDicomVisible; }
    void setIsDicomVisible(bool value) { _isDicomVisible = value; }
    bool isImageExchangeEnabled() const { return _isImageExchangeEnabled; }
    void setIsImageExchangeEnabled(bool value) { _isImageExchangeEnabled = value; }
    // Computed by each build.
    bool isMenuEnabled() const { return _isMenuEnabled; }
    bool isCollaborationParticipant() const { return _isCollaborationParticipant; }
    std::shared_ptr<OrvixLayoutController> viewLayoutController() const { return _viewLayoutController.lock(); }
    void setViewLayoutController(const std::shared_ptr<OrvixLayoutController>& controller) {
        _viewLayoutController = controller;
    }
    std::shared_ptr<ClientEngineCollaborationModel> collaborationModel() const { return _collaborationModel.lock(); }
    void setCollaborationModel(const std::shared_ptr<ClientEngineCollaborationModel>& model) {
        _collaborationModel = model;
    }
    std::int64_t slabThickness() const { return _slabThickness; }
    void setSlabThickness(std::int64_t index) { _slabThickness = index; }
    std::uint64_t metadataState() const { return _metadataState; }
    void setMetadataState(std::uint64_t state) { _metadataState = state; }

private:
    TovMenuController() = default;
    // Step 1 of every build: the two computed flags.
    void computeFlags();
    TovMenuModel::Ref makeRoot() const;
    // 0 none, 1 host, 2 participant; none without a collaboration model.
    std::uint64_t collaboratingType() const;
    // The layout controller's mode; single 2D without one.
    std::uint64_t layoutMode() const;
    bool notParticipant() const { return !_isCollaborationParticipant; }

    bool _allowedToInteract = false;
    bool _usingServerRendering = false;
    bool _appStatusReady = false;
    bool _isSplitView = false;
    bool _isGSPSEnabled = false;
    bool _isLinkScrollingEnabled = false;
    bool _isLinkScrollingBySliceNumberEnabled = false;
    bool _isDictationEnabled = false;
    bool _isDictationActive = false;
    bool _isNonDicomVisible = false;
    bool _isDicomVisible = false;
    bool _isImageExchangeEnabled = false;
    bool _isMenuEnabled = false;
    bool _isCollaborationParticipant = false;
    std::weak_ptr<OrvixLayoutController> _viewLayoutController;
    std::weak_ptr<ClientEngineCollaborationModel> _collaborationModel;
    std::int64_t _slabThickness = 0;
    std::uint64_t _metadataState = 0;
};

}  // namespace orvix
