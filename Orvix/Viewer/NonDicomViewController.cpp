/*
 * Shows the picture, PDF or video named by one entry of the shared application state and keeps its
 * position in step with other clients. A changed entry leads to updateFromAppstate, which starts a
 * fetch for a new address and then applies the position; the fetched bytes are decoded or loaded
 * into the current inner view. In the other direction, a pinch or pan moves the inner view and
 * sends the picture's place as fractions of the view. Each new item raises the fetch generation,
 * and asynchronous results carrying an older number are dropped. Decoding and shrinking run on a
 * background queue and come back through the main queue.
 */
#include "Orvix/Viewer/NonDicomViewController.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>

#include "Orvix/Logging/Logger.h"
#include "Orvix/URLs/URLHelpers.h"
#include "Orvix/Preferences/UserPreferences.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/ImagingSession/ClientEngineCollaborationModel.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Servers/Server.h"
#include "Orvix/SessionControl/Session.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTValueChangedEventArgs.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Orvix/TovUIElements/ContentControllerPresentation.h"
#include "Orvix/Viewer/HostNotSharingImagesViewController.h"
#include "Orvix/Viewer/ViewerStateText.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Bundle.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Selector.h"
#include "platform/net/HTTPClient.h"
#include "platform/net/PercentEncoding.h"
#include "platform/net/URLError.h"
#include "platform/ui/DocumentView.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/graphics/MediaModule.h"
#include "platform/ui/Layer.h"
#include "platform/graphics/Screen.h"

