#pragma once
// The view controller of a "ClientView" entry of the view list: a picture, a video or a PDF drawn by this client.
//
// It follows the entry's "Changed" value and reads the entry: the item's address and MIME type, and the picture's
// position ("x0", "y0": origin; "x1", "y1": size; fractions of the view, origin top-left) with the identifier of
// the client that set it. A position this client sent is never applied back. A picture can be moved and scaled by
// a host, or by anyone the imaging session lets interact; every step sends the new position to the server, which
// passes it to the other clients of a shared session.
//
// Fetching: each item is fetched once, off the main thread, through the application's HTTP client, and a picture
// is decoded off the main thread; its size comes from the decoded picture. An item larger than the download limit
// (UserPreferences::clientDataDownloadLimit) is refused. A fetch whose item is replaced, or whose controller goes,
// is cancelled. A picture is drawn from a copy scaled to its view (made off the main thread), not from the
// picture itself, which may be far larger than the cell. A video counts as shown once its first frame is; one
// without a frame that decodes is a failure. Only http(s) addresses are fetched
// (relative ones against the session's server). The collaboration's data access token goes only to the session
// server's origin, as a query parameter; other hosts get neither the token nor the session's cookies. An answer
// for an address that is no longer the entry's is dropped. A refused address, a failed answer or an undecodable
// picture shows nothing, leaves the size 0 x 0 and is logged without the token.
//
// Gestures: while a picture is shown, a pinch, a two-finger pan and a tap recogniser on the non-DICOM view, which may
// run together; each step goes to pinchBy, panBy and tapped.
//
// Main thread only; the imaging session is held weakly.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Zentile/Utility/ZTGuid.h"
#include "Orvix/Viewer/NonDicomView.h"
#include "Orvix/Viewer/TOVViewInfo.h"
#include "platform/base/Data.h"
#include "platform/net/HTTPClientTask.h"
#include "platform/net/URL.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/ViewController.h"

namespace zentile {
class ZTValueChangedEventArgs;
class ZTXmlStateManager;
}  // namespace zentile

namespace ui {
class Image;
}

namespace orvix {

class HostNotSharingImagesViewController;
class ImagingServiceController;

inline constexpr const char* ClientDataLoadLayoutUpdateNotification = "com.tovanelabs.orvix.ClientDataLoadLayoutUpdate";
// What a PDF or video cell says where the program cannot draw such documents (its media module is missing).
inline constexpr const char* kUnsupportedDocumentNotice = "This kind of document cannot be shown here.";

class NonDicomViewController : public ui::ViewController, public ui::GestureRecognizerDelegate {
public:
    // A pair of doubles (origin or size).
    struct Pair {
        double first = 0;
        double second = 0;
    };

    // initWithViewInfo:imagingService:
    static std::shared_ptr<NonDicomViewController> create(const TOVViewInfo::Ref& viewInfo,
                                                          const std::shared_ptr<ImagingServiceController>& imaging);
    ~NonDicomViewController() override;

    static std::shared_ptr<NonDicomView> createNonDicomViewFromViewInfo(const TOVViewInfo::Ref& viewInfo);

    void viewWillAppear(bool animated) override;
    // The item shown again, fitted to the view, and its position sent.
    void reset();
    // The received position applied to the inner view (pictures only).
    void resize();
    zentile::ZTGuid::Ref viewGuid() const;
    // The entry's address, without the access token.
    const std::string& nonDicomUrl() const { return _nonDicomUrl; }
    bool appStateUrlMatchesCurrentUrl();
    void appStateChanged(const std::shared_ptr<zentile::ZTValueChangedEventArgs>& args);
    void updateFromAppstate();
    void updateNonDicomViewWithURL(const std::string& url, const std::string& mimeType);
    void updateAppStateWithImageCoordinates();
    void updateImageCoordinatesWithNormalizedOrigin(Pair origin, Pair dimension);
    double imageScale() const;
    void setupGestureRecognizers();
    void removeGestureRecognizers();
    NonDicomViewType viewType() const { return nonDicomViewTypeForMimeType(_mimeType); }

    // ---- gestures, from the recognisers
    // One step of a pinch: the factor since the last step, and the fingers' centre in the non-DICOM view. The
    // first step of a gesture (beginning) anchors the picture at the fingers. Answers whether it acted.
    bool pinchBy(double scale, ui::Point focus, bool beginning);
    // One step of a two-finger pan: the translation since the last step. Answers whether it acted.
    bool panBy(ui::Point translation);
    // A tap closes the viewer's menu and the study browser.
    void tapped();
    // Whether pinch and pan act for this client: a host, or a client the session lets interact.
    bool canMovePicture() const;
    bool gestureRecognizersInstalled() const { return _gestureRecognizersInstalled; }
    // The recognisers' actions and the delegate's answer (they may run together).
    void pinchGestureExecuted(const std::shared_ptr<ui::GestureRecognizer>& recognizer);
    void panGestureExecuted(const std::shared_ptr<ui::GestureRecognizer>& recognizer);
    void tapGestureExecuted(const std::shared_ptr<ui::GestureRecognizer>& recognizer);
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        const std::shared_ptr<ui::GestureRecognizer>& gesture, const std::shared_ptr<ui::GestureRecognizer>& other) override;
    const std::shared_ptr<ui::PinchGestureRecognizer>& pinchGestureRecognizer() const { return _pinchGestureRecognizer; }
    const std::shared_ptr<ui::PanGestureRecognizer>& panGestureRecognizer() const { return _panGestureRecognizer; }
    const std::shared_ptr<ui::TapGestureRecognizer>& tapGestureRecognizer() const { return _tapGestureRecognizer; }

