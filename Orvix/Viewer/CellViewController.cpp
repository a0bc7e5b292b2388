/*
 * Hosts one content view controller inside a container view and forwards the layout's requests to
 * it. The kind of content is found by casting at the time of the call, so requests meant for
 * server-rendered content do nothing, or give a neutral answer, for other content or an empty
 * cell. Showing and hiding content keep the child-controller link, the subview and the rendering
 * mode in step. Key-object UIDs that come before any content are held and handed over when content
 * is displayed.
 */
#include "Orvix/Viewer/CellViewController.h"

#include <functional>
#include <utility>

#include "Orvix/URLs/URLHelpers.h"
#include "Orvix/Viewer/NonDicomViewController.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "Orvix/URLs/URLHelpers.h"
#include "platform/graphics/Color.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace orvix {

using namespace zentile;

namespace {

// The cell's container: every touch, wheel turn or key under the pointer finds its target through hitTest, so a hit
// inside the cell is the cell given input, whatever the input then does.
class CellContainerView : public ui::View {
public:
    static std::shared_ptr<CellContainerView> create(const ui::Rect& frame, std::function<void()> givenInput) {
        auto view = std::shared_ptr<CellContainerView>(new CellContainerView(std::move(givenInput)));
        view->initWithFrame(frame);
        return view;
    }
    std::shared_ptr<ui::View> hitTest(ui::Point point, const ui::Event* event) override {
        // The base class picks the target first, so a point that hits nothing leaves the handler
        // uncalled. The handler runs during hit testing, before the hit view is returned to the
        // caller.
        auto hit = ui::View::hitTest(point, event);
        if (hit && _givenInput) _givenInput();
        return hit;
    }

private:
    explicit CellContainerView(std::function<void()> givenInput) : _givenInput(std::move(givenInput)) {}
    std::function<void()> _givenInput;
};

}  // namespace

std::shared_ptr<CellViewController> CellViewController::create(const ui::Rect& frame, ZTGuid::Ref cellGuid) {
    auto cell = std::shared_ptr<CellViewController>(new CellViewController());
    cell->_frame = frame;
    cell->_cellGuid = std::move(cellGuid);
    // Loading comes last because loadView reads _frame and needs a shared_ptr to already own the
    // cell for shared_from_this.
    cell->loadViewIfNeeded();
    return cell;
}

void CellViewController::loadView() {
    // The cell owns its view and the view owns this closure, so a strong capture would form a
    // cycle and neither would be freed.
    std::weak_ptr<CellViewController> weak = std::static_pointer_cast<CellViewController>(shared_from_this());
    auto view = CellContainerView::create(_frame, [weak] {
        auto self = weak.lock();
        if (self && self->_givenInput) self->_givenInput(*self);
    });
    view->setBackgroundColor(ui::Color::black());
    view->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleWidth |
                              ui::AutoresizingFlexibleRightMargin | ui::AutoresizingFlexibleTopMargin |
                              ui::AutoresizingFlexibleHeight | ui::AutoresizingFlexibleBottomMargin);
    view->setMultipleTouchEnabled(true);
    view->layer()->setBorderColor(ui::Color::white(0.5));
    // Width 0 keeps the border unseen; its colour is already set, so raising the width is enough
    // to show it.
    view->layer()->setBorderWidth(0);
    view->setClipsToBounds(true);
    setView(view);
}

std::shared_ptr<ServerRenderedViewController> CellViewController::serverRenderedContent() const {
    return std::dynamic_pointer_cast<ServerRenderedViewController>(_content);
}

std::shared_ptr<NonDicomViewController> CellViewController::nonDicomContent() const {
    return std::dynamic_pointer_cast<NonDicomViewController>(_content);
}

