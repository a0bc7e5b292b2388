// The help screen: which tabs it has in which order and which it starts on, by features, session and server
// version; the addresses of its web pages from the templates; the intended-use text from the reference server (and
// what shows when that fails); closing it, also through the app controller's action.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Orvix/Help/AmbientLightTestImageViewController.h"
#include "Orvix/Help/InformationDisplay.h"
#include "Orvix/Preferences/UserPreferences.h"
#include "Orvix/Operations/LoadIndicationsForUseOperation.h"
#include "Orvix/Shell/OrvixAppController.h"
#include "Orvix/TovUIElements/TextViewController.h"
#include "Orvix/TovUIElements/WebViewController.h"
#include "HelpTestSupport.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/html/HTMLDocument.h"
#include "platform/ui/WebView.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest {
namespace {

// Records what the screen asks of its delegate.
class Closer : public TovPresentedViewControllerDelegate {
public:
    // The addresses are kept only to be compared with the screen's; they own nothing and are not
    // followed.
    void dismissPresentedViewController(ui::ViewController& controller) override { dismissed.push_back(&controller); }
    std::vector<const ui::ViewController*> dismissed;
};

std::vector<std::string> tabTitles(const ui::TabBarController& tabs) {
    std::vector<std::string> titles;
    for (const auto& page : tabs.viewControllers()) titles.push_back(page->tabBarItem()->title());
    return titles;
}

// No value can mean three things: no tab of that title, a page that is not a web page, or a web
// page without an address. The table below uses it both for tabs that are absent and for the
// support page. The first tab of the title decides.
std::optional<std::string> addressOf(const ui::TabBarController& tabs, const std::string& title) {
    for (const auto& page : tabs.viewControllers()) {
        if (page->tabBarItem()->title() != title) continue;
        auto web = std::dynamic_pointer_cast<WebViewController>(page);
        return web && web->url() ? std::optional<std::string>(web->url()->absoluteString()) : std::nullopt;
    }
    return std::nullopt;
}

class HelpPagesTest : public HelpTest {
protected:
    void SetUp() override {
        HelpTest::SetUp();
        display = InformationDisplay::create();
        display->setDelegate(closer);
    }
    // The intended-use page's text once it is no longer the one it started with, or the stand-in after the request.
    std::string intendedUseText(const std::shared_ptr<TextViewController>& page) {
        // The page starts out empty, so any text ends the wait. On a timeout the empty text is
        // returned and the caller's comparison fails as well.
        EXPECT_TRUE(pumpUntil([&] { return page->textToDisplay() != ""; }));
        return page->textToDisplay();
    }

