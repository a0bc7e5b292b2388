#pragma once
// One point of a stroke, normalised (0..1 over the shown picture) or in a layer's points.
#include <memory>
#include <string>

#include "platform/base/Object.h"
#include "platform/graphics/Geometry.h"

namespace zentile {

class ZTPoint : public base::Object {
public:
    static std::shared_ptr<ZTPoint> create(ui::Point point = {}) {
        auto p = std::shared_ptr<ZTPoint>(new ZTPoint());
        p->_point = point;
        return p;
    }

    ui::Point point() const { return _point; }
    void setPoint(ui::Point point) { _point = point; }
    // "ZTPoint<%p> x: %f y: %f"
    std::string description() const override;

private:
    ZTPoint() = default;

    ui::Point _point;
};

}  // namespace zentile