namespace orvix {

using namespace zentile;

namespace {

constexpr const char* kDataAccessTokenPath = "/Collaboration/DataAccessToken";
constexpr const char* kTokenParameter = "DataAccessToken=";
// In fractions of the view's side: 0.0001 of a view 1000 points wide is a tenth of a point. It
// also exceeds the rounding of the six decimals that formatted() writes, so a position read back
// from text counts as unchanged.
constexpr double kPositionTolerance = 0.0001;

// Adding and removing the handler both take the selector from here, so the two calls name the same
// method.
base::Selector changedSelector() {
    return base::Selector(&NonDicomViewController::appStateChanged, "appStateChanged:");
}

// Everything outside this set is percent-encoded, so a token cannot break up the query: "a+b="
// becomes "a%2Bb%3D". The unsigned parameter matters, since std::isalnum is undefined for negative
// values.
bool isUnreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

std::string formatted(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

// What may be logged of an address: its host only.
std::string hostForLog(const std::string& address) {
    auto url = net::URL::parse(address);
    if (url && !url->host().empty()) return url->host();
    auto colon = address.find(':');
    // Without a host, just the scheme is kept: "data:abc" is logged as "data:". The rest of the
    // address could hold content or a token.
    return colon == std::string::npos ? std::string("(relative address)") : address.substr(0, colon) + ":";
}

// The application's client without a cookie store, for addresses on other hosts than the session's server.
const std::shared_ptr<net::HTTPClient>& cookielessClient() {
    // Built on the first call and shared by every controller after that.
    static const auto client = [] {
        auto configuration = net::HTTPClient::defaultSessionConfiguration();
        configuration.HTTPCookieStorage = nullptr;
        configuration.HTTPShouldSetCookies = false;
        return net::HTTPClient::create(configuration);
    }();
    return client;
}

// The most pixels a picture of the cell is decoded to on each side, however far it is zoomed.
constexpr int kMaximumDecodedSide = 4096;

// The pixels a picture shown in `area` (points) is decoded to: the area at the screen's scale, within the cap; the
// screen's size before the area has one.
ui::Image::PixelSize decodingBound(ui::Size area, double scale) {
    if (!(area.width >= 1) || !(area.height >= 1)) area = ui::Screen::mainScreen()->bounds().size;
    auto side = [&](double points) {
        // Rounded up, then held between 1 and the cap: 300.2 points at scale 2 give 601 pixels,
        // while 3000 points at scale 2 would be 6000 and become 4096.
        return static_cast<int>(std::clamp(std::ceil(points * std::max(1.0, scale)), 1.0, double(kMaximumDecodedSide)));
    };
    return {side(area.width), side(area.height)};
}

double screenScale() {
    auto screen = ui::Screen::mainScreen();
    const double scale = screen ? screen->scale() : 1.0;
    // Pixel sizes are multiplied by this value, so a scale of 0 would make every target empty; 1
    // stands in for it.
    return scale > 0 ? scale : 1.0;
}

}  // namespace

// ---- lifecycle

std::shared_ptr<NonDicomViewController> NonDicomViewController::create(
    const TOVViewInfo::Ref& viewInfo, const std::shared_ptr<ImagingServiceController>& imaging) {
    auto controller = std::shared_ptr<NonDicomViewController>(new NonDicomViewController());
    // Set up after construction because initWithViewInfo calls shared_from_this(), which needs a
    // shared_ptr to own the object already.
    controller->initWithViewInfo(viewInfo, imaging);
    return controller;
}

void NonDicomViewController::initWithViewInfo(const TOVViewInfo::Ref& viewInfo,
                                              const std::shared_ptr<ImagingServiceController>& imaging) {
    _viewInfo = viewInfo;
    _nonDicomView = createNonDicomViewFromViewInfo(viewInfo);
    setView(_nonDicomView);
    _nonDicomView->becomeFirstResponder();
    // The starting position covers the whole view: origin (0, 0) and sides of 1, as fractions of
    // the view. It holds until another client's position or a gesture replaces it.
    _normalizedDimension = {1, 1};
    _normalizedOrigin = {0, 0};
    _imagingService = imaging;
    auto framework = imaging ? imaging->framework() : nullptr;
    auto client = framework ? framework->client() : nullptr;
    auto sessionId = client ? client->sessionId() : nullptr;
    _clientIdentifier = sessionId ? sessionId->stringValue() : std::string();
    auto guid = viewInfo ? viewInfo->viewguid() : nullptr;
    _path = std::string("/ViewList/GUID-") + (guid ? guid->stringValue() : std::string());
    if (auto manager = stateManager()) {
        // This only subscribes. The entry is not read here, so there is no inner view until
        // updateFromAppstate runs.
        manager->addValueChangedHandler(_path + "/Changed", shared_from_this(), changedSelector());
        // Remembered so that the destructor unsubscribes from this very manager, even when the
        // imaging service can no longer be reached by then.
        _listenerStateManager = manager;
    }
}

NonDicomViewController::~NonDicomViewController() {
    if (_fetchTask) _fetchTask->cancel();
    if (_nonDicomView) _nonDicomView->resignFirstResponder();
    // Has to run while _nonDicomView is still set, since the recognizers are taken off that view.
    removeGestureRecognizers();
    if (auto manager = _listenerStateManager.lock())
        manager->removeValueChangedHandler(_path + "/Changed", viewerstate::unownedTarget(this), changedSelector());
    if (_hostNotSharingImagesViewController) {
        if (auto notice = _hostNotSharingImagesViewController->viewIfLoaded()) notice->removeFromSuperview();
        _hostNotSharingImagesViewController->removeFromParentViewController();
    }
    _nonDicomView.reset();
}

std::shared_ptr<NonDicomView> NonDicomViewController::createNonDicomViewFromViewInfo(const TOVViewInfo::Ref& viewInfo) {
    auto view = NonDicomView::create(ui::Rect::zero());
    view->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    view->setMultipleTouchEnabled(true);
    if (viewInfo) view->setGuid(viewInfo->viewguid());
    return view;
}

std::shared_ptr<ZTXmlStateManager> NonDicomViewController::stateManager() const {
    // Each link from the service to the manager may be absent, for instance once the service is
    // gone; the result is then null and callers do nothing.
    auto imaging = _imagingService.lock();
    auto framework = imaging ? imaging->framework() : nullptr;
    auto state = framework ? framework->state() : nullptr;
    return state ? state->stateManager() : nullptr;
}

void NonDicomViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (appStateUrlMatchesCurrentUrl())
        base::NotificationCenter::defaultCenter()->postNotification(ClientDataLoadLayoutUpdateNotification, nullptr);
}

ZTGuid::Ref NonDicomViewController::viewGuid() const { return _nonDicomView ? _nonDicomView->guid() : nullptr; }

bool NonDicomViewController::appStateUrlMatchesCurrentUrl() {
    auto manager = stateManager();
    auto stateUrl = manager ? manager->getValueWithAppStatePath(_path + "/Url") : std::nullopt;
    // Compared with the address as the entry states it, without the token. That is why
    // _nonDicomUrl is kept beside _url, which may carry the token and would then not match.
    return stateUrl && *stateUrl == nonDicomUrl();
}

bool NonDicomViewController::isParticipant() const {
    auto imaging = _imagingService.lock();
    auto model = imaging ? imaging->collaborationModel() : nullptr;
    return model && model->collaboratingType() == CollaboratingTypeParticipant;
}

// ---- reading the entry

void NonDicomViewController::appStateChanged(const std::shared_ptr<ZTValueChangedEventArgs>& args) {
    if (args && args->changeType() == 1) updateFromAppstate();
}

std::optional<net::URL> NonDicomViewController::sessionServerURL() const {
    auto imaging = _imagingService.lock();
    if (!imaging) return std::nullopt;
    auto framework = imaging->framework();
    auto client = framework ? framework->client() : nullptr;
    if (client) {
        // The running client's own address comes first; the session's server record is used when
        // there is no client or its address is not HTTP.
        if (auto url = net::URL::parse(client->sessionUrl()); url && url->isHTTP()) return url;
    }
    auto session = imaging->session();
    auto server = session ? session->server() : nullptr;
    return server ? server->url() : std::nullopt;
}

std::optional<NonDicomViewController::FetchTarget> NonDicomViewController::fetchTargetFor(
    const std::string& address) const {
    // Resolves an address in steps: as it stands, then as unencoded text, then as a reference on
    // the session's server. What is not HTTP in the end gives no target, and so does a relative
    // reference while no server address is known.
    if (address.empty()) return std::nullopt;
    const auto base = sessionServerURL();
    std::optional<net::URL> url = net::URL::parse(address);
    if (!url) url = URLFromUnencodedString(address);
    // No scheme of its own: a reference on the session's server.
    if ((!url || address.find(':') == std::string::npos) && base) url = net::URL::parse(address, *base);
    if (!url || !url->isHTTP()) return std::nullopt;
    // The flag decides both whether the token is added and which client fetches. It is false when
    // the session's server is unknown, so neither token nor cookies go out then.
    return FetchTarget{*url, base && url->isSameOrigin(*base)};
}

void NonDicomViewController::updateFromAppstate() {
    auto manager = stateManager();
    if (!manager) return;
    const auto token = manager->getValueWithAppStatePath(kDataAccessTokenPath);
    auto entryTree = manager->getTree(_path, false);
    auto entry = entryTree ? entryTree->copy() : nullptr;
    if (!entry) return;
    const std::string stateUrl = entry->getChildText("Url").value_or("");
    const std::string mimeType = entry->getChildText("MimeType").value_or("");

    // The token goes only to the session server, as a parameter of the query.
    std::string address = stateUrl;
    if (token && !token->empty()) {
        // The target is worked out from the plain address to learn its origin before the token is
        // added. An address that already has a query continues it with "&", another one starts it
        // with "?".
        auto target = fetchTargetFor(stateUrl);
        if (target && target->sessionOrigin)
            address += (target->url.query() ? "&" : "?") + std::string(kTokenParameter) +
                       net::addingPercentEncoding(*token, isUnreserved);
    }
    // The comparison includes the token, so a new token for the same item fetches it again. An
    // entry without an address leaves the present item in place.
    if (!address.empty() && address != _url) {
        // The three members are stored before the call below because fetchItem and the later
        // loading steps read them from here.
        _url = address;
        _nonDicomUrl = stateUrl;
        _mimeType = mimeType;
        updateNonDicomViewWithURL(_url, _mimeType);
    }

    _xmlClientIdentifier = entry->getChildText("ClientIdentifier").value_or("");
    // Despite the names, x1 and y1 carry the picture's width and height as fractions of the view,
    // not a second corner; updateAppStateWithImageCoordinates writes them the same way.
    const double x0 = viewerstate::textFloatValue(entry->getChildText("x0"));
    const double y0 = viewerstate::textFloatValue(entry->getChildText("y0"));
    const double x1 = viewerstate::textFloatValue(entry->getChildText("x1"));
    const double y1 = viewerstate::textFloatValue(entry->getChildText("y1"));
    // A position this client sent itself is skipped: applying it again could pull the picture back
    // during a gesture. This comes after the item change above, so the new inner view is the one
    // that gets placed.
    if (_xmlClientIdentifier != _clientIdentifier) updateImageCoordinatesWithNormalizedOrigin({x0, y0}, {x1, y1});
}

void NonDicomViewController::updateImageCoordinatesWithNormalizedOrigin(Pair origin, Pair dimension) {
    for (double value : {origin.first, origin.second, dimension.first, dimension.second})
        if (!std::isfinite(value)) return;
    auto near = [](double a, double b) { return std::fabs(a - b) <= kPositionTolerance; };
    // A difference of 0.00005 is ignored, one of 0.0002 is applied. All four values must be close
    // for the update to be dropped.
    if (near(origin.first, _normalizedOrigin.first) && near(origin.second, _normalizedOrigin.second) &&
        near(dimension.first, _normalizedDimension.first) && near(dimension.second, _normalizedDimension.second))
        return;
    _normalizedOrigin = origin;
    _normalizedDimension = dimension;
    resize();
}

void NonDicomViewController::resize() {
    // Only pictures are placed by position; a document view keeps filling its parent.
    if (!_nonDicomView || _nonDicomView->viewType() != NonDicomViewTypeImage) return;
    auto inner = _nonDicomView->nonDicomDataView();
    if (!inner) return;
    const ui::Size size = _nonDicomView->bounds().size;
    // The position says it all: a pinch's scale and anchor are folded into the frame.
    inner->setTransform(ui::AffineTransform::identity());
    inner->layer()->setAnchorPoint({0.5, 0.5});
    // Turns fractions into points: in a view of 400 by 300, origin (0.25, 0) and dimension (0.5,
    // 1) give a frame at (100, 0) of 200 by 300.
    inner->setFrame({_normalizedOrigin.first * size.width, _normalizedOrigin.second * size.height,
                     _normalizedDimension.first * size.width, _normalizedDimension.second * size.height});
    updateDisplayedPicture();
}

// ---- showing an item

void NonDicomViewController::updateNonDicomViewWithURL(const std::string&, const std::string& mimeType) {
    // Raised before anything else, so a download, decode or video report still on its way for the
    // old item finds a different number and is dropped. Cancelling alone would not stop a block
    // already queued. The address argument is unused: fetchItem reads _url, which the caller must
    // have set.
    ++_fetchGeneration;
    // The item it was fetching is not wanted any more.
    if (_fetchTask) _fetchTask->cancel();
    _fetchTask.reset();
    _picture.reset();
    _pictureData.reset();
    _decodedWidth = _decodedHeight = 0;
    _displayedPicture.reset();
    _displayedPictureTarget = {};
    _documentData.reset();
    _lastFetchStatus = 0;
    _fetching = false;
    _originalImageWidth = 0;
    _originalImageHeight = 0;
    if (isParticipant() && mimeType == "application/pdf") {
        // A participant sees the notice instead of the presenter's document.
        _nonDicomView->clearViews();
        removeGestureRecognizers();
        // A notice from an earlier document is dismissed first, so two of them are not left on top
        // of each other.
        if (_hostNotSharingImagesViewController) dismissContentViewController(*this, _hostNotSharingImagesViewController);
        _hostNotSharingImagesViewController = HostNotSharingImagesViewController::create();
        _hostNotSharingImagesViewController->view()->setFrame(view()->bounds());
        _hostNotSharingImagesViewController->view()->setAutoresizingMask(ui::AutoresizingFlexibleWidth |
                                                                          ui::AutoresizingFlexibleHeight);
        showContentViewController(*this, _hostNotSharingImagesViewController);
        return;
    }
    if (_hostNotSharingImagesViewController) {
        dismissContentViewController(*this, _hostNotSharingImagesViewController);
        _hostNotSharingImagesViewController.reset();
    }
    const NonDicomViewType type = nonDicomViewTypeForMimeType(mimeType);
    // Has to come before the recognizers are set up, because setupGestureRecognizers checks the
    // view type that this call stores.
    _nonDicomView->updateViewWithURL(type);
    if (type == NonDicomViewTypeImage)
        setupGestureRecognizers();
    else
        removeGestureRecognizers();
    if (type != NonDicomViewTypeNone) fetchItem();
}

// Downloads the bytes for _url and passes a good answer to showFetchedData. An address that yields
// no target is recorded as a failure at once, with status -1, and no request is made.
void NonDicomViewController::fetchItem() {
    const auto target = fetchTargetFor(_url);
    if (!target) {
        fetchFailed(-1, "not an http(s) address, from " + hostForLog(_nonDicomUrl));
        return;
    }
    _fetching = true;
    const std::uint64_t generation = _fetchGeneration;
    // The callback holds the controller weakly, so a slow download does not keep a closed view
    // alive.
    std::weak_ptr<NonDicomViewController> weak =
        std::static_pointer_cast<NonDicomViewController>(shared_from_this());
    // Only the session's own server is reached through the shared client; any other host gets the
    // one without cookies.
    auto client = target->sessionOrigin ? net::HTTPClient::shared() : cookielessClient();
    // The query is cut off because it may hold the access token, and this text goes to the log.
    const std::string logged = target->url.stringWithoutQuery();
    _loggedAddress = logged;
    net::HTTPClient::Options options;
    // Read once, so the limit enforced and the limit named in the message agree even if the
    // setting changes during the download. A limit of 52428800 bytes is reported as 50 MB.
    const std::size_t limit = UserPreferences::clientDataDownloadLimit();
    options.maximumBodyLength = limit;
    _fetchTask = client->GET(target->url, {}, std::move(options), [weak, generation, logged, limit](const net::HTTPResult& result) {
        auto self = weak.lock();
        // An answer for an address the entry no longer names is dropped.
        if (!self || generation != self->_fetchGeneration) return;
        self->_fetching = false;
        self->_fetchTask.reset();
        if (result.error && result.error->domain == net::NSURLErrorDomain &&
            result.error->code == net::NSURLErrorDataLengthExceedsMaximum) {
            self->fetchFailed(-1, "larger than the download limit of " + std::to_string(limit / (1024 * 1024)) +
                                      " MB (setting \"" + UserDefaultClientDataDownloadLimit + "\"), from " + logged);
            return;
        }
        if (result.isTransportError() || !result.response) {
            self->fetchFailed(-1, "no answer from " + logged);
            return;
        }
        const long status = result.statusCode();
        // Any status from 200 to 299 counts as success; 304 or 404 is logged as a failure, and its
        // body is not used.
        if (status < 200 || status > 299) {
            self->fetchFailed(status, "status " + std::to_string(status) + " from " + logged);
            return;
        }
        // A success without a body becomes empty data, so the decoder or document view reports the
        // failure in the usual way.
        self->showFetchedData(generation, result.body.value_or(base::Data()));
    });
}

void NonDicomViewController::fetchFailed(long status, const std::string& why) {
    _fetching = false;
    _lastFetchStatus = status;
    Logger::logError("The non-DICOM item is not shown: " + why);
}

void NonDicomViewController::showFetchedData(std::uint64_t generation, base::Data data) {
    if (viewType() == NonDicomViewTypeImage) {
        // Decoded off the main thread; the size comes from this picture.
        _fetching = true;
        std::weak_ptr<NonDicomViewController> weak =
            std::static_pointer_cast<NonDicomViewController>(shared_from_this());
        // The sizes are read here, on the thread that owns the views, and copied into the block,
        // which must not touch them.
        auto inner = _nonDicomView->nonDicomDataView();
        const ui::Size area = inner ? inner->bounds().size : ui::Size{};
        const double scale = screenScale();
        const ui::Image::PixelSize bound = decodingBound(area, scale);
        _decodedWidth = bound.width;
        _decodedHeight = bound.height;
        // The encoded bytes are kept so that updateDisplayedPicture can decode the picture again
        // at a larger size. This copy has to be taken before the data is moved into the block.
        _pictureData = data;
        base::DispatchQueue::global()->async([weak, generation, area, scale, bound, data = std::move(data)] {
            std::string error;
            auto picture = ui::Image::imageWithData(data.bytes(), data.length(), bound, &error);
            const ui::Size target = picture ? NonDicomViewFactory::fittedPixelSize(*picture, area, scale) : ui::Size{};
            // The first shrinking is done here too, while still off the main thread, so the
            // picture can be drawn as soon as it arrives.
            auto drawn = NonDicomViewFactory::pictureForPixelSize(picture, target, scale);
            base::DispatchQueue::main()->async([weak, generation, picture, drawn, target, error] {
                auto self = weak.lock();
                if (!self || generation != self->_fetchGeneration) return;
                // The drawn copy and its target are stored before showPicture, whose layout step
                // calls updateDisplayedPicture; knowing the target, that call does not shrink the
                // picture a second time.
                self->_displayedPicture = drawn;
                self->_displayedPictureTarget = target;
                self->showPicture(generation, picture, error);
            });
        });
        return;
    }
    _documentData = std::move(data);
    // A video has shown once its first frame has; a document at once.
    const bool video = ui::DocumentView::isVideoType(_mimeType);
    _fetching = video;
    _lastFetchStatus = video ? 0 : 200;
    // Called after the status is set, because a load that fails overwrites it with -1.
    loadContentIntoInnerView();
}

void NonDicomViewController::videoReady(std::uint64_t generation, const std::optional<std::string>& failure) {
    // A report from a document view that belonged to an earlier item must not change the present
    // item's status.
    if (generation != _fetchGeneration) return;
    _fetching = false;
    if (!failure) {
        _lastFetchStatus = 200;
        return;
    }
    _lastFetchStatus = -1;
    Logger::logError("The non-DICOM video does not play: " + *failure + ", from " + _loggedAddress);
}

void NonDicomViewController::showPicture(std::uint64_t generation, std::shared_ptr<ui::Image> picture,
                                         const std::string& error) {
    if (generation != _fetchGeneration) return;
    _fetching = false;
    if (!picture) {
        _lastFetchStatus = -1;
        Logger::logError("The picture does not decode: " + error);
        return;
    }
    _picture = std::move(picture);
    if (!_displayedPicture) _displayedPicture = _picture;
    _lastFetchStatus = 200;
    // These sides stay 0 until a picture has decoded and go back to 0 with each new item; while
    // they are 0, updateAppStateWithImageCoordinates sends nothing.
    _originalImageWidth = _picture->size().width;
    _originalImageHeight = _picture->size().height;
    loadContentIntoInnerView();
}

void NonDicomViewController::loadContentIntoInnerView() {
    // Fills whichever inner view is current from the content already held. It runs when content
    // arrives and again from reset(), which makes a new inner view without a new download.
    if (auto imageView = _nonDicomView->imageView()) {
        imageView->setImage(_displayedPicture);
        // A newly made inner view fills its parent, so the stored position has to be applied to
        // it; this also settles the resolution of the drawn picture.
        resize();
    }
    if (auto document = _nonDicomView->documentView(); document && _documentData) {
        // Without the media module no PDF page and no video frame can be drawn: the cell says so, and the log once.
        std::string missing;
        if (!ui::media::codecs(&missing)) {
            _fetching = false;
            _lastFetchStatus = -1;
            _nonDicomView->showUnsupportedNotice(
                base::Bundle::mainBundle()->localizedString(kUnsupportedDocumentNotice));
            // reset() comes through here again for the same item, so the generation last logged is
            // remembered and the message appears once per item.
            if (_unsupportedLoggedGeneration != _fetchGeneration) {
                _unsupportedLoggedGeneration = _fetchGeneration;
                Logger::logError("The non-DICOM document cannot be shown here: " + missing + ", from " +
                                 _loggedAddress);
            }
            return;
        }
        std::weak_ptr<NonDicomViewController> weak =
            std::static_pointer_cast<NonDicomViewController>(shared_from_this());
        // Installed before loadData, so that a result reported during loading already finds its
        // handler. The generation is captured to tell a late report from a current one.
        document->setVideoReadyHandler([weak, generation = _fetchGeneration](const std::optional<std::string>& failure) {
            if (auto self = weak.lock()) self->videoReady(generation, failure);
        });
        std::string error;
        if (!document->loadData(*_documentData, _mimeType, &error)) {
            _lastFetchStatus = -1;
            Logger::logError("The non-DICOM document does not open: " + error);
        }
    }
}

void NonDicomViewController::updateDisplayedPicture() {
    auto imageView = _nonDicomView ? _nonDicomView->imageView() : nullptr;
    // Keeps the drawn picture's resolution suited to its size on screen. It either decodes again
    // for more detail, uses the decoded picture as it is, shrinks a copy in the background, or
    // leaves things alone when the present copy will do.
    if (!imageView || !_picture) return;
    const double scale = screenScale();
    const ui::Size target = NonDicomViewFactory::fittedPixelSize(*_picture, imageView->bounds().size, scale);
    if (!(target.width > 0) || !(target.height > 0)) return;
    // Shown larger than it was decoded (zoomed in), a picture decoded below its declared size is decoded again
    // from its bytes at the new size, within the cap; the one drawn stays until it comes.
    const ui::Image::PixelSize bound = decodingBound(imageView->bounds().size, scale);
    // A picture decoded below its declared size carries the reduction as its scale.
    const bool reduced = _picture->scale() < 0.999;
    // Three conditions together: detail was given up in decoding, the new bound exceeds the last
    // one, and the picture falls short of the target on both sides. A picture decoded to 1000 by
    // 750 and now needed at 2000 by 1500 qualifies. Once both sides are at the cap the bound
    // cannot grow, and the picture in hand is used.
    if (reduced && _pictureData && (bound.width > _decodedWidth || bound.height > _decodedHeight) &&
        (_picture->width() + 0.5 < target.width && _picture->height() + 0.5 < target.height)) {
        // Recorded before the work starts, so further layouts at this size do not queue the same
        // decode again. A failed decode is not repeated at this size either.
        _decodedWidth = bound.width;
        _decodedHeight = bound.height;
        std::weak_ptr<NonDicomViewController> weak =
            std::static_pointer_cast<NonDicomViewController>(shared_from_this());
        base::DispatchQueue::global()->async([weak, generation = _fetchGeneration, data = *_pictureData, bound] {
            std::string error;
            auto picture = ui::Image::imageWithData(data.bytes(), data.length(), bound, &error);
            base::DispatchQueue::main()->async([weak, generation, picture, bound] {
                auto self = weak.lock();
                // The sides are compared as well as the generation: if the view has grown further,
                // a larger decode is under way and this one is outdated.
                if (!self || !picture || generation != self->_fetchGeneration || self->_decodedWidth != bound.width || self->_decodedHeight != bound.height) return;
                self->_picture = picture;
                // Cleared so that the call below does not take the old copy as good enough; with a
                // target of 0 by 0 the size test there cannot pass.
                self->_displayedPictureTarget = {};
                self->updateDisplayedPicture();
            });
        });
        return;
    }
    // A copy at that size, or up to twice as large, is drawn already or on its way: a picture that another client
    // scales step by step is not shrunk again at every step.
    if (_displayedPictureTarget.width + 0.5 >= target.width && _displayedPictureTarget.height + 0.5 >= target.height &&
        target.width * 2 >= _displayedPictureTarget.width)
        return;
    // Set before the background work, so that the next call sees this size as on its way and does
    // not start it twice.
    _displayedPictureTarget = target;
    if (_picture->width() <= target.width && _picture->height() <= target.height) {
        _displayedPicture = _picture;
        imageView->setImage(_displayedPicture);
        return;
    }
    // Until the new copy comes, the one drawn stays.
    std::weak_ptr<NonDicomViewController> weak = std::static_pointer_cast<NonDicomViewController>(shared_from_this());
    base::DispatchQueue::global()->async([weak, generation = _fetchGeneration, picture = _picture, target, scale] {
        auto drawn = NonDicomViewFactory::pictureForPixelSize(picture, target, scale);
        base::DispatchQueue::main()->async([weak, generation, drawn, target] {
            auto self = weak.lock();
            // While this copy was being made the view may have asked for another size; only the
            // copy for the latest target is shown.
            if (!self || generation != self->_fetchGeneration || self->_displayedPictureTarget != target) return;
            self->_displayedPicture = drawn;
            if (auto view = self->_nonDicomView->imageView()) view->setImage(drawn);
        });
    });
}

void NonDicomViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    // The inner view's size follows its parent, so a layout such as a rotation may call for
    // another resolution.
    updateDisplayedPicture();
}

