#pragma once
// The HTTP client's image handling decodes answers into this layer's pictures (ui::Image); the platform's
// composition (ui/PlatformComposition.h) hands this decoder to the client. Safe on any thread.
#include <memory>

#include "platform/base/Data.h"
#include "platform/base/Object.h"

namespace ui {

// The picture the bytes hold, or nullptr when they hold none.
std::shared_ptr<base::Object> decodeResponseImage(const base::Data& body);

}  // namespace ui