// Earlier content is not detached here, so a cell that already shows something must go through
// hideContentViewController first. _content is set before the UIDs are delivered, because
// setKoSopInstanceUids would otherwise take the cell for empty and store them again.
void CellViewController::displayContentViewController(const std::shared_ptr<ui::ViewController>& content) {
    if (!content) return;
    _content = content;
    addChildViewController(content);
    view()->addSubview(content->view());
    content->didMoveToParentViewController(self());
    updateRenderingMode();
    if (_cachedKoSopInstanceUIDs && !_cachedKoSopInstanceUIDs->empty()) {
        // A copy is passed because setKoSopInstanceUids takes a reference and, for content that is
        // not server-rendered, resets the very optional that holds the set.
        auto waiting = *_cachedKoSopInstanceUIDs;
        setKoSopInstanceUids(waiting);
        _cachedKoSopInstanceUIDs.reset();
    }
}

void CellViewController::hideContentViewController() {
    if (!_content) return;
    // This reference keeps the controller alive until the function ends, even if the parent link
    // and _content were its last owners.
    auto content = _content;
    content->willMoveToParentViewController(nullptr);
    // A view the layout has already taken elsewhere stays where it is.
    if (auto contentView = content->viewIfLoaded(); contentView && contentView->superview() == viewIfLoaded())
        contentView->removeFromSuperview();
    content->removeFromParentViewController();
    _content = nullptr;
    _renderingMode = CellRenderingMode::nothing;
}

void CellViewController::updateAcetateToolset() {
    if (auto content = serverRenderedContent()) content->updateAcetateToolset();
}

void CellViewController::queueMouseEvent(const std::shared_ptr<ZTMouseEventArgs>& event) {
    if (auto content = serverRenderedContent()) content->queueMouseEvent(event);
}

ui::Point CellViewController::locationFromLocalPoint(const ui::Point& point) const {
    if (auto content = serverRenderedContent()) return content->locationFromLocalPoint(point);
    return {0, 0};
}

bool CellViewController::hasServerRenderedViewWithViewName(const std::string& viewName) const {
    auto content = serverRenderedContent();
    // A content without a view name matches no name, not even an empty one, since an empty
    // optional differs from one holding "".
    return content && content->viewName() == std::optional<std::string>(viewName);
}

bool CellViewController::hasServerRenderedViewWithViewGuid(const ZTGuid::Ref& viewGuid) const {
    auto content = serverRenderedContent();
    auto guid = content ? content->viewGuid() : nullptr;
    // Guids are compared by value, so two distinct objects with equal contents match. A null on
    // either side gives false, even when both are null.
    return guid && viewGuid && *guid == *viewGuid;
}

bool CellViewController::isConnected() const {
    auto content = serverRenderedContent();
    return content && content->isConnected();
}

bool CellViewController::isDisplayingNonDicomUrl(const net::URL& url) const {
    auto content = nonDicomContent();
    if (!content) return false;
    // The stored text is turned into a URL first so that both sides are compared in their absolute
    // form; a text that yields no URL counts as not displayed.
    auto shown = URLFromUnencodedString(content->nonDicomUrl());
    return shown && shown->absoluteString() == url.absoluteString();
}

ZTGuid::Ref CellViewController::contentViewGuid() const {
    if (auto content = serverRenderedContent()) return content->viewGuid();
    if (auto content = nonDicomContent()) return content->viewGuid();
    return nullptr;
}

void CellViewController::cancelCurrentInteractions() {
    if (auto content = serverRenderedContent()) content->cancelCurrentInteractions();
}

void CellViewController::setKoSopInstanceUids(const std::set<std::string>& uids) {
    if (!_content) {
        // A later set replaces the waiting one instead of being merged with it: {A} followed by
        // {B} leaves {B}. An empty set therefore cancels what was waiting.
        _cachedKoSopInstanceUIDs = uids;
    } else if (auto content = serverRenderedContent()) {
        content->setKoSopInstanceUids(uids);
    } else {
        _cachedKoSopInstanceUIDs.reset();
    }
}

// The mode is derived from _content and does not follow it by itself, so it has to be refreshed
// after the content changes.
void CellViewController::updateRenderingMode() {
    if (serverRenderedContent())
        _renderingMode = CellRenderingMode::serverRendered;
    else if (nonDicomContent())
        _renderingMode = CellRenderingMode::nonDicom;
    else
        _renderingMode = CellRenderingMode::nothing;
}

bool CellViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "CellViewController" || ui::ViewController::isKindOfClassNamed(name);
}

}  // namespace orvix
