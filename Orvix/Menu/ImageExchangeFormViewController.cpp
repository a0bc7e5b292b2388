/*
 * Lets the user pick a loaded study and an exchange action, asks the server for the matching
 * address and opens it in the browser. One controller serves as data source and delegate for two
 * tables, the study list and the popover's action list, and tells them apart by object identity. A
 * button press or popover row becomes an action number counted from 1, which selects an id and
 * starts an operation; its result comes back to this object, where the address is repaired,
 * checked and opened. Action ids and names are parallel lists, and the names should be set before
 * the view loads, since the button titles are taken from them then.
 */
#include "Orvix/Menu/ImageExchangeFormViewController.h"

#include "Orvix/Appearance/BrandingStyle.h"
#include "Orvix/Logging/Logger.h"
#include "Orvix/Models/Study.h"
#include "Orvix/Operations/LoadImageExchangeUrlOperation.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Orvix/Services/AppServices.h"
#include "Orvix/StudyBrowser/OrvixStudyBrowserTableViewCell.h"
#include "Orvix/StudyBrowser/StudyListDataSource.h"
#include "Orvix/TovUIElements/AddressAlert.h"
#include "platform/base/Bundle.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Toolbar.h"

namespace orvix {

namespace {

constexpr std::int64_t kLoadedStudiesSection = 2;  // the data source's loaded items that are studies
constexpr const char* kActionCellIdentifier = "ImageExchangeActionCell";
// Used both for the table's initial frame and for the popover's preferred size, so the two agree.
constexpr double kActionListWidth = 200;
constexpr double kActionListHeight = 250;

std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Takes an unsigned char so that bytes of 0x80 and above fail every range and get escaped one by
// one: a UTF-8 "é" (C3 A9) becomes "%C3%A9".
bool isUnreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}
bool isSubDelimiter(unsigned char c) { return std::string_view("!$&'()*+,;=").find(static_cast<char>(c)) != std::string_view::npos; }
// Neither "?" nor "#" is in the set: the caller cuts the path before the first of them. "%" is
// missing too, so a lone percent sign is escaped.
bool isPathAllowed(unsigned char c) { return isUnreserved(c) || isSubDelimiter(c) || c == ':' || c == '@' || c == '/'; }
// The authority: user information, host (an IPv6 address in brackets) and port.
bool isAuthorityAllowed(unsigned char c) { return isUnreserved(c) || isSubDelimiter(c) || c == ':' || c == '@' || c == '[' || c == ']'; }

// Every byte the set does not allow written as "%XX", except an escape the text already holds.
std::string escapedKeepingEscapes(std::string_view text, bool (*allowed)(unsigned char)) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Two hex digits must follow for the percent sign to count as an escape. "%2F" is copied
        // whole, while "100%" becomes "100%25" and "%4" becomes "%254". The length test comes
        // first, so the digits are not read past the end.
        if (c == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2])) {
            out.append(text.substr(i, 3));
            // The loop's own increment passes the third character of the escape.
            i += 2;
        } else if (allowed(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High four bits first, then the low four: a blank, 0x20, gives "%20".
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

// Only the blank character is replaced; tabs, percent signs and other bytes pass through
// unchanged. The replacement is not scanned again.
std::string replacedBlanks(std::string_view text, std::string_view with) {
    std::string out;
    for (char c : text) {
        if (c == ' ') out.append(with);
        else out += c;
    }
    return out;
}

// The scheme grammar of URLs: a letter first, then letters, digits, "+", "-" or ".".
bool isSchemeCharacter(char c, bool first) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return first ? letter : letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

// ---- the popover's list

std::shared_ptr<ImageExchangeActionTableViewController> ImageExchangeActionTableViewController::create() {
    return std::shared_ptr<ImageExchangeActionTableViewController>(new ImageExchangeActionTableViewController());
}

// The table is itself the root view, with no container around it; the cast in tableView() and the
// identity test in isActionList depend on this.
void ImageExchangeActionTableViewController::loadView() {
    setView(ui::TableView::create({0, 0, kActionListWidth, kActionListHeight}, ui::TableViewStyle::Plain));
}

std::shared_ptr<ui::TableView> ImageExchangeActionTableViewController::tableView() {
    return std::static_pointer_cast<ui::TableView>(view());
}

// ---- the form

std::shared_ptr<ImageExchangeFormViewController> ImageExchangeFormViewController::create() {
    // The buttons and the study table stay null until loadView, which is why the methods using
    // them test for null.
    auto form = std::shared_ptr<ImageExchangeFormViewController>(new ImageExchangeFormViewController());
    form->_studyListDataSource = StudyListDataSource::create();
    form->_actionInfoTableView = ImageExchangeActionTableViewController::create();
    return form;
}

std::optional<net::URL> ImageExchangeFormViewController::repairedImageExchangeURL(const std::string& address) {
    // scheme ":" ["//" authority] path ["?" query] ["#" fragment]
    const auto colon = address.find(':');
    // An address without a colon, or starting with one, has no scheme; none is guessed for it.
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    for (std::size_t i = 0; i < colon; ++i)
        if (!isSchemeCharacter(address[i], i == 0)) return std::nullopt;
    std::string_view rest = std::string_view(address).substr(colon + 1);
    std::string out = address.substr(0, colon + 1);
    // The authority is optional. Without the two slashes, everything up to "?" or "#" is handled
    // as path.
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        // When no delimiter follows, the search gives npos, and the minimum turns that into the
        // end of the text. The same pattern bounds the path and the query below.
        const auto end = std::min(rest.find_first_of("/?#"), rest.size());
        out += "//" + escapedKeepingEscapes(rest.substr(0, end), isAuthorityAllowed);
        rest.remove_prefix(end);
    }
    const auto pathEnd = std::min(rest.find_first_of("?#"), rest.size());
    out += escapedKeepingEscapes(rest.substr(0, pathEnd), isPathAllowed);
    rest.remove_prefix(pathEnd);
    if (!rest.empty() && rest.front() == '?') {
        // The query runs to the first "#", so later question marks belong to it. Apart from blanks
        // it is left as the server wrote it, because escaping "&", "=" or "%" again could change
        // the values it carries.
        const auto queryEnd = std::min(rest.find('#'), rest.size());
        // A blank in a query is a "+"; one in the path is no plus sign, which would name another page.
        out += replacedBlanks(rest.substr(0, queryEnd), "+");
        rest.remove_prefix(queryEnd);
    }
    // What is left here is either empty or the fragment with its "#".
    out += replacedBlanks(rest, "%20");
    auto url = net::URL::parse(out);
    // The parser decodes an escaped host, which may give a text it refuses itself (a control character): such an
    // address is none, not one that cannot be written out and read again.
    if (!url || !net::URL::parse(url->absoluteString())) return std::nullopt;
    return url;
}

// The base class has to load first: the content frame, the navigation bar and the toolbar used
// below come from it.
void ImageExchangeFormViewController::loadView() {
    TovPresentedModalViewController::loadView();
    auto root = view();
    auto table = ui::TableView::create(contentFrame(), ui::TableViewStyle::Plain);
    table->setIdentifier("patientInfoTableView");
    root->addSubview(table);
    using ui::LayoutAttribute;
    using ui::LayoutConstraint;
    // The four constraints pin the table between the navigation bar and the toolbar and to both
    // sides of the root view, so it follows when these move or resize.
    root->addConstraint(LayoutConstraint::create(table, LayoutAttribute::Top, topNavigationBar(), LayoutAttribute::Bottom, 1, 0));
    root->addConstraint(LayoutConstraint::create(table, LayoutAttribute::Bottom, bottomToolbar(), LayoutAttribute::Top, 1, 0));
    root->addConstraint(LayoutConstraint::create(table, LayoutAttribute::Left, root, LayoutAttribute::Left, 1, 0));
    root->addConstraint(LayoutConstraint::create(table, LayoutAttribute::Right, root, LayoutAttribute::Right, 1, 0));
    _patientInfoTableView = table;

    auto self = this->self();
    using Form = ImageExchangeFormViewController;
    // The three buttons begin without a title; setupButtons names them once the number of actions
    // is known.
    _leftBarButton = ui::BarButtonItem::create("", ui::BarButtonItemStyle::Plain, self,
                                               base::Selector(&Form::leftBarButtonPressedWithSender));
    _middleBarButton = ui::BarButtonItem::create("", ui::BarButtonItemStyle::Plain, self,
                                                 base::Selector(&Form::middleBarButtonPressedWithSender));
    _rightBarButton = ui::BarButtonItem::create("", ui::BarButtonItemStyle::Plain, self,
                                                base::Selector(&Form::rightBarButtonPressedWithSender));
    // Makes a new item on each call, since the toolbar needs two separate spaces to push the
    // buttons to the left, the middle and the right.
    auto space = [] { return ui::BarButtonItem::createWithSystemItem(ui::BarButtonSystemItem::FlexibleSpace); };
    if (auto toolbar = bottomToolbar()) toolbar->setItems({_leftBarButton, space(), _middleBarButton, space(), _rightBarButton});
    if (auto bar = topNavigationBar(); bar && bar->topItem())
        bar->topItem()->setRightBarButtonItem(ui::BarButtonItem::create(
            "Done", ui::BarButtonItemStyle::Done, self, base::Selector(&Form::doneImageExchangeWithSender)));
}

void ImageExchangeFormViewController::viewDidLoad() {
    TovPresentedModalViewController::viewDidLoad();
    BrandingStyle::applyViewStyle(*view());
    setPreferredContentSize({kPreferredWidth, kPreferredHeight});
    if (_patientInfoTableView) {
        // The study cells are dequeued by index path and cast to this cell type without a check,
        // so the factory registered under this identifier must keep making exactly this type.
        _patientInfoTableView->registerCellFactory(OrvixStudyBrowserTableViewCellIdentifier, [](const std::string& identifier) {
            return std::static_pointer_cast<ui::TableViewCell>(OrvixStudyBrowserTableViewCell::create(identifier));
        });
        _patientInfoTableView->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self()));
        _patientInfoTableView->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self()));
    }
    if (auto bar = topNavigationBar(); bar && bar->topItem()) {
        bar->topItem()->setTitle(localized("Share Study"));
        if (auto done = bar->topItem()->rightBarButtonItem()) done->setTitle(localized("Done"));
    }
    // Runs last and reads the action names as they are at this moment; setting names later does
    // not update the buttons by itself.
    setupButtons();
}

