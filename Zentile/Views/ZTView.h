#pragma once
// A view that shows the pictures of one server view (named by viewName) and sends the user's input back.
//
// While it is attached (in a window, named, with a framework that has a client) the view is the handler of the
// response parts whose "Content-Description" is its name, and each part goes to the renderer of its MIME type
// (made on first use by the framework's renderer factories, kept for the view's life). While it is connected it
// has told the server its name and size ("ConnectView", "ResizeView"; sizes are points times the content scale)
// and its profilers are registered under "/View-<name>/...".
//
// A renderer made for a new MIME type draws its first picture while the previous one stays shown; the view
// switches to it inside that first update, which already reaches onViewUpdated. onViewUpdated is the hook for
// subclasses: it is called for every picture of the active renderer, and the base version keeps the encoding
// quality, ticks the FPS profiler and fires viewUpdated, so an override that wants those calls the base.
//
// Mouse events come in view points and are converted into image pixels (the active renderer's source space)
// before they are sent as "InputEvent" and announced by mouseEventQueued. An event whose type is not one of the
// mouse event types (an unknown name gives 0) is converted but neither sent nor announced.
//
// Threads: a user-interface object of the main thread; parts, layout, renderer events and the application's calls
// arrive there. A change of the client's connection reported on another thread is handled on the main thread, in
// a later pass of its loop. The view takes no lock of its own.
//
// Owns its renderers, its content layer (the renderers' target: a sublayer of the view's layer, same size, origin
// (0, 0), changed without animation) and its publishers. The framework and the delegate are held weakly. A
// pending "ConnectView" answer keeps the view alive until it arrives.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Object.h"
#include "platform/base/Value.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace zentile {

class ZTAcetateToolset;
class ZTCollaborationLayer;
class ZTCommandResponseEventArgs;
class ZTEncoderConfiguration;
class ZTEventPublisher;
class ZTEventTimerProfiler;
class ZTFramework;
class ZTFrequencyProfiler;
class ZTLazySimpleValueProfiler;
class ZTMimePart;
class ZTMouseEventArgs;
class ZTRateProfiler;
class ZTViewDelegate;
class ZTViewRenderer;
class ZTViewUpdatedEventArgs;
class ZTWebClient;

class ZTView : public ui::View {
public:
    // Both raise NSInternalInconsistencyException ("-[ZTView init] not supported. Use initWithFramework
    // instead!"): a view belongs to a framework.
    static std::shared_ptr<ZTView> create();
    static std::shared_ptr<ZTView> createWithFrame(const ui::Rect& frame);
    // initWithFramework: (a zero frame) and initWithFramework:frame:. The framework may be null.
    static std::shared_ptr<ZTView> create(const std::shared_ptr<ZTFramework>& framework);
    static std::shared_ptr<ZTView> create(const std::shared_ptr<ZTFramework>& framework, const ui::Rect& frame);
    ~ZTView() override;

    // ---- window, layout, responder
    void didMoveToWindow() override;
    void layoutSublayersOfLayer(ui::Layer& layer) override;
    void updateContentSize();
    bool canBecomeFirstResponder() const override { return true; }

    // ---- binding
    std::shared_ptr<ZTFramework> framework() const { return _framework.lock(); }
    // Rebinds only to a different framework (observable: "framework").
    void setFramework(const std::shared_ptr<ZTFramework>& framework);
    const std::optional<std::string>& viewName() const { return _viewName; }
    // Detaches under the old name, stores the new one, attaches, then fires viewNameChanged (also for the same
    // name).
    void setViewName(std::optional<std::string> viewName);
    bool isViewConnected() const { return _isViewConnected; }
    void setIsViewConnected(bool connected);

    // ---- scale and size
    bool viewScalesWithScreen() const { return _viewUsesPointScale; }
    void setViewScalesWithScreen(bool scales) { setViewUsesPointScale(scales); }
    bool viewUsesPointScale() const { return _viewUsesPointScale; }
    void setViewUsesPointScale(bool usesPointScale);
    // The main screen's scale (ui::Screen) while viewUsesPointScale, else 1.0. Read at each use: the content
    // layer takes it at creation and at each change of the flag, the sizes sent take it when they are measured.
    double contentScale() const;

    // "ResizeView" with a size in pixels; nothing for 0 x 0.
    void queueResize(std::int64_t width, std::int64_t height);
    // "RefreshView" with the content layer's size in pixels.
    void queueRefresh();
    void resize();
    void refresh();
    void claim();

    void attachView();
    void detachView();
    void clearView();

    // ---- input (x, y in view points)
    void queueMouseDown(std::uint64_t button, std::uint64_t modifiers, std::int64_t x, std::int64_t y);
    void queueMouseUp(std::uint64_t button, std::uint64_t modifiers, std::int64_t x, std::int64_t y);
    void queueMouseMove(std::uint64_t button, std::uint64_t modifiers, std::int64_t x, std::int64_t y);
    void queueMouseEnter(std::int64_t x, std::int64_t y);
    void queueMouseLeave(std::int64_t x, std::int64_t y);
    void queueMouseEvent(const std::string& eventName, std::int64_t x, std::int64_t y, std::uint64_t button,
                         std::uint64_t modifiers);
    // Rewrites the record's x and y in image pixels, then sends it (while connected and input transmission is
    // on) and announces it (while connected).
    void queueMouseEvent(const std::shared_ptr<ZTMouseEventArgs>& event);

