#pragma once
// Writes a window's picture where a person finds it ($ZT_SCREENSHOT_DIR, else the temporary directory), records
// its path as a property of the running test and prints it.
#include <memory>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/ui/Window.h"

namespace orvixtest {

std::shared_ptr<ui::Image> writeWindowScreenshot(ui::Window& window, const std::string& name);

}  // namespace orvixtest