// ---- sending the position

double NonDicomViewController::imageScale() const {
    auto inner = _nonDicomView ? _nonDicomView->nonDicomDataView() : nullptr;
    if (!inner) return 0;
    const ui::Rect frame = inner->frame();
    // The aspect-fit factor in points per unit of the picture's size. The picture's sides must be
    // above zero, which updateAppStateWithImageCoordinates checks before calling.
    return std::min(frame.width() / _originalImageWidth, frame.height() / _originalImageHeight);
}

void NonDicomViewController::updateAppStateWithImageCoordinates() {
    // Works out where the picture itself lies, without the empty bands that aspect-fit leaves, and
    // sends that as fractions of the view. Other clients with views of another shape can then
    // place the same picture.
    auto inner = _nonDicomView ? _nonDicomView->nonDicomDataView() : nullptr;
    const ui::Size size = _nonDicomView ? _nonDicomView->bounds().size : ui::Size{};
    // Nothing to place: no picture size, or a view without size.
    if (!inner || !(_originalImageWidth > 0) || !(_originalImageHeight > 0) || !(size.width > 0) ||
        !(size.height > 0))
        return;
    const double scale = imageScale();
    const ui::Rect frame = inner->frame();
    const double cx = frame.x() + frame.width() / 2, cy = frame.y() + frame.height() / 2;
    const double w = _originalImageWidth * scale, h = _originalImageHeight * scale;
    // For a picture of 4000 by 3000 filling a view of 400 by 400, the scale is 0.1 and the picture
    // measures 400 by 300. The origin becomes (0, 0.125) and the dimension (1, 0.75).
    const Pair origin{(cx - w / 2) / size.width, (cy - h / 2) / size.height};
    const Pair dimension{w / size.width, h / size.height};
    for (double value : {origin.first, origin.second, dimension.first, dimension.second})
        if (!std::isfinite(value)) return;
    // Stored before the service is looked up, so the local position is right even when there is
    // nobody to send it to.
    _normalizedOrigin = origin;
    _normalizedDimension = dimension;
    auto imaging = _imagingService.lock();
    if (!imaging) return;
    base::Dictionary params;
    params.set("x0", formatted(origin.first));
    params.set("y0", formatted(origin.second));
    params.set("x1", formatted(dimension.first));
    params.set("y1", formatted(dimension.second));
    params.set("ClientIdentifier", _clientIdentifier);
    imaging->cmdUpdateClientViewPositionWithParams(params, viewGuid());
}

