#pragma once
// The keyboard's notifications on the default center: did-show when an editable text view takes the focus (becomes
// the first responder), did-hide when it leaves it. The desktop's keyboard is a real one and takes no room on the
// screen, so the frame in the user info is the empty rectangle. Main thread only.
#include "platform/graphics/Geometry.h"

namespace ui {

extern const char* const KeyboardDidShowNotification;
extern const char* const KeyboardDidHideNotification;
// The keyboard's frame at the end of its move, a rectangle value in screen coordinates (its text form).
extern const char* const KeyboardFrameEndUserInfoKey;

// Posts the notification with the keyboard's frame.
void postKeyboardDidShow();
void postKeyboardDidHide();

}  // namespace ui
