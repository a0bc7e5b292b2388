#pragma once
// A page that shows a read-only text in the brand's text style (the regular face at 16 points, the table-cell text colour),
// scrolled to its top before and after it appears. Text set before the view loads is shown when it loads; text
// set later goes into the text view at once. Main thread only.
#include <memory>
#include <string>

#include "platform/ui/ViewController.h"

namespace ui {
class TextView;
}

namespace orvix {

class TextViewController : public ui::ViewController {
public:
    static std::shared_ptr<TextViewController> create();
    // initWithText:
    static std::shared_ptr<TextViewController> createWithText(std::string text);

    const std::shared_ptr<ui::TextView>& textView() const { return _textView; }
    const std::string& textToDisplay() const { return _textToDisplay; }
    // Always taken (and put into a loaded view), also when it equals the current text.
    void setTextToDisplay(std::string text);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    bool isKindOfClassNamed(std::string_view name) const override;

protected:
    TextViewController() = default;

private:
    void scrollToTop(bool animated);

    std::shared_ptr<ui::TextView> _textView;
    std::string _textToDisplay;
};

}  // namespace orvix
