#pragma once
// Keeps the view controllers of the layout apart from its geometry: the cells of the current layout by cell
// identifier, and one view controller per view of the server's view list by view identifier (server-rendered, or
// non-DICOM for a "ClientView"). The layout's view controller throws its cells away at every rebuild while each
// view, with its connection, lives on here. It also owns the markup toolset every server-rendered view shares, with
// the cursor-position tool as its default and active tool.
//
// Keys are the lower-case texts of the identifiers. Only the manager's end removes view controllers.
// Main thread only.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Zentile/Utility/ZTGuid.h"
#include "Orvix/Viewer/TOVLayoutSubViewInfo.h"
#include "Orvix/Viewer/TOVViewInfo.h"
#include "platform/base/Object.h"
#include "platform/graphics/Geometry.h"

namespace ui {
class ViewController;
}  // namespace ui

namespace orvix {
class CellViewController;
class ImagingServiceController;
class NonDicomViewController;
class ServerRenderedViewController;
}  // namespace orvix

namespace zentile {
class ZTAcetateToolset;
class ZTCursorPositionTool;
}  // namespace zentile

namespace orvix {

class OrvixLayoutViewControllerManager : public base::Object {
public:
    // initWithImagingServiceController:
    static std::shared_ptr<OrvixLayoutViewControllerManager> create(
        const std::shared_ptr<ImagingServiceController>& imaging);
    ~OrvixLayoutViewControllerManager() override;

    // The first cell (in key order) whose server-rendered view has that identifier.
    std::shared_ptr<CellViewController> cellViewControllerContaningViewWithViewGuid(const zentile::ZTGuid::Ref& viewGuid);
    std::shared_ptr<CellViewController> cellViewControllerWithCellGuid(const zentile::ZTGuid::Ref& cellGuid);
    // A new cell under the view info's cell identifier, replacing an earlier one of that identifier.
    std::shared_ptr<CellViewController> createCellViewControllerWithViewInfo(const TOVViewInfo::Ref& viewInfo,
                                                                             const ui::Rect& cellFrame);
    // Non-DICOM (reading its state at once) for "ClientView", server-rendered otherwise.
    std::shared_ptr<ui::ViewController> createMissingViewController(const TOVLayoutSubViewInfo::Ref& subViewInfo);
    std::shared_ptr<ServerRenderedViewController> createServerRenderedViewControllerFromViewInfo(
        const TOVViewInfo::Ref& viewInfo);
    std::shared_ptr<NonDicomViewController> createNonDicomViewControllerFromViewInfo(const TOVViewInfo::Ref& viewInfo);
    void destroyServerRenderedViewControllers();
    void destroyNonDicomViewControllers();
    // Each cell gives its content back and leaves; the content stays in viewControllers.
    void destroyCellViewControllers();
    void updateInputTransmissionEnabled();
    // Makes the toolset and its cursor-position tool once; activates the tool at every call.
    void createAcetateToolset();
    // Creates the view controllers the list adds (a non-DICOM one reads its state at once); existing ones are
    // kept, unlisted ones are not removed.
    void createViewControllersFromViewList(const std::unordered_map<std::string, TOVViewInfo::Ref>& viewList);

    const std::map<std::string, std::shared_ptr<CellViewController>>& cellViewControllers() const {
        return _cellViewControllers;
    }
    const std::map<std::string, std::shared_ptr<NonDicomViewController>>& nonDicomViewControllers() const {
        return _nonDicomViewControllers;
    }
    const std::map<std::string, std::shared_ptr<ServerRenderedViewController>>& serverRenderedViewControllers() const {
        return _serverRenderedViewControllers;
    }
    const std::map<std::string, std::shared_ptr<ui::ViewController>>& viewControllers() const {
        return _viewControllers;
    }
    const std::shared_ptr<zentile::ZTCursorPositionTool>& cursorPositionTool() const { return _cursorPositionTool; }
    const std::shared_ptr<zentile::ZTAcetateToolset>& acetateToolset() const { return _acetateToolset; }
    std::shared_ptr<ImagingServiceController> imagingServiceController() const { return _imagingServiceController.lock(); }

private:
    OrvixLayoutViewControllerManager() = default;

    std::recursive_mutex _lock;
    std::map<std::string, std::shared_ptr<CellViewController>> _cellViewControllers;
    std::map<std::string, std::shared_ptr<NonDicomViewController>> _nonDicomViewControllers;
    std::map<std::string, std::shared_ptr<ServerRenderedViewController>> _serverRenderedViewControllers;
    std::map<std::string, std::shared_ptr<ui::ViewController>> _viewControllers;
    std::shared_ptr<zentile::ZTCursorPositionTool> _cursorPositionTool;
    std::shared_ptr<zentile::ZTAcetateToolset> _acetateToolset;
    std::weak_ptr<ImagingServiceController> _imagingServiceController;
};

}  // namespace orvix
