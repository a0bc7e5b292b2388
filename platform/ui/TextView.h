#pragma once
// A scrolling view of a text: wrapped to the view's width in a font and a colour (a TextColumnView beneath it lays
// out and draws only the paragraphs in sight, so a long text costs no more than the part shown), scrolled by
// touches and the wheel.
//
// Editing: while editable, a tap (a touch that ends without scrolling) makes the view the first responder; it
// then takes typed text (KeyInput) at its caret, which starts at the end of the text: a line feed is a new line,
// not a return key; the caret moves by whole characters. Taking and leaving the focus post the keyboard's did-show
// and did-hide notifications (ui/Keyboard.h); every change of the text by typing posts
// TextViewTextDidChangeNotification with the view. setText puts the caret at the end. A view that stops being
// editable gives the focus up. Main thread only.
#include <memory>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/ui/KeyInput.h"
#include "platform/ui/ScrollView.h"

namespace ui {

class TextColumnView;

extern const char* const TextViewTextDidChangeNotification;

class TextView : public ScrollView, public KeyInput {
public:
    static std::shared_ptr<TextView> create(const Rect& frame = {});

    const std::string& text() const;
    void setText(std::string text);
    Font font() const;
    void setFont(Font font);
    Color textColor() const;
    void setTextColor(const Color& color);
    bool isEditable() const { return _editable; }
    void setEditable(bool editable);
    bool isSelectable() const { return _selectable; }
    void setSelectable(bool selectable) { _selectable = selectable; }
    // The column that lays out and draws the text.
    const std::shared_ptr<TextColumnView>& textColumn() const { return _column; }

    // First responder.
    bool canBecomeFirstResponder() const override { return _editable; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isEditing() const { return isFirstResponder(); }

    // KeyInput.
    bool hasText() const override { return !text().empty(); }
    void insertText(std::string_view text) override;
    void deleteBackward() override;
    void moveCaret(CaretMovement movement, bool extendSelection) override;
    // Byte offset of the caret into the text, on a character's start.
    std::size_t caretOffset() const { return _caret; }

    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void layoutSubviews() override;
    bool isKindOfClassNamed(std::string_view name) const override;

protected:
    void didScroll() override;

private:
    TextView() = default;
    void replaceText(std::string text, std::size_t caret);

    static constexpr double kInset = 8;
    std::shared_ptr<TextColumnView> _column;
    bool _editable = true;
    bool _selectable = true;
    std::size_t _caret = 0;
};

}  // namespace ui
