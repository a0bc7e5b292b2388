#pragma once
// The on-screen surface of one server-rendered view of the imaging session. The framework view does the remote
// work (image parts, connection, sizes, decoding, coordinate conversion, input queue); this class adds the kind of
// view the server made, the state path of that kind, the view's identifier in the server's view list, a
// notification on every new picture and the time-to-first-slice event when a picture says a measurement started.
//
// On a high-density screen (scale 2 or more) the view asks for and shows one pixel per point.
//
// Main thread only: the framework delivers pictures and fires viewUpdated there, and the notifications are posted
// synchronously on it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Zentile/Utility/ZTGuid.h"
#include "Zentile/Views/ZTView.h"

namespace zentile {

class ZTFramework;
class ZTViewUpdatedEventArgs;

}  // namespace zentile

namespace orvix {

inline constexpr const char* ImagingViewsDataChangedNotification = "com.tovanelabs.orvix.ImagingViewsDataChanged";

// The kinds of server view, by the "Type" text of the view list.
enum ServerViewType : std::uint64_t {
    ServerViewTypeNone = 0,
    ServerViewType2D = 1,                 // "2d"
    ServerViewType3D = 2,                 // "3d"
    ServerViewTypeMipMprThickSlab = 3,    // "MipMprThickSlab"
    ServerViewTypeMipMprAcquisition = 4,  // "MipMprAcquisition"
    ServerViewTypeMipMprOrtho1 = 5,       // "MipMprOrtho1"
    ServerViewTypeMipMprOrtho2 = 6,       // "MipMprOrtho2"
};

class ServerRenderedView : public zentile::ZTView {
public:
    using Ref = std::shared_ptr<ServerRenderedView>;

    // initWithFramework: (an empty frame) and initWithFramework:frame:. The framework may be null.
    static Ref create(const std::shared_ptr<zentile::ZTFramework>& framework);
    static Ref create(const std::shared_ptr<zentile::ZTFramework>& framework, const ui::Rect& frame);
    ~ServerRenderedView() override;

    // The type texts, compared exactly; a text not in the table leaves viewType as it was.
    void setViewTypeFromDescription(const std::string& description);
    // The state path of the view's kind; none for 0 or any value outside 1 to 6.
    std::optional<std::string> viewTypePath() const;
    static std::optional<std::string> viewTypePathForType(std::uint64_t viewType);
    static std::optional<std::uint64_t> viewTypeForDescription(const std::string& description);

    std::uint64_t viewType() const { return _viewType; }
    void setViewType(std::uint64_t viewType) { _viewType = viewType; }
    const zentile::ZTGuid::Ref& guid() const { return _guid; }
    void setGuid(zentile::ZTGuid::Ref guid) { _guid = std::move(guid); }

    // The subscriber of the view's own viewUpdated: "com.tovanelabs.orvix.ImagingViewsDataChanged" for every
    // picture, and the time-to-first-slice end for every picture whose "TtfsState" reads "Started" (any case).
    void onServerRenderedViewUpdated(const std::shared_ptr<zentile::ZTViewUpdatedEventArgs>& args);

    // A desktop's wheel steps slices: one notch up (steps > 0) or down per whole step, at most ten, through the
    // view controller's remote input (whose gates apply); fractions of a step add up until they make a whole one.
    // Taken whenever the view has a controller, so nothing behind it scrolls.
    bool scrollWheel(double steps) override;

    bool isKindOfClassNamed(std::string_view name) const override;

private:
    ServerRenderedView() = default;
    void initServerRenderedView(const std::shared_ptr<zentile::ZTFramework>& framework, const ui::Rect& frame);

    std::uint64_t _viewType = ServerViewTypeNone;
    zentile::ZTGuid::Ref _guid;
    // The publisher this view subscribed to, so that the subscription goes from the same object.
    std::weak_ptr<zentile::ZTEventPublisher> _subscribedViewUpdated;
    double _wheelSteps = 0;  // the wheel's fraction of a notch not yet sent
};

}  // namespace orvix
