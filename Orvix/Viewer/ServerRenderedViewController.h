#pragma once
// The screen controller of one cell that shows a server-rendered view. It makes and owns the view (its root view)
// and the view's remote input, owns the cell's interaction modes ("Navigate", "Measure") and switches them as the
// state's "<kind path>/InteractionMode" says, keeps the view's input transmission equal to the collaboration
// model's right, and shows the key-object icon while the image on display is one of the series' key objects.
//
// The state listeners are registered while the view is on screen. The modes are made on first use, the navigate
// mode active first. A memory warning leaves a view that is on screen as it is (its mode and listeners stay).
//
// Main thread only; the imaging session is held weakly.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Zentile/Utility/ZTGuid.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/ViewController.h"

namespace zentile {
class ZTAcetateToolset;
class ZTMouseEventArgs;
class ZTValueChangedEventArgs;
class ZTXmlStateManager;
}  // namespace zentile

namespace orvix {

class ClientEngineViewInteractionController;
class ImagingServiceController;
class InteractionModeController;
class KOIconImageView;
class ServerRenderedView;
class TOVViewInfo;

class ServerRenderedViewController : public ui::ViewController {
public:
    using Ref = std::shared_ptr<ServerRenderedViewController>;
    // Modes by name, in the order they were made: one of each mode of the InteractionModeRegistry, by rank
    // ("Navigate" first).
    using InteractionModes = std::vector<std::pair<std::string, std::shared_ptr<InteractionModeController>>>;

    // initWithViewInfo:acetateToolset:imagingService:. The view info gives the view's identifier, type and name;
    // a named view attaches and connects on the server once it is in a window.
    static Ref create(const std::shared_ptr<TOVViewInfo>& viewInfo, const std::shared_ptr<zentile::ZTAcetateToolset>& toolset,
                      const std::shared_ptr<ImagingServiceController>& imagingService);
    ~ServerRenderedViewController() override;

    // createServerRenderedViewWithViewInfo:acetateToolset:imagingService:
    static std::shared_ptr<ServerRenderedView> createServerRenderedView(
        const std::shared_ptr<TOVViewInfo>& viewInfo, const std::shared_ptr<zentile::ZTAcetateToolset>& toolset,
        const std::shared_ptr<ImagingServiceController>& imagingService);

    // ---- forwarders to the view
    void resize();
    void refresh();
    void clearView();
    void detachView();
    std::optional<std::string> viewName() const;
    zentile::ZTGuid::Ref viewGuid() const;
    bool isConnected() const;
    void queueMouseEvent(const std::shared_ptr<zentile::ZTMouseEventArgs>& event);
    // A point in view points, in image pixels.
    ui::Point locationFromLocalPoint(ui::Point point) const;
    // Makes the view the active view of its markup toolset.
    void updateAcetateToolset();

    // Key 36 down and up.
    void reset();
    void cancelCurrentInteractions();

    // ---- modes
    // Made on first use, with the navigate mode activated.
    const InteractionModes& availableInteractionModeControllers();
    std::shared_ptr<InteractionModeController> interactionModeControllerNamed(const std::string& name);
    std::shared_ptr<InteractionModeController> activeInteractionModeController();
    // Deactivates every mode, then activates the named one; an unknown name leaves none active.
    void activateInteractionControllerFor(const std::string& modeName);
    // Follows "<kind path>/InteractionMode" (for a view with a kind path), then updateInputTransmissionEnabled.
    void updateMobileClientInteractionEnabled();
    // The view's input transmission = the collaboration model's collaborationCanInteract.
    void updateInputTransmissionEnabled();

    bool isAudioVideoVisible() const { return _isAudioVideoVisible; }
    void setIsAudioVideoVisible(bool visible);

    // ---- key objects
    void setKoSopInstanceUids(std::set<std::string> uids);
    const std::set<std::string>& koSopInstanceUIDs() const { return _koSopInstanceUIDs; }
    // "/ViewList/GUID-<identifier>/CurrentSopInstanceUid"
    std::string koAppStatePath() const;
    std::optional<std::string> currentKoAppStateValue() const;
    bool hasKoAtCurrentAppState() const;

    // ---- state listeners
    void addAppstateListeners();
    void removeAppStateListeners();
    void ztInteractionModeListener(const std::shared_ptr<zentile::ZTValueChangedEventArgs>& args);
    void sopInstanceUIDChangedListener(const std::shared_ptr<zentile::ZTValueChangedEventArgs>& args);

    // ---- lifecycle
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;
    // After the base's: the view's resize, then its refresh.
    void viewWillTransitionToSize(const ui::Size& size,
                                  const std::shared_ptr<ui::TransitionCoordinator>& coordinator) override;
    // The view's resize, then its refresh (the size-transition step).
    void resizeAndRefreshForNewSize();

    // ---- accessors
    std::shared_ptr<ImagingServiceController> imagingService() const { return _imagingService.lock(); }
    const std::shared_ptr<ClientEngineViewInteractionController>& viewInteractionController() const {
        return _viewInteractionController;
    }
    void setViewInteractionController(std::shared_ptr<ClientEngineViewInteractionController> controller) {
        _viewInteractionController = std::move(controller);
    }
    const std::shared_ptr<ServerRenderedView>& serverRenderedView() const { return _serverRenderedView; }
    const std::shared_ptr<KOIconImageView>& koIconImageView() const { return _koIconImageView; }

    // A desktop's keys step slices as the wheel does, through the remote input and its gates: Up and Down one
    // notch up or down, Page Up and Page Down kPageSlices, Home and End to the first and the last slice.
    static constexpr std::int64_t kPageSlices = 10;
    static constexpr std::int64_t kAllSlices = 10000;  // more than any stack has
    bool pressKey(ui::KeyCommand key) override;

    bool isKindOfClassNamed(std::string_view name) const override;

private:
    ServerRenderedViewController() = default;
    void initWithViewInfo(const std::shared_ptr<TOVViewInfo>& viewInfo,
                          const std::shared_ptr<zentile::ZTAcetateToolset>& toolset,
                          const std::shared_ptr<ImagingServiceController>& imagingService);
    std::shared_ptr<zentile::ZTXmlStateManager> stateManager() const;
    std::optional<std::string> interactionModePath() const;

    bool _isAudioVideoVisible = false;
    std::weak_ptr<ImagingServiceController> _imagingService;
    std::shared_ptr<ClientEngineViewInteractionController> _viewInteractionController;
    std::shared_ptr<ServerRenderedView> _serverRenderedView;
    std::shared_ptr<KOIconImageView> _koIconImageView;
    std::set<std::string> _koSopInstanceUIDs;
    std::optional<InteractionModes> _availableInteractionModeControllers;

    // The state manager and paths the listeners were registered with, so that they go from the same ones.
    std::weak_ptr<zentile::ZTXmlStateManager> _listenerStateManager;
    std::optional<std::string> _listenedModePath;
    std::optional<std::string> _listenedKoPath;
};

}  // namespace orvix
