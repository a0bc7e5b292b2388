#pragma once
// What a responder implements to take typed text: a keyboard (the desktop backend's, or the touch simulator's
// typing) sends it to the key window's first responder when that responder is a KeyInput. A line feed is the
// return key.
//
// A desktop keyboard also moves a caret and selects (the arrows, Home and End, with Shift extending the
// selection), and copies, cuts and pastes through the desktop's clipboard. Those operations default to doing
// nothing, for a responder that only takes text; one that keeps a caret inserts at it, replacing the selection.
#include <optional>
#include <string>
#include <string_view>

namespace ui {

enum class CaretMovement { Left, Right, Home, End };

class KeyInput {
public:
    virtual ~KeyInput() = default;
    virtual bool hasText() const = 0;
    // UTF-8 text, one keystroke's worth or more.
    virtual void insertText(std::string_view text) = 0;
    virtual void deleteBackward() = 0;

    // Moves the caret; extending keeps the selection's other end where it is.
    virtual void moveCaret(CaretMovement, bool /*extendSelection*/) {}
    virtual void selectAll() {}
    // The selected text a copy or a cut takes; nullopt when nothing is selected or the text may not leave (a
    // password).
    virtual std::optional<std::string> copyableSelection() const { return std::nullopt; }
    // Removes the selection (the second half of a cut).
    virtual void deleteSelection() {}
};

}  // namespace ui
