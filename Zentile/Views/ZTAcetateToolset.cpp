/*
 * Keeps the tools in a map by markup type and in two lists, active and inactive, and moves them
 * between the lists as they are switched. Activation asks the subscribers, retires rival exclusive
 * tools, then binds the tool to the active view; deactivation goes through retire and may bring
 * the default tool back. A change of view rebinds the active tools without moving them. The lists
 * are updated before a tool is bound or released, so code called back from it sees the new state.
 * Separately, a repeating timer posts pending-markup updates.
 */
#include "Zentile/Views/ZTAcetateToolset.h"

#include <algorithm>
#include <cmath>

#include "Zentile/Views/ZTAcetateToolActivatingEventArgs.h"
#include "Zentile/Views/ZTAcetateToolDelegate.h"
#include "Zentile/Views/ZTAcetateToolEventArgs.h"
#include "Zentile/Views/ZTPendingMarkupProviderDelegate.h"
#include "Zentile/Views/ZTToolsetActiveViewEventArgs.h"
#include "Zentile/Log/ZTLog.h"
#include "Zentile/Events/ZTEventPublisher.h"
#include "Zentile/Events/ZTUIDispatcher.h"
#include "Zentile/Views/ZTView.h"
#include "platform/base/Exception.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Selector.h"
#include "platform/base/Timer.h"

