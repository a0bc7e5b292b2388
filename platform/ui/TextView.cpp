#include "ui/TextView.h"

#include <algorithm>

#include "ui/Label.h"

namespace ui {

std::shared_ptr<TextView> TextView::create(const Rect& frame) {
    auto view = std::shared_ptr<TextView>(new TextView());
    view->initScrollView(frame);
    view->_label = Label::create({kInset, kInset, std::max(0.0, frame.size.width - 2 * kInset), 0});
    view->_label->setNumberOfLines(0);
    view->addSubview(view->_label);
    return view;
}

bool TextView::isKindOfClassNamed(std::string_view name) const {
    return name == "TextView" || ScrollView::isKindOfClassNamed(name);
}

const std::string& TextView::text() const { return _label->text(); }

void TextView::setText(std::string text) {
    _label->setText(std::move(text));
    setNeedsLayout();
}

Font TextView::font() const { return _label->font(); }

void TextView::setFont(Font font) {
    _label->setFont(std::move(font));
    setNeedsLayout();
}

Color TextView::textColor() const { return _label->textColor(); }

void TextView::setTextColor(const Color& color) { _label->setTextColor(color); }

void TextView::layoutSubviews() {
    ScrollView::layoutSubviews();
    const double width = std::max(0.0, bounds().size.width - 2 * kInset);
    const Size fitted = _label->sizeThatFits({width, 1e7});
    _label->setFrame({kInset, kInset, width, fitted.height});
    setContentSize({bounds().size.width, fitted.height + 2 * kInset});
}

}  // namespace ui
