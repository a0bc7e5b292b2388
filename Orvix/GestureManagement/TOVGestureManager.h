#pragma once
// Attaches named gestures to one view: for each, a listener made by name (the listener factory) and a recogniser
// of the requested kind (the recogniser factory) whose action is the listener's processGesture. The manager is
// every recogniser's delegate and answers which pairs may be recognised together: a one-directional map from a
// recogniser to the recognisers allowed with it (a pair registered both ways answers both ways).
//
// Ownership: the manager owns its recognisers, its listeners (one per name; a second gesture with a name replaces
// the first entry) and the map's lists; the map does not keep its keys alive; the view is held weakly, and holds
// the recognisers while they are attached. clearGestures (and destruction) disables and detaches every recogniser,
// which ends a gesture in progress through its listener first.
//
// Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/Object.h"
#include "platform/ui/GestureRecognizer.h"

namespace ui {
class View;
class ViewController;
}  // namespace ui

namespace orvix {

class TOVGestureListener;
class TOVGestureListenerFactory;
class TOVGestureRecognizerFactory;

class TOVGestureManager : public base::Object, public ui::GestureRecognizerDelegate {
public:
    using Ref = std::shared_ptr<TOVGestureManager>;

    // initWithViewController: (its root view, weakly) and initWithView:.
    static Ref createWithViewController(const std::shared_ptr<ui::ViewController>& controller);
    static Ref createWithView(const std::shared_ptr<ui::View>& view);
    ~TOVGestureManager() override;

    // The new recogniser, or none (nothing added) for an unknown listener name or kind.
    std::shared_ptr<ui::GestureRecognizer> addGesture(std::uint64_t kind, unsigned requiredTouches,
                                                      unsigned requiredTaps, unsigned requiredDirection,
                                                      const std::string& listenerName);
    // Both must be given: a missing one raises NSInternalInconsistencyException "Invalid parameter not
    // satisfying: gesture != nil" (or "otherGesture != nil").
    void allowSimultaneousGesture(const std::shared_ptr<ui::GestureRecognizer>& gesture,
                                  const std::shared_ptr<ui::GestureRecognizer>& otherGesture, bool bidirectional);
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        const std::shared_ptr<ui::GestureRecognizer>& gesture,
        const std::shared_ptr<ui::GestureRecognizer>& other) override;
    // Disables and enables again every enabled recogniser (ending any gesture in progress).
    void cancelCurrentGestures();
    void clearGestures();
    std::shared_ptr<TOVGestureListener> gestureListenerForName(const std::string& name) const;

    std::shared_ptr<ui::View> view() const { return _view.lock(); }
    const std::shared_ptr<TOVGestureListenerFactory>& gestureListenerFactory() const { return _gestureListenerFactory; }
    void setGestureListenerFactory(std::shared_ptr<TOVGestureListenerFactory> factory) {
        _gestureListenerFactory = std::move(factory);
    }
    const std::shared_ptr<TOVGestureRecognizerFactory>& gestureRecognizerFactory() const {
        return _gestureRecognizerFactory;
    }
    void setGestureRecognizerFactory(std::shared_ptr<TOVGestureRecognizerFactory> factory) {
        _gestureRecognizerFactory = std::move(factory);
    }
    const std::vector<std::shared_ptr<ui::GestureRecognizer>>& gestureRecognizers() const {
        return _gestureRecognizers;
    }
    const std::map<std::string, std::shared_ptr<TOVGestureListener>>& gestureListeners() const {
        return _gestureListeners;
    }
    // The partners allowed with the recogniser; empty when none.
    std::vector<std::shared_ptr<ui::GestureRecognizer>> simultaneousGesturesFor(const ui::GestureRecognizer* gesture) const;

private:
    TOVGestureManager();
    void addPartner(const std::shared_ptr<ui::GestureRecognizer>& gesture,
                    const std::shared_ptr<ui::GestureRecognizer>& partner);
    void detachAll();

    std::weak_ptr<ui::View> _view;
    std::shared_ptr<TOVGestureListenerFactory> _gestureListenerFactory;
    std::shared_ptr<TOVGestureRecognizerFactory> _gestureRecognizerFactory;
    std::vector<std::shared_ptr<ui::GestureRecognizer>> _gestureRecognizers;
    std::map<std::string, std::shared_ptr<TOVGestureListener>> _gestureListeners;
    std::unordered_map<const ui::GestureRecognizer*, std::vector<std::shared_ptr<ui::GestureRecognizer>>>
        _simultaneousGestures;
};

}  // namespace orvix