void NonDicomViewController::reset() {
    // The notice stands in for a document this client does not show: nothing to fit.
    if (!_nonDicomView || _hostNotSharingImagesViewController) return;
    // The inner view is made anew, which drops a pinch's transform and anchor point. The
    // generation is left as it is, so a download in progress still reaches the new inner view.
    _nonDicomView->reset();
    _nonDicomView->createAllViewsWithURL();
    loadContentIntoInnerView();
    // The inner view fills the view again: what is sent is the picture fitted to it.
    if (auto inner = _nonDicomView->nonDicomDataView()) inner->setFrame(_nonDicomView->bounds());
    // Must follow the frame change above: loading the content applied the old stored position, and
    // it is the full-size frame that this call turns into the new one. For a document it returns
    // without sending, since the picture's sides are 0.
    updateAppStateWithImageCoordinates();
}

// ---- gestures

void NonDicomViewController::setupGestureRecognizers() {
    if (!_nonDicomView || _nonDicomView->viewType() != NonDicomViewTypeImage) return;
    _gestureRecognizersInstalled = true;
    // Recognizers already attached are kept when one picture follows another, so they are not
    // added twice.
    if (_pinchGestureRecognizer) return;
    // The controller owns the recognizers, so they get a weak reference back to it; a strong one
    // would form a cycle and the destructor would not run.
    std::weak_ptr<base::Object> target = weak_from_this();
    auto delegate = std::dynamic_pointer_cast<ui::GestureRecognizerDelegate>(shared_from_this());
    _pinchGestureRecognizer = ui::PinchGestureRecognizer::create(
        target, base::Selector(&NonDicomViewController::pinchGestureExecuted, "pinchGestureExecuted:"));
    _panGestureRecognizer = ui::PanGestureRecognizer::create(
        target, base::Selector(&NonDicomViewController::panGestureExecuted, "panGestureExecuted:"));
    // Exactly two fingers, which leaves one-finger drags out of panning and lets a pan run
    // together with a pinch.
    _panGestureRecognizer->setMinimumNumberOfTouches(2);
    _panGestureRecognizer->setMaximumNumberOfTouches(2);
    _tapGestureRecognizer = ui::TapGestureRecognizer::create(
        target, base::Selector(&NonDicomViewController::tapGestureExecuted, "tapGestureExecuted:"));
    for (const std::shared_ptr<ui::GestureRecognizer>& recognizer :
         {std::shared_ptr<ui::GestureRecognizer>(_pinchGestureRecognizer), std::shared_ptr<ui::GestureRecognizer>(_panGestureRecognizer),
          std::shared_ptr<ui::GestureRecognizer>(_tapGestureRecognizer)}) {
        recognizer->setDelegate(delegate);
        _nonDicomView->addGestureRecognizer(recognizer);
    }
}

