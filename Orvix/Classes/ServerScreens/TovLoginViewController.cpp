/*
 * Shows the login form for a server and passes the entered credentials to the delegate, which does
 * the actual login. loadView builds the controls, viewDidLoad fills them, and each appearance
 * shows a waiting alert, if there is one, and sets up a new progress monitor. Login, by button or
 * return key, starts the monitor and turns the button off, then checks the input. Only complete
 * input is sent on; otherwise both are put back. Leaving the screen drops the monitor and clears
 * the password.
 */
#include "ServerScreens/TovLoginViewController.h"

#include "Appearance/BrandingStyle.h"
#include "Foundation/AppConfiguration.h"
#include "Foundation/TovDeviceUtilities.h"
#include "Servers/Server.h"
#include "Services/AppServices.h"
#include "Session/Session.h"
#include "TovUIElements/UIViewController+Orvix.h"
#include "base/Bundle.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "ui/BarButtonItem.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationItem.h"
#include "ui/ScrollView.h"
#include "ui/KeyboardFocus.h"
#include "ui/TextField.h"
#include "ui/Toolbar.h"


namespace {

std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

constexpr double kMargin = 20;
constexpr double kCaptionHeight = 22;
constexpr double kFieldHeight = 36;
constexpr double kGap = 6;
constexpr double kGroupGap = 16;
// Boxes for the two logos; the images are scaled to fit inside them with their proportions kept.
constexpr ui::Size kHeaderSize{240, 80};
constexpr ui::Size kFooterSize{240, 24};

std::shared_ptr<ui::Label> makeLabel(const std::string& identifier, const ui::Rect& frame) {
    auto label = ui::Label::create(frame);
    label->setIdentifier(identifier);
    label->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    return label;
}

// Capitals and correction are off for both fields, since either would change a user name or
// password while it is typed.
std::shared_ptr<ui::TextField> makeField(const std::string& identifier, const ui::Rect& frame) {
    auto field = ui::TextField::create(frame);
    field->setIdentifier(identifier);
    field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    field->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    field->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    field->setAutocorrects(false);
    return field;
}

std::shared_ptr<ui::ImageView> makeLogo(const std::string& identifier, const ui::Rect& frame) {
    auto logo = ui::ImageView::create(frame);
    logo->setIdentifier(identifier);
    logo->setContentMode(ui::ContentMode::ScaleAspectFit);
    // Flexible margins on both sides keep the logo centred at its fixed width when the view gets
    // wider, whereas labels and fields stretch.
    logo->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleRightMargin);
    return logo;
}

}  // namespace

// The server name is used as the title. The address below the logo comes from the current session
// instead.
std::shared_ptr<TovLoginViewController> TovLoginViewController::create(const std::string& serverName) {
    return std::shared_ptr<TovLoginViewController>(new TovLoginViewController(serverName));
}

std::shared_ptr<ui::BarButtonItem> TovLoginViewController::cancelItem() const { return topLeftItem(); }

std::shared_ptr<ui::BarButtonItem> TovLoginViewController::loginItem() const { return topRightItem(); }

// Stacks the controls with a running y: logo at 16, address at 102, user name caption at 140 and
// field at 168, password caption at 220 and field at 248, lower logo at 300. The content height
// comes to 340.
void TovLoginViewController::loadView() {
    TovPresentedModalViewController::loadView();
    auto scroll = addContentScrollView();

    double full = scroll->bounds().width();
    double width = full - 2 * kMargin;
    double y = kGroupGap;
    // Centred by its own width and not by the margins: in a view 375 wide the logo starts at (375
    // - 240) / 2 = 67.5.
    auto header = makeLogo("topLogo", {(full - kHeaderSize.width) / 2, y, kHeaderSize.width, kHeaderSize.height});
    y += kHeaderSize.height + kGap;
    auto address = makeLabel("serverAddressLabel", {kMargin, y, width, kCaptionHeight});
    address->setTextAlignment(ui::TextAlignment::Center);
    y += kCaptionHeight + kGroupGap;
    auto userCaption = makeLabel("usernameLabel", {kMargin, y, width, kCaptionHeight});
    y += kCaptionHeight + kGap;
    auto user = makeField("usernameField", {kMargin, y, width, kFieldHeight});
    user->setReturnKeyType(ui::ReturnKeyType::Next);
    y += kFieldHeight + kGroupGap;
    auto passwordCaption = makeLabel("passwordLabel", {kMargin, y, width, kCaptionHeight});
    y += kCaptionHeight + kGap;
    auto password = makeField("passwordField", {kMargin, y, width, kFieldHeight});
    // Hides the typed characters. The Go key then submits the form through textFieldShouldReturn.
    password->setSecureTextEntry(true);
    password->setReturnKeyType(ui::ReturnKeyType::Go);
    y += kFieldHeight + kGroupGap;
    auto footer = makeLogo("bottomLogo", {(full - kFooterSize.width) / 2, y, kFooterSize.width, kFooterSize.height});
    y += kFooterSize.height + kGroupGap;
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{header, address, userCaption, user,
                                                                          passwordCaption, password, footer})
        scroll->addSubview(v);
    scroll->setContentSize({full, y});

    _scrollView = scroll;
    _topLogo = header;
    _serverAddressLabel = address;
    _usernameLabel = userCaption;
    _usernameField = user;
    _passwordLabel = passwordCaption;
    _passwordField = password;
    _bottomLogo = footer;
}

