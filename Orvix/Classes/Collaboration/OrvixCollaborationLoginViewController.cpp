/*
 * Shows the form where a participant signs in to a collaboration with a name and an email address.
 * loadView builds the form by hand inside a scroll view, and viewDidLoad adds texts, images, bar
 * buttons and the text field delegate. The Sign In button and the Go key both lead through
 * validateUserInput to performParticipantSignIn, which packs the input into an action dictionary
 * for the delegate. Cancel sends an action of its own. A delegate that does not take actions is
 * asked to dismiss the screen instead.
 */
#include "Collaboration/OrvixCollaborationLoginViewController.h"

#include "Appearance/BrandingStyle.h"
#include "Foundation/TOVEmailFormatter.h"
#include "Foundation/TovDeviceUtilities.h"
#include "Services/AppServices.h"
#include "base/Bundle.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "ui/BarButtonItem.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/KeyboardFocus.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationItem.h"
#include "ui/ScrollView.h"
#include "ui/TextField.h"

namespace {

// The English text itself is the lookup key, so changing a literal in this code also changes which
// translation is found.
std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

constexpr double kMargin = 20;
constexpr double kCaptionHeight = 22;
constexpr double kFieldHeight = 36;
constexpr double kGap = 6;
constexpr double kGroupGap = 16;
constexpr ui::Size kHeaderSize{240, 80};
constexpr ui::Size kFooterSize{240, 24};

std::shared_ptr<ui::Label> makeLabel(const std::string& identifier, const ui::Rect& frame) {
    auto label = ui::Label::create(frame);
    label->setIdentifier(identifier);
    label->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    return label;
}

// Autocorrection is off for both fields, since it would alter names and addresses as they are
// typed.
std::shared_ptr<ui::TextField> makeField(const std::string& identifier, const ui::Rect& frame) {
    auto field = ui::TextField::create(frame);
    field->setIdentifier(identifier);
    field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    field->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    field->setAutocorrects(false);
    return field;
}

std::shared_ptr<ui::ImageView> makeLogo(const std::string& identifier, const ui::Rect& frame) {
    auto logo = ui::ImageView::create(frame);
    logo->setIdentifier(identifier);
    logo->setContentMode(ui::ContentMode::ScaleAspectFit);
    // Flexible margins on both sides keep the logo centred at its fixed size when the width
    // changes, whereas the labels and fields stretch.
    logo->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleRightMargin);
    return logo;
}

}  // namespace

std::shared_ptr<OrvixCollaborationLoginViewController> OrvixCollaborationLoginViewController::create() {
    return std::shared_ptr<OrvixCollaborationLoginViewController>(new OrvixCollaborationLoginViewController());
}

void OrvixCollaborationLoginViewController::loadView() {
    TovPresentedModalViewController::loadView();
    auto scroll = addContentScrollView();
    const double full = scroll->bounds().width();
    const double width = full - 2 * kMargin;
    // Running top edge of the next row; each step adds the row's height and the gap below it. The
    // header spans 16 to 96, the name caption starts at 112 and its field at 140, the email
    // caption at 192 and its field at 220, the warning at 272 and the footer at 310.
    double y = kGroupGap;
    auto header = makeLogo("topLogo", {(full - kHeaderSize.width) / 2, y, kHeaderSize.width, kHeaderSize.height});
    y += kHeaderSize.height + kGroupGap;
    auto nameCaption = makeLabel("usernameLabel", {kMargin, y, width, kCaptionHeight});
    y += kCaptionHeight + kGap;
    auto name = makeField("usernameField", {kMargin, y, width, kFieldHeight});
    // The return keys match textFieldShouldReturn: Next moves on to the email field, Go signs in.
    name->setReturnKeyType(ui::ReturnKeyType::Next);
    y += kFieldHeight + kGroupGap;
    auto emailCaption = makeLabel("emailLabel", {kMargin, y, width, kCaptionHeight});
    y += kCaptionHeight + kGap;
    auto email = makeField("emailField", {kMargin, y, width, kFieldHeight});
    email->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    email->setKeyboardType(ui::KeyboardType::EmailAddress);
    email->setReturnKeyType(ui::ReturnKeyType::Go);
    y += kFieldHeight + kGroupGap;
    auto warning = makeLabel("warningLabel", {kMargin, y, width, kCaptionHeight});
    warning->setTextAlignment(ui::TextAlignment::Center);
    y += kCaptionHeight + kGroupGap;
    auto footer = makeLogo("bottomLogo", {(full - kFooterSize.width) / 2, y, kFooterSize.width, kFooterSize.height});
    y += kFooterSize.height + kGroupGap;
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{header, nameCaption, name, emailCaption, email,
                                                                          warning, footer})
        scroll->addSubview(v);
    // By now y includes the gap below the footer, which gives a content height of 350.
    scroll->setContentSize({full, y});

    _scrollView = scroll;
    _topLogo = header;
    _usernameLabel = nameCaption;
    _usernameField = name;
    _emailLabel = emailCaption;
    _emailField = email;
    _warningLabel = warning;
    _bottomLogo = footer;
}

