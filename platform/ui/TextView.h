#pragma once
// A scrolling view of a text: wrapped to the view's width (Pango through the label beneath it), in a font and a
// colour, scrolled by touches and the wheel. The editable and selectable flags are kept for the controls that
// offer typing and selection; this view itself takes no key input. Main thread only.
#include <memory>
#include <string>

#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/ScrollView.h"

namespace ui {

class Label;

class TextView : public ScrollView {
public:
    static std::shared_ptr<TextView> create(const Rect& frame = {});

    const std::string& text() const;
    void setText(std::string text);
    Font font() const;
    void setFont(Font font);
    Color textColor() const;
    void setTextColor(const Color& color);
    bool isEditable() const { return _editable; }
    void setEditable(bool editable) { _editable = editable; }
    bool isSelectable() const { return _selectable; }
    void setSelectable(bool selectable) { _selectable = selectable; }
    // The label that draws the text (for tests and the pictures of the walk).
    const std::shared_ptr<Label>& textLabel() const { return _label; }

    void layoutSubviews() override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    TextView() = default;

    static constexpr double kInset = 8;
    std::shared_ptr<Label> _label;
    bool _editable = true;
    bool _selectable = true;
};

}  // namespace ui
