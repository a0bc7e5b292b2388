/*
 * Shows a username and password form for one server and sends what was typed as a single
 * LoginActionAuthenticate action; the login itself happens elsewhere. The progress monitor and any
 * stored alert belong to viewDidAppear, and viewWillDisappear drops the monitor and the password
 * again. The "Login" item and the return key both go through loginButtonPressed, which checks the
 * input before performLogin sends it. Whether "Login" is enabled also serves as the mark of a
 * login under way.
 */
#include "Orvix/ServerScreens/TovLoginViewController.h"

#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/Servers/Server.h"
#include "Orvix/Services/AppServices.h"
#include "Orvix/SessionControl/Session.h"
#include "Orvix/TovUIElements/ContentControllerPresentation.h"
#include "platform/base/Bundle.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/KeyboardFocus.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

namespace orvix {

namespace {

std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

}  // namespace

std::shared_ptr<TovLoginViewController> TovLoginViewController::create(const std::string& serverName) {
    return std::shared_ptr<TovLoginViewController>(new TovLoginViewController(serverName));
}

std::shared_ptr<ui::BarButtonItem> TovLoginViewController::loginItem() const { return topRightItem(); }

void TovLoginViewController::loadView() {
    TovPresentedModalViewController::loadView();
    // Rows stack in the order they are added: address, username, then password. endLoginForm
    // therefore comes after the last row.
    auto column = beginLoginForm(TovFormColumn::kGap);
    auto address = column.addCaption("serverAddressLabel", TovFormColumn::kGroupGap);
    address->setTextAlignment(ui::TextAlignment::Center);
    addUsernameRows(column)->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    auto passwordCaption = column.addCaption("passwordLabel");
    auto password = column.addField("passwordField");
    // A password must arrive exactly as typed, so capitalization and correction are turned off.
    password->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    password->setAutocorrects(false);
    password->setSecureTextEntry(true);
    // Matches textFieldShouldReturn, where return in this field starts the login.
    password->setReturnKeyType(ui::ReturnKeyType::Go);
    endLoginForm(column);

    _serverAddressLabel = address;
    _passwordLabel = passwordCaption;
    _passwordField = password;
}

void TovLoginViewController::viewDidLoad() {
    TovLoginFormViewController::viewDidLoad();
    setTopBarItems(_serverName, base::Selector(&TovLoginViewController::cancelButtonPressed), localized("Login"),
                   base::Selector(&TovLoginViewController::loginButtonPressed));
    if (auto label = usernameLabel()) label->setText(localized("Username"));
    if (auto label = passwordLabel()) label->setText(localized("Password"));
    if (auto label = serverAddressLabel()) {
        auto address = serverAddressText();
        label->setText(address.value_or(""));
        // Without a session, server or URL the label is hidden as well as emptied.
        label->setHidden(!address);
    }
    auto self = std::static_pointer_cast<TovLoginViewController>(shared_from_this());
    // As their delegate, this screen gets the return key of both fields in textFieldShouldReturn.
    for (const auto& field : {usernameField(), passwordField()})
        if (field) field->setDelegate(self);
    setupForDevDebugIfConfigured();
}

void TovLoginViewController::setupForDevDebugIfConfigured() {
    auto configuration = AppConfiguration::sharedAppConfiguration();
    // Without the feature the fields are left untouched. With it, a value that is not configured
    // leaves its field empty.
    if (!configuration->hasFeature(AppFeatureAutoFillCredentials)) return;
    if (auto field = usernameField()) field->setText(configuration->username().value_or(""));
    if (auto field = passwordField()) field->setText(configuration->password().value_or(""));
}

// Each step passes a null on to the next, so a gap anywhere between the application delegate and
// the URL gives no address. Only the origin is returned, so a path does not show in the label.
std::optional<std::string> TovLoginViewController::serverAddressText() {
    auto services = AppServices::applicationDelegate();
    auto session = services ? services->currentSession() : nullptr;
    auto server = session ? session->server() : nullptr;
    auto url = server ? server->url() : std::nullopt;
    if (!url) return std::nullopt;
    return url->origin();
}

void TovLoginViewController::viewDidAppear(bool animated) {
    TovLoginFormViewController::viewDidAppear(animated);
    // Both parts are needed for an alert. They are copied and cleared before it is shown, so the
    // next viewDidAppear does not show it again.
    if (_loginAlertTitle && _loginAlertMessage) {
        std::string title = *_loginAlertTitle;
        std::string message = *_loginAlertMessage;
        _loginAlertTitle.reset();
        _loginAlertMessage.reset();
        showAlertWithTitle(title, message);
    }
    // This method can run more than once for the same screen. A monitor from an earlier run is
    // stopped before its pointer is replaced, as it could not be reached afterwards.
    if (_progressSpinner) _progressSpinner->stopProgressMonitor();
    _progressSpinner = OrvixProgressMonitorViewController::create(localized("Connecting..."));
    showContentViewController(*this, _progressSpinner);
    // "Username", or "Password" when the user name is there already: typing needs no click first.
    ui::focusFirstEmptyField(view());
}

void TovLoginViewController::viewWillDisappear(bool animated) {
    if (_progressSpinner) {
        _progressSpinner->stopProgressMonitor();
        _progressSpinner.reset();
    }
    // The login has been answered or given up: the password goes with the screen's display.
    if (auto field = passwordField()) field->setText({});
    TovLoginFormViewController::viewWillDisappear(animated);
}

void TovLoginViewController::loginButtonPressed(std::shared_ptr<base::Object> sender) {
    // Progress starts and "Login" goes off before the input is checked, so the failure branch has
    // to undo both. It hides the monitor but keeps it, because the next press starts the same one.
    if (_progressSpinner) _progressSpinner->startProgressMonitor();
    auto item = loginItem();
    if (item) item->setEnabled(false);
    view()->endEditing(true);
    if (!validateUserInput()) {
        showAlertWithTitle(localized("Error"), localized("Please specify a username and password to log in"));
        if (_progressSpinner) _progressSpinner->hideProgressMonitor();
        if (item) item->setEnabled(true);
        return;
    }
    // The progress stays and "Login" stays off: the shell replaces this screen with the answer.
    performLogin(sender);
}

void TovLoginViewController::cancelButtonPressed(std::shared_ptr<base::Object>) {
    performActionOrDismiss({{WorkflowActionTypeKey, LoginActionReturnToServerSelection}});
}

void TovLoginViewController::performLogin(std::shared_ptr<base::Object>) {
    auto user = usernameField();
    auto password = passwordField();
    // A missing field is sent as an empty string. Calls from loginButtonPressed have passed
    // validateUserInput, so there both texts are filled.
    performActionOrDismiss({{WorkflowActionTypeKey, LoginActionAuthenticate},
                            {LoginUserNameKey, user ? user->text() : std::string()},
                            {LoginPasswordKey, password ? password->text() : std::string()}});
}

bool TovLoginViewController::validateUserInput() const {
    auto user = usernameField();
    auto password = passwordField();
    // Only empty text is refused and nothing is trimmed, so a single space counts as input.
    return user && password && !user->text().empty() && !password->text().empty();
}

bool TovLoginViewController::textFieldShouldReturn(ui::TextField& textField) {
    auto user = usernameField();
    auto password = passwordField();
    // Fields are told apart by address. Return in the username field only moves the focus to the
    // password; it does not start a login.
    if (user && &textField == user.get()) {
        if (password) password->becomeFirstResponder();
    } else if (password && &textField == password.get()) {
        password->resignFirstResponder();
        // While a login is under way "Login" is off; the return key must not send the credentials a second time.
        auto item = loginItem();
        // A missing item counts as enabled. The null sender is harmless here, as performLogin
        // ignores its argument.
        if (!item || item->isEnabled()) loginButtonPressed(nullptr);
    }
    return true;
}

void TovLoginViewController::showAlertWithTitle(const std::string& title, const std::optional<std::string>& message) {
    presentOKAlert(title, message, ui::AlertActionStyle::Cancel);
}

bool TovLoginViewController::isKindOfClassNamed(std::string_view name) const {
    // Also matches the names that the login form base class accepts.
    return name == "TovLoginViewController" || TovLoginFormViewController::isKindOfClassNamed(name);
}

}  // namespace orvix