namespace zentile {

namespace {

using Tool = ZTAcetateToolset::Tool;

// Tools are compared by pointer, so two tools of the same markup type remain distinct.
bool contains(const std::vector<Tool>& set, const Tool& tool) {
    return std::find(set.begin(), set.end(), tool) != set.end();
}
void insert(std::vector<Tool>& set, const Tool& tool) {
    if (!contains(set, tool)) set.push_back(tool);
}
void erase(std::vector<Tool>& set, const Tool& tool) { set.erase(std::remove(set.begin(), set.end(), tool), set.end()); }

}  // namespace

std::shared_ptr<ZTAcetateToolset> ZTAcetateToolset::create() {
    auto toolset = std::shared_ptr<ZTAcetateToolset>(new ZTAcetateToolset());
    // Setup cannot run in the constructor: the timer needs weak_from_this(), which works only once
    // a shared_ptr owns the object.
    toolset->init();
    return toolset;
}

void ZTAcetateToolset::init() {
    _toolRegistered = ZTEventPublisher::eventPublisher();
    _toolUnregistered = ZTEventPublisher::eventPublisher();
    _toolActivating = ZTEventPublisher::eventPublisher();
    _toolActivated = ZTEventPublisher::eventPublisher();
    _toolDeactivated = ZTEventPublisher::eventPublisher();
    _activeViewChanged = ZTEventPublisher::eventPublisher();
    _defaultToolChanged = ZTEventPublisher::eventPublisher();
    // This also starts the first timer.
    setPendingMarkupDelayMillis(0.1);
}

ZTAcetateToolset::~ZTAcetateToolset() {
    if (_markupUpdateTimer) _markupUpdateTimer->invalidate();
    // An exception leaving a destructor would end the program, so a failing tool or subscriber is
    // only logged.
    try {
        setActiveView(nullptr);
    } catch (const std::exception& exception) {
        ZTLogError("The markup tools could not let go of their view: {}", exception.what());
    }
}

std::string ZTAcetateToolset::validateTool(const Tool& tool) {
    if (!tool) throw base::Exception("ArgumentNullException", "validateTool: Empty Tool");
    std::string type = tool->markupType();
    if (type.empty()) throw base::Exception("ArgumentNullException", "The specified tool has an invalid markup type");
    return type;
}

void ZTAcetateToolset::draw(ZTCollaborationLayer& layer, const ZTGuid& sessionId, const std::string& markupType,
                            const ZTGuid& instanceId, const ZTXmlElement::Ref& markup, const ZTColor& defaultColor,
                            ui::GraphicsContext& context) {
    ZTUIDispatcher::checkAccess();
    auto found = _registeredTools.find(markupType);
    if (found == _registeredTools.end()) return;
    found->second->draw(layer, sessionId, instanceId, markup, defaultColor, context);
}

// ---- pending markup

void ZTAcetateToolset::markupUpdateTimerTick(const base::Value&) {
    ZTUIDispatcher::checkAccess();
    for (const auto& [type, tool] : _registeredTools) {
        if (!dynamic_cast<ZTPendingMarkupProviderDelegate*>(tool.get())) continue;
        std::weak_ptr<ZTAcetateToolDelegate> weak = tool;
        // Posting keeps a provider's work out of this loop, where a change to the registry could
        // invalidate the iterator. The weak reference lets a tool that is destroyed before its
        // turn be skipped.
        base::RunLoop::main().post([weak] {
            if (auto strong = weak.lock()) {
                if (auto provider = dynamic_cast<ZTPendingMarkupProviderDelegate*>(strong.get()))
                    provider->updatePendingMarkup();
            }
        });
    }
}

// The negated comparison also rejects NaN, and isfinite rejects infinity. A refused delay leaves
// the running timer untouched.
void ZTAcetateToolset::setPendingMarkupDelayMillis(double delay) {
    // A zero interval would make a repeating timer spin.
    if (!(delay > 0) || !std::isfinite(delay))
        throw base::Exception("ArgumentException", "The pending markup delay must be a positive number of seconds");
    _pendingMarkupDelayMillis = delay;
    // The old timer must stop first, or both would tick. There is none on the first call, from
    // init.
    if (_markupUpdateTimer) _markupUpdateTimer->invalidate();
    _markupUpdateTimer = base::Timer::scheduledTimer(
        delay, weak_from_this(), base::Selector(&ZTAcetateToolset::markupUpdateTimerTick, "markupUpdateTimerTick:"),
        base::Value(), true);
}

// ---- registry

std::vector<Tool> ZTAcetateToolset::tools() const {
    ZTUIDispatcher::checkAccess();
    std::vector<Tool> out;
    // The map yields the tools sorted by markup type, not in order of registration.
    for (const auto& [type, tool] : _registeredTools) out.push_back(tool);
    return out;
}

std::vector<Tool> ZTAcetateToolset::activatedTools() const {
    ZTUIDispatcher::checkAccess();
    return _activatedTools;
}

std::vector<Tool> ZTAcetateToolset::deactivatedTools() const {
    ZTUIDispatcher::checkAccess();
    return _deactivatedTools;
}

Tool ZTAcetateToolset::defaultTool() const {
    ZTUIDispatcher::checkAccess();
    return _defaultTool;
}

void ZTAcetateToolset::fireToolEvent(const std::shared_ptr<ZTEventPublisher>& publisher, const Tool& tool) {
    publisher->fireEvent(base::Value(ZTAcetateToolEventArgs::create(tool)));
}

void ZTAcetateToolset::registerTool(const Tool& tool) {
    const std::string type = validateTool(tool);
    auto found = _registeredTools.find(type);
    if (found != _registeredTools.end()) {
        // Registering the same tool again does nothing and fires no event; a different tool for a
        // type already taken raises.
        if (found->second == tool) return;
        throw base::Exception("ArgumentException", "A tool for the markup type is already registered");
    }
    _registeredTools[type] = tool;
    insert(_deactivatedTools, tool);
    fireToolEvent(_toolRegistered, tool);
}

void ZTAcetateToolset::unregisterTool(const Tool& tool) {
    const std::string type = validateTool(tool);
    _registeredTools.erase(type);
    if (contains(_activatedTools, tool)) {
        // retire is not used here, as it would put the tool into the inactive list, while an
        // unregistered tool belongs in neither.
        erase(_activatedTools, tool);
        tool->cancelMode();
        tool->deactivate(activeView());
    } else {
        erase(_deactivatedTools, tool);
    }
    // The default tool must be a registered one, so it goes with its registration.
    if (_defaultTool == tool) _defaultTool.reset();
    fireToolEvent(_toolUnregistered, tool);
}

// ---- activation

void ZTAcetateToolset::retire(const Tool& tool) {
    erase(_activatedTools, tool);
    insert(_deactivatedTools, tool);
    // The mode is cancelled while the tool is still bound to the view; only then is the tool
    // released.
    tool->cancelMode();
    tool->deactivate(activeView());
    fireToolEvent(_toolDeactivated, tool);
}

void ZTAcetateToolset::activateTool(const Tool& tool) {
    validateTool(tool);
    if (contains(_activatedTools, tool)) return;

    auto activating = ZTAcetateToolActivatingEventArgs::create(tool);
    _toolActivating->fireEvent(base::Value(activating));
    // The subscribers have already run, since events fire at once, and a refusal leaves both lists
    // as they were.
    if (!activating->allowActivation()) return;

    if (tool->isMutuallyExclusive()) {
        // A copy is walked because retire removes from _activatedTools. retire is called rather
        // than deactivateTool, which could bring the default tool back before the new tool is in.
        const auto active = _activatedTools;
        for (const auto& other : active)
            if (other->isMutuallyExclusive()) retire(other);
    }

    insert(_activatedTools, tool);
    erase(_deactivatedTools, tool);
    tool->activate(activeView());
    fireToolEvent(_toolActivated, tool);

    // If an exclusive one-shot S interrupts an exclusive default D, D is retired, S is activated
    // and retired, and D is activated again.
    if (tool->isOneShot()) deactivateTool(tool);
}

void ZTAcetateToolset::deactivateTool(const Tool& tool) {
    validateTool(tool);
    if (contains(_deactivatedTools, tool)) return;
    retire(tool);
    // This also applies to the default tool itself: deactivated as the last active tool, it is
    // activated again at once, unless a subscriber refuses.
    if (_activatedTools.empty() && _defaultTool) activateTool(_defaultTool);
}

void ZTAcetateToolset::setDefaultTool(const Tool& tool) {
    ZTUIDispatcher::checkAccess();
    // Null is ignored, so this call cannot clear the default tool.
    if (!tool || tool == _defaultTool) return;
    // A one-shot default would deactivate itself, find no active tool and be activated again
    // without end.
    if (tool->isOneShot())
        throw base::Exception("ArgumentException", "A one-shot tool cannot be set as the default tool.");
    const std::string type = validateTool(tool);
    auto found = _registeredTools.find(type);
    if (found == _registeredTools.end())
        throw base::Exception("ArgumentException", "The specified default tool is not registered.");
    if (found->second != tool)
        throw base::Exception("ArgumentException", "The specified default tool is not registered for its markup type.");
    _defaultTool = tool;
    _defaultToolChanged->fireEvent();
    // With other tools active the new default only waits, and a previous default that is active
    // stays so.
    if (_activatedTools.empty() && activeView()) activateTool(tool);
}

void ZTAcetateToolset::setActiveView(const std::shared_ptr<ZTView>& view) {
    // Compared by owner: a view that has gone since it was set is still a change to none, so its tools let go.
    if (!_activeView.owner_before(view) && !view.owner_before(_activeView)) return;
    // The old view is locked before being replaced, so the tools can be released from it; it is
    // null if the view has already gone.
    auto old = _activeView.lock();
    _activeView = view;
    // Tools may call back into the toolset, so a copy is walked. With a null view they are
    // released but stay in the active list, ready for the next view.
    const auto active = _activatedTools;
    for (const auto& tool : active) {
        tool->deactivate(old);
        if (view) tool->activate(view);
    }
    _activeViewChanged->fireEvent(base::Value(ZTToolsetActiveViewEventArgs::create(old, view)));
    if (_activatedTools.empty() && _defaultTool && view) activateTool(_defaultTool);
}

void ZTAcetateToolset::releaseActiveView(const ZTView& view) {
    // During the view's destruction lock() yields null, but weak references can still be compared
    // by owner. Another view's release is ignored.
    const std::weak_ptr<const base::Object> going = view.weak_from_this();
    if (_activeView.owner_before(going) || going.owner_before(_activeView)) return;
    setActiveView(nullptr);
}

}  // namespace zentile
