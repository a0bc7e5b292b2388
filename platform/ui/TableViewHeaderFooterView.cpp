/*
 * Builds a section's header or footer as a content view holding the label, with room for a
 * background beneath it. The parts are created once in create(), and layoutSubviews() fits them to
 * the bounds.
 */
#include "platform/ui/TableViewHeaderFooterView.h"

#include "platform/ui/Label.h"

namespace ui {

std::shared_ptr<TableViewHeaderFooterView> TableViewHeaderFooterView::create(const std::string& reuseIdentifier) {
    auto view = std::shared_ptr<TableViewHeaderFooterView>(new TableViewHeaderFooterView);
    view->initWithFrame({0, 0, 320, 28});
    view->_reuseIdentifier = reuseIdentifier;
    // Lives until the function returns, so the colours and font set below fall inside the scope; a
    // setter moved above it would not.
    Appearance::DefaultsScope defaults;
    view->_contentView = View::create(view->bounds());
    view->_contentView->setBackgroundColor(Color::white(0.97));
    view->_textLabel = Label::create();
    view->_textLabel->setFont(Font::boldSystemFont(15));
    view->_textLabel->setTextColor(Color::white(0.43));
    view->_contentView->addSubview(view->_textLabel);
    view->addSubview(view->_contentView);
    return view;
}

void TableViewHeaderFooterView::setBackgroundView(std::shared_ptr<View> view) {
    if (_backgroundView) _backgroundView->removeFromSuperview();
    _backgroundView = std::move(view);
    // Index 0 puts it behind the content view. Null just leaves the old background removed.
    if (_backgroundView) insertSubview(_backgroundView, 0);
    setNeedsLayout();
}

void TableViewHeaderFooterView::layoutSubviews() {
    View::layoutSubviews();
    Rect b = bounds();
    if (_backgroundView) _backgroundView->setFrame(b);
    _contentView->setFrame(b);
    // At a width of 320 the label starts at 15 and is 290 wide; below 30 its width stays 0 instead
    // of turning negative.
    _textLabel->setFrame({b.x() + 15, b.y(), std::max(0.0, b.width() - 30), b.height()});
}

bool TableViewHeaderFooterView::isKindOfClassNamed(std::string_view name) const {
    return name == "TableViewHeaderFooterView" || View::isKindOfClassNamed(name);
}

}  // namespace ui
