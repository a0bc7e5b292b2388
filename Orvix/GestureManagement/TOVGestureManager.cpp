/*
 * Couples named listeners to platform recognisers on one view and answers which of them may run
 * together. addGesture asks the listener factory, then the recogniser factory, and records the
 * results only when both succeed. addPartner fills the simultaneity map, which the delegate
 * callback later reads. The destructor and clearGestures share detachAll, which empties the
 * recognisers, the listeners and the map. addGesture and clearGestures use shared_from_this, so
 * the manager has to be owned by a shared_ptr, as both create methods arrange.
 */
#include "Orvix/GestureManagement/TOVGestureManager.h"

#include <algorithm>

#include "Orvix/GestureManagement/TOVGestureListener.h"
#include "Orvix/GestureManagement/TOVGestureListenerFactory.h"
#include "Orvix/GestureManagement/TOVGestureRecognizerFactory.h"
#include "platform/base/Exception.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace orvix {

namespace {

// These capacities only spare early reallocation; the containers may grow past them.
constexpr std::size_t kInitialCapacity = 10;
constexpr std::size_t kInitialListCapacity = 5;

}  // namespace

TOVGestureManager::TOVGestureManager() {
    _gestureRecognizers.reserve(kInitialCapacity);
    _simultaneousGestures.reserve(kInitialCapacity);
    _gestureListenerFactory = TOVGestureListenerFactory::create();
    _gestureRecognizerFactory = TOVGestureRecognizerFactory::create();
}

TOVGestureManager::Ref TOVGestureManager::createWithViewController(
    const std::shared_ptr<ui::ViewController>& controller) {
    // A null controller gives a manager without a view: addGesture still makes and records
    // recognisers, but attaches them to nothing.
    return createWithView(controller ? controller->view() : nullptr);
}

TOVGestureManager::Ref TOVGestureManager::createWithView(const std::shared_ptr<ui::View>& view) {
    auto manager = Ref(new TOVGestureManager());
    manager->_view = view;
    return manager;
}

TOVGestureManager::~TOVGestureManager() { detachAll(); }

std::shared_ptr<ui::GestureRecognizer> TOVGestureManager::addGesture(std::uint64_t kind, unsigned requiredTouches,
                                                                     unsigned requiredTaps,
                                                                     unsigned requiredDirection,
                                                                     const std::string& listenerName) {
    // Both the listener and the recogniser are made before any container is touched, so a failure
    // of either returns null and leaves the manager as it was.
    auto listener = _gestureListenerFactory ? _gestureListenerFactory->newGestureListener(listenerName) : nullptr;
    if (!listener) return nullptr;
    // The factory takes the target as a weak_ptr, so the strong reference the manager keeps to the
    // listener is the _gestureListeners entry stored below.
    auto recognizer = _gestureRecognizerFactory
                          ? _gestureRecognizerFactory->newGestureRecognizer(
                                kind, requiredTouches, requiredTaps, requiredDirection, listener,
                                base::Selector(&TOVGestureListener::processGesture, "processGesture:"))
                          : nullptr;
    if (!recognizer) return nullptr;
    recognizer->setDelegate(std::static_pointer_cast<TOVGestureManager>(shared_from_this()));
    if (auto v = _view.lock()) v->addGestureRecognizer(recognizer);
    _gestureRecognizers.push_back(recognizer);
    _gestureListeners[listenerName] = listener;
    return recognizer;
}

// Records one direction only: partner is allowed with gesture, not the reverse. The partner is
// held strongly, the key is a bare pointer, and a partner already listed is not added again.
void TOVGestureManager::addPartner(const std::shared_ptr<ui::GestureRecognizer>& gesture,
                                   const std::shared_ptr<ui::GestureRecognizer>& partner) {
    auto found = _simultaneousGestures.find(gesture.get());
    if (found == _simultaneousGestures.end()) {
        std::vector<std::shared_ptr<ui::GestureRecognizer>> list;
        list.reserve(kInitialListCapacity);
        found = _simultaneousGestures.emplace(gesture.get(), std::move(list)).first;
    }
    if (std::find(found->second.begin(), found->second.end(), partner) == found->second.end())
        found->second.push_back(partner);
}

void TOVGestureManager::allowSimultaneousGesture(const std::shared_ptr<ui::GestureRecognizer>& gesture,
                                                 const std::shared_ptr<ui::GestureRecognizer>& otherGesture,
                                                 bool bidirectional) {
    if (!gesture)
        throw base::Exception(base::NSInternalInconsistencyException, "Invalid parameter not satisfying: gesture != nil");
    if (!otherGesture)
        throw base::Exception(base::NSInternalInconsistencyException,
                              "Invalid parameter not satisfying: otherGesture != nil");
    addPartner(gesture, otherGesture);
    // For gestures A and B, true stores A -> [B] and B -> [A]; false stores only A -> [B], so
    // asking for B with A then answers false.
    if (bidirectional) addPartner(otherGesture, gesture);
}

std::vector<std::shared_ptr<ui::GestureRecognizer>> TOVGestureManager::simultaneousGesturesFor(
    const ui::GestureRecognizer* gesture) const {
    auto found = _simultaneousGestures.find(gesture);
    return found == _simultaneousGestures.end() ? std::vector<std::shared_ptr<ui::GestureRecognizer>>{}
                                                : found->second;
}

bool TOVGestureManager::gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
    const std::shared_ptr<ui::GestureRecognizer>& gesture, const std::shared_ptr<ui::GestureRecognizer>& other) {
    // Looking up with find keeps a query about an unregistered gesture from inserting an empty
    // list.
    auto found = _simultaneousGestures.find(gesture.get());
    return found != _simultaneousGestures.end() &&
           std::find(found->second.begin(), found->second.end(), other) != found->second.end();
}

void TOVGestureManager::cancelCurrentGestures() {
    // Loops over a copy, because ending a gesture can run listener code that changes
    // _gestureRecognizers and would invalidate the iteration. Disabled recognisers are skipped,
    // since the off-and-on toggle would leave them enabled.
    for (const auto& recognizer : std::vector<std::shared_ptr<ui::GestureRecognizer>>(_gestureRecognizers))
        if (recognizer->isEnabled()) {
            recognizer->setEnabled(false);
            recognizer->setEnabled(true);
        }
}

void TOVGestureManager::detachAll() {
    // A listener's cancel may call back into the manager: work on a copy.
    const auto recognizers = std::exchange(_gestureRecognizers, {});
    for (const auto& recognizer : recognizers) {
        // Disabling comes first, while the delegate, the view and the listeners are still in
        // place, so that a gesture in progress can end through its listener. The listeners are
        // released only after the loop.
        recognizer->setEnabled(false);
        recognizer->setDelegate({});
        if (auto v = recognizer->view()) v->removeGestureRecognizer(recognizer);
    }
    _simultaneousGestures.clear();
    _gestureListeners.clear();
}

void TOVGestureManager::clearGestures() {
    // Keeps the manager alive for the whole call even if code run by detachAll drops the last
    // outside reference. The destructor calls detachAll directly, because shared_from_this cannot
    // be used by then.
    auto keep = shared_from_this();
    detachAll();
    // detachAll swapped in a new empty vector, so the capacity is reserved again.
    _gestureRecognizers.reserve(kInitialCapacity);
}

std::shared_ptr<TOVGestureListener> TOVGestureManager::gestureListenerForName(const std::string& name) const {
    auto found = _gestureListeners.find(name);
    return found == _gestureListeners.end() ? nullptr : found->second;
}

}  // namespace orvix
