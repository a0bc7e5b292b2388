#pragma once
// A one-line editable text: text or a grey placeholder, in a font and colour, inside a border. Secure entry
// shows one bullet per character (the text itself is kept as typed and never drawn).
//
// Editing: a tap (touch up inside) makes the field the first responder when the delegate agrees; then it takes
// typed text (KeyInput) at its caret, which starts at the end, replacing the selection: each insertion or deletion
// is offered to the delegate first, then changes the text and sends the editing-changed actions. The caret and
// the selection move by whole characters; a secure field never lets its text be copied or cut. A line feed is the return key: the delegate's
// textFieldShouldReturn, and on yes the did-end-on-exit actions; the field stays first responder unless someone
// resigns it. Beginning and ending editing tell the delegate and send the editing-did-begin / did-end actions.
//
// Appearance attributes: "font", "textColor", besides View's. Main thread only.
#include <algorithm>
#include <memory>
#include <string>

#include "platform/ui/Control.h"
#include "platform/graphics/Font.h"
#include "platform/ui/KeyInput.h"
#include "platform/ui/TextFieldDelegate.h"
#include "platform/graphics/TextLayout.h"

namespace ui {

enum class TextBorderStyle : long { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };
enum class ReturnKeyType : long { Default = 0, Go = 1, Next = 4, Search = 6, Send = 7, Done = 9 };
enum class KeyboardType : long { Default = 0, URL = 3, NumberPad = 4, EmailAddress = 7 };
enum class TextAutocapitalizationType : long { None = 0, Words = 1, Sentences = 2, AllCharacters = 3 };

extern const char* const TextFieldTextDidChangeNotification;

class TextField : public Control, public KeyInput {
public:
    static std::shared_ptr<TextField> create(const Rect& frame = {});

    const std::string& text() const { return _text; }
    void setText(std::string text);
    const std::string& placeholder() const { return _placeholder; }
    void setPlaceholder(std::string placeholder);
    Color placeholderColor() const { return _placeholderColor; }
    void setPlaceholderColor(const Color& color);
    const Font& font() const { return _font; }
    void setFont(Font font);
    Color textColor() const { return _textColor; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return _textAlignment; }
    void setTextAlignment(TextAlignment alignment);
    bool isSecureTextEntry() const { return _secure; }
    void setSecureTextEntry(bool secure);
    TextBorderStyle borderStyle() const { return _borderStyle; }
    void setBorderStyle(TextBorderStyle style);
    ReturnKeyType returnKeyType() const { return _returnKeyType; }
    void setReturnKeyType(ReturnKeyType type) { _returnKeyType = type; }
    KeyboardType keyboardType() const { return _keyboardType; }
    void setKeyboardType(KeyboardType type) { _keyboardType = type; }
    TextAutocapitalizationType autocapitalizationType() const { return _autocapitalization; }
    void setAutocapitalizationType(TextAutocapitalizationType type) { _autocapitalization = type; }
    bool autocorrects() const { return _autocorrects; }
    void setAutocorrects(bool autocorrects) { _autocorrects = autocorrects; }

    std::shared_ptr<TextFieldDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { _delegate = std::move(delegate); }
    bool isEditing() const { return _editing; }
    // What is drawn: the text, or bullets for secure entry.
    std::string displayedText() const;

    // First responder.
    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    // KeyInput.
    bool hasText() const override { return !_text.empty(); }
    void insertText(std::string_view text) override;
    void deleteBackward() override;
    void moveCaret(CaretMovement movement, bool extendSelection) override;
    void selectAll() override;
    std::optional<std::string> copyableSelection() const override;
    void deleteSelection() override;
    // The selection as byte offsets into the text, start <= end; the caret is at the end that moves (equal
    // offsets: no selection).
    std::size_t selectionStart() const { return std::min(_anchor, _caret); }
    std::size_t selectionEnd() const { return std::max(_anchor, _caret); }
    std::size_t caretOffset() const { return _caret; }

    void endTracking(Point location) override;
    bool implementsDrawRect() const override { return true; }
    void drawRect(const Rect& rect, GraphicsContext& context) override;
    Size sizeThatFits(Size size) const override;
    bool applyAppearanceAttribute(const std::string& attribute, const AppearanceValue& value) override;
    bool isKindOfClassNamed(std::string_view name) const override;

protected:
    TextField() = default;

private:
    bool replace(std::size_t location, std::size_t length, std::string_view replacement);
    void pressReturn();

    std::string _text;
    std::string _placeholder;
    Color _placeholderColor = Color::white(0.7);
    Font _font = Font::systemFont(17);
    Color _textColor = Color::black();
    TextAlignment _textAlignment = TextAlignment::Left;
    bool _secure = false;
    TextBorderStyle _borderStyle = TextBorderStyle::None;
    ReturnKeyType _returnKeyType = ReturnKeyType::Default;
    KeyboardType _keyboardType = KeyboardType::Default;
    TextAutocapitalizationType _autocapitalization = TextAutocapitalizationType::Sentences;
    bool _autocorrects = true;
    std::weak_ptr<TextFieldDelegate> _delegate;
    bool _editing = false;
    std::size_t _caret = 0;   // byte offset, on a character's start
    std::size_t _anchor = 0;  // the selection's fixed end
};

}  // namespace ui
