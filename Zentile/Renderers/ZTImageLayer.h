#pragma once
// A layer that holds one decoded picture and shows it only when asked (render); clear hides it and keeps it.
// None of its changes animates: "onOrderIn", "onOrderOut", "sublayers", "contents" and "bounds" have null actions.
// Opaque, black, without shadow.
//
// The held picture is guarded by the layer's own lock; the layer itself is changed on the main thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/Data.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Layer.h"

namespace zentile {

class ZTImageLayer : public ui::Layer {
public:
    static std::shared_ptr<ZTImageLayer> create();
    ~ZTImageLayer() override;

    std::shared_ptr<ui::Image> image() const;
    void setImage(std::shared_ptr<ui::Image> image);
    void releaseImage();
    std::uint64_t imageWidth() const;
    std::uint64_t imageHeight() const;

    // The shown contents become none; the held picture stays.
    void clear();
    // The held picture becomes the shown contents; nothing changes without one.
    void render();
    void loadImage(std::shared_ptr<ui::Image> image) { setImage(std::move(image)); }
    // Decodes with ZTImageLoader; a failed decode leaves no picture held.
    void loadData(const base::Data& data, const std::string& mimeType);
    // Redraws the held picture into a new bitmap of that size (whole pixels, high-quality interpolation).
    void resizeToWidth(double width, double height);

    std::string description() const override;

private:
    ZTImageLayer() = default;
    void initImageLayer();

    mutable std::recursive_mutex _imageLock;
    std::shared_ptr<ui::Image> _imageRef;
};

}  // namespace zentile