// Reloads on each appearance, so studies loaded since the last one are listed.
void ImageExchangeFormViewController::viewWillAppear(bool animated) {
    TovPresentedModalViewController::viewWillAppear(animated);
    if (_patientInfoTableView) _patientInfoTableView->reloadData();
}

// Spreads the actions over the buttons. With one to three, the first is on the right, the second
// on the left and the third in the middle, and buttons left over are disabled. The three press
// handlers repeat this mapping with their own test for four or more names, so a change here has to
// be made there too.
void ImageExchangeFormViewController::setupButtons() {
    if (!_leftBarButton || !_middleBarButton || !_rightBarButton) return;
    const auto& names = _actionNames;
    switch (names.size()) {
        case 0:
            // Nothing to send: no button does anything.
            for (const auto& button : {_leftBarButton, _middleBarButton, _rightBarButton}) button->setEnabled(false);
            break;
        case 1:
            _rightBarButton->setTitle(names[0]);
            _leftBarButton->setEnabled(false);
            _middleBarButton->setEnabled(false);
            break;
        case 2:
            _rightBarButton->setTitle(names[0]);
            _leftBarButton->setTitle(names[1]);
            _middleBarButton->setEnabled(false);
            break;
        case 3:
            _rightBarButton->setTitle(names[0]);
            _leftBarButton->setTitle(names[1]);
            _middleBarButton->setTitle(names[2]);
            break;
        // Four or more actions: the right button opens the list, so the first action moves to the
        // left and the second to the middle. With names A to E the buttons send A and B, and the
        // list holds C, D and E.
        default: {
            auto ellipsis = ui::Image::imageNamed("Ellipsis");
            _rightBarButton->setImage(ellipsis ? ellipsis->imageWithRenderingMode(ui::ImageRenderingMode::AlwaysTemplate)
                                               : nullptr);
            _leftBarButton->setTitle(names[0]);
            _middleBarButton->setTitle(names[1]);
            break;
        }
    }
}

