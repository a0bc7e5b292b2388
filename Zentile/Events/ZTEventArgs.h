#pragma once
// The empty base of the view events' argument records. The framework's other argument records do not derive
// from it.
#include <memory>

#include "platform/base/Object.h"

namespace zentile {

class ZTEventArgs : public base::Object {
public:
    static std::shared_ptr<ZTEventArgs> create() { return std::shared_ptr<ZTEventArgs>(new ZTEventArgs); }

protected:
    ZTEventArgs() = default;
};

}  // namespace zentile