    std::shared_ptr<Closer> closer = std::make_shared<Closer>();
    InformationDisplay::Ref display;
};

TEST_F(HelpPagesTest, TabsFollowFeaturesSessionAndStoredServerVersion) {
    // The stored server version chooses between the two About addresses, and the session's
    // protocol version between the two guides, as the rows below show.
    const std::string base = server->baseURL();
    const std::string regulatory = base + "/zentile/documentation/regulatory/ios";
    const std::string configuredAbout = base + "/zentile/documentation/orvix/about.html";
    const std::string html = base + "/zentile/documentation/orvix/userguide/index.html";
    const std::string pdf = base + "/zentile/documentation/orvix/userguide.pdf";
    const std::vector<std::string> allFeatures{AppFeatureContactInfo, AppFeatureSupportInfo, AppFeatureAmbientLightTest};
    struct Case {
        std::string name;
        std::vector<std::string> features;
        bool session;
        // The stored version and the session's protocol are set apart from each other, so a row
        // can have either without the other.
        std::optional<std::string> stored, protocol;
        std::vector<std::string> tabs;
        std::string selected;
        std::optional<std::string> about, guide;
    };
    // With 3.0.0 or nothing stored there is an "Intended Use" tab and About comes from the
    // template; from 3.1.0 on the tab is gone and About is the regulatory page. The guide is HTML
    // at protocol 2.4.0 and 3.0.0, PDF at 2.3.0 or with no protocol known. Gestures is selected
    // even behind "Contact Us". With about-by-default and no About tab, the first tab is taken
    // instead, which is "Contact Us" in the third row.
    const std::vector<Case> cases{
        {"nothing configured, no session", {}, false, std::nullopt, std::nullopt, {"Gestures"}, "Gestures", std::nullopt, std::nullopt},
        {"about first without a session", {AppFeatureHelpShowsAboutByDefault}, false, "3.0.0", std::nullopt,
         {"Gestures"}, "Gestures", std::nullopt, std::nullopt},
        {"about first without a session, with contact", {AppFeatureHelpShowsAboutByDefault, AppFeatureContactInfo},
         false, std::nullopt, std::nullopt, {"Contact Us", "Gestures"}, "Contact Us", std::nullopt, std::nullopt},
        {"every page on a 3.0.0 server", allFeatures, true, "3.0.0", "3.0.0",
         {"Contact Us", "Gestures", "User Guide", "Intended Use", "About", "Support", "Light Test"}, "Gestures",
         configuredAbout, html},
        {"nothing stored yet", {}, true, std::nullopt, std::nullopt,
         {"Gestures", "User Guide", "Intended Use", "About"}, "Gestures", configuredAbout, pdf},
        {"3.1.0 with about first, protocol 2.3", {AppFeatureHelpShowsAboutByDefault}, true, "3.1.0", "2.3.0",
         {"Gestures", "User Guide", "About"}, "About", regulatory, pdf},
        {"4.1.0, protocol 2.4", {}, true, "4.1.0", "2.4.0", {"Gestures", "User Guide", "About"}, "Gestures", regulatory, html},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Features, stored version and session are all set again for each row, because one display
        // serves every row and builds each screen from what holds at that moment.
        configure(c.features, {{"aboutURLTemplate", "/zentile/documentation/{url_path_name}/about.html"}});
        storeServerVersion(c.stored);
        if (c.session) useSession(c.protocol);
        else noSession();
        auto screen = display->getInformationDisplayController();
        auto tabs = tabsOf(screen);
        ASSERT_TRUE(tabs);
        EXPECT_EQ(tabTitles(*tabs), c.tabs);
        ASSERT_TRUE(tabs->selectedViewController());
        EXPECT_EQ(tabs->selectedViewController()->tabBarItem()->title(), c.selected);
        EXPECT_FALSE(tabs->tabBar()->isTranslucent());
        // The selected page's title view is in the bar, with the "Close" button.
        const auto& titleView = tabs->navigationItem()->titleView();
        // The tab controller's own navigation item is the one in the bar, so it has to carry the
        // title view of the selected page.
        EXPECT_EQ(titleView, tabs->selectedViewController()->navigationItem()->titleView());
        EXPECT_EQ(screen->navigationBar()->topItem(), tabs->navigationItem());
        ASSERT_TRUE(tabs->navigationItem()->rightBarButtonItem());
        EXPECT_EQ(tabs->navigationItem()->rightBarButtonItem()->title(), "Close");
        EXPECT_EQ(tabs->navigationItem()->rightBarButtonItem()->style(), ui::BarButtonItemStyle::Done);
        for (const auto& page : tabs->viewControllers()) EXPECT_TRUE(page->tabBarItem()->image()) << page->tabBarItem()->title();
        EXPECT_EQ(addressOf(*tabs, "About"), c.about);
        EXPECT_EQ(addressOf(*tabs, "User Guide"), c.guide);
        // Seven tabs occur only in the row with every feature, and there index 3 is the
        // intended-use page.
        if (c.tabs.size() == 7) {
            EXPECT_EQ(addressOf(*tabs, "Contact Us"), base + "/contact/");
            EXPECT_EQ(addressOf(*tabs, "Support"), std::nullopt) << "the support page has no address";
            auto intendedUse = std::dynamic_pointer_cast<ui::Label>(tabs->viewControllers()[3]->navigationItem()->titleView());
            ASSERT_TRUE(intendedUse);
            EXPECT_EQ(intendedUse->text(), "Indications for Use") << "its tab alone says Intended Use";
            EXPECT_EQ(tabs->viewControllers()[3], display->indicationsForUseVC());
        }
    }

    // Choosing another tab moves its title view to the bar.
    configure(allFeatures);
    // The session and stored version of the last row still hold here; only the features have
    // changed.
    auto screen = display->getInformationDisplayController();
    auto tabs = tabsOf(screen);
    window->setRootViewController(screen);
    // The tab bar's buttons need their places before a tap can hit one.
    window->layoutIfNeeded();
    ui::TouchSimulator(window).tapView(tabs->tabBar()->buttonForItem(tabs->viewControllers().back()->tabBarItem().get()));
    EXPECT_EQ(tabs->selectedViewController(), tabs->viewControllers().back());
    auto title = std::dynamic_pointer_cast<ui::Label>(tabs->navigationItem()->titleView());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Light Test");
}

// A run against a server of its own points the contact page at that server, over the bundle's placeholder host: the
// environment first, else the setting; an address that is no web address is passed over.
TEST_F(HelpPagesTest, TheContactPageIsTheOneTheSettingsNameWhereItIsAWebAddress) {
    const std::string base = server->baseURL();
    struct Case {
        const char* name;
        // Absent and empty are separate cases: no value removes the variable or setting, an empty
        // string sets it to nothing. Both must fall back to the configured page.
        std::optional<std::string> variable, setting;
        std::string shown;
    };
    // In the third row both sources hold a web address and the environment's is shown. In the
    // fourth the setting has a file address, which counts as if nothing were set.
    const Case cases[] = {
        {"neither", std::nullopt, std::nullopt, "http://contact.invalid/contact/"},
        {"the setting", std::nullopt, base + "/contact/", base + "/contact/"},
        {"the environment before the setting", base + "/contact/", "http://elsewhere.invalid/", base + "/contact/"},
        {"no web address", std::nullopt, "file:///etc/passwd", "http://contact.invalid/contact/"},
        {"empty", std::string(), std::string(), "http://contact.invalid/contact/"},
    };
    auto defaults = base::UserDefaults::standardUserDefaults();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        configure({AppFeatureContactInfo}, {{"contactURL", "http://contact.invalid/contact/"}});
        // Each source is either set or removed in every row, so that nothing from the row before
        // is left. The 1 lets setenv replace an existing value.
        if (c.variable) setenv("ZT_CONTACT_URL", c.variable->c_str(), 1);
        else unsetenv("ZT_CONTACT_URL");
        if (c.setting) defaults->setObject(base::Value(*c.setting), UserDefaultContactURL);
        else defaults->removeObjectForKey(UserDefaultContactURL);
        auto tabs = tabsOf(display->getInformationDisplayController());
        ASSERT_TRUE(tabs);
        EXPECT_EQ(addressOf(*tabs, "Contact Us"), c.shown);
    }
    // The environment and the standard defaults belong to the whole process, so they are cleared
    // for the tests that follow.
    unsetenv("ZT_CONTACT_URL");
    defaults->removeObjectForKey(UserDefaultContactURL);
}

