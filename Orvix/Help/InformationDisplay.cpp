/*
 * Assembles the help screen: a tab bar controller whose pages depend on the configured features,
 * the session and the server's version, wrapped in a navigation controller. Each page is built by
 * its own method and given a title view and tab by decorate; the tab bar delegate method then
 * copies the selected page's title view to the outer bar. The object also receives the light
 * test's result, the close button and the intended-use text, which arrives through an operation
 * callback after its page has been made.
 */
#include "Orvix/Help/InformationDisplay.h"

#include "Orvix/Appearance/BrandingStyle.h"
#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/Configuration/Utilities.h"
#include "Orvix/Help/InstructionsViewController.h"
#include "Orvix/Logging/Logger.h"
#include "Orvix/OperationRequests/OrvixOperation.h"
#include "Orvix/Preferences/UserPreferences.h"
#include "Orvix/Operations/LoadIndicationsForUseOperation.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Orvix/Servers/OrvixVersionCompatibility.h"
#include "Orvix/Services/AppServices.h"
#include "Orvix/SessionControl/Session.h"
#include "Orvix/TovUIElements/TextViewController.h"
#include "Orvix/TovUIElements/WebViewController.h"
#include "platform/base/Bundle.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarItem.h"

namespace orvix {

using namespace zentile;

namespace {

std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

// Null both when there is no application delegate and when no session is open; callers treat the
// two alike.
std::shared_ptr<Session> currentSession() {
    auto delegate = AppServices::applicationDelegate();
    return delegate ? delegate->currentSession() : nullptr;
}

// The page's title view on its own navigation item, and its tab: the title view's text unless another is given,
// and the bundle image.
void decorate(ui::ViewController& page, const std::shared_ptr<ui::Label>& titleView, int key, const char* imageName,
              std::optional<std::string> tabTitle = std::nullopt) {
    page.navigationItem()->setTitleView(titleView);
    page.setTabBarItem(ui::TabBarItem::create(tabTitle.value_or(titleView->text()), ui::Image::imageNamed(imageName), key));
}

// The address may be absent, in which case the page is still made and only its address is left
// unset.
std::shared_ptr<WebViewController> webPage(const std::optional<net::URL>& url) {
    auto page = WebViewController::create();
    page->setUrl(url);
    return page;
}

}  // namespace

InformationDisplay::Ref InformationDisplay::create() { return Ref(new InformationDisplay()); }

std::shared_ptr<ui::NavigationController> InformationDisplay::getInformationDisplayController() {
    const bool aboutFirst = AppConfiguration::sharedAppConfiguration()->hasFeature(AppFeatureHelpShowsAboutByDefault);
    // The gestures page is always asked for here, so that starting tab exists. The about page
    // needs a session; without one, a start on AboutTab falls back to the first tab.
    auto tabs = createTabBarControllerWithStartingView(aboutFirst ? AboutTab : GesturesTab, true);
    auto screen = getNavigationControllerForHelpPagesWithTabs(tabs);
    // Remembered so that closeInformationDisplay can name the screen to dismiss. The reference is
    // weak, so the caller must keep the returned controller alive.
    _screen = screen;
    return screen;
}

// Collects the pages in a map keyed by tab number, so the tabs appear in ascending key order
// whatever the order of the insertions below. showGestureInfo decides on the gestures page alone.
std::shared_ptr<ui::TabBarController> InformationDisplay::createTabBarControllerWithStartingView(int startingKey,
                                                                                                bool showGestureInfo) {
    auto tabs = ui::TabBarController::create();
    tabs->tabBar()->setTranslucent(false);
    tabs->setDelegate(std::static_pointer_cast<ui::TabBarControllerDelegate>(self()));
    // The display stands in for its delegate as the button's target: it passes the request on with the screen.
    tabs->navigationItem()->setRightBarButtonItem(ui::BarButtonItem::create(
        localized("Close"), ui::BarButtonItemStyle::Done, weak_from_this(),
        base::Selector(&InformationDisplay::closeInformationDisplay, "dismissPresentedViewController:")));

    const auto configuration = AppConfiguration::sharedAppConfiguration();
    const auto session = currentSession();
    std::map<int, std::shared_ptr<ui::ViewController>> pages;
    if (configuration->hasFeature(AppFeatureContactInfo)) pages[ContactTab] = contactViewController();
    if (showGestureInfo) pages[GesturesTab] = gestureInfoViewController();
    // The addresses of the guide and about pages and the intended-use text depend on the server,
    // so these tabs are left out when there is no session.
    if (session) {
        pages[UserGuideTab] = userGuideViewController();
        // Servers with the legacy regulatory information get a separate intended-use tab;
        // aboutViewController makes the same check to choose its address, so the two must stay in
        // step.
        if (OrvixVersionCompatibility::serverUsesLegacyRegulatoryInfo()) pages[IntendedUseTab] = intendedUseViewController();
        pages[AboutTab] = aboutViewController();
    }
    if (configuration->hasFeature(AppFeatureSupportInfo)) pages[SupportTab] = supportViewController();
    if (configuration->hasFeature(AppFeatureAmbientLightTest)) pages[LightTestTab] = ambientLightTestViewController();

    tabs->setViewControllers(viewControllersFromDictionary(pages));
    auto starting = pages.find(startingKey);
    // A starting key with no page selects the first tab instead, and with no pages at all nothing
    // is selected.
    auto selected = starting != pages.end() ? starting->second
                                            : (tabs->viewControllers().empty() ? nullptr : tabs->viewControllers().front());
    if (selected) {
        tabs->setSelectedViewController(selected);
        // The handler is called directly so that the outer bar carries the first page's title view
        // from the start, before a tab is tapped.
        tabBarControllerDidSelectViewController(*tabs, selected);
    }
    return tabs;
}

std::shared_ptr<ui::NavigationController> InformationDisplay::getNavigationControllerForHelpPagesWithTabs(
    const std::shared_ptr<ui::TabBarController>& tabs) {
    auto navigation = ui::NavigationController::create();
    navigation->pushViewController(tabs, false);
    BrandingStyle::applyNavigationControllerStyle(*navigation);
    return navigation;
}

// Does nothing without a delegate. The delegate takes the screen by reference, so when the
// remembered screen is gone, or was never set because only the tab controller was created, a blank
// controller is passed to it.
void InformationDisplay::closeInformationDisplay() {
    auto delegate = _delegate.lock();
    if (!delegate) return;
    std::shared_ptr<ui::ViewController> screen = _screen.lock();
    if (!screen) screen = ui::ViewController::create();
    delegate->dismissPresentedViewController(*screen);
}

// A configuration without a template passes an empty one on, and the result may be absent; webPage
// accepts that.
std::optional<net::URL> InformationDisplay::getURLToHtmlVersionOfUserGuide(const AppConfiguration& configuration) {
    return Utilities::URLWithPathNameFromTemplate(configuration.htmlUserGuideURLTemplate().value_or(""));
}

std::optional<net::URL> InformationDisplay::getURLToPdfVersionOfUserGuide(const AppConfiguration& configuration) {
    return Utilities::URLWithPathNameFromTemplate(configuration.userGuideURLTemplate().value_or(""));
}

std::shared_ptr<ui::ViewController> InformationDisplay::contactViewController() {
    // An address given in the settings stands in for the configuration's where it is an absolute web address.
    std::optional<net::URL> given;
    if (const auto setting = UserPreferences::contactURL()) {
        given = net::URL::parse(*setting);
        // An address that parses but is not a web one, such as a mailto: address, is dropped here
        // too, so that the configured address below takes over.
        if (!given || !given->isHTTP()) {
            Logger::logWarning("The contact address of the settings is no web address; the configured one is shown");
            given.reset();
        }
    }
    const auto address = AppConfiguration::sharedAppConfiguration()->contactURL().value_or("");
    // The order of choice is the address of the settings, then the configured one; an empty
    // configuration gives no address and is not handed to the parser.
    auto page = webPage(given ? given : address.empty() ? std::nullopt : net::URL::parse(address));
    decorate(*page, BrandingStyle::contactTitleView(), ContactTab, "Contact");
    return page;
}

std::shared_ptr<ui::ViewController> InformationDisplay::gestureInfoViewController() {
    auto page = InstructionsViewController::create();
    decorate(*page, BrandingStyle::gesturesTitleView(), GesturesTab, "Gestures");
    return page;
}

std::shared_ptr<ui::ViewController> InformationDisplay::userGuideViewController() {
    const auto configuration = AppConfiguration::sharedAppConfiguration();
    auto session = currentSession();
    // The conditional yields a temporary, whose life the const reference extends to the end of the
    // method. Without a session, server or compatibility object the PDF guide is chosen.
    const auto& compatibility = session && session->server() ? session->server()->versionCompatibility() : nullptr;
    const bool html = compatibility && compatibility->serverSupportsHtmlFormatForUserGuide();
    auto page = webPage(html ? getURLToHtmlVersionOfUserGuide(*configuration) : getURLToPdfVersionOfUserGuide(*configuration));
    decorate(*page, BrandingStyle::userGuideTitleView(), UserGuideTab, "UserGuide");
    return page;
}

std::shared_ptr<ui::ViewController> InformationDisplay::intendedUseViewController() {
    // The page is kept in a field and set up before the text is requested, because
    // processOperationResult looks for it there. Calling this again replaces the field, so a late
    // result goes to the newer page.
    _indicationsForUseVC = TextViewController::create();
    decorate(*_indicationsForUseVC, BrandingStyle::indicationsForUseTitleView(), IntendedUseTab, "IFU",
             localized("Intended Use"));
    loadIfuInformation();
    return _indicationsForUseVC;
}

std::shared_ptr<ui::ViewController> InformationDisplay::aboutViewController() {
    // The template comes from the configuration only for legacy servers; for others the fixed
    // regulatory path is used. Both go through the same template expansion to become an address.
    const std::string aboutTemplate = OrvixVersionCompatibility::serverUsesLegacyRegulatoryInfo()
                                          ? AppConfiguration::sharedAppConfiguration()->aboutURLTemplate().value_or("")
                                          : std::string(kRegulatoryPath);
    auto page = webPage(Utilities::URLWithPathNameFromTemplate(aboutTemplate));
    decorate(*page, BrandingStyle::aboutTitleView(), AboutTab, "About");
    return page;
}

std::shared_ptr<ui::ViewController> InformationDisplay::supportViewController() {
    auto page = webPage(std::nullopt);
    decorate(*page, BrandingStyle::supportTitleView(), SupportTab, "Support");
    return page;
}

std::shared_ptr<ui::ViewController> InformationDisplay::ambientLightTestViewController() {
    auto page = AmbientLightTestViewController::create();
    // Makes this object the receiver of the test result, which the light-test page passes on only
    // after a pass.
    page->setDelegate(std::static_pointer_cast<AmbientLightTestViewControllerDelegate>(self()));
    decorate(*page, BrandingStyle::ambientLightTestTitleView(), LightTestTab, "AmbientLight");
    return page;
}

// std::map iterates in ascending key order, which becomes the order of the tabs; null pages are
// skipped.
std::vector<std::shared_ptr<ui::ViewController>> InformationDisplay::viewControllersFromDictionary(
    const std::map<int, std::shared_ptr<ui::ViewController>>& pages) {
    std::vector<std::shared_ptr<ui::ViewController>> ordered;
    for (const auto& [key, page] : pages)
        if (page) ordered.push_back(page);
    return ordered;
}

// Sends a request whose only parameter is the operation type and names this object as the client,
// so the answer comes back through processOperationResult.
void InformationDisplay::loadIfuInformation() {
    OrvixOperationService::getSharedInstance()->performOperationWithParams(
        {{OperationTypeKey, static_cast<std::uint64_t>(OrvixOperation::IndicationsForUse)}},
        std::static_pointer_cast<OrvixOperationServiceClientProtocol>(self()));
}

// A result without the text entry leaves the page as it was, and one that comes when no
// intended-use page was made is ignored.
void InformationDisplay::processOperationResult(const base::Dictionary& result) {
    auto text = result[IfuTextToDisplayKey].text();
    if (text && _indicationsForUseVC) _indicationsForUseVC->setTextToDisplay(*text);
}

void InformationDisplay::tabBarControllerDidSelectViewController(ui::TabBarController& tabs,
                                                                 const std::shared_ptr<ui::ViewController>& page) {
    if (!page) return;
    auto titleView = page->navigationItem()->titleView();
    // The navigation controller shows the item of the tab controller, which is the page pushed on
    // it, and not the items of the pages inside. Without this copy the bar would keep the previous
    // tab's title; a page with no title view clears it.
    tabs.navigationItem()->setTitleView(titleView);
    if (titleView) titleView->sizeToFit();
}

void InformationDisplay::ambientLightTestViewControllerDidFinishWithTestResult(AmbientLightTestViewController&,
                                                                               bool result) {
    // A false result leaves the help screen open.
    if (result) closeInformationDisplay();
}

}  // namespace orvix
