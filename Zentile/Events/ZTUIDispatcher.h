#pragma once
// The main-thread guard of the markup tools.
#include "platform/base/Object.h"

namespace zentile {

class ZTUIDispatcher : public base::Object {
public:
    // Returns on the main thread; elsewhere raises "ZTUIDispatcher" with
    // "Attempting to call a method outside of the main thread".
    static void checkAccess();

private:
    ZTUIDispatcher() = default;
};

}  // namespace zentile