// The server's own help pages are laid out well inside the page budget: a small part of its time and memory.
TEST_F(HelpPagesTest, TheServersHelpPagesStayWellInsideThePageBudget) {
    useSession(std::string("2.4.0"));
    for (const std::string path :
         {"/zentile/documentation/orvix/userguide/index.html", "/zentile/documentation/regulatory/ios", "/contact/"}) {
        SCOPED_TRACE(path);
        auto web = ui::WebView::create({0, 0, 375, 667});
        ASSERT_TRUE(web->loadAddress(server->baseURL() + path));
        // The page loads while the main loop runs; after 30 seconds without an end the test stops
        // here.
        ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !web->isLoading(); }, 30));
        web->layoutIfNeeded();
        auto document = web->htmlDocument();
        // A missing document leaves only the displayed text to tell what went wrong, so that is
        // printed.
        ASSERT_TRUE(document) << web->displayedText();
        EXPECT_TRUE(document->refusal().empty());
        // Held to a quarter of the time limit and an eighth of the memory limit, so a page that
        // grows is noticed long before it reaches either limit.
        EXPECT_LT(document->measuredCost().seconds, ui::HTMLDocument::kLayoutSeconds / 4);
        EXPECT_LT(document->measuredCost().bytes, ui::HTMLDocument::kLayoutBytes / 8);
    }
}