// Takes the action number counted from 1, so action 1 is at index 0. Zero is refused before the
// subtraction, which would wrap around in an unsigned type.
void ImageExchangeFormViewController::sendAction(std::size_t k) {
    // An id without its name (the lists out of step) counts as no action.
    if (k == 0 || k > _actionIds.size() || k > _actionNames.size()) return;
    getUrlForAction(_actionIds[k - 1]);
}

// The right button is action 1 while the actions fit on the buttons, and opens the list once there
// are four or more.
void ImageExchangeFormViewController::rightBarButtonPressedWithSender(std::shared_ptr<base::Object>) {
    if (_actionNames.size() >= 4)
        showActionInfoTableView();
    else
        sendAction(1);
}

// Action 2 with up to three actions, action 1 with more.
void ImageExchangeFormViewController::leftBarButtonPressedWithSender(std::shared_ptr<base::Object>) {
    if (_actionNames.size() >= 4) {
        // The popover is presented by this form, as is the alert that sendAction may lead to, so
        // the popover is closed first to make room for it.
        hideActionInfoTableViewIfVisible();
        sendAction(1);
    } else {
        sendAction(2);
    }
}

// Action 3 with up to three actions, action 2 with more; the popover is closed first for the same
// reason as with the left button.
void ImageExchangeFormViewController::middleBarButtonPressedWithSender(std::shared_ptr<base::Object>) {
    if (_actionNames.size() >= 4) {
        hideActionInfoTableViewIfVisible();
        sendAction(2);
    } else {
        sendAction(3);
    }
}

