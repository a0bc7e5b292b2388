/*
 * Builds the sign-in form in steps that pass one TovFormColumn along: beginLoginForm creates the
 * scroll view and the column, addUsernameRows appends to it, and endLoginForm adds the last logo
 * and finishes it. Each step stores its views in weak outlets, which viewDidLoad reads back later.
 */
#include "Orvix/TovUIElements/TovLoginFormViewController.h"

#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

namespace orvix {

TovFormColumn TovLoginFormViewController::beginLoginForm(double gapAfterHeader) {
    auto scroll = addContentScrollView();
    _scrollView = scroll;
    TovFormColumn column(scroll);
    _topLogo = column.addLogo("topLogo", TovFormColumn::kHeaderLogoSize, gapAfterHeader);
    return column;
}

std::shared_ptr<ui::TextField> TovLoginFormViewController::addUsernameRows(TovFormColumn& column) {
    _usernameLabel = column.addCaption("usernameLabel");
    auto field = column.addField("usernameField");
    field->setAutocorrects(false);
    field->setReturnKeyType(ui::ReturnKeyType::Next);
    _usernameField = field;
    return field;
}

void TovLoginFormViewController::endLoginForm(TovFormColumn& column) {
    _bottomLogo = column.addLogo("bottomLogo", TovFormColumn::kFooterLogoSize);
    column.finish();
}

void TovLoginFormViewController::viewDidLoad() {
    // The base class sets the bar spacing first. An outlet that was not filled or has expired
    // reads as null: applyFormStyle then leaves out the scrolling part, and a logo is skipped.
    TovPresentedModalViewController::viewDidLoad();
    applyFormStyle(scrollView());
    if (auto logo = topLogo()) logo->setImage(ui::Image::imageNamed("LoginHeader"));
    if (auto logo = bottomLogo()) logo->setImage(ui::Image::imageNamed("LoginFooter"));
}

bool TovLoginFormViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "TovLoginFormViewController" || TovPresentedModalViewController::isKindOfClassNamed(name);
}

}  // namespace orvix
