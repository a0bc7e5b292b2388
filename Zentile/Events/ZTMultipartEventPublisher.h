#pragma once
// A named publisher whose names are made of a type and a path ("%@:%@"). Firing is at once on the calling thread.
#include <string>

#include "Zentile/Events/ZTNamedEventPublisher.h"

namespace zentile {

class ZTMultipartEventPublisher : public ZTNamedEventPublisher {
public:
    static std::shared_ptr<ZTMultipartEventPublisher> publisher();

    static std::string keyForType(const std::string& type, const std::string& path);

    bool addHandler(const std::string& type, const std::string& path, const std::weak_ptr<base::Object>& target,
                    const base::Selector& action);
    bool removeHandler(const std::string& type, const std::string& path, const base::Object* target,
                       const base::Selector& action);
    using ZTNamedEventPublisher::fireEvent;
    bool fireEvent(const std::string& type, const std::string& path, const base::Value& object);
    bool handlerExistsForType(const std::string& type, const std::string& path) const;

private:
    ZTMultipartEventPublisher() = default;
};

}  // namespace zentile