// The same list controller is used for every showing, and its style, anchor, delegates and data
// are set again each time, so the rows match the current action names.
void ImageExchangeFormViewController::showActionInfoTableView() {
    auto list = _actionInfoTableView;
    // Set before the popover controller is asked for, because that controller belongs to the
    // popover style.
    list->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    list->setPreferredContentSize({kActionListWidth, kActionListHeight});
    if (auto popover = list->popoverPresentationController()) {
        popover->setBarButtonItem(_rightBarButton);
        popover->setDelegate(std::static_pointer_cast<ui::PopoverPresentationControllerDelegate>(self()));
    }
    // Asking for the table makes sure the list's view exists; from then on isActionList can
    // recognise it when the table calls back.
    auto table = list->tableView();
    table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self()));
    table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self()));
    BrandingStyle::applyViewStyle(*list->view());
    table->reloadData();
    presentViewController(list, true);
}

// A window means the list is on screen. Testing first whether the view is loaded avoids loading it
// only to find it hidden. The dismissal is not animated, so whatever is presented next need not
// wait for it.
void ImageExchangeFormViewController::hideActionInfoTableViewIfVisible() {
    if (_actionInfoTableView && _actionInfoTableView->isViewLoaded() && _actionInfoTableView->view()->window())
        dismissViewControllerAnimated(false);
}

// The form does not close itself: it asks its delegate to, and when the delegate is gone nothing
// happens.
void ImageExchangeFormViewController::doneImageExchangeWithSender(std::shared_ptr<base::Object>) {
    if (auto target = delegate()) target->dismissPresentedViewController(*this);
}

