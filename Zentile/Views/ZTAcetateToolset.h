#pragma once
// The registry of markup tools: one tool per markup type, which of them are active, the default tool (active
// whenever no other tool is), the active view the active tools work on, drawing handed to the tool of a markup
// type, and the repeating timer that has every tool write its pending markup (every 0.1 s by default).
//
// Rules: activating an exclusive tool deactivates the other active exclusive tools; a one-shot tool is
// deactivated right after its activation; when the last active tool goes, the default tool comes back; active
// tools follow the active view; inactive tools are bound to no view. A tool need not be registered to be
// activated. Events fire at once on the calling thread.
//
// Threads: main thread only; the operations that read the registry, the default tool and drawing raise
// "ZTUIDispatcher" elsewhere. The timer runs on the run loop of the thread that set the delay (the creating one
// at first) and refers to the toolset without keeping it alive; destroying the toolset stops it.
//
// Owns its tools and publishers. The active view is held weakly: the view owns, through its collaboration layer,
// the toolset it is given.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Zentile/Geometry/ZTColor.h"
#include "Zentile/Utility/ZTGuid.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace base {
class Timer;
}
namespace ui {
class GraphicsContext;
}

namespace zentile {

class ZTAcetateToolDelegate;
class ZTCollaborationLayer;
class ZTEventPublisher;
class ZTView;

class ZTAcetateToolset : public base::Object {
public:
    using Tool = std::shared_ptr<ZTAcetateToolDelegate>;

    static std::shared_ptr<ZTAcetateToolset> create();
    ~ZTAcetateToolset() override;

    // The tool's markup type; a null tool or an empty type raises "ArgumentNullException".
    static std::string validateTool(const Tool& tool);
    // The tool registered for the markup type draws; a type without a tool draws nothing.
    void draw(ZTCollaborationLayer& layer, const ZTGuid& sessionId, const std::string& markupType,
              const ZTGuid& instanceId, const ZTXmlElement::Ref& markup, const ZTColor& defaultColor,
              ui::GraphicsContext& context);
    // Queues every registered pending-markup provider's updatePendingMarkup to the main run loop.
    void markupUpdateTimerTick(const base::Value& timer);
    // The timer's interval, in seconds despite the name; replaces the timer. Not positive or not finite raises
    // "ArgumentException".
    void setPendingMarkupDelayMillis(double delay);
    double pendingMarkupDelayMillis() const { return _pendingMarkupDelayMillis; }

    std::vector<Tool> tools() const;
    std::vector<Tool> activatedTools() const;
    std::vector<Tool> deactivatedTools() const;
    Tool defaultTool() const;
    void setDefaultTool(const Tool& tool);
    std::shared_ptr<ZTView> activeView() const { return _activeView.lock(); }
    void setActiveView(const std::shared_ptr<ZTView>& view);
    // Clears the active view when it is this view, also while the view is being destroyed (when no reference to
    // it can be had any more): the active tools end what they started on it.
    void releaseActiveView(const ZTView& view);

    void registerTool(const Tool& tool);
    void unregisterTool(const Tool& tool);
    void activateTool(const Tool& tool);
    void deactivateTool(const Tool& tool);

    const std::shared_ptr<ZTEventPublisher>& toolRegistered() const { return _toolRegistered; }
    void setToolRegistered(std::shared_ptr<ZTEventPublisher> p) { _toolRegistered = std::move(p); }
    const std::shared_ptr<ZTEventPublisher>& toolUnregistered() const { return _toolUnregistered; }
    void setToolUnregistered(std::shared_ptr<ZTEventPublisher> p) { _toolUnregistered = std::move(p); }
    const std::shared_ptr<ZTEventPublisher>& toolActivating() const { return _toolActivating; }
    void setToolActivating(std::shared_ptr<ZTEventPublisher> p) { _toolActivating = std::move(p); }
    const std::shared_ptr<ZTEventPublisher>& toolActivated() const { return _toolActivated; }
    void setToolActivated(std::shared_ptr<ZTEventPublisher> p) { _toolActivated = std::move(p); }
    const std::shared_ptr<ZTEventPublisher>& toolDeactivated() const { return _toolDeactivated; }
    void setToolDeactivated(std::shared_ptr<ZTEventPublisher> p) { _toolDeactivated = std::move(p); }
    const std::shared_ptr<ZTEventPublisher>& activeViewChanged() const { return _activeViewChanged; }
    void setActiveViewChanged(std::shared_ptr<ZTEventPublisher> p) { _activeViewChanged = std::move(p); }
    const std::shared_ptr<ZTEventPublisher>& defaultToolChanged() const { return _defaultToolChanged; }
    void setDefaultToolChanged(std::shared_ptr<ZTEventPublisher> p) { _defaultToolChanged = std::move(p); }

private:
    ZTAcetateToolset() = default;
    void init();
    void fireToolEvent(const std::shared_ptr<ZTEventPublisher>& publisher, const Tool& tool);
    // Moves the tool to the inactive set, cancels its mode, lets it go of the active view and announces it.
    void retire(const Tool& tool);

    std::map<std::string, Tool> _registeredTools;
    std::vector<Tool> _activatedTools;    // a set, in activation order
    std::vector<Tool> _deactivatedTools;  // a set, in deactivation order
    Tool _defaultTool;
    std::weak_ptr<ZTView> _activeView;
    std::shared_ptr<ZTEventPublisher> _toolRegistered;
    std::shared_ptr<ZTEventPublisher> _toolUnregistered;
    std::shared_ptr<ZTEventPublisher> _toolActivating;
    std::shared_ptr<ZTEventPublisher> _toolActivated;
    std::shared_ptr<ZTEventPublisher> _toolDeactivated;
    std::shared_ptr<ZTEventPublisher> _activeViewChanged;
    std::shared_ptr<ZTEventPublisher> _defaultToolChanged;
    std::shared_ptr<base::Timer> _markupUpdateTimer;
    double _pendingMarkupDelayMillis = 0.1;
};

}  // namespace zentile
