/*
 * Shows one light-test pattern per page and collects the user's verdict at the end. Loading the
 * view fetches a portrait and a landscape image from the configured server, blocking the caller
 * meanwhile; layout and rotation then only choose between the two. The navigation button pushes a
 * page for the next name, or on the last page asks the question whose answer goes to the delegate.
 * The same delegate is handed from page to page, so the last one reports to whoever opened the
 * first.
 */
#include "Orvix/Help/AmbientLightTestImageViewController.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/Logging/Logger.h"
#include "Orvix/URLs/URLHelpers.h"
#include "Orvix/Configuration/Utilities.h"
#include "platform/base/Bundle.h"
#include "platform/base/Exception.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLSession.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/SizeTransition.h"
#include "platform/base/TextValues.h"

namespace orvix {

using namespace zentile;

namespace {

// In seconds, shared by all pages and applied to each image read separately.
double g_imageReadTimeout = kTG18ImageReadTimeout;

std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

// Every occurrence of the placeholder, in any letter case, replaced by the value.
std::string replacingIgnoringCase(std::string text, std::string_view placeholder, const std::string& value) {
    // The search runs on a lowercased copy while the output is cut from the original text, so the
    // rest keeps its letter case; this needs lowercasing to preserve length. For "a{Page}b" with
    // "{page}" and "X", the match is at 1, from becomes 7, and the result is "aXb". The
    // placeholder must not be empty, or from would never advance.
    const std::string folded = base::asciiLowercased(text);
    const std::string key = base::asciiLowercased(placeholder);
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = folded.find(key); at != std::string::npos; at = folded.find(key, from)) {
        out.append(text, from, at - from);
        out += value;
        // Continuing after the match in the original text means the inserted value is not searched
        // in this pass.
        from = at + key.size();
    }
    out.append(text, from, std::string::npos);
    return out;
}

// The body of a GET, read while the caller waits at most `timeout` seconds. The completion runs on the URL
// session's own callback queue, so the wait holds even when the caller is the main thread. nullopt for a failed,
// cancelled or timed-out read.
std::optional<base::Data> readSynchronously(const net::URL& url, double timeout) {
    struct Outcome {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        std::optional<base::Data> data;
    };
    // Shared with the completion, because after a timeout this function returns while the
    // completion may still run and write its result.
    auto outcome = std::make_shared<Outcome>();
    net::URLRequest request(url);
    request.setTimeoutInterval(timeout);
    auto task = net::URLSession::shared()->dataTask(
        request, [outcome](const base::Data& data, const std::optional<net::HTTPURLResponse>& response,
                           const std::optional<base::Error>& error) {
            std::lock_guard guard(outcome->lock);
            // The data is stored before finished is set, both under the lock, so a waiter that
            // sees finished also sees the final data. An error leaves data empty.
            if (!error && response) outcome->data = data;
            outcome->finished = true;
            outcome->done.notify_all();
        });
    task->resume();
    std::unique_lock guard(outcome->lock);
    const auto bound = std::chrono::duration<double>(timeout);
    // The predicate covers spurious wake-ups and also a completion that finished before the wait
    // began.
    if (!outcome->done.wait_for(guard, bound, [&] { return outcome->finished; })) {
        // The lock is released before cancelling, so a completion triggered by the cancel can take
        // it without waiting for this function.
        guard.unlock();
        task->cancel();
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", timeout);
        // Only the origin and path are logged; the query is left out.
        Logger::logError(std::string("A light-test pattern did not arrive within ") + seconds + " s: " + url.origin() +
                         url.path());
        return std::nullopt;
    }
    return outcome->data;
}

}  // namespace

AmbientLightTestImageViewController::Ref AmbientLightTestImageViewController::create(std::vector<std::string> imageNames,
                                                                                     std::uint64_t imageIndex) {
    // Guarantees that _imageNames[_imageIndex] is valid for the life of the page. With three
    // names, index 2 passes and 3 throws; an empty list throws for any index.
    if (imageIndex >= imageNames.size())
        throw base::Exception(base::NSInternalInconsistencyException,
                              "Invalid parameter not satisfying: imageIndex < [imageNames count]");
    auto page = Ref(new AmbientLightTestImageViewController());
    page->_imageNames = std::move(imageNames);
    page->_imageIndex = imageIndex;
    return page;
}

bool AmbientLightTestImageViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "AmbientLightTestImageViewController" || ui::ViewController::isKindOfClassNamed(name);
}

double AmbientLightTestImageViewController::imageReadTimeout() { return g_imageReadTimeout; }
void AmbientLightTestImageViewController::setImageReadTimeout(double seconds) { g_imageReadTimeout = seconds; }