    // ---- renderers and parts
    void setActiveRendererOnNextUpdate(const std::string& mimeType, const std::shared_ptr<ZTViewRenderer>& renderer);
    void setActiveRenderer(const std::optional<std::string>& mimeType, const std::shared_ptr<ZTViewRenderer>& renderer);
    // The part handler registered under the view name (main thread).
    void loadBytes(std::shared_ptr<ZTMimePart> part);
    void onNextViewUpdate(std::shared_ptr<ZTViewUpdatedEventArgs> args);
    // The hook for subclasses (see the header comment).
    virtual void onViewUpdated(std::shared_ptr<ZTViewUpdatedEventArgs> args);
    void onTransformsChanged(const base::Value& argument);
    std::shared_ptr<ZTViewRenderer> activeRenderer() const { return _activeRenderer.lock(); }
    // The renderer kept for a MIME type, or nullptr.
    std::shared_ptr<ZTViewRenderer> rendererForMimeType(const std::string& mimeType) const;

    // ---- connection
    void connectView(const std::optional<std::string>& viewName);
    void connectViewDidRespondWithArgs(const std::shared_ptr<ZTCommandResponseEventArgs>& args);
    void connectProfilers();
    void disconnectProfilers();
    void disconnectView(const std::optional<std::string>& viewName);
    void onClientIsConnectedChanged(const base::Value& argument);
    void onStateInitializedChanged(const base::Value& argument);

    // ---- coordinates
    // The active renderer's source size times the content scale (truncated); 0 without an active renderer.
    std::uint64_t imageWidth() const;
    std::uint64_t imageHeight() const;
    // The active renderer's conversions; the point unchanged without an active renderer.
    ui::Point localToSource(ui::Point point) const;
    ui::Point sourceToLocal(ui::Point point) const;
    ui::Point localToNormalized(ui::Point point) const;
    ui::Point normalizedToLocal(ui::Point point) const;
    ui::Point viewToImage(ui::Point point) const { return localToSource(point); }
    ui::Point imageToView(ui::Point point) const { return sourceToLocal(point); }

    // ---- encoder configuration
    // The delegate's preferred configuration, or nullptr.
    std::shared_ptr<ZTEncoderConfiguration> preferredEncoderConfiguration();
    // "UpdateEncoderConfiguration" when the preferred configuration differs from the server's (connected and
    // attached only).
    void updateEncoderConfiguration();
    // The configuration of the server's first answer to "ConnectView" that carried a readable one.
    const std::shared_ptr<ZTEncoderConfiguration>& encoderConfiguration() const { return _encoderConfiguration; }

    const std::shared_ptr<ui::Layer>& contentLayer() const { return _contentLayer; }

    // ---- collaboration
    // The markup sheet over the picture, made with the view.
    const std::shared_ptr<ZTCollaborationLayer>& collaborationLayer() const { return _collaborationLayer; }
    // Kept by the collaboration layer; a new toolset is given to the layer and then has this view as its active
    // view.
    std::shared_ptr<ZTAcetateToolset> acetateToolset() const;
    void setAcetateToolset(const std::shared_ptr<ZTAcetateToolset>& toolset);

    // ---- remaining properties
    const std::shared_ptr<ZTEventPublisher>& isViewConnectedChanged() const { return _isViewConnectedChanged; }
    void setIsViewConnectedChanged(std::shared_ptr<ZTEventPublisher> p) { _isViewConnectedChanged = std::move(p); }
    const std::shared_ptr<ZTEventPublisher>& mouseEventQueued() const { return _mouseEventQueued; }
    void setMouseEventQueued(std::shared_ptr<ZTEventPublisher> p) { _mouseEventQueued = std::move(p); }
    const std::shared_ptr<ZTEventPublisher>& viewUpdated() const { return _viewUpdated; }
    void setViewUpdated(std::shared_ptr<ZTEventPublisher> p) { _viewUpdated = std::move(p); }
    const std::shared_ptr<ZTEventPublisher>& viewNameChanged() const { return _viewNameChanged; }
    void setViewNameChanged(std::shared_ptr<ZTEventPublisher> p) { _viewNameChanged = std::move(p); }
    const std::shared_ptr<ZTEventPublisher>& imageSizeChanged() const { return _imageSizeChanged; }
    void setImageSizeChanged(std::shared_ptr<ZTEventPublisher> p) { _imageSizeChanged = std::move(p); }
    const std::shared_ptr<ZTEventPublisher>& transformsChanged() const { return _transformsChanged; }
    void setTransformsChanged(std::shared_ptr<ZTEventPublisher> p) { _transformsChanged = std::move(p); }