// Runs after loadView, whose members it fills. The texts are set here, so loadView deals with
// layout alone.
void TovLoginViewController::viewDidLoad() {
    TovPresentedModalViewController::viewDidLoad();
    BrandingStyle::applyViewStyle(*view());
    if (TovDeviceUtilities::isIPad()) {
        setPreferredContentSize({375, 500});
        // The form's 340 points of content fit into the preferred height of 500, so a tablet needs
        // no scrolling.
        if (auto scroll = scrollView()) scroll->setScrollEnabled(false);
    }
    auto self = std::static_pointer_cast<TovLoginViewController>(shared_from_this());
    if (auto item = topNavigationBar()->topItem()) {
        item->setTitle(_serverName);
        item->setLeftBarButtonItem(ui::BarButtonItem::create(localized("Cancel"), ui::BarButtonItemStyle::Bordered, self,
                                                             base::Selector(&TovLoginViewController::cancelButtonPressed)));
        item->setRightBarButtonItem(ui::BarButtonItem::create(localized("Login"), ui::BarButtonItemStyle::Done, self,
                                                              base::Selector(&TovLoginViewController::loginButtonPressed)));
    }
    if (auto label = usernameLabel()) label->setText(localized("Username"));
    if (auto label = passwordLabel()) label->setText(localized("Password"));
    if (auto logo = topLogo()) logo->setImage(ui::Image::imageNamed("LoginHeader"));
    if (auto logo = bottomLogo()) logo->setImage(ui::Image::imageNamed("LoginFooter"));
    if (auto label = serverAddressLabel()) {
        // Without a session, server or URL the label is hidden, but its space in the layout
        // remains.
        auto address = serverAddressText();
        label->setText(address.value_or(""));
        label->setHidden(!address);
    }
    for (const auto& field : {usernameField(), passwordField()})
        if (field) field->setDelegate(self);
    // Comes last, when the fields are ready to take the configured values.
    setupForDevDebugIfConfigured();
}

void TovLoginViewController::setupForDevDebugIfConfigured() {
    auto configuration = AppConfiguration::sharedAppConfiguration();
    // Without the feature the fields stay as they are. With it, both are overwritten, and a value
    // missing from the configuration becomes empty text.
    if (!configuration->hasFeature(AppFeatureAutoFillCredentials)) return;
    if (auto field = usernameField()) field->setText(configuration->username().value_or(""));
    if (auto field = passwordField()) field->setText(configuration->password().value_or(""));
}

// Walks from the delegate to the session's server and gives nullopt at the first missing link.
std::optional<std::string> TovLoginViewController::serverAddressText() {
    auto services = AppServices::applicationDelegate();
    auto session = services ? services->currentSession() : nullptr;
    auto server = session ? session->server() : nullptr;
    auto url = server ? server->url() : std::nullopt;
    if (!url) return std::nullopt;
    // The origin leaves out path and query, so the label shows just scheme, host and any port.
    return url->origin();
}