void OrvixCollaborationLoginViewController::viewDidLoad() {
    TovPresentedModalViewController::viewDidLoad();
    BrandingStyle::applyViewStyle(*view());
    if (TovDeviceUtilities::isIPad()) {
        // The 350 points of content are well below this height of 500, so scrolling is turned off
        // on the iPad.
        setPreferredContentSize({375, 500});
        if (auto scroll = scrollView()) scroll->setScrollEnabled(false);
    }
    // The bar buttons and the text fields take this controller as target and delegate through a
    // shared pointer of its own type.
    auto self = std::static_pointer_cast<OrvixCollaborationLoginViewController>(shared_from_this());
    if (auto item = topNavigationBar() ? topNavigationBar()->topItem() : nullptr) {
        item->setTitle(localized("Sign In"));
        item->setLeftBarButtonItem(ui::BarButtonItem::create(
            localized("Cancel"), ui::BarButtonItemStyle::Bordered, self,
            base::Selector(&OrvixCollaborationLoginViewController::cancelButtonPressed)));
        item->setRightBarButtonItem(ui::BarButtonItem::create(
            localized("Sign In"), ui::BarButtonItemStyle::Done, self,
            base::Selector(&OrvixCollaborationLoginViewController::signInButtonPressed)));
    }
    if (auto logo = topLogo()) logo->setImage(ui::Image::imageNamed("LoginHeader"));
    if (auto logo = bottomLogo()) logo->setImage(ui::Image::imageNamed("LoginFooter"));
    if (auto label = usernameLabel()) label->setText(localized("Name"));
    if (auto label = emailLabel()) label->setText(localized("Email"));
    if (auto label = warningLabel()) label->setText(localized("Participant view not for diagnostic use."));
    // Without the delegate the return keys would not reach textFieldShouldReturn.
    for (const auto& field : {usernameField(), emailField()})
        if (field) field->setDelegate(self);
}

void OrvixCollaborationLoginViewController::viewDidAppear(bool animated) {
    TovPresentedModalViewController::viewDidAppear(animated);
    // Done once the screen is visible, so that the keyboard comes up with the cursor in the first
    // field still to be filled.
    ui::focusFirstEmptyField(view());
}

void OrvixCollaborationLoginViewController::signInButtonPressed(std::shared_ptr<base::Object> sender) {
    if (!validateUserInput()) return;
    performParticipantSignIn(sender);
}

// Checks for empty input first, then for the form of the address, and shows at most one alert per
// attempt. False means that the user has already been told why.
bool OrvixCollaborationLoginViewController::validateUserInput() {
    auto name = usernameField();
    auto email = emailField();
    if (!name || !email || name->text().empty() || email->text().empty()) {
        showAlertWithMessage(localized("Please specify a name and email address to sign in."));
        return false;
    }
    // The formatter needs somewhere to put its parsed value, but only its verdict and error text
    // are used here; the sign-in sends the field's text as typed.
    base::Value address;
    std::string error;
    if (!TOVEmailFormatter::create()->getObjectValue(&address, email->text(), &error)) {
        showAlertWithMessage(error);
        return false;
    }
    return true;
}

// Expects input that validateUserInput has accepted. Without a delegate nothing happens and the
// screen stays open.
void OrvixCollaborationLoginViewController::performParticipantSignIn(std::shared_ptr<base::Object>) {
    auto target = delegate();
    if (!target) return;
    if (!target->respondsToPerformAction()) {
        target->dismissPresentedViewController(*this);
        return;
    }
    auto name = usernameField();
    auto email = emailField();
    // The texts are copied into the action now, so the closure below does not depend on the fields
    // once the screen is being dismissed.
    const base::Dictionary action{{WorkflowActionTypeKey, CollaborationLoginActionJoin},
                                  {CollaborationLoginUserNameKey, name ? name->text() : std::string()},
                                  {CollaborationLoginEmailKey, email ? email->text() : std::string()}};
    // Held weakly so that a pending dismissal does not keep the delegate alive; if it is gone by
    // then, the action is dropped.
    std::weak_ptr<TovPresentedViewControllerDelegate> weakTarget = target;
    auto handOver = [weakTarget, action] {
        if (auto strong = weakTarget.lock()) strong->performAction(action);
    };
    // When presented, the screen closes first and the action follows as the completion, so the
    // delegate starts its work with this screen out of the way. When not presented there is
    // nothing to wait for, and the action is sent at once.
    if (presentingViewController())
        dismissViewControllerAnimated(true, handOver);
    else
        handOver();
}

// Unlike the sign-in, this does not dismiss the screen before sending its action; closing it is
// left to the delegate.
void OrvixCollaborationLoginViewController::cancelButtonPressed(std::shared_ptr<base::Object>) {
    auto target = delegate();
    if (!target) return;
    if (target->respondsToPerformAction())
        target->performAction({{WorkflowActionTypeKey, CollaborationLoginActionCancel}});
    else
        target->dismissPresentedViewController(*this);
}

// Fields are told apart by address, and either one may be missing.
bool OrvixCollaborationLoginViewController::textFieldShouldReturn(ui::TextField& textField) {
    auto name = usernameField();
    auto email = emailField();
    if (name && &textField == name.get()) {
        if (email) email->becomeFirstResponder();
    } else if (email && &textField == email.get()) {
        // Editing ends first, so the keyboard is on its way out before an alert or the dismissal
        // begins. The null sender is harmless because the sign-in path never reads it.
        view()->endEditing(true);
        signInButtonPressed(nullptr);
    }
    return true;
}

void OrvixCollaborationLoginViewController::showAlertWithMessage(const std::string& message) {
    auto alert = ui::AlertController::alertControllerWithTitle(localized("Error"), message, ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(localized("OK"), ui::AlertActionStyle::Default));
    presentViewController(alert, true);
}

// Matches its own name, then asks the base class, so the names of its ancestors match as well.
bool OrvixCollaborationLoginViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "OrvixCollaborationLoginViewController" || TovPresentedModalViewController::isKindOfClassNamed(name);
}
