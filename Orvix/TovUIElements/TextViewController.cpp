/*
 * Shows a stored string in a text view that fills the page. The string is the lasting copy:
 * viewDidLoad puts it into the view, and setTextToDisplay updates both once the view exists.
 * loadView must have set the text view before viewDidLoad styles it, as it is used there without a
 * check.
 */
#include "Orvix/TovUIElements/TextViewController.h"

#include "Orvix/Appearance/BrandingStyle.h"
#include "platform/graphics/Font.h"
#include "platform/ui/TextView.h"

namespace orvix {

std::shared_ptr<TextViewController> TextViewController::create() {
    return std::shared_ptr<TextViewController>(new TextViewController());
}

std::shared_ptr<TextViewController> TextViewController::createWithText(std::string text) {
    auto page = create();
    // No view is loaded yet, so storing the string is enough; viewDidLoad shows it.
    page->_textToDisplay = std::move(text);
    return page;
}

bool TextViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "TextViewController" || ui::ViewController::isKindOfClassNamed(name);
}

void TextViewController::setTextToDisplay(std::string text) {
    _textToDisplay = std::move(text);
    if (isViewLoaded() && _textView) _textView->setText(_textToDisplay);
}

void TextViewController::loadView() {
    // Only a starting size: the text view's flexible width and height make it follow the root when
    // that is resized.
    auto root = ui::View::create({0, 0, 320, 480});
    auto text = ui::TextView::create(root->bounds());
    text->setIdentifier("textView");
    text->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    root->addSubview(text);
    setView(root);
    _textView = text;
}

void TextViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    BrandingStyle::applyViewStyle(*_textView);
    BrandingStyle::applyViewStyle(*view());
    _textView->setEditable(false);
    _textView->setText(_textToDisplay);
    // Font and colour come after the shared view style so that they have the last word. Without a
    // brand cell colour the text keeps the one it has.
    _textView->setFont(ui::Font::fontWithName("brand", 16));
    if (auto color = BrandingStyle::getTableCellTextColor()) _textView->setTextColor(*color);
}

void TextViewController::scrollToTop(bool animated) {
    if (_textView) _textView->setContentOffset({0, 0}, animated);
}

// Scrolls on every appearance, not just the first, so a reader who returns to the page starts at
// the top again.
void TextViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    scrollToTop(animated);
}

void TextViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    scrollToTop(animated);
}

}  // namespace orvix