    bool inputTransmissionEnabled() const { return _inputTransmissionEnabled; }
    void setInputTransmissionEnabled(bool enabled) { _inputTransmissionEnabled = enabled; }

    // Exist while connected.
    const std::shared_ptr<ZTRateProfiler>& mbps() const { return _mbps; }
    const std::shared_ptr<ZTFrequencyProfiler>& fps() const { return _fps; }
    const std::shared_ptr<ZTEventTimerProfiler>& interactionTimer() const { return _interactionTimer; }
    const std::shared_ptr<ZTLazySimpleValueProfiler>& clientSizeWidth() const { return _clientSizeWidth; }
    const std::shared_ptr<ZTLazySimpleValueProfiler>& clientSizeHeight() const { return _clientSizeHeight; }
    const std::shared_ptr<ZTLazySimpleValueProfiler>& serviceSizeWidth() const { return _serviceSizeWidth; }
    const std::shared_ptr<ZTLazySimpleValueProfiler>& serviceSizeHeight() const { return _serviceSizeHeight; }
    const std::shared_ptr<ZTLazySimpleValueProfiler>& encodingType() const { return _encodingType; }

    const std::optional<std::string>& mimeType() const { return _mimeType; }
    void setMimeType(std::optional<std::string> mimeType) { _mimeType = std::move(mimeType); }
    std::int64_t encodingQuality() const { return _encodingQuality; }

    // Observable: "contentFrame".
    ui::Rect contentFrame() const { return _contentFrame; }
    void setContentFrame(const ui::Rect& frame);

    std::shared_ptr<ZTViewDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(const std::shared_ptr<ZTViewDelegate>& delegate) { _delegate = delegate; }

protected:
    ZTView();
    // initWithFramework:frame:, for subclasses' own factories: the view's frame, then the common creation.
    void initWithFramework(const std::shared_ptr<ZTFramework>& framework, const ui::Rect& frame);
    std::shared_ptr<ZTView> selfView() { return std::static_pointer_cast<ZTView>(shared_from_this()); }

private:
    void internalInitWithFramework(const std::shared_ptr<ZTFramework>& framework);
    // The client of the framework, or nullptr.
    std::shared_ptr<ZTWebClient> client() const;
    // "/View-<escaped name>" for a non-empty name.
    static std::optional<std::string> profilerRoot(const std::optional<std::string>& viewName);
    void queueCommand(const std::string& type, const base::Dictionary& parameters);
    // "Path" (when named), "Width", "Height".
    base::Dictionary sizeParameters(std::int64_t width, std::int64_t height) const;
    void followClientConnection();

    bool _isStateInitialized = false;
    std::shared_ptr<ZTCollaborationLayer> _collaborationLayer;
    bool _isViewAttached = false;
    std::map<std::string, std::shared_ptr<ZTViewRenderer>> _renderers;
    std::weak_ptr<ZTViewRenderer> _activeRenderer;
    std::shared_ptr<ui::Layer> _contentLayer;
    bool _isViewConnected = false;
    bool _inputTransmissionEnabled = true;
    bool _viewUsesPointScale = true;
    std::shared_ptr<ZTEventPublisher> _isViewConnectedChanged;
    std::weak_ptr<ZTFramework> _framework;
    std::optional<std::string> _viewName;
    std::shared_ptr<ZTEventPublisher> _mouseEventQueued;
    std::shared_ptr<ZTEventPublisher> _viewUpdated;
    std::shared_ptr<ZTEventPublisher> _viewNameChanged;
    std::shared_ptr<ZTEventPublisher> _imageSizeChanged;
    std::shared_ptr<ZTRateProfiler> _mbps;
    std::shared_ptr<ZTFrequencyProfiler> _fps;
    std::shared_ptr<ZTEventTimerProfiler> _interactionTimer;
    std::shared_ptr<ZTLazySimpleValueProfiler> _clientSizeWidth;
    std::shared_ptr<ZTLazySimpleValueProfiler> _clientSizeHeight;
    std::shared_ptr<ZTLazySimpleValueProfiler> _serviceSizeWidth;
    std::shared_ptr<ZTLazySimpleValueProfiler> _serviceSizeHeight;
    std::shared_ptr<ZTLazySimpleValueProfiler> _encodingType;
    std::optional<std::string> _mimeType;
    std::int64_t _encodingQuality = -1;
    std::shared_ptr<ZTEventPublisher> _transformsChanged;
    std::shared_ptr<ZTEncoderConfiguration> _encoderConfiguration;
    std::weak_ptr<ZTViewDelegate> _delegate;
    ui::Rect _contentFrame;

    // Our own: the framework's publishers this view subscribed to, to unsubscribe from the same objects when it
    // rebinds or goes (the client a framework hands out could change in between).
    std::weak_ptr<ZTEventPublisher> _subscribedClientConnection;
    std::weak_ptr<ZTEventPublisher> _subscribedStateInitialized;
};

}  // namespace zentile
