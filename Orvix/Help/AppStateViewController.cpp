/*
 * Shows the framework's state tree as text and keeps it current by rebuilding the whole text on
 * each notification. The appearance callbacks drive it: viewDidAppear adds a handler on the root
 * path and remembers the state manager it used, and viewWillDisappear removes the handler from
 * that same manager. The framework is looked up afresh on each refresh, so a session that ends
 * simply leaves an empty text.
 */
#include "Orvix/Help/AppStateViewController.h"

#include "Orvix/Appearance/TovAppearance.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTValueChangedEventArgs.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Bundle.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextView.h"

namespace orvix {

using namespace zentile;

namespace {

constexpr const char* kRootPath = "/";

// Adding and removing the handler both use this one selector, so that the removal names exactly
// what was added.
base::Selector changedSelector() {
    return {&AppStateViewController::ztAppStateChangedListener, "ztAppStateChangedListener:"};
}

// Yields null as soon as one link of the chain from framework to state to manager is absent, so
// callers need a single check.
std::shared_ptr<ZTXmlStateManager> stateManagerOf(const std::shared_ptr<ZTFramework>& framework) {
    auto state = framework ? framework->state() : nullptr;
    return state ? state->stateManager() : nullptr;
}

}  // namespace

AppStateViewController::Ref AppStateViewController::create(const std::shared_ptr<ZTFramework>& framework) {
    return create(framework, std::string());
}

AppStateViewController::Ref AppStateViewController::create(const std::shared_ptr<ZTFramework>& framework,
                                                           const std::string&) {
    auto page = Ref(new AppStateViewController());
    page->_framework = framework;
    page->setTitle(base::Bundle::mainBundle()->localizedString("App State"));
    // The page is pushed, so the back button leaves it; the bar offers the dump.
    std::weak_ptr<base::Object> target = page;
    // The page owns its navigation item and so the button; a strong target here would risk a cycle
    // that keeps the page alive.
    page->navigationItem()->setRightBarButtonItem(ui::BarButtonItem::create(
        base::Bundle::mainBundle()->localizedString("Dump State"), ui::BarButtonItemStyle::Plain, target,
        base::Selector(&AppStateViewController::dumpStateButton, "dumpStateButton")));
    return page;
}

AppStateViewController::~AppStateViewController() = default;

bool AppStateViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "AppStateViewController" || TextViewController::isKindOfClassNamed(name);
}

void AppStateViewController::viewDidLoad() {
    TextViewController::viewDidLoad();
    if (auto text = textView()) {
        text->setSelectable(true);
        if (auto colour = TovAppearance::brandColor(ColorLabelText)) text->setTextColor(*colour);
    }
}

void AppStateViewController::refresh() {
    auto manager = stateManagerOf(framework());
    auto tree = manager ? manager->getTree(kRootPath) : nullptr;
    setTextToDisplay(tree ? tree->description() : std::string());
}

void AppStateViewController::ztAppStateChangedListener(const std::shared_ptr<ZTValueChangedEventArgs>&) { refresh(); }

void AppStateViewController::viewWillAppear(bool animated) {
    TextViewController::viewWillAppear(animated);
    refresh();
}

void AppStateViewController::viewDidAppear(bool animated) {
    TextViewController::viewDidAppear(animated);
    refresh();
    // The refresh above picks up changes made since viewWillAppear, when no handler was in place
    // yet. Dropping an earlier handler first keeps a repeated appearance from registering the page
    // twice.
    stopFollowing();
    if (auto manager = stateManagerOf(framework())) {
        manager->addChildChangedHandler(kRootPath, shared_from_this(), changedSelector());
        _followed = manager;
    }
}

void AppStateViewController::viewWillDisappear(bool animated) {
    stopFollowing();
    TextViewController::viewWillDisappear(animated);
}

// Works on the remembered manager rather than the framework's present one, which may have gone or
// been replaced. Calling it with nothing followed does nothing. It uses shared_from_this(), so it
// must run while a shared_ptr still owns the page, never from the destructor.
void AppStateViewController::stopFollowing() {
    if (auto followed = std::dynamic_pointer_cast<ZTXmlStateManager>(_followed.lock()))
        followed->removeChildChangedHandler(kRootPath, shared_from_this(), changedSelector());
    _followed.reset();
}

void AppStateViewController::doneButton() {
    if (auto delegate = _delegate.lock()) delegate->dismissPresentedViewController(*this);
}

void AppStateViewController::dumpStateButton() {
    auto framework = this->framework();
    if (!framework || !framework->client()) return;
    framework->client()->queueCommand("DumpState");
}

}  // namespace orvix
