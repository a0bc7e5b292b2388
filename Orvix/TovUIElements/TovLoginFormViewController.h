#pragma once
// The frame the sign-in screens share (the server login, a collaboration participant's sign-in): on the
// presented-screen frame, a form column that starts with the brand's header logo ("topLogo", image "LoginHeader")
// and ends with its footer logo ("bottomLogo", "LoginFooter"), with the user name's caption and field
// ("usernameLabel", "usernameField": no autocorrection, return goes on to the next field) among the rows between.
// A screen's loadView builds the presented-screen frame, then its column with beginLoginForm, its rows and
// endLoginForm; its viewDidLoad calls this class's first, which styles the screen as a form and sets the logos'
// images. "Cancel" is the top bar's left
// item. Outlets are held weakly. Main thread only.
#include <memory>

#include "Orvix/TovUIElements/TovFormColumn.h"
#include "Orvix/TovUIElements/TovPresentedModalViewController.h"
#include "platform/ui/TextFieldDelegate.h"

namespace ui {
class BarButtonItem;
class ImageView;
class Label;
class ScrollView;
class TextField;
}  // namespace ui

namespace orvix {

class TovLoginFormViewController : public TovPresentedModalViewController, public ui::TextFieldDelegate {
public:
    std::shared_ptr<ui::ImageView> topLogo() const { return _topLogo.lock(); }
    std::shared_ptr<ui::ImageView> bottomLogo() const { return _bottomLogo.lock(); }
    std::shared_ptr<ui::ScrollView> scrollView() const { return _scrollView.lock(); }
    std::shared_ptr<ui::Label> usernameLabel() const { return _usernameLabel.lock(); }
    std::shared_ptr<ui::TextField> usernameField() const { return _usernameField.lock(); }
    std::shared_ptr<ui::BarButtonItem> cancelItem() const { return topLeftItem(); }

    void viewDidLoad() override;

    bool isKindOfClassNamed(std::string_view name) const override;

protected:
    TovLoginFormViewController() = default;
    // The content scroll view and the column in it, begun with the header logo and the gap after it as given.
    TovFormColumn beginLoginForm(double gapAfterHeader);
    // The user name's caption and field.
    std::shared_ptr<ui::TextField> addUsernameRows(TovFormColumn& column);
    // The footer logo, and the column's views into the scroll view.
    void endLoginForm(TovFormColumn& column);

private:
    std::weak_ptr<ui::ImageView> _topLogo;
    std::weak_ptr<ui::ImageView> _bottomLogo;
    std::weak_ptr<ui::ScrollView> _scrollView;
    std::weak_ptr<ui::Label> _usernameLabel;
    std::weak_ptr<ui::TextField> _usernameField;
};

}  // namespace orvix