void NonDicomViewController::removeGestureRecognizers() {
    // pinchBy and panBy check this flag, so they refuse to move anything once the recognizers are
    // gone. Calling this again, or before any setup, is harmless because null recognizers are
    // skipped.
    _gestureRecognizersInstalled = false;
    for (const std::shared_ptr<ui::GestureRecognizer>& recognizer :
         {std::shared_ptr<ui::GestureRecognizer>(_pinchGestureRecognizer), std::shared_ptr<ui::GestureRecognizer>(_panGestureRecognizer),
          std::shared_ptr<ui::GestureRecognizer>(_tapGestureRecognizer)}) {
        if (recognizer && _nonDicomView) _nonDicomView->removeGestureRecognizer(recognizer);
    }
    _pinchGestureRecognizer.reset();
    _panGestureRecognizer.reset();
    _tapGestureRecognizer.reset();
}

bool NonDicomViewController::gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
    const std::shared_ptr<ui::GestureRecognizer>&, const std::shared_ptr<ui::GestureRecognizer>&) {
    // Lets a pinch and a two-finger pan act in the same movement, so the picture can be scaled and
    // dragged at once.
    return true;
}

void NonDicomViewController::pinchGestureExecuted(const std::shared_ptr<ui::GestureRecognizer>& recognizer) {
    auto pinch = std::dynamic_pointer_cast<ui::PinchGestureRecognizer>(recognizer);
    if (!pinch || !_nonDicomView) return;
    const auto state = pinch->state();
    if (state != ui::GestureRecognizerState::Began && state != ui::GestureRecognizerState::Changed) return;
    pinchBy(pinch->scale(), pinch->locationInView(_nonDicomView.get()), state == ui::GestureRecognizerState::Began);
    // Resetting makes the next event report just the change since this one. Two steps of 1.1 then
    // multiply up to 1.21; without the reset the earlier scale would be applied again each time.
    pinch->setScale(1);
}

