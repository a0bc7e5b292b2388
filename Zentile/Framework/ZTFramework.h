#pragma once
// Where an application enters the framework. One facade stands for one remote session with the rendering server:
// creating it builds and wires the web client, the client state manager, the command filter, flow control, the
// collaboration manager, the profiler manager with the standard profilers, and the table of renderer factories.
//
// Use, in order: create; take client(), set its delegate and subscribe to isStateInitializedChanged(); give the
// client its authorization and connect it; when isStateInitialized() turns YES, read and write state(); create
// views, which ask hasViewRenderer and createViewRenderer for the picture types they receive; disconnect through
// the client (isStateInitializedChanged() fires with isStateInitialized() NO). Releasing the facade tears
// everything down.
//
// Threads: the facade is created, used and released on the main thread. It reports the initialised state on the
// main thread: when a state document has been applied (parts are handled there) and when the connection has
// ended (reported by the web client on a background queue, handled on the main thread). serverUpdate runs on the
// thread that changed the state. The renderer operations hold the facade's recursive lock, also while a factory
// runs.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Zentile/Session/ZTFrameworkProtocol.h"
#include "Zentile/Utility/ZTGuid.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace ui {
class Layer;
}

namespace zentile {

class ZTApplicationState;
class ZTClientStateManager;
class ZTCollaborationManager;
class ZTCommandFilterProtocol;
class ZTEventPublisher;
class ZTExternalDisplayManager;
class ZTFlowControl;
class ZTFrequencyProfiler;
class ZTProfilerManager;
class ZTValueChangedEventArgs;
class ZTViewRenderer;
class ZTWebClient;

inline constexpr const char* kSupportedEncoderMimeTypeJpeg = "image/jpeg";
inline constexpr const char* kSupportedEncoderMimeTypePng = "image/png";
inline constexpr const char* kSupportedEncoderMimeTypeTiles = "image/x-tile";
// Exported for the application; the framework posts none of them (its events carry these changes).
inline constexpr const char* ZTConnectionChangedNotification = "ZTConnectionChangedNotification";
inline constexpr const char* ZTSessionIDChangedNotification = "ZTSessionIDChangedNotification";
inline constexpr const char* ZTStateInitializedChangedNotification = "ZTStateInitializedChangedNotification";

// Optional listener of the facade; held strongly by the facade.
class ZTFrameworkDelegate {
public:
    virtual ~ZTFrameworkDelegate() = default;
    virtual void stateInitialized() {}
    virtual void sessionIdChanged() {}
};

class ZTFramework : public base::Object, public ZTFrameworkProtocol {
public:
    using RendererFactory = std::function<std::shared_ptr<ZTViewRenderer>(const std::shared_ptr<ui::Layer>& layer)>;

    static std::shared_ptr<ZTFramework> create();
    // The process-wide ZTFrameworkSingleton, made on first use.
    static std::shared_ptr<ZTFramework> sharedInstance();
    ~ZTFramework() override;

    const std::shared_ptr<ZTWebClient>& client() const override { return _client; }
    const std::shared_ptr<ZTClientStateManager>& clientStateManager() const { return _stateManager; }
    std::shared_ptr<ZTApplicationState> state() const override;
    // The state document's "SessionID"; nullopt before a document has arrived.
    std::optional<std::string> sessionId() const;

    const std::shared_ptr<ZTCollaborationManager>& collaborationManager() const { return _collaborationMananger; }
    void setCollaborationManager(std::shared_ptr<ZTCollaborationManager> manager);
    std::shared_ptr<ZTCommandFilterProtocol> commandFilter() const override;
    void CommandFilter(std::shared_ptr<ZTCommandFilterProtocol> filter);

    const std::shared_ptr<ZTEventPublisher>& stateInitialized() const { return _stateInitialized; }
    const std::shared_ptr<ZTEventPublisher>& isStateInitializedChanged() const override {
        return _isStateInitializedChanged;
    }
    const std::shared_ptr<ZTEventPublisher>& sessionIdChanged() const { return _sessionIdChanged; }
    bool isStateInitialized() const override { return _isStateInitialized; }

