#pragma once
// Where a desktop keyboard's focus goes on a screen: the text fields of the screen on top of a window (the end of
// its root's presentation chain; a window without a root controller is one screen), in reading order (top to bottom, then left to right), skipping hidden and
// disabled ones; Tab moves to the next, Shift-Tab to the previous, round the end. A screen that appears puts the
// focus in its first empty field. Escape on a presented screen taps its top bar's Cancel, Close or Done, and on a
// pushed page a back button titled so. Main thread only.
#include <memory>
#include <optional>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/ui/Responder.h"

namespace ui {

class TextField;
class View;
class ViewController;
class Window;

// The controller whose screen is on top of the window: the last one its root presents, else the root.
std::shared_ptr<ViewController> topViewControllerOfWindow(const std::shared_ptr<Window>& window);
// The fields below the view that can take the focus, in reading order.
std::vector<std::shared_ptr<TextField>> focusableTextFields(const std::shared_ptr<View>& view);
// Tab (or Shift-Tab) in the window: the next field of its screen on top becomes the first responder. False when
// the screen has no field.
bool moveFocusToNextField(const std::shared_ptr<Window>& window, bool backwards);
// The first empty field below the view becomes the first responder, unless a field there already is. False when
// none did.
bool focusFirstEmptyField(const std::shared_ptr<View>& view);
// Escape on the window's screen on top: taps the item of its top bar (left, right or back) that leaves it,
// "Cancel", else "Close", else "Done", as a person would; a screen that asks before it closes asks the same. On the
// window's root screen only a back button counts (the main screen's pushed pages go back with "Done"). False when
// it has none.
bool cancelTopScreen(const std::shared_ptr<Window>& window);
// A key for what was laid over the window's screen on top (a menu's panel raised above a presented screen), the
// front-most first, each up its responder chain. False when none took it or nothing lies over the screen.
bool pressKeyAboveTopScreen(const std::shared_ptr<Window>& window, KeyCommand key);
// Escape over a popover: the popover on top of the window is dismissed. False when the screen on top is none.
bool dismissTopPopover(const std::shared_ptr<Window>& window);
// A key command in the window: first up the responder chain of the view under the point (window coordinates; the
// mouse pointer's), then to the screen on top's controller and the controllers it shows, parents first. False
// when none took it.
bool pressKeyCommand(const std::shared_ptr<Window>& window, std::optional<Point> point, KeyCommand key);

}  // namespace ui