void NonDicomViewController::panGestureExecuted(const std::shared_ptr<ui::GestureRecognizer>& recognizer) {
    auto pan = std::dynamic_pointer_cast<ui::PanGestureRecognizer>(recognizer);
    if (!pan || !_nonDicomView) return;
    const auto state = pan->state();
    if (state != ui::GestureRecognizerState::Began && state != ui::GestureRecognizerState::Changed) return;
    panBy(pan->translationInView(_nonDicomView.get()));
    // As with the pinch, the next event gives only the further distance, because panBy adds it to
    // the current centre.
    pan->setTranslation({0, 0}, _nonDicomView.get());
}

void NonDicomViewController::tapGestureExecuted(const std::shared_ptr<ui::GestureRecognizer>&) { tapped(); }

bool NonDicomViewController::canMovePicture() const {
    auto imaging = _imagingService.lock();
    if (!imaging) return false;
    auto model = imaging->collaborationModel();
    // A collaboration host may move the picture whatever the service says; everyone else needs its
    // permission. Without a service nobody may.
    if (model && model->collaboratingType() == CollaboratingTypeHost) return true;
    return imaging->isAllowedToInteract();
}

void NonDicomViewController::adjustAnchorPointForPinchAt(ui::Point focus) {
    auto inner = _nonDicomView->nonDicomDataView();
    // Scaling works about the anchor point, so it is moved under the fingers when a pinch begins.
    // The caller must have made sure that there is an inner view.
    const ui::Point inInner = inner->convertPointFromView(focus, _nonDicomView.get());
    const ui::Size size = inner->bounds().size;
    if (!(size.width > 0) || !(size.height > 0)) return;
    // The anchor is a fraction of the inner view: a focus at (100, 150) in one of 400 by 300 gives
    // (0.25, 0.5). The centre is then set to the focus, because it names where the anchor lies;
    // changing the anchor alone would make the picture jump.
    inner->layer()->setAnchorPoint({inInner.x / size.width, inInner.y / size.height});
    inner->setCenter(focus);
}

