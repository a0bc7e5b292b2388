#pragma once
// One part handler of the web client: a weak target and the selector that receives a part (a Value holding the
// part object). No lock: the part-handler registry calls it from one thread at a time.
#include <memory>

#include "platform/base/Object.h"
#include "platform/base/Selector.h"
#include "platform/base/Value.h"

namespace zentile {

class ZTMultipartSelectors : public base::Object {
public:
    static std::shared_ptr<ZTMultipartSelectors> create(const std::weak_ptr<base::Object>& target,
                                                        const base::Selector& multipartHandlerSelector);
    // No target and no selector.
    static std::shared_ptr<ZTMultipartSelectors> create();

    // At once on the calling thread; nothing happens when the target has gone.
    void performMultipartHandlerSelector(const base::Value& part) const;
    const base::Selector& MultipartHandlerSelector() const { return _multipartHandlerSelector; }
    std::shared_ptr<base::Object> target() const { return _target.lock(); }

private:
    ZTMultipartSelectors() = default;

    std::weak_ptr<base::Object> _target;
    base::Selector _multipartHandlerSelector;
};

}  // namespace zentile
