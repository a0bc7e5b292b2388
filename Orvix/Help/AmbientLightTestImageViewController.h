#pragma once
// One pattern page of the ambient-light test: the pattern named at imageIndex of imageNames, downloaded from the
// server when the page's view is made, as a portrait and a landscape image sized for the main screen in pixels
// (less the 64 points of the status and navigation bars). The view is a plain image view that shows the portrait
// image while the frame is narrower than it is high, the landscape one otherwise, also through a size transition;
// turning never downloads again. The right bar button names the next pattern (and pushes its page) or reads
// "Done" and asks whether the details were visible: "Yes" tells the delegate true; "No" shows a warning whose
// "Dismiss" tells it false.
//
// The two images are read before the view appears, one after the other, each bounded by imageReadTimeout (10 s
// unless a test sets it): the read waits on the HTTP session's own callback queue, never on the main run loop it
// blocks, and a read that takes longer is cancelled. An image that fails, times out or does not decode is missing,
// and that orientation shows nothing; the test can still be answered.
//
// Main thread only; the delegate is held weakly.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/ui/ViewController.h"

namespace ui {
class Image;
class ImageView;
}  // namespace ui

namespace orvix {

class AmbientLightTestImageViewController;

class AmbientLightTestImageViewControllerDelegate {
public:
    virtual ~AmbientLightTestImageViewControllerDelegate() = default;
    virtual void ambientLightTestImageViewControllerDidFinishWithTestResult(AmbientLightTestImageViewController& page,
                                                                            bool result) = 0;
};

inline constexpr const char* TG18PortraitKey = "Portrait";
inline constexpr const char* TG18LandscapeKey = "Landscape";
// The points the status and navigation bars take from the pattern's height.
inline constexpr std::uint64_t kTG18VerticalOffsetPoints = 64;
// The longest a pattern image's read may take before the page goes on without it.
inline constexpr double kTG18ImageReadTimeout = 10.0;

class AmbientLightTestImageViewController : public ui::ViewController {
public:
    using Ref = std::shared_ptr<AmbientLightTestImageViewController>;
    // initWithImageNames:andIndex:; raises NSInternalInconsistencyException unless the index is within the names.
    static Ref create(std::vector<std::string> imageNames, std::uint64_t imageIndex);

    std::shared_ptr<AmbientLightTestImageViewControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<AmbientLightTestImageViewControllerDelegate> delegate) { _delegate = std::move(delegate); }
    const std::vector<std::string>& imageNames() const { return _imageNames; }
    std::uint64_t imageIndex() const { return _imageIndex; }
    const std::map<std::string, std::shared_ptr<ui::Image>>& TG18images() const { return _TG18images; }
    std::shared_ptr<ui::ImageView> imageView() const;

    // The bound of each image read; tests shorten it.
    static double imageReadTimeout();
    static void setImageReadTimeout(double seconds);

    // Button actions.
    void nextImage();
    void donePressed();
    void presentAmbientLightTestWarning();

    void preloadTG18Images();
    void loadImagesFromServer(std::uint64_t width, std::uint64_t height, std::uint64_t verticalOffset);
    // The template's address for the pattern and size; nullopt when the template makes none (no current server for
    // a relative template).
    std::optional<std::string> formatImageInfoIntoURL(const std::string& imageName, std::uint64_t width,
                                                      std::uint64_t height) const;
    bool isInPortraitOrientation() const;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewWillTransitionToSize(const ui::Size& size, const std::shared_ptr<ui::TransitionCoordinator>& coordinator) override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    AmbientLightTestImageViewController() = default;
    Ref self() { return std::static_pointer_cast<AmbientLightTestImageViewController>(shared_from_this()); }
    void showImageForSize(const ui::Size& size);
    void finish(bool result);

    std::weak_ptr<AmbientLightTestImageViewControllerDelegate> _delegate;
    std::vector<std::string> _imageNames;
    std::uint64_t _imageIndex = 0;
    std::map<std::string, std::shared_ptr<ui::Image>> _TG18images;
    bool _imagesLoaded = false;
};

}  // namespace orvix
