/*
 * Defines the keyboard's notification names and posts both through one helper, with no sender and
 * the empty frame as text.
 */
#include "platform/ui/Keyboard.h"

#include "platform/base/NotificationCenter.h"

namespace ui {

// The header's extern declarations give these constants external linkage; a const pointer would
// otherwise be local to this file.
const char* const KeyboardDidShowNotification = "UIKeyboardDidShowNotification";
const char* const KeyboardDidHideNotification = "UIKeyboardDidHideNotification";
const char* const KeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";

namespace {

void post(const char* name) {
    base::NotificationCenter::defaultCenter()->postNotification(name, nullptr,
                                                                {{KeyboardFrameEndUserInfoKey, toString(Rect{})}});
}

}  // namespace

void postKeyboardDidShow() { post(KeyboardDidShowNotification); }
void postKeyboardDidHide() { post(KeyboardDidHideNotification); }

}  // namespace ui