    const std::shared_ptr<ZTFrameworkDelegate>& delegate() const { return _delegate; }
    void setDelegate(std::shared_ptr<ZTFrameworkDelegate> delegate) { _delegate = std::move(delegate); }
    const std::string& url() const { return _url; }
    void setUrl(std::string url) { _url = std::move(url); }
    const std::shared_ptr<ZTGuid>& guid() const { return _id; }
    void setGuid(std::shared_ptr<ZTGuid> guid) { _id = std::move(guid); }

    const std::shared_ptr<ZTProfilerManager>& profiler() const { return _profiler; }
    const std::shared_ptr<ZTFrequencyProfiler>& frameRateProfiler() const { return _frameRateProfiler; }
    const std::shared_ptr<ZTFlowControl>& flowControl() const { return _flowControl; }

    void enableExternalDisplay();
    void disableExternalDisplay();

    // Renderer factories by exact MIME type; registering a type again replaces its factory. An empty type raises
    // the invalid-argument exception "mimeType must be a valid string".
    void registerViewRenderer(const std::string& mimeType, RendererFactory block);
    // A factory that calls the member on the target (held weakly) with no argument and returns its result.
    template <class T>
    void registerViewRenderer(const std::string& mimeType, const std::shared_ptr<T>& target,
                              std::shared_ptr<ZTViewRenderer> (T::*selector)());
    bool hasViewRenderer(const std::string& mimeType) const;
    // A new renderer from the type's factory, or null when none is registered. A null layer raises "view must be
    // a valid CALayer".
    std::shared_ptr<ZTViewRenderer> createViewRenderer(const std::string& mimeType,
                                                       const std::shared_ptr<ui::Layer>& layer);

    std::shared_ptr<ZTWebClient> newWebClient();
    std::shared_ptr<ZTCollaborationManager> newCollaborationManager();

    // Fires sessionIdChanged (no object), then the delegate's sessionIdChanged. The framework never calls it.
    void sessionIdChanged(const base::Value& ignored);

    // The facade's own handlers.
    void stateInitialized(const base::Value& notification);
    void connectedChanged();
    void updateClientCommandFiltering(std::shared_ptr<ZTValueChangedEventArgs> args);
    void serverUpdate();

protected:
    ZTFramework() = default;
    void init();

private:
    void checkMimeType(const std::string& mimeType) const;
    void registerTargetFactory(const std::string& mimeType, bool hasTarget, bool hasSelector, RendererFactory factory);
    // The renderer classes' factories ("image/x-tile", "image/jpeg", "image/png").
    void registerBuiltInRenderers();
    // The process-wide external-display manager.
    static std::shared_ptr<ZTExternalDisplayManager> sharedExternalDisplay();
    void connectionEnded();

    std::shared_ptr<ZTWebClient> _client;
    std::shared_ptr<ZTClientStateManager> _stateManager;
    std::shared_ptr<ZTCollaborationManager> _collaborationMananger;
    std::shared_ptr<ZTCommandFilterProtocol> _commandFilter;
    bool _isStateInitialized = false;
    std::string _url;
    std::shared_ptr<ZTEventPublisher> _sessionIdChanged;
    std::shared_ptr<ZTEventPublisher> _stateInitialized;
    std::shared_ptr<ZTEventPublisher> _isStateInitializedChanged;
    std::shared_ptr<ZTExternalDisplayManager> _externalDisplay;
    std::shared_ptr<ZTFrameworkDelegate> _delegate;
    std::shared_ptr<ZTGuid> _id;
    std::shared_ptr<ZTProfilerManager> _profiler;
    std::shared_ptr<ZTFrequencyProfiler> _frameRateProfiler;
    std::map<std::string, RendererFactory> _rendererFactories;
    std::shared_ptr<ZTFlowControl> _flowControl;

    mutable std::recursive_mutex _rendererLock;
    mutable std::mutex _filterLock;  // the command filter is read on the posting queue
    bool _holdsLogging = false;
};

template <class T>
void ZTFramework::registerViewRenderer(const std::string& mimeType, const std::shared_ptr<T>& target,
                                       std::shared_ptr<ZTViewRenderer> (T::*selector)()) {
    std::weak_ptr<T> weak = target;
    registerTargetFactory(mimeType, target != nullptr, selector != nullptr,
                          [weak, selector](const std::shared_ptr<ui::Layer>&) -> std::shared_ptr<ZTViewRenderer> {
                              auto strong = weak.lock();
                              return strong ? ((*strong).*selector)() : nullptr;
                          });
}

}  // namespace zentile