// Finds the selected study, then starts the request. The study table has a single section, whose
// rows stand for section 2 of the data source: selected row 1 is looked up as row 1 of section 2.
void ImageExchangeFormViewController::getUrlForAction(const std::string& actionId) {
    std::shared_ptr<Study> study;
    // The row is checked against the current count, since the data source can change after the
    // selection was made. No selection, a row past the end and an item that is no Study all end in
    // the same alert.
    if (_patientInfoTableView && _studyListDataSource)
        if (auto selected = _patientInfoTableView->indexPathForSelectedRow();
            selected && selected->row < _studyListDataSource->countForSection(kLoadedStudiesSection))
            study = std::dynamic_pointer_cast<Study>(
                _studyListDataSource->objectAtIndexPath(ui::IndexPath::forRow(selected->row, kLoadedStudiesSection)));
    if (!study) {
        showAlert("Please select a study");
        return;
    }
    // The form passes itself as the client, so the answer arrives in processOperationResult. The
    // study goes along as an object, next to the id of the action.
    OrvixOperationService::getSharedInstance()->performOperationWithParams(
        {{"OperationType", static_cast<std::uint64_t>(OrvixOperation::ImageExchangeUrl)},
         {ImageExchangeActionIdKey, actionId},
         {ImageExchangeStudyParametersKey, study}},
        std::static_pointer_cast<OrvixOperationServiceClientProtocol>(self()));
}

// An empty address is treated as a failed request and shown to the user; any other text goes on to
// be repaired and opened.
void ImageExchangeFormViewController::processOperationResult(const base::Dictionary& result) {
    const std::string address = result[ImageExchangeUrlResultKey].textValue();
    if (address.empty()) {
        showAlert("Unable to get URL for selected action. Please contact an administrator");
        return;
    }
    executeOpenURL(address);
}

// The checks run in a fixed order: repair, scheme, then whether the system can open the address.
// The scheme is tested on the parsed URL, the same object that is opened later, not on the
// server's raw text. The first two failures are logged; the third returns silently.
void ImageExchangeFormViewController::executeOpenURL(const std::string& address) {
    auto url = repairedImageExchangeURL(address);
    if (!url) {
        Logger::logError("Could not create a URL from the given image exchange URL");
        return;
    }
    // Another scheme could reach into this application (an "orvix" address ends the session): only web pages open.
    if (!url->isHTTP()) {
        Logger::logError("An image exchange address that is no web address is not opened");
        return;
    }
    auto services = AppServices::applicationDelegate();
    if (!services || !services->canOpenURL(*url)) return;
    // The callback can run after the form has closed, so it holds the form weakly and then shows
    // nothing. The address is copied into it as text, because the local URL is gone by then.
    std::weak_ptr<ImageExchangeFormViewController> weak =
        std::static_pointer_cast<ImageExchangeFormViewController>(shared_from_this());
    services->openURL(*url, [weak, page = url->absoluteString()] {
        auto self = weak.lock();
        if (!self) return;
        // Shown where the user is now: on this form, or over whatever it presents.
        std::shared_ptr<ui::ViewController> host = self;
        while (host->presentedViewController()) host = host->presentedViewController();
        host->presentViewController(
            alertOfferingAddress(std::nullopt, localized("No web browser opened the page. Open its address by hand:"),
                                 page, localized("Copy Address")),
            true);
    });
}

// Takes the English text and localizes it here, so callers pass the plain key and not a translated
// message.
void ImageExchangeFormViewController::showAlert(const std::string& message) {
    auto alert = ui::AlertController::alertControllerWithTitle(std::nullopt, localized(message),
                                                               ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(localized("OK"), ui::AlertActionStyle::Cancel, nullptr));
    presentViewController(alert, true);
}

// Compares addresses, not contents. It uses viewIfLoaded so that asking does not create the list's
// view; before the popover is first opened, every table counts as the study list.
bool ImageExchangeFormViewController::isActionList(const ui::TableView& tableView) const {
    return _actionInfoTableView && _actionInfoTableView->isViewLoaded() &&
           _actionInfoTableView->viewIfLoaded().get() == &tableView;
}

