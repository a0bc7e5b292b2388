/*
 * Builds the sign-in form in loadView, gives it its texts and field delegates in viewDidLoad, and
 * sends what was typed to the screen's delegate as an action dictionary. The top bar's sign-in
 * item and the return key in the email field meet in signInButtonPressed, which reaches
 * performParticipantSignIn only after validateUserInput has passed; cancelling skips that check.
 * The views are reached through weak outlets, so the code tests them for null before use.
 */
#include "Orvix/Sharing/OrvixCollaborationLoginViewController.h"

#include "Orvix/Validation/TOVEmailFormatter.h"
#include "Orvix/Services/AppServices.h"
#include "platform/base/Bundle.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/KeyboardFocus.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

namespace orvix {

namespace {

// The English text is itself the lookup key, so rewording it at a call also changes which
// translation is found.
std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

}  // namespace

std::shared_ptr<OrvixCollaborationLoginViewController> OrvixCollaborationLoginViewController::create() {
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<OrvixCollaborationLoginViewController>(new OrvixCollaborationLoginViewController());
}

void OrvixCollaborationLoginViewController::loadView() {
    TovPresentedModalViewController::loadView();
    auto column = beginLoginForm(TovFormColumn::kGroupGap);
    addUsernameRows(column);
    auto emailCaption = column.addCaption("emailLabel");
    auto email = column.addField("emailField");
    // Corrections or capitals put in by the keyboard would alter an address typed correctly.
    email->setAutocorrects(false);
    email->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    email->setKeyboardType(ui::KeyboardType::EmailAddress);
    email->setReturnKeyType(ui::ReturnKeyType::Go);
    auto warning = column.addCaption("warningLabel", TovFormColumn::kGroupGap);
    warning->setTextAlignment(ui::TextAlignment::Center);
    endLoginForm(column);

    // The members are weak, so once these locals go out of scope the outlets stay valid only while
    // the form holds the views.
    _emailLabel = emailCaption;
    _emailField = email;
    _warningLabel = warning;
}

void OrvixCollaborationLoginViewController::viewDidLoad() {
    TovLoginFormViewController::viewDidLoad();
    setTopBarItems(localized("Sign In"), base::Selector(&OrvixCollaborationLoginViewController::cancelButtonPressed),
                   localized("Sign In"), base::Selector(&OrvixCollaborationLoginViewController::signInButtonPressed));
    if (auto label = usernameLabel()) label->setText(localized("Name"));
    if (auto label = emailLabel()) label->setText(localized("Email"));
    if (auto label = warningLabel()) label->setText(localized("Participant view not for diagnostic use."));
    // shared_from_this needs an owning shared_ptr, which create() provides; this could not be done
    // in the constructor.
    auto self = std::static_pointer_cast<OrvixCollaborationLoginViewController>(shared_from_this());
    for (const auto& field : {usernameField(), emailField()})
        if (field) field->setDelegate(self);
}

void OrvixCollaborationLoginViewController::viewDidAppear(bool animated) {
    TovLoginFormViewController::viewDidAppear(animated);
    ui::focusFirstEmptyField(view());
}

void OrvixCollaborationLoginViewController::signInButtonPressed(std::shared_ptr<base::Object> sender) {
    if (!validateUserInput()) return;
    performParticipantSignIn(sender);
}

bool OrvixCollaborationLoginViewController::validateUserInput() {
    auto name = usernameField();
    auto email = emailField();
    // Only an empty string counts as missing: a name of one space passes here. The name gets no
    // further check, while the email goes on to the formatter.
    if (!name || !email || name->text().empty() || email->text().empty()) {
        showAlertWithMessage(localized("Please specify a name and email address to sign in."));
        return false;
    }
    // The parsed address is dropped, since only success matters here; performParticipantSignIn
    // reads the field's own text again. On failure the formatter's message is what the user sees.
    base::Value address;
    std::string error;
    if (!TOVEmailFormatter::create()->getObjectValue(&address, email->text(), &error)) {
        showAlertWithMessage(error);
        return false;
    }
    return true;
}

void OrvixCollaborationLoginViewController::performParticipantSignIn(std::shared_ptr<base::Object>) {
    auto target = delegate();
    if (!target) return;
    // A delegate that takes no actions is only asked to close the screen, and the name and email
    // are not passed on.
    if (!target->respondsToPerformAction()) {
        target->dismissPresentedViewController(*this);
        return;
    }
    // The fields are read now because the hand-over may run after the dismissal, when the weak
    // outlets may already be null.
    auto name = usernameField();
    auto email = emailField();
    const base::Dictionary action{{WorkflowActionTypeKey, CollaborationLoginActionJoin},
                                  {CollaborationLoginUserNameKey, name ? name->text() : std::string()},
                                  {CollaborationLoginEmailKey, email ? email->text() : std::string()}};
    // Held weakly so that a pending dismissal does not keep the delegate alive; if it is gone by
    // then, the action is dropped.
    std::weak_ptr<TovPresentedViewControllerDelegate> weakTarget = target;
    auto handOver = [weakTarget, action] {
        if (auto strong = weakTarget.lock()) strong->performAction(action);
    };
    // Without a presenting controller there is no dismissal to wait for, so the action is handed
    // over at once.
    if (presentingViewController())
        dismissViewControllerAnimated(true, handOver);
    else
        handOver();
}

void OrvixCollaborationLoginViewController::cancelButtonPressed(std::shared_ptr<base::Object>) {
    performActionOrDismiss({{WorkflowActionTypeKey, CollaborationLoginActionCancel}});
}

bool OrvixCollaborationLoginViewController::textFieldShouldReturn(ui::TextField& textField) {
    auto name = usernameField();
    auto email = emailField();
    if (name && &textField == name.get()) {
        if (email) email->becomeFirstResponder();
    } else if (email && &textField == email.get()) {
        // Editing ends first, so the keyboard is already told to go when an alert or the dismissal
        // follows. The null sender is fine, as the sign-in path does not use it.
        view()->endEditing(true);
        signInButtonPressed(nullptr);
    }
    return true;
}

void OrvixCollaborationLoginViewController::showAlertWithMessage(const std::string& message) {
    presentOKAlert(localized("Error"), message, ui::AlertActionStyle::Default);
}

bool OrvixCollaborationLoginViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "OrvixCollaborationLoginViewController" || TovLoginFormViewController::isKindOfClassNamed(name);
}

}  // namespace orvix
