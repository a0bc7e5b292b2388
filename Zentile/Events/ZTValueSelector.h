#pragma once
// One handler of the state tree or of session storage: a weak target and a selector taking one argument or none.
//
// invokeWithObject calls at once on the calling thread; invokeOnMainThreadWithObject posts the call to the main run
// loop and returns, each posted call carrying its own argument and keeping the target alive until it has run (an
// escaping exception is logged and contained). A call whose target has gone does nothing. No lock: the owner calls
// it from one thread at a time.
#include <cstddef>
#include <functional>
#include <memory>

#include "platform/base/Object.h"
#include "platform/base/Selector.h"
#include "platform/base/Value.h"

namespace zentile {

class ZTValueSelector : public base::Object {
public:
    // The prepared call of the selector on a target.
    using Invocation = std::function<void(base::Object& target, const base::Value& argument)>;

    static std::shared_ptr<ZTValueSelector> valueWithTarget(const std::shared_ptr<base::Object>& target,
                                                            const base::Selector& selector);
    // Raises "NSInvalidArgumentException" when the target is absent or does not implement the selector.
    static std::shared_ptr<ZTValueSelector> create(const base::Selector& selector,
                                                   const std::shared_ptr<base::Object>& target);

    // A null argument sets none, for handlers that take none.
    void invokeWithObject(const base::Value& object = {}) const;
    void invokeOnMainThreadWithObject(const base::Value& object = {}) const;

    // Same class, same target (the same object), same selector.
    bool isEqual(const base::Object* other) const override;
    // The selector's hash.
    std::size_t hash() const override;

    const base::Selector& ValueHandlerSelector() const { return _valueHandlerSelector; }
    std::shared_ptr<base::Object> target() const { return _target.lock(); }
    const Invocation& invocation() const { return _invocation; }
    void setInvocation(Invocation invocation) { _invocation = std::move(invocation); }

private:
    ZTValueSelector() = default;
    void initWithValueSelector(const base::Selector& selector, const std::shared_ptr<base::Object>& target);

    std::weak_ptr<base::Object> _target;
    base::Selector _valueHandlerSelector;
    Invocation _invocation;
};

}  // namespace zentile