// The list leaves out the two actions already on buttons: five names give three rows. The test for
// more than two comes before the subtraction, which would wrap around for a shorter list.
long ImageExchangeFormViewController::tableViewNumberOfRowsInSection(ui::TableView& tableView, long) {
    if (isActionList(tableView)) return _actionNames.size() > 2 ? static_cast<long>(_actionNames.size() - 2) : 0;
    return _studyListDataSource ? static_cast<long>(_studyListDataSource->countForSection(kLoadedStudiesSection)) : 0;
}

std::shared_ptr<ui::TableViewCell> ImageExchangeFormViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    if (isActionList(tableView)) {
        auto cell = tableView.dequeueReusableCellWithIdentifier(kActionCellIdentifier);
        // No factory is registered for the action cells, so one is made here when there is none to
        // reuse.
        if (!cell) cell = ui::TableViewCell::create(ui::TableViewCellStyle::Default, kActionCellIdentifier);
        // Row 0 shows the third action, at index 2. This offset must agree with the row count and
        // with the number sent when a row is selected.
        const auto index = static_cast<std::size_t>(indexPath.row) + 2;
        auto label = cell->textLabel();
        label->setText(index < _actionNames.size() ? _actionNames[index] : std::string());
        label->setFont(ui::Font::fontWithName("brand", 14));
        if (auto color = BrandingStyle::getTableCellTextColor()) label->setTextColor(*color);
        label->setTextAlignment(ui::TextAlignment::Center);
        BrandingStyle::applyCellBackgroundStyle(*cell);
        return cell;
    }
    // The cast relies on the factory registered in viewDidLoad under the same identifier.
    auto cell = std::static_pointer_cast<OrvixStudyBrowserTableViewCell>(
        tableView.dequeueReusableCellWithIdentifier(OrvixStudyBrowserTableViewCellIdentifier, indexPath));
    BrandingStyle::applyCellBackgroundStyle(*cell);
    // The table's own section is replaced by that of the loaded studies; using the index path
    // unchanged would read another section of the data source.
    if (auto item = _studyListDataSource->objectAtIndexPath(ui::IndexPath::forRow(indexPath.row, kLoadedStudiesSection)))
        if (auto model = item->getStudyViewModel()) cell->populateCellFromDisplayableItem(*model);
    return cell;
}

std::optional<std::string> ImageExchangeFormViewController::tableViewTitleForHeaderInSection(ui::TableView& tableView,
                                                                                            long) {
    if (isActionList(tableView)) return std::nullopt;
    return localized("Loaded Studies");
}

// Study rows have the fixed height of their cell; for the action list no height is given, which
// leaves it to the table.
std::optional<double> ImageExchangeFormViewController::tableViewHeightForRowAtIndexPath(ui::TableView& tableView,
                                                                                       const ui::IndexPath&) {
    if (isActionList(tableView)) return std::nullopt;
    return OrvixStudyBrowserTableViewCell::kRowHeight;
}

void ImageExchangeFormViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                                                       const ui::IndexPath& indexPath) {
    if (!isActionList(tableView)) return;  // a study is only selected
    // The popover goes before the action is sent, because a missing study makes this form present
    // an alert.
    dismissViewControllerAnimated(false);
    // Action numbers count from 1 and the first two are on buttons, so row 0 sends action 3, the
    // name shown at index 2.
    sendAction(static_cast<std::size_t>(indexPath.row) + 3);
}

// None keeps the list a popover on narrow screens too, where it would otherwise be adapted to a
// full-screen presentation.
ui::ModalPresentationStyle ImageExchangeFormViewController::adaptivePresentationStyleForPresentationController(
    ui::PopoverPresentationController&, const ui::TraitCollection&) {
    return ui::ModalPresentationStyle::None;
}

// Answers for its own name and passes other names up to the base class, so the names of its
// ancestors match as well.
bool ImageExchangeFormViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "ImageExchangeFormViewController" || TovPresentedModalViewController::isKindOfClassNamed(name);
}

}  // namespace orvix
