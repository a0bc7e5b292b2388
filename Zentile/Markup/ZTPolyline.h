#pragma once
// A stroke about to be drawn: its points (in the layer's points) and its colour.
#include <memory>
#include <vector>

#include "Zentile/Geometry/ZTColor.h"
#include "Zentile/Markup/ZTPoint.h"
#include "platform/base/Object.h"

namespace zentile {

class ZTPolyline : public base::Object {
public:
    static std::shared_ptr<ZTPolyline> create() { return std::shared_ptr<ZTPolyline>(new ZTPolyline()); }

    const std::vector<std::shared_ptr<ZTPoint>>& points() const { return _points; }
    std::vector<std::shared_ptr<ZTPoint>>& mutablePoints() { return _points; }
    void setPoints(std::vector<std::shared_ptr<ZTPoint>> points) { _points = std::move(points); }
    const ZTColor& color() const { return _color; }
    void setColor(const ZTColor& color) { _color = color; }

private:
    ZTPolyline() = default;

    std::vector<std::shared_ptr<ZTPoint>> _points;
    ZTColor _color;
};

}  // namespace zentile
