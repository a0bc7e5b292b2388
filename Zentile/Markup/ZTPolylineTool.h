#pragma once
// Records freehand strokes on a view as markup "Polyline" and draws them as lines of width 3.
//
// A press inside the picture starts a stroke; moves extend it; the release ends it. Points are normalised and
// clipped to the unit square (Cohen-Sutherland): a stroke that leaves the picture ends its instance on the border
// and resumes in a new instance where it comes back. One instance holds at most 256 points; a longer stroke is a
// chain of instances, each beginning at the last point of the one before. The markup element "Markup" has the
// points as its text, "x,y" in "%.4f" joined by ";". Points that are not finite are never written. Events of a
// type the tool does not handle are ignored.
//
// Threads: main thread only (see ZTAcetateToolBase). The point list is guarded by its own lock in every access.
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Zentile/Markup/ZTAcetateToolBase.h"
#include "Zentile/Markup/ZTPoint.h"
#include "Zentile/Markup/ZTPolyline.h"
#include "platform/base/Value.h"
#include "platform/graphics/Geometry.h"

namespace zentile {

class ZTPolylineTool : public ZTAcetateToolBase {
public:
    static constexpr std::size_t kMaximumInstancePoints = 256;

    static std::shared_ptr<ZTPolylineTool> create();

    void onActivated() override;
    // Ends a stroke in progress; what was written stays.
    void onDeactivated() override;
    void onViewMouseEvent(const std::shared_ptr<ZTMouseEventArgs>& event) override;
    void draw(ZTCollaborationLayer& layer, const ZTGuid& sessionId, const ZTGuid& instanceId,
              const ZTXmlElement::Ref& markup, const ZTColor& defaultColor, ui::GraphicsContext& context) override;

    void addPoint(ui::Point point);
    // Starts a new instance at the point (picture pixels when normalize, else normalised): whether an instance
    // was started (no for a point outside the unit square, or while the local markup is not visible).
    bool startPolyline(double x, double y, bool normalize);
    // Extends the stroke to the point in picture pixels.
    void continuePolyline(double x, double y);
    void generateMarkup();
    static void renderPolyline(ui::GraphicsContext& context, const ZTPolyline& polyline);
    // The outcode of a point: 1 left of the square, 2 right of it, combined with 8 above or 4 below; 0 inside
    // (the border counts as inside).
    static int clipCode(double x, double y);
    // Clips the segment to the unit square, moving its ends to where it enters and leaves: 0 when it misses the
    // square, 1 when the second point was inside, 2 otherwise.
    static int clipLine(ui::Point& point1, ui::Point& point2);

    bool isDrawing() const { return _isDrawing; }
    bool outOfBounds() const { return _outOfBounds; }
    ui::Point lastPoint() const { return _lastPoint; }
    const ZTGuid::Ref& instanceId() const { return _instanceId; }
    void setInstanceId(ZTGuid::Ref instanceId) { _instanceId = std::move(instanceId); }
    const ZTXmlElement::Ref& markup() const { return _markup; }
    void setMarkup(ZTXmlElement::Ref markup) { _markup = std::move(markup); }
    const std::optional<base::Date>& lastUpdate() const { return _lastUpdate; }
    void setLastUpdate(std::optional<base::Date> date) { _lastUpdate = date; }
    // A copy of the current instance's points, normalised.
    std::vector<std::shared_ptr<ZTPoint>> points() const;
    void setPoints(std::vector<std::shared_ptr<ZTPoint>> points);

private:
    ZTPolylineTool() = default;
    ui::Point normalized(double x, double y) const;
    // Starts the next instance of the stroke at a point already normalised; logs when it cannot.
    bool restartAt(ui::Point point);

    bool _isDrawing = false;
    bool _outOfBounds = false;
    ui::Point _lastPoint;
    ZTXmlElement::Ref _markup;
    std::vector<std::shared_ptr<ZTPoint>> _points;
    ZTGuid::Ref _instanceId;
    std::optional<base::Date> _lastUpdate;

    mutable std::mutex _pointsLock;
};

}  // namespace zentile
