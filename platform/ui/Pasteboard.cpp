#include "platform/ui/Pasteboard.h"

#include <SDL.h>
#include <spdlog/spdlog.h>

namespace ui {

std::shared_ptr<Pasteboard> Pasteboard::generalPasteboard() {
    static const std::shared_ptr<Pasteboard> shared(new Pasteboard());
    return shared;
}

void Pasteboard::setString(const std::string& text) {
    _string = text;
    // The text itself is never logged: it may be an address with a patient's details.
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_SetClipboardText(text.c_str()) != 0)
        spdlog::warn("The desktop's clipboard did not take the copied text: {}", SDL_GetError());
}

}  // namespace ui