bool NonDicomViewController::pinchBy(double scale, ui::Point focus, bool beginning) {
    auto inner = _nonDicomView ? _nonDicomView->nonDicomDataView() : nullptr;
    if (!_gestureRecognizersInstalled || !inner || !canMovePicture()) return false;
    // A zero, negative or non-finite scale would spoil the transform for every later step, as each
    // step builds on the one before.
    if (!std::isfinite(scale) || !(scale > 0) || !std::isfinite(focus.x) || !std::isfinite(focus.y)) return false;
    // Done once per pinch, at its start; the later steps scale about the same point even if the
    // fingers drift.
    if (beginning) adjustAnchorPointForPinchAt(focus);
    inner->setTransform(ui::AffineTransform::makeScale(scale, scale).concatenating(inner->transform()));
    // Sent at every step and not just at the end, so other clients follow the gesture as it
    // happens.
    updateAppStateWithImageCoordinates();
    return true;
}

bool NonDicomViewController::panBy(ui::Point translation) {
    auto inner = _nonDicomView ? _nonDicomView->nonDicomDataView() : nullptr;
    if (!_gestureRecognizersInstalled || !inner || !canMovePicture()) return false;
    if (!std::isfinite(translation.x) || !std::isfinite(translation.y)) return false;
    const ui::Point center = inner->center();
    // Moving the centre shifts the view without touching its transform, so an earlier pinch's
    // scale is kept.
    inner->setCenter({center.x + translation.x, center.y + translation.y});
    updateAppStateWithImageCoordinates();
    return true;
}

void NonDicomViewController::tapped() {
    // A tap moves nothing, so it is not subject to canMovePicture(); it is dropped quietly when
    // the service or its delegate is gone.
    auto imaging = _imagingService.lock();
    auto delegate = imaging ? imaging->delegate() : nullptr;
    if (delegate) delegate->closeImageViewerMenuAndStudyBrowser();
}

bool NonDicomViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "NonDicomViewController" || ui::ViewController::isKindOfClassNamed(name);
}

}  // namespace orvix