std::shared_ptr<ui::ImageView> AmbientLightTestImageViewController::imageView() const {
    // Null until the view is loaded; asking for it does not trigger loading.
    return std::dynamic_pointer_cast<ui::ImageView>(viewIfLoaded());
}

void AmbientLightTestImageViewController::loadView() {
    // The images are fetched before the view exists, so the first layout already finds them. The
    // flag keeps a reloaded view from fetching again.
    if (!_imagesLoaded) preloadTG18Images();
    auto image = ui::ImageView::create(ui::Screen::mainScreen()->bounds());
    image->setContentMode(ui::ContentMode::ScaleToFill);
    setView(image);
}

void AmbientLightTestImageViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle(_imageNames[_imageIndex]);
    std::weak_ptr<base::Object> target = weak_from_this();
    // Any page but the last offers the next pattern's name as its button; with three names, index
    // 1 shows the third name and index 2 shows Done. The button gets a weak target, so it does not
    // keep the page alive.
    if (_imageIndex + 1 < _imageNames.size()) {
        navigationItem()->setRightBarButtonItem(ui::BarButtonItem::create(
            _imageNames[_imageIndex + 1], ui::BarButtonItemStyle::Plain, target,
            base::Selector(&AmbientLightTestImageViewController::nextImage, "nextImage")));
    } else {
        navigationItem()->setRightBarButtonItem(ui::BarButtonItem::create(
            localized("Done"), ui::BarButtonItemStyle::Done, target,
            base::Selector(&AmbientLightTestImageViewController::donePressed, "donePressed")));
    }
}

void AmbientLightTestImageViewController::showImageForSize(const ui::Size& size) {
    auto view = imageView();
    if (!view) return;
    // A square size counts as landscape, because the comparison is strict.
    auto found = _TG18images.find(size.width < size.height ? TG18PortraitKey : TG18LandscapeKey);
    // When that orientation was not loaded the image is cleared, so a pattern made for the other
    // shape is not stretched to fit.
    view->setImage(found == _TG18images.end() ? nullptr : found->second);
}

void AmbientLightTestImageViewController::viewWillLayoutSubviews() {
    ui::ViewController::viewWillLayoutSubviews();
    // This also covers the first display, since layout runs before the view appears.
    if (auto v = viewIfLoaded()) showImageForSize(v->frame().size);
}

void AmbientLightTestImageViewController::viewWillTransitionToSize(
    const ui::Size& size, const std::shared_ptr<ui::TransitionCoordinator>& coordinator) {
    ui::ViewController::viewWillTransitionToSize(size, coordinator);
    // Uses the coming size, because the view's frame still has the old one at this point.
    showImageForSize(size);
}

bool AmbientLightTestImageViewController::isInPortraitOrientation() const {
    auto v = viewIfLoaded();
    return v && v->frame().width() < v->frame().height();
}

void AmbientLightTestImageViewController::preloadTG18Images() {
    _TG18images.clear();
    // Set before any early return or failed read, so an unsuccessful load is not repeated by
    // loadView.
    _imagesLoaded = true;
    const ui::Rect bounds = ui::Screen::mainScreen()->bounds();
    // Clamping at zero comes before the cast, because converting a negative double to an unsigned
    // integer is undefined.
    const auto width = static_cast<std::uint64_t>(std::max(0.0, std::trunc(bounds.width())));
    const auto height = static_cast<std::uint64_t>(std::max(0.0, std::trunc(bounds.height())));
    auto scale = static_cast<std::uint64_t>(std::max(0.0, std::trunc(ui::Screen::mainScreen()->scale())));
    // A scale below 1 truncates to 0 and would make every size zero; a scale of 2.6 is used as 2.
    if (scale == 0) scale = 1;
    if (AppConfiguration::sharedAppConfiguration()->ambientLightTestURLTemplate().value_or("").empty()) return;
    // Taking the minimum as width and the maximum as height gives portrait dimensions in pixels
    // whichever way the screen is turned. Bounds of 844 x 390 at scale 3 give 1170 and 2532.
    loadImagesFromServer(std::min(width, height) * scale, std::max(width, height) * scale,
                         kTG18VerticalOffsetPoints * scale);
}

