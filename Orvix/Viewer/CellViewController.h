#pragma once
// One cell of the layout: a black container view at the cell's frame that hosts, as its child, the view controller
// of the view the layout places in it (server-rendered or non-DICOM). It answers the layout's questions about its
// view by asking that controller, and keeps key-object UIDs that arrive while it hosts nothing until a
// server-rendered view comes in. Cells live until the next rebuild of the layout; their content lives on in the
// layout's manager.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Zentile/Utility/ZTGuid.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/ViewController.h"

namespace net {
class URL;
}  // namespace net

namespace orvix {
class ServerRenderedViewController;
class NonDicomViewController;
}  // namespace orvix

namespace zentile {
class ZTMouseEventArgs;
}  // namespace zentile

namespace orvix {

enum class CellRenderingMode : std::uint64_t { nothing = 0, serverRendered = 1, nonDicom = 2 };

class CellViewController : public ui::ViewController {
public:
    // initWithFrame:cellGuid:
    static std::shared_ptr<CellViewController> create(const ui::Rect& frame, zentile::ZTGuid::Ref cellGuid);

    void loadView() override;

    // The content becomes the cell's child, its view the cell's view's subview; key-object UIDs waiting here go to it.
    void displayContentViewController(const std::shared_ptr<ui::ViewController>& content);
    // The content leaves the cell (it lives on elsewhere); nothing for an empty cell.
    void hideContentViewController();

    // Called whenever input (a touch, the wheel, a key under the pointer) reaches the cell's view.
    void setGivenInputHandler(std::function<void(CellViewController&)> handler) { _givenInput = std::move(handler); }

    void updateAcetateToolset();
    void queueMouseEvent(const std::shared_ptr<zentile::ZTMouseEventArgs>& event);
    // An image position for a point of the cell's view; (0, 0) unless the content is server-rendered.
    ui::Point locationFromLocalPoint(const ui::Point& point) const;
    bool hasServerRenderedViewWithViewName(const std::string& viewName) const;
    bool hasServerRenderedViewWithViewGuid(const zentile::ZTGuid::Ref& viewGuid) const;
    bool isConnected() const;
    bool isDisplayingNonDicomUrl(const net::URL& url) const;
    zentile::ZTGuid::Ref contentViewGuid() const;
    void cancelCurrentInteractions();
    // Waits while the cell is empty, goes to server-rendered content, and is dropped (with what waited) otherwise.
    void setKoSopInstanceUids(const std::set<std::string>& uids);
    void cacheKoSopInstanceUIDs(std::optional<std::set<std::string>> uids) { _cachedKoSopInstanceUIDs = std::move(uids); }
    void updateRenderingMode();

    const zentile::ZTGuid::Ref& cellGuid() const { return _cellGuid; }
    const std::shared_ptr<ui::ViewController>& content() const { return _content; }
    CellRenderingMode renderingMode() const { return _renderingMode; }
    const std::optional<std::set<std::string>>& cachedKoSopInstanceUIDs() const { return _cachedKoSopInstanceUIDs; }
    // The content when it is server-rendered, or non-DICOM.
    std::shared_ptr<ServerRenderedViewController> serverRenderedContent() const;
    std::shared_ptr<NonDicomViewController> nonDicomContent() const;

    bool isKindOfClassNamed(std::string_view name) const override;

private:
    CellViewController() = default;

    ui::Rect _frame;
    zentile::ZTGuid::Ref _cellGuid;
    std::shared_ptr<ui::ViewController> _content;
    CellRenderingMode _renderingMode = CellRenderingMode::nothing;
    std::optional<std::set<std::string>> _cachedKoSopInstanceUIDs = std::set<std::string>{};
    std::function<void(CellViewController&)> _givenInput;
};

}  // namespace orvix