TEST_F(HelpPagesTest, TemplatesBecomeAddressesOnTheCurrentServer) {
    const std::string base = server->baseURL();
    // These versions make both templates count: protocol 2.4.0 selects the HTML guide, and stored
    // version 3.0.0 takes About from its template and not from the regulatory page.
    useSession("2.4.0");
    storeServerVersion("3.0.0");
    configure({}, {{"aboutURLTemplate", "https://docs.example.com/{url_path_name}/about.html"},
                   {"htmlUserGuideURLTemplate", "/docs/guide.pdf"}});
    auto tabs = tabsOf(display->getInformationDisplayController());
    EXPECT_EQ(addressOf(*tabs, "About"), "https://docs.example.com/orvix/about.html") << "an https template stands";
    // A template that is only a path is put behind the server's address. The HTML guide's template
    // is used as it stands, even though it names a PDF.
    EXPECT_EQ(addressOf(*tabs, "User Guide"), base + "/docs/guide.pdf");

    // The intended-use and light-test templates follow the server URL's text directly (one slash between).
    configure({});
    EXPECT_EQ(Utilities::URLStringWithPathNameFromTemplate(*AppConfiguration::sharedAppConfiguration()->IFUURLTemplate()),
              base + "/zentile/documentation/orvix/ifu.txt");
    auto pattern = AmbientLightTestImageViewController::create({"TG18CT"}, 0);
    EXPECT_EQ(pattern->formatImageInfoIntoURL("TG18CT", 640, 1008),
              base + "/zentile/documentation/orvix/tg18/orvix/TG18CT_640x1008.png");
    // Building the screen above was enough to ask for the text, though its page was not shown. The
    // request is made in the background, hence the wait. Exactly one is expected: working out an
    // address or creating a pattern page does not add another.
    EXPECT_TRUE(pumpUntil([&] { return received("ifu").size() == 1; }));
    EXPECT_EQ(received("ifu"), (std::vector<std::string>{"/zentile/documentation/orvix/ifu.txt"}));
}

TEST_F(HelpPagesTest, TheIntendedUsePageShowsTheServersTextOrWhatStandsForIt) {
    useSession("3.0.0");
    storeServerVersion("3.0.0");
    // Only the building of the screen matters here, as it creates the page and starts the request;
    // the page is then read from the display.
    display->getInformationDisplayController();
    auto page = display->indicationsForUseVC();
    ASSERT_TRUE(page);
    EXPECT_TRUE(pumpUntil([&] { return page->textToDisplay().find("healthcare professionals") != std::string::npos; }))
        << page->textToDisplay();
    // A search from the end limited to position 0 is a test for how the text starts: the heading,
    // an empty line, then the body.
    EXPECT_EQ(page->textToDisplay().rfind("Indications for Use\n\nThe application displays", 0), 0u);

    // An error page is shown as text; a new screen's page receives the answer.
    script("fail.ifu=404");
    display->getInformationDisplayController();
    auto failed = display->indicationsForUseVC();
    // Each screen gets its own intended-use page. The old one is still held here, so it can be
    // checked that the later answer does not reach it.
    ASSERT_NE(failed, page);
    EXPECT_EQ(intendedUseText(failed), "Scripted failure (404)");
    EXPECT_EQ(page->textToDisplay().find("Scripted"), std::string::npos);

    // The body in the charset the answer names; UTF-8 when it names none.
    script("fail.ifu=0&body.ifu=body&type.ifu=text/plain%3B%20charset%3DISO-8859-1", "M\xfcller");
    // The scripted type is percent-encoded, since "&" and "=" separate the script's own entries;
    // it stands for "text/plain; charset=ISO-8859-1".
    auto latin = perform({{OperationTypeKey, 2}});
    ASSERT_TRUE(latin->waitForResults(1));
    // The single byte 0xFC is "ü" in ISO-8859-1 but not valid UTF-8, so the right name appears
    // only if the charset of the answer is used.
    EXPECT_EQ(latin->last()[IfuTextToDisplayKey].textValue(), "Müller");
    EXPECT_TRUE(latin->allOnMainThread);
    EXPECT_FALSE(latin->last().contains(OperationStatusKey));

    // An unreachable server: the localised title stands in.
    useSession("3.0.0", "http://127.0.0.1:1");
    // Nothing is expected to listen on port 1 of this machine, so the request fails without any
    // answer.
    auto unreachable = perform({{OperationTypeKey, 2}});
    ASSERT_TRUE(unreachable->waitForResults(1));
    // Unlike the 404 above, there is no body to show here, so the text is the title and not an
    // empty page.
    EXPECT_EQ(unreachable->last()[IfuTextToDisplayKey].textValue(), "Indications for Use");
}

