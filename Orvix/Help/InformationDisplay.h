#pragma once
// The help screen: a navigation controller (the brand's bars, "Close" on the right) over a tab bar of help pages,
// built anew by each getInformationDisplayController. The pages, in the order of their keys, each only when its
// condition holds:
//
//   0 contact       feature "AppFeatureContactInfo"      the configured "contactURL"
//   1 gestures      always                               the gesture instructions
//   2 user guide    a current session                    HTML from server protocol 2.4, else PDF
//   3 intended use  a session and legacy regulatory info the server's intended-use text
//   4 about         a current session                    the about template, or the server's regulatory page
//   5 support       feature "AppFeatureSupportInfo"      an empty page
//   6 light test    feature "AppFeatureAmbientLightTest" the ambient-light test
//
// The screen starts on about with "AppFeatureHelpShowsAboutByDefault", else on gestures, or on the first page when
// the starting one is left out. The selected page's title view shows in the bar. "Close" and a passed light test
// ask the delegate to dismiss the screen. The Intended Use page of the latest screen receives the intended-use
// text when it arrives.
//
// The display lives as long as the app workflow controller that made it; it holds the latest Intended Use page,
// the latest screen weakly, and its delegate weakly. Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Orvix/Help/AmbientLightTestViewController.h"
#include "Orvix/OperationRequests/OrvixOperationServiceClientProtocol.h"
#include "Orvix/TovUIElements/TovPresentedViewControllerDelegate.h"
#include "platform/base/Object.h"
#include "platform/net/URL.h"
#include "platform/ui/TabBarController.h"

namespace ui {
class NavigationController;
}

namespace orvix {

class AppConfiguration;
class TextViewController;

class InformationDisplay : public base::Object,
                           public ui::TabBarControllerDelegate,
                           public AmbientLightTestViewControllerDelegate,
                           public OrvixOperationServiceClientProtocol {
public:
    using Ref = std::shared_ptr<InformationDisplay>;
    enum TabKey : int {
        ContactTab = 0,
        GesturesTab = 1,
        UserGuideTab = 2,
        IntendedUseTab = 3,
        AboutTab = 4,
        SupportTab = 5,
        LightTestTab = 6,
    };
    // The regulatory page of servers from protocol 3.1.0.
    static constexpr const char* kRegulatoryPath = "/zentile/documentation/regulatory/ios";

    static Ref create();

    std::shared_ptr<TovPresentedViewControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<TovPresentedViewControllerDelegate> delegate) { _delegate = std::move(delegate); }
    const std::shared_ptr<TextViewController>& indicationsForUseVC() const { return _indicationsForUseVC; }

    // The whole screen, ready to present.
    std::shared_ptr<ui::NavigationController> getInformationDisplayController();
    std::shared_ptr<ui::TabBarController> createTabBarControllerWithStartingView(int startingKey, bool showGestureInfo);
    std::shared_ptr<ui::NavigationController> getNavigationControllerForHelpPagesWithTabs(
        const std::shared_ptr<ui::TabBarController>& tabs);
    // Asks the delegate to dismiss the latest screen.
    void closeInformationDisplay();

    static std::optional<net::URL> getURLToHtmlVersionOfUserGuide(const AppConfiguration& configuration);
    static std::optional<net::URL> getURLToPdfVersionOfUserGuide(const AppConfiguration& configuration);

    // One builder per page.
    std::shared_ptr<ui::ViewController> contactViewController();
    std::shared_ptr<ui::ViewController> gestureInfoViewController();
    std::shared_ptr<ui::ViewController> userGuideViewController();
    std::shared_ptr<ui::ViewController> intendedUseViewController();
    std::shared_ptr<ui::ViewController> aboutViewController();
    std::shared_ptr<ui::ViewController> supportViewController();
    std::shared_ptr<ui::ViewController> ambientLightTestViewController();

    // The pages in ascending key order.
    static std::vector<std::shared_ptr<ui::ViewController>> viewControllersFromDictionary(
        const std::map<int, std::shared_ptr<ui::ViewController>>& pages);

    // Asks the operation service for the intended-use text.
    void loadIfuInformation();

    // ui::TabBarControllerDelegate: the selected page's title view goes to the bar.
    void tabBarControllerDidSelectViewController(ui::TabBarController& tabs,
                                                 const std::shared_ptr<ui::ViewController>& page) override;
    // AmbientLightTestViewControllerDelegate: a pass closes the screen.
    void ambientLightTestViewControllerDidFinishWithTestResult(AmbientLightTestViewController& page, bool result) override;
    // OrvixOperationServiceClientProtocol: the intended-use text.
    void processOperationResult(const base::Dictionary& result) override;

private:
    InformationDisplay() = default;
    Ref self() { return std::static_pointer_cast<InformationDisplay>(shared_from_this()); }

    std::weak_ptr<TovPresentedViewControllerDelegate> _delegate;
    std::shared_ptr<TextViewController> _indicationsForUseVC;
    std::weak_ptr<ui::NavigationController> _screen;
};

}  // namespace orvix
