#pragma once
// What the menu asks of the viewer screen it is shown over: its layout of cells, whether cine plays (its features
// manager has a cine controller) and whether its study tracker says it displays images. The viewer screen answers
// these; the menu holds it only for the call. Main thread only.
#include <memory>

namespace orvix {

class TovLayoutViewController;

class OrvixMenuImagingViewer {
public:
    virtual ~OrvixMenuImagingViewer() = default;
    virtual std::shared_ptr<TovLayoutViewController> layoutViewController() const = 0;
    virtual bool isCinePlaying() const = 0;
    virtual bool isDisplayingImages() const = 0;
};

}  // namespace orvix