void TovLoginViewController::viewDidAppear(bool animated) {
    TovPresentedModalViewController::viewDidAppear(animated);
    // Both parts must be present for the alert to appear. They are copied and reset first, so the
    // message is shown once and does not return at the next appearance.
    if (_loginAlertTitle && _loginAlertMessage) {
        std::string title = *_loginAlertTitle;
        std::string message = *_loginAlertMessage;
        _loginAlertTitle.reset();
        _loginAlertMessage.reset();
        showAlertWithTitle(title, message);
    }
    // The screen can appear more than once, for instance after something covered it. The previous
    // monitor is stopped before a new one takes its place, and loginButtonPressed starts the new
    // one.
    if (_progressSpinner) _progressSpinner->stopProgressMonitor();
    _progressSpinner = OrvixProgressMonitorViewController::create(localized("Connecting..."));
    showContentViewController(*this, _progressSpinner);
    // "Username", or "Password" when the user name is there already: typing needs no click first.
    ui::focusFirstEmptyField(view());
}

// Undoes what viewDidAppear set up; the next appearance creates its own monitor. The user name is
// kept, so the focus then goes to the password.
void TovLoginViewController::viewWillDisappear(bool animated) {
    if (_progressSpinner) {
        _progressSpinner->stopProgressMonitor();
        _progressSpinner.reset();
    }
    // The login has been answered or given up: the password goes with the screen's display.
    if (auto field = passwordField()) field->setText({});
    TovPresentedModalViewController::viewWillDisappear(animated);
}

// Also called by the return key with a null sender. The button is turned off before anything else
// is done with the input, which keeps a second press from sending the credentials again.
void TovLoginViewController::loginButtonPressed(std::shared_ptr<base::Object> sender) {
    if (_progressSpinner) _progressSpinner->startProgressMonitor();
    auto item = loginItem();
    if (item) item->setEnabled(false);
    // Ends editing in whichever field has the focus, so its text is final before it is checked.
    view()->endEditing(true);
    // Nothing has been sent at this point, so the monitor is hidden and the button comes back on
    // for another try.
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
    auto target = delegate();
    if (!target) return;
    // A delegate that handles actions decides where to go next; any other is asked just to dismiss
    // this screen.
    if (target->respondsToPerformAction())
        target->performAction({{WorkflowActionTypeKey, LoginActionReturnToServerSelection}});
    else
        target->dismissPresentedViewController(*this);
}

void TovLoginViewController::performLogin(std::shared_ptr<base::Object>) {
    auto target = delegate();
    if (!target) return;
    // Such a delegate cannot take credentials, so the screen closes without a login attempt.
    if (!target->respondsToPerformAction()) {
        target->dismissPresentedViewController(*this);
        return;
    }
    auto user = usernameField();
    auto password = passwordField();
    // The screen may be replaced while the delegate handles the action.
    auto keep = shared_from_this();
    // The texts are read while the action is being built, before the delegate can replace the
    // screen and so clear the password field.
    target->performAction({{WorkflowActionTypeKey, LoginActionAuthenticate},
                           {LoginUserNameKey, user ? user->text() : std::string()},
                           {LoginPasswordKey, password ? password->text() : std::string()}});
}

// Checks only that both texts are non-empty. Spaces count as input, and whether the credentials
// are right is left to the login itself.
bool TovLoginViewController::validateUserInput() const {
    auto user = usernameField();
    auto password = passwordField();
    return user && password && !user->text().empty() && !password->text().empty();
}

bool TovLoginViewController::textFieldShouldReturn(ui::TextField& textField) {
    auto user = usernameField();
    auto password = passwordField();
    // Compares object identity: return in the user name field moves to the password, and return in
    // the password field tries to log in.
    if (user && &textField == user.get()) {
        if (password) password->becomeFirstResponder();
    } else if (password && &textField == password.get()) {
        password->resignFirstResponder();
        // While a login is under way "Login" is off; the return key must not send the credentials a second time.
        auto item = loginItem();
        if (!item || item->isEnabled()) loginButtonPressed(nullptr);
    }
    return true;
}

// The message is optional; a nullopt is passed on to the alert as it is.
void TovLoginViewController::showAlertWithTitle(const std::string& title, const std::optional<std::string>& message) {
    auto alert = ui::AlertController::alertControllerWithTitle(title, message, ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(localized("OK"), ui::AlertActionStyle::Cancel));
    presentViewController(alert, true);
}

// Accepts this class's name and whatever names the base class accepts.
bool TovLoginViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "TovLoginViewController" || TovPresentedModalViewController::isKindOfClassNamed(name);
}
