#pragma once
// Asks for a user name and a password for the server being connected to, and hands them to the delegate as
// LoginActionAuthenticate ({"UserName", "Password"}); "Cancel" asks to return to the server selection
// (LoginActionReturnToServerSelection). The screen does not talk to the server: the shell replaces it when the login
// succeeds and shows a new one, with an alert, when it fails.
//
// Under the server's name (the title) the screen shows the address the password goes to: the scheme, host and port
// of the current session's server. The password field hides what is typed; the password is never logged, lives
// only in the field and in the one action dictionary, and is cleared from the field when the screen leaves the
// display, so a screen kept after the login's answer holds no password.
//
// The alert set before the screen is shown (loginAlertTitle and loginAlertMessage, both needed) appears once when
// it comes into view. While a login is under way the "Connecting..." progress panel is shown and "Login" is off.
// With AppFeatureAutoFillCredentials the fields start with the configuration's development credentials.
//
// Built in code on the presented-screen frame; outlets by identifier: "scrollView", "topLogo", "serverAddressLabel",
// "usernameLabel", "usernameField", "passwordLabel", "passwordField", "bottomLogo", and the top bar's items
// ("Cancel" on the left, "Login" on the right). Outlets are held weakly. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "Orvix/TovUIElements/OrvixProgressMonitorViewController.h"
#include "Orvix/TovUIElements/TovLoginFormViewController.h"

namespace orvix {

// The actions of the screen ("WorkflowActionType") and the keys of the credentials.
inline constexpr std::int64_t LoginActionAuthenticate = 8;
inline constexpr std::int64_t LoginActionReturnToServerSelection = 11;
inline constexpr const char* LoginUserNameKey = "UserName";
inline constexpr const char* LoginPasswordKey = "Password";

class TovLoginViewController : public TovLoginFormViewController {
public:
    // initWithServerName:
    static std::shared_ptr<TovLoginViewController> create(const std::string& serverName);

    std::shared_ptr<ui::Label> passwordLabel() const { return _passwordLabel.lock(); }
    std::shared_ptr<ui::TextField> passwordField() const { return _passwordField.lock(); }
    std::shared_ptr<ui::Label> serverAddressLabel() const { return _serverAddressLabel.lock(); }
    std::shared_ptr<ui::BarButtonItem> loginItem() const;

    const std::optional<std::string>& loginAlertTitle() const { return _loginAlertTitle; }
    void setLoginAlertTitle(std::optional<std::string> title) { _loginAlertTitle = std::move(title); }
    const std::optional<std::string>& loginAlertMessage() const { return _loginAlertMessage; }
    void setLoginAlertMessage(std::optional<std::string> message) { _loginAlertMessage = std::move(message); }
    const std::string& serverName() const { return _serverName; }
    void setServerName(const std::string& name) { _serverName = name; }
    const std::shared_ptr<OrvixProgressMonitorViewController>& progressSpinner() const { return _progressSpinner; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void setupForDevDebugIfConfigured();

    void loginButtonPressed(std::shared_ptr<base::Object> sender);
    void cancelButtonPressed(std::shared_ptr<base::Object> sender);
    void performLogin(std::shared_ptr<base::Object> sender);
    // Both fields hold at least one character (blanks count).
    bool validateUserInput() const;
    // Return in the user name goes on to the password; return in the password signs in, unless a login is
    // already under way.
    bool textFieldShouldReturn(ui::TextField& textField) override;
    void showAlertWithTitle(const std::string& title, const std::optional<std::string>& message);

    bool isKindOfClassNamed(std::string_view name) const override;

private:
    explicit TovLoginViewController(std::string serverName) : _serverName(std::move(serverName)) {}
    // The scheme, host and port the password would be sent to; none without a current session.
    static std::optional<std::string> serverAddressText();

    std::weak_ptr<ui::Label> _passwordLabel;
    std::weak_ptr<ui::TextField> _passwordField;
    std::optional<std::string> _loginAlertTitle;
    std::optional<std::string> _loginAlertMessage;
    std::string _serverName;
    std::shared_ptr<OrvixProgressMonitorViewController> _progressSpinner;
    std::weak_ptr<ui::Label> _serverAddressLabel;
};

}  // namespace orvix
