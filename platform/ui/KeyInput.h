#pragma once
// What a responder implements to take typed text: a keyboard (the desktop backend's, or the touch simulator's
// typing) sends it to the key window's first responder when that responder is a KeyInput. A line feed is the
// return key.
#include <string_view>

namespace ui {

class KeyInput {
public:
    virtual ~KeyInput() = default;
    virtual bool hasText() const = 0;
    // UTF-8 text, one keystroke's worth or more.
    virtual void insertText(std::string_view text) = 0;
    virtual void deleteBackward() = 0;
};

}  // namespace ui