// Requests both orientations one after the other, so the caller can be blocked for up to about
// twice the read timeout. Each orientation that fails is skipped by itself, leaving the other
// usable.
void AmbientLightTestImageViewController::loadImagesFromServer(std::uint64_t width, std::uint64_t height,
                                                               std::uint64_t verticalOffset) {
    const std::string& name = _imageNames[_imageIndex];
    // Stops at 0 instead of wrapping around, as the lengths are unsigned.
    auto less = [&](std::uint64_t length) { return length > verticalOffset ? length - verticalOffset : 0; };
    // The offset is taken from the height of each orientation. With 1170, 2532 and an offset of
    // 192, portrait is 1170 x 2340 and landscape is 2532 x 978.
    const std::pair<const char*, std::pair<std::uint64_t, std::uint64_t>> sizes[] = {
        {TG18PortraitKey, {width, less(height)}},
        {TG18LandscapeKey, {height, less(width)}},
    };
    for (const auto& [key, size] : sizes) {
        auto text = formatImageInfoIntoURL(name, size.first, size.second);
        auto url = text ? URLFromUnencodedString(*text) : std::nullopt;
        if (!url) continue;
        auto data = readSynchronously(*url, g_imageReadTimeout);
        if (!data) continue;
        if (auto image = ui::Image::imageWithData(*data)) _TG18images[key] = image;
    }
}

// Fills the configured template in four passes, each working on the result of the one before. A
// part such as "{PAGE}?w={width}" with the name "A" and width 1170 becomes "A?w=1170". Without a
// usable template the result is nullopt, and the caller skips that orientation.
std::optional<std::string> AmbientLightTestImageViewController::formatImageInfoIntoURL(const std::string& imageName,
                                                                                      std::uint64_t width,
                                                                                      std::uint64_t height) const {
    auto text = Utilities::URLStringWithPathNameFromTemplate(
        AppConfiguration::sharedAppConfiguration()->ambientLightTestURLTemplate().value_or(""));
    if (!text) return std::nullopt;
    std::string address = replacingIgnoringCase(*text, "{plugin}", Utilities::getURLPathName());
    address = replacingIgnoringCase(address, "{page}", imageName);
    address = replacingIgnoringCase(address, "{width}", std::to_string(width));
    return replacingIgnoringCase(address, "{height}", std::to_string(height));
}

void AmbientLightTestImageViewController::nextImage() {
    // Must not be called on the last page, where create would throw; viewDidLoad installs this
    // action only when a next name exists.
    auto page = create(_imageNames, _imageIndex + 1);
    page->setDelegate(_delegate);
    if (auto navigation = navigationController()) navigation->pushViewController(page, true);
}

void AmbientLightTestImageViewController::donePressed() {
    auto alert = ui::AlertController::alertControllerWithTitle(
        localized("Light Test"),
        localized("Does the current environmental lighting allow for discernment of the requisite details in the "
                  "provided TG18 patterns in a manner comparable to that available under ideal lighting conditions?"),
        ui::AlertControllerStyle::Alert);
    // The actions hold the page weakly, so the alert does not keep it alive; if the page is gone,
    // a tap reports nothing.
    std::weak_ptr<AmbientLightTestImageViewController> weak = self();
    // "No" does not report at once: the warning comes first, and dismissing it sends false. "Yes"
    // sends true directly.
    alert->addAction(ui::AlertAction::actionWithTitle(localized("No"), ui::AlertActionStyle::Default, [weak](ui::AlertAction&) {
        if (auto page = weak.lock()) page->presentAmbientLightTestWarning();
    }));
    alert->addAction(ui::AlertAction::actionWithTitle(localized("Yes"), ui::AlertActionStyle::Default, [weak](ui::AlertAction&) {
        if (auto page = weak.lock()) page->finish(true);
    }));
    presentViewController(alert, true);
}

void AmbientLightTestImageViewController::presentAmbientLightTestWarning() {
    auto alert = ui::AlertController::alertControllerWithTitle(
        localized("Light Test"),
        localized("Please find an environment that will allow discernment of the requisite details in the provided "
                  "TG18 patterns before rendering a clinical decision."),
        ui::AlertControllerStyle::Alert);
    std::weak_ptr<AmbientLightTestImageViewController> weak = self();
    alert->addAction(ui::AlertAction::actionWithTitle(localized("Dismiss"), ui::AlertActionStyle::Default,
                                                      [weak](ui::AlertAction&) {
                                                          if (auto page = weak.lock()) page->finish(false);
                                                      }));
    presentViewController(alert, true);
}

void AmbientLightTestImageViewController::finish(bool result) {
    // The delegate is held weakly, so the result is dropped when it no longer exists. The page
    // does not dismiss itself here.
    if (auto delegate = _delegate.lock()) delegate->ambientLightTestImageViewControllerDidFinishWithTestResult(*this, result);
}

}  // namespace orvix