TEST_F(HelpPagesTest, BodiesDecodeFromTheirCharsetWithDamageReplaced) {
    struct Case {
        std::string body;
        std::optional<std::string> charset;
        std::string text;
    };
    // The two bytes C3 A9 are "é" in UTF-8, the single byte E9 is "é" in ISO-8859-1. Read as
    // UTF-8, a lone E9 becomes the replacement character EF BF BD. An unknown charset is read as
    // UTF-8, and each damaged byte is replaced by itself, so FF FE gives two. The "a" is a literal
    // of its own because the hex escape before it would otherwise take it in as another digit.
    const std::vector<Case> cases{
        {"caf\xc3\xa9", std::nullopt, "café"},
        {"caf\xc3\xa9", "utf-8", "café"},
        {"caf\xe9", "ISO-8859-1", "café"},
        {"caf\xe9", std::nullopt, "caf\xef\xbf\xbd"},
        {"\xff\xfe" "a", "no-such-charset", "\xef\xbf\xbd\xef\xbf\xbd" "a"},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charset.value_or("(none)") + " " + c.text);
        // The decoding is a static function, so these cases need neither a server nor an
        // operation.
        EXPECT_EQ(LoadIndicationsForUseOperation::textOfBody(base::Data(c.body), c.charset), c.text);
    }
    // An operation created without parameters is refused with an exception.
    EXPECT_THROW(LoadIndicationsForUseOperation::create(), base::Exception);
}

TEST_F(HelpPagesTest, CloseAsksTheDelegateAndTheAppControllerShowsAndClosesTheScreen) {
    auto screen = display->getInformationDisplayController();
    tabsOf(screen)->navigationItem()->rightBarButtonItem()->performAction();
    ASSERT_EQ(closer->dismissed.size(), 1u);
    // The delegate is handed the whole navigation controller, not the tab controller whose button
    // was pressed.
    EXPECT_EQ(closer->dismissed[0], screen.get());

    auto controller = OrvixAppController::create();
    // The main navigation controller is put into the window first, so that the help screen is
    // presented over something shown and can be tapped.
    window->setRootViewController(controller->orvixMainNavigationController());
    controller->performWorkflowAction({{WorkflowActionTypeKey, WorkflowActionShowHelp}});
    auto shown = std::dynamic_pointer_cast<ui::NavigationController>(
        controller->orvixMainNavigationController()->presentedViewController());
    ASSERT_TRUE(tabsOf(shown));
    // The app's workflow controller is the screen's delegate, so the tap on "Close" below ends
    // there. The cast makes both pointers the same base type before they are compared.
    EXPECT_EQ(controller->appWorkflowController()->informationDisplay()->delegate().get(),
              static_cast<TovPresentedViewControllerDelegate*>(controller->appWorkflowController().get()));
    auto close = shown->navigationBar()->buttonForItem(tabsOf(shown)->navigationItem()->rightBarButtonItem().get());
    ASSERT_TRUE(close);
    // The freshly presented screen needs a layout pass before its button can be hit.
    window->layoutIfNeeded();
    ui::TouchSimulator(window).tapView(close);
    EXPECT_EQ(controller->orvixMainNavigationController()->presentedViewController(), nullptr);

    // Each request makes a new screen; the display stays.
    controller->performWorkflowAction({{WorkflowActionTypeKey, WorkflowActionShowHelp}});
    auto again = controller->orvixMainNavigationController()->presentedViewController();
    // The first screen is still held in "shown", so its address cannot be used again and a
    // different pointer does mean a new screen.
    EXPECT_TRUE(again && again != shown);
    controller->clearViewAndWorkflowControllers();
}

}  // namespace
}  // namespace orvixtest
