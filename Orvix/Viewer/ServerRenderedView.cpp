/*
 * Ties one server-drawn picture surface to the app's notifications and to wheel input. Creation
 * makes the shared object first and initialises it afterwards, so that it can subscribe to its own
 * picture event. Each picture then reaches one handler, which posts a data-changed notification
 * and, if the picture's parameters say a timing run has started, the finishing event. A table
 * links type texts, type numbers and state paths. Wheel input goes out through the view
 * controller, and the leftover fraction is kept between calls.
 */
#include "Orvix/Viewer/ServerRenderedView.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "Zentile/Events/ZTEventPublisher.h"
#include "Orvix/Device/TovDeviceUtilities.h"
#include "Orvix/Logging/TtfsLogger.h"
#include "Zentile/Renderers/ZTViewUpdatedEventArgs.h"
#include "Orvix/Viewer/ClientEngineViewInteractionController.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "Orvix/Viewer/ViewerStateText.h"
#include "platform/base/Clock.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Selector.h"

namespace orvix {

using namespace zentile;

namespace {

struct TypeEntry {
    const char* description;
    std::uint64_t type;
    const char* path;
};

// The four MipMpr kinds share one path, so a path can't be turned back into a type. For example
// "MipMprOrtho1" gives type 5, and type 5 gives "/MipMprView".
constexpr std::array<TypeEntry, 6> kTypes{{
    {"2d", ServerViewType2D, "/Single2DView"},
    {"3d", ServerViewType3D, "/Single3DView"},
    {"MipMprThickSlab", ServerViewTypeMipMprThickSlab, "/MipMprView"},
    {"MipMprAcquisition", ServerViewTypeMipMprAcquisition, "/MipMprView"},
    {"MipMprOrtho1", ServerViewTypeMipMprOrtho1, "/MipMprView"},
    {"MipMprOrtho2", ServerViewTypeMipMprOrtho2, "/MipMprView"},
}};

base::Selector viewUpdatedSelector() {
    return base::Selector(&ServerRenderedView::onServerRenderedViewUpdated, "onServerRenderedViewUpdated:");
}

}  // namespace

ServerRenderedView::Ref ServerRenderedView::create(const std::shared_ptr<ZTFramework>& framework) {
    return create(framework, ui::Rect::zero());
}

ServerRenderedView::Ref ServerRenderedView::create(const std::shared_ptr<ZTFramework>& framework,
                                                   const ui::Rect& frame) {
    auto view = Ref(new ServerRenderedView());
    view->initServerRenderedView(framework, frame);
    return view;
}

void ServerRenderedView::initServerRenderedView(const std::shared_ptr<ZTFramework>& framework,
                                                const ui::Rect& frame) {
    ZTView::initWithFramework(framework, frame);
    setMultipleTouchEnabled(true);
    _viewType = ServerViewTypeNone;
    _guid = ZTGuid::emptyGuid();
    // One pixel per point on a dense screen: the pictures are asked for and shown at content scale 1.
    if (TovDeviceUtilities::hasRetinaDisplay()) setViewUsesPointScale(false);
    // weak_from_this is empty until a shared pointer owns the view, so this step can't move into
    // the constructor.
    if (const auto& publisher = viewUpdated()) {
        publisher->addSubscriber(weak_from_this(), viewUpdatedSelector());
        _subscribedViewUpdated = publisher;
    }
}

ServerRenderedView::~ServerRenderedView() {
    // The weak self has already expired here, so the subscription is removed by raw address.
    if (auto publisher = _subscribedViewUpdated.lock()) publisher->removeSubscribersForTarget(this);
}

std::optional<std::uint64_t> ServerRenderedView::viewTypeForDescription(const std::string& description) {
    for (const auto& entry : kTypes)
        if (description == entry.description) return entry.type;
    return std::nullopt;
}

std::optional<std::string> ServerRenderedView::viewTypePathForType(std::uint64_t viewType) {
    for (const auto& entry : kTypes)
        if (viewType == entry.type) return std::string(entry.path);
    return std::nullopt;
}

void ServerRenderedView::setViewTypeFromDescription(const std::string& description) {
    if (auto type = viewTypeForDescription(description)) _viewType = *type;
}

std::optional<std::string> ServerRenderedView::viewTypePath() const { return viewTypePathForType(_viewType); }

void ServerRenderedView::onServerRenderedViewUpdated(const std::shared_ptr<ZTViewUpdatedEventArgs>& args) {
    auto center = base::NotificationCenter::defaultCenter();
    // Posted before the arguments are looked at, so observers hear of a picture even when it comes
    // without them.
    center->postNotification(ImagingViewsDataChangedNotification);
    if (!args) return;
    const auto& parameters = args->encodingParameters();
    const base::Value* state = parameters.find(TtfsStateKey);
    if (!state || !state->isText()) return;
    // Only a picture marked as started ends a measurement; the event carries Finished and the
    // wall-clock time at which this handler ran.
    if (TtfsLogger::stateForString(state->textValue()) != TtfsLogger::Started) return;
    base::Dictionary userInfo;
    userInfo.set(TtfsStateKey, base::Value(static_cast<long>(TtfsLogger::Finished)));
    userInfo.set(TtfsTimeKey, base::Value(base::wallNow()));
    center->postNotification(TimeToFirstSliceEventNotification, nullptr, std::move(userInfo));
}

bool ServerRenderedView::isKindOfClassNamed(std::string_view name) const {
    return name == "ServerRenderedView" || ZTView::isKindOfClassNamed(name);
}

bool ServerRenderedView::scrollWheel(double steps) {
    auto controller = std::dynamic_pointer_cast<ServerRenderedViewController>(viewController());
    auto input = controller ? controller->viewInteractionController() : nullptr;
    if (!input) return false;
    // A NaN would stick in the running sum, so such a step is swallowed before it gets there.
    if (!std::isfinite(steps) || steps == 0) return true;
    // A precise wheel's fractions add up to whole notches; a turn the other way starts afresh.
    if ((_wheelSteps < 0) != (steps < 0)) _wheelSteps = 0;
    _wheelSteps += steps;
    // Tenths add up to a whole despite their rounding.
    const double whole = std::trunc(_wheelSteps + std::copysign(1e-9, _wheelSteps));
    // A stored 0.75 and a step of 0.5 make 1.25: one notch goes out and 0.25 stays. The whole
    // count is taken off before the cap, so a jump of 25 sends ten notches and the other fifteen
    // are dropped, not carried into later calls.
    _wheelSteps -= whole;
    // Capped while still a double, as a huge value would not fit the int.
    const int notches = static_cast<int>(std::min(std::fabs(whole), 10.0));
    const ui::Point centre = bounds().center();
    for (int i = 0; i < notches; ++i)
        input->cmdMouseWheel(static_cast<std::int64_t>(centre.x), static_cast<std::int64_t>(centre.y), steps > 0 ? 1 : -1,
                             0, 0);
    return true;
}

}  // namespace orvix
