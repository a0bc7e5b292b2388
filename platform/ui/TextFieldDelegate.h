#pragma once
// What a text field asks and tells its delegate; every operation is optional (the questions answer yes).
// Ranges are byte offsets into the UTF-8 text.
#include <cstddef>
#include <string_view>

namespace ui {

class TextField;

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    virtual bool textFieldShouldChangeCharactersInRange(TextField&, std::size_t /*location*/, std::size_t /*length*/,
                                                        std::string_view /*replacement*/) {
        return true;
    }
    // The return key; the answer tells the field whether to send its did-end-on-exit actions.
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

}  // namespace ui
