#pragma once
// The screen area of the viewer that shows the layout: one cell per sub-view of the layout model, placed by its
// normalised rectangle, each hosting the view controller of its view. It owns the layout controller and the
// manager of cells and view controllers, follows "/Layout/Changed" (rebuilding its cells when the server changes
// the layout outside a load) and "/ViewList" (view controllers for new views), keeps one progress display that it
// can centre on a cell, and passes the viewer's resize, refresh, clear, detach, reset and audio-video requests on
// to every view controller.
//
// Posts on the default notification centre, after a layout change outside a load:
// LayoutManagerUpdatedLayoutNotification, ClientEngineLayoutUpdatedNotification (object: the new TOVLayout), and
// in "Full Screen" SplitControllerDismissPopoverNotification and UpdateFullScreenPatientTitleNotification (user
// info "value": whether the enlarged view is not the one that was first before the change).
//
// A rebuild keeps the views it gives back in the layout view, hidden, until the new cells are in place, so a view
// that stays on screen keeps its connection; a view no new cell shows then leaves the window.
//
// In a layout of several cells, the cell given input last (a touch, the wheel or a key under the pointer, whatever
// the input did; the view it showed, in whichever cell a later layout puts it) is framed by a mark of its own above
// the cells ("activeCellMark", taking no touches), so the cells' own views keep their zero border; the mark hides
// in a one-cell layout and while no cell shows what was given input. A view that merely comes into a cell is not
// framed.
//
// Main thread only.
#include <memory>
#include <mutex>
#include <vector>

#include "Zentile/Utility/ZTGuid.h"
#include "Orvix/Viewer/TOVLayoutSubViewInfo.h"
#include "platform/base/Value.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/ViewController.h"

namespace zentile {
class ZTFramework;
class ZTValueChangedEventArgs;
}  // namespace zentile

namespace orvix {

class CellViewController;
class ImagingServiceController;
class OrvixLayoutController;
class OrvixLayoutViewControllerManager;
class OrvixProgressMonitorViewController;
class Server;

inline constexpr const char* SplitControllerDismissPopoverNotification =
    "com.tovanelabs.orvix.SplitControllerDismissPopover";
inline constexpr const char* UpdateFullScreenPatientTitleNotification =
    "com.tovanelabs.orvix.UpdateFullScreenPatientTitle";

class TovLayoutViewController : public ui::ViewController {
public:
    using CellViewControllers = std::vector<std::shared_ptr<CellViewController>>;

    // initWithFramework:server:imagingServiceController:
    static std::shared_ptr<TovLayoutViewController> create(const std::shared_ptr<zentile::ZTFramework>& framework,
                                                           const std::shared_ptr<Server>& server,
                                                           const std::shared_ptr<ImagingServiceController>& imaging);
    ~TovLayoutViewController() override;

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void didReceiveMemoryWarning() override;
    // The tablet's turn: asks the split layout that suits the new shape (not as a participant); a participant
    // rebuilds its cells, a host of the single layout sends its non-DICOM image positions again.
    void viewWillTransitionToSize(const ui::Size& size,
                                  const std::shared_ptr<ui::TransitionCoordinator>& coordinator) override;

    std::shared_ptr<CellViewController> cellViewControllerContaningViewWithViewGuid(const zentile::ZTGuid::Ref& viewGuid);
    std::shared_ptr<CellViewController> cellViewControllerWithCellGuid(const zentile::ZTGuid::Ref& cellGuid);
    // Over the cell of that identifier, or over the whole layout for none (or an identifier no sub-view has).
    // Made again when a memory warning released it.
    void startProgressSpinnerForCellGuid(const zentile::ZTGuid::Ref& cellGuid);
    void stopProgressSpinner();
    // The rectangle the progress display centres on: the cell's frame, or the layout view's frame.
    ui::Rect subFrameForCellGuid(const zentile::ZTGuid::Ref& cellGuid);
    void updateLayout();
    // (x·W, (1 − y − h)·H, w·W, h·H) for the normalised (x, y, w, h), origin bottom-left.
    ui::Rect frameFromNormalizedCellRect(const ui::Rect& rect);
    void updateAppStateWithImageCoordinates();
    void reset();
    void resizeNonDicom();
    void resize();
    void refresh();
    void clearView();
    void detachView();
    void createAcetateToolset();
    void setTargetAspectRatio(double ratio);
    double targetAspectRatio() const { return _targetAspectRatio; }
    void setIsAudioVideoVisible(bool visible);
    bool isAudioVideoVisible() const { return _isAudioVideoVisible; }
    bool isNonDicomVisible() const;
    bool isDicomVisible() const;
    void registerListeners();
    void unregisterListeners();
    bool isSecondViewDoubleClicked(const TOVLayoutSubViewInfo::Ref& subView) const;
    void ztViewListChangedListener(const std::shared_ptr<zentile::ZTValueChangedEventArgs>& args);
    void ztLayoutChangedListener(const std::shared_ptr<zentile::ZTValueChangedEventArgs>& args);

    const std::shared_ptr<CellViewControllers>& orderedCellViewControllers() const { return _orderedCellViewControllers; }
    const std::shared_ptr<OrvixLayoutController>& viewLayoutController() const { return _viewLayoutController; }
    std::shared_ptr<ImagingServiceController> imagingServiceController() const { return _imagingServiceController.lock(); }
    const std::shared_ptr<OrvixProgressMonitorViewController>& progressSpinner() const { return _progressSpinner; }
    const std::shared_ptr<OrvixLayoutViewControllerManager>& layoutManager() const { return _layoutManager; }
    const std::shared_ptr<ui::View>& activeCellMark() const { return _activeCellMark; }
    const std::vector<std::shared_ptr<ui::View>>& cellFrames() const { return _cellFrames; }
    void updateActiveCellMark();
    // The thin frames that mark the cells' bounds in a layout of more than one cell, made again with the cells.
    void frameCells();

    bool isKindOfClassNamed(std::string_view name) const override;

private:
    TovLayoutViewController() = default;
    void initWithFramework(const std::shared_ptr<zentile::ZTFramework>& framework, const std::shared_ptr<Server>& server,
                           const std::shared_ptr<ImagingServiceController>& imaging);
    void makeProgressSpinner();
    void cellGivenInput(CellViewController& cell);

    std::recursive_mutex _lock;
    std::shared_ptr<CellViewControllers> _orderedCellViewControllers;
    double _targetAspectRatio = 0;
    bool _isAudioVideoVisible = false;
    std::shared_ptr<OrvixLayoutController> _viewLayoutController;
    std::weak_ptr<ImagingServiceController> _imagingServiceController;
    std::shared_ptr<OrvixProgressMonitorViewController> _progressSpinner;
    std::shared_ptr<OrvixLayoutViewControllerManager> _layoutManager;
    bool _listenersRegistered = false;
    std::shared_ptr<ui::View> _activeCellMark;
    // The thin frames over the cells of a layout of more than one.
    std::vector<std::shared_ptr<ui::View>> _cellFrames;
    // What was given input last: the view a cell showed (it outlives the cells), or an empty cell.
    std::weak_ptr<ui::ViewController> _inputContent;
    zentile::ZTGuid::Ref _inputCellGuid;
};

}  // namespace orvix