    // ---- accessors
    const std::shared_ptr<NonDicomView>& nonDicomView() const { return _nonDicomView; }
    const std::string& clientIdentifier() const { return _clientIdentifier; }
    const std::string& xmlClientIdentifier() const { return _xmlClientIdentifier; }
    // The address in use, with the access token when it goes with it. Never log it.
    const std::string& url() const { return _url; }
    const std::string& mimeType() const { return _mimeType; }
    const std::string& path() const { return _path; }
    std::shared_ptr<ImagingServiceController> imagingService() const { return _imagingService.lock(); }
    const std::shared_ptr<HostNotSharingImagesViewController>& hostNotSharingImagesViewController() const {
        return _hostNotSharingImagesViewController;
    }
    Pair normalizedOrigin() const { return _normalizedOrigin; }
    Pair normalizedDimension() const { return _normalizedDimension; }
    double originalImageWidth() const { return _originalImageWidth; }
    double originalImageHeight() const { return _originalImageHeight; }
    const TOVViewInfo::Ref& viewInfo() const { return _viewInfo; }
    // The picture shown (nullptr while none has arrived, or when it failed).
    const std::shared_ptr<ui::Image>& picture() const { return _picture; }
    // A fetch of the current item is under way.
    bool isFetching() const { return _fetching; }
    // The picture as drawn: a copy scaled to the inner view's pixels, or the picture itself when it is no larger.
    const std::shared_ptr<ui::Image>& displayedPicture() const { return _displayedPicture; }
    // How the last fetch of the current item ended: 0 while none has, 200..299 shown, else the HTTP status, or
    // -1 for an address that was refused, a transport failure, an item beyond the download limit or content that
    // did not open (a video without a frame that decodes among it).
    long lastFetchStatus() const { return _lastFetchStatus; }

    // The address the item is fetched from (resolved against the session's server), and whether it is on the
    // session server's origin; nullopt for an address that is not fetched.
    struct FetchTarget {
        net::URL url;
        bool sessionOrigin = false;
    };
    std::optional<FetchTarget> fetchTargetFor(const std::string& address) const;
    // The session server's URL, for the origin checks.
    std::optional<net::URL> sessionServerURL() const;

    bool isKindOfClassNamed(std::string_view name) const override;

private:
    NonDicomViewController() = default;
    void initWithViewInfo(const TOVViewInfo::Ref& viewInfo, const std::shared_ptr<ImagingServiceController>& imaging);
    std::shared_ptr<zentile::ZTXmlStateManager> stateManager() const;
    bool isParticipant() const;
    void adjustAnchorPointForPinchAt(ui::Point focus);
    // The fetched content handed to the current inner view.
    void fetchItem();
    void fetchFailed(long status, const std::string& why);
    void showFetchedData(std::uint64_t generation, base::Data data);
    void showPicture(std::uint64_t generation, std::shared_ptr<ui::Image> picture, const std::string& error);
    void loadContentIntoInnerView();
    void videoReady(std::uint64_t generation, const std::optional<std::string>& failure);
    // Asks for a copy of the picture at the inner view's size in pixels when the one drawn does not fit it.
    void updateDisplayedPicture();
    void viewDidLayoutSubviews() override;

    TOVViewInfo::Ref _viewInfo;
    std::shared_ptr<NonDicomView> _nonDicomView;
    std::string _clientIdentifier;
    std::string _xmlClientIdentifier;
    std::string _url;
    std::string _nonDicomUrl;
    std::string _mimeType;
    std::string _path;
    std::weak_ptr<ImagingServiceController> _imagingService;
    std::shared_ptr<HostNotSharingImagesViewController> _hostNotSharingImagesViewController;
    bool _gestureRecognizersInstalled = false;
    std::shared_ptr<ui::PinchGestureRecognizer> _pinchGestureRecognizer;
    std::shared_ptr<ui::PanGestureRecognizer> _panGestureRecognizer;
    std::shared_ptr<ui::TapGestureRecognizer> _tapGestureRecognizer;
    Pair _normalizedOrigin{0, 0};
    Pair _normalizedDimension{1, 1};
    double _originalImageWidth = 0;
    double _originalImageHeight = 0;

    // The item as fetched, kept so that a reset or a same-type refresh shows it again without a new download. A
    // picture is decoded at no more pixels than it is shown at (its size in points stays the declared one), and
    // decoded again from its bytes when it is shown larger.
    std::shared_ptr<ui::Image> _picture;
    std::optional<base::Data> _pictureData;
    // The pixel bound the picture was last decoded (or is being decoded) to.
    int _decodedWidth = 0, _decodedHeight = 0;
    std::shared_ptr<ui::Image> _displayedPicture;
    // The pixel size the copy being made (or drawn) was asked for.
    ui::Size _displayedPictureTarget;
    std::shared_ptr<net::HTTPClientTask> _fetchTask;
    // The item's address as it may be logged (without its query).
    std::string _loggedAddress;
    std::optional<base::Data> _documentData;
    std::uint64_t _fetchGeneration = 0;
    // The item whose "cannot be shown here" is in the log already (a fit or a reset loads it again).
    std::uint64_t _unsupportedLoggedGeneration = 0;
    bool _fetching = false;
    long _lastFetchStatus = 0;
    std::weak_ptr<zentile::ZTXmlStateManager> _listenerStateManager;
};

}  // namespace orvix
