/*
 * Launches the application, plays a user through its screens and gives back a status, 0 for
 * success. run() builds the application and its delegate, hands control to walk() and takes
 * everything down again. The helpers after walk() serve its stages: they touch the window through
 * _touches and wait by running the main run loop until a condition holds or kBound seconds have
 * passed. They rely on _delegate and _touches, which run() sets, and tell failure by false, null
 * or an empty string.
 */
#include "Walk.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvix/Appearance/TovAppearance.h"
#include "Zentile/Events/ZTEventPublisher.h"
#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/Configuration/SettingsBundleDefaults.h"
#include "Orvix/Preferences/UserPreferences.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Services/AppServices.h"
#include "Orvix/Shell/OrvixApplication.h"
#include "Orvix/Shell/NavigationAutorotation.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Orvix/Viewer/CellViewController.h"
#include "Orvix/ViewerScreen/ImagingViewController.h"
#include "Orvix/Viewer/ServerRenderedView.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "Orvix/Viewer/TovLayoutViewController.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/net/HTTPClient.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationBar.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Transaction.h"

using namespace zentile;
using namespace orvix;

namespace demo {

int Walk::run() {
    TovAppearance::applyBrandStyle();
    auto defaults = base::UserDefaults::standardUserDefaults();
    defaults->registerDefaults(tovSettingsBundleDefaults());
    if (AppConfiguration::sharedAppConfiguration()->demoModeURL().value_or("").empty())
        defaults->setBool(false, UserDefaultDemoServerMode);
    // The walk starts where a person picks the server, not straight at the default server's login.
    defaults->setBool(true, UserDefaultPromptForServer);
    ui::Screen::mainScreen()->setBounds(ui::Rect::make(0, 0, 375, 667));

    auto application = OrvixApplication::create();
    ui::Application::setSharedApplication(application);
    installOrvixAutorotation();
    _delegate = VarnelAppDelegate::create();
    // Both AppServices and the application know the delegate before finishLaunching(), so launch
    // code can reach it either way.
    AppServices::setApplicationDelegate(_delegate);
    application->setDelegate(_delegate);
    application->finishLaunching();
    application->becomeActive();
    _touches = std::make_unique<ui::TouchSimulator>(_delegate->window());
    // The status is kept so that the teardown below runs for a failed walk too. The controllers
    // are cleared while AppServices still holds the delegate.
    const int status = walk();
    application->terminate();
    _delegate->orvixAppController()->clearViewAndWorkflowControllers();
    application->setDelegate(nullptr);
    AppServices::setApplicationDelegate(nullptr);
    return status;
}

// Any status but 0 ends the walk and is passed on as it is; a failed sign-in, a missing server
// address and a false from documents() become 1.
int Walk::walk() {
    const auto signedIn = signIn();
    if (!signedIn.panel) return 1;
    if (const int status = walkSearch(signedIn.panel)) return status;
    if (const int status = browse()) return status;
    if (const int status = walkMenu()) return status;
    if (const int status = walkHelp()) return status;
    if (const int status = walkDictation()) return status;
    if (const int status = walkMeasure()) return status;
    if (const int status = walkCine()) return status;
    const auto server = signedIn.controller->session()->server()->url();
    if (const int status = layouts(server)) return status;
    // navigate() takes a plain URL, so an absent address counts as a failed stage instead of being
    // dereferenced; layouts() accepts the optional itself.
    if (const int status = server ? navigate(*server) : 1) return status;
    if (!documents()) return 1;
    if (const int status = walkReports()) return status;
    if (const int status = walkAudioVideoCall()) return status;
    // Last in the viewer: the second client signs in beside the first in this process's one cookie store.
    if (const int status = walkCollaboration()) return status;
    return launchDenied();
}

// Pending changes are committed first and then laid out, so that a tap or a picture that follows
// works with current positions.
void Walk::layout() {
    ui::Transaction::flush();
    _delegate->window()->layoutIfNeeded();
}

bool Walk::animationsEnded() {
    // A std::function, since the lambda calls itself for the sublayers. The search stops at the
    // first running animation it meets on its way down the tree.
    const std::function<bool(const ui::Layer&)> animating = [&](const ui::Layer& layer) {
        if (!layer.runningAnimations().empty()) return true;
        return std::any_of(layer.sublayers().begin(), layer.sublayers().end(),
                           [&](const std::shared_ptr<ui::Layer>& sublayer) { return animating(*sublayer); });
    };
    return base::RunLoop::main().runUntil([&] { return !animating(*_delegate->window()->layer()); }, kBound);
}

bool Walk::picture(const std::string& name) {
    layout();
    auto shot = _delegate->window()->snapshotImage(2);
    const auto path = _out / (name + ".png");
    if (!shot || !shot->writePNG(path.string())) {
        std::fprintf(stderr, "orvix-demo: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("orvix-demo: %s\n", path.c_str());
    return true;
}

// True means that a button was found and tapped, not that the tap had an effect.
bool Walk::tapItem(const std::shared_ptr<ui::NavigationBar>& bar, const std::shared_ptr<ui::BarButtonItem>& item) {
    layout();
    auto button = bar && item ? bar->buttonForItem(item.get()) : nullptr;
    if (!button) return false;
    _touches->tapView(button);
    return true;
}

bool Walk::typeInto(const std::shared_ptr<ui::TextField>& field, const std::string& text) {
    if (!field) return false;
    layout();
    _touches->tapView(field);
    // typeText() names no field, so without the focus the text could end up elsewhere.
    if (!field->isFirstResponder()) return false;
    // The old text is deleted by its size, 5 backspaces for "admin", so that the new text replaces
    // it instead of joining it.
    _touches->deleteBackward(static_cast<int>(field->text().size()));
    return _touches->typeText(text);
}

// Makes the asynchronous request a waiting call. status stays empty until the callback runs, which
// sets the server's code or, without a response, 0; a reported failure therefore ends the wait
// before the bound.
bool Walk::post(const net::URL& server, const std::string& target) {
    std::optional<long> status;
    net::HTTPClient::shared()->POST(net::URL::parse(target, server), {}, net::HTTPBodyEncoding::Form, {},
                                    [&](const net::HTTPResult& result) {
                                        status = result.response ? result.response->statusCode() : 0;
                                    });
    base::RunLoop::main().runUntil([&] { return status.has_value(); }, kBound);
    // An empty optional is unequal to 200, so a timeout lands here too and prints as status 0.
    if (status != 200)
        std::fprintf(stderr, "orvix-demo: the server refused %s (status %ld)\n", target.c_str(), status.value_or(0));
    return status == 200;
}

std::shared_ptr<ui::AlertController> Walk::alertTitled(const std::string& title) {
    std::shared_ptr<ui::AlertController> found;
    base::RunLoop::main().runUntil(
        [&] {
            found = std::dynamic_pointer_cast<ui::AlertController>(_delegate->orvixAppController()->topViewController());
            return found && found->alertTitle() == title;
        },
        kBound);
    // After a timeout, found may still hold an alert with another title, hence the second
    // comparison.
    if (!found || found->alertTitle() != title) {
        std::fprintf(stderr, "orvix-demo: the alert \"%s\" did not show\n", title.c_str());
        return nullptr;
    }
    // tapAlertButton() does no layout of its own, so the buttons get their places here.
    layout();
    return found;
}

// Only the first action with the title counts: if it has no button, the answer is false and later
// ones are not tried. A null alert gives false as well.
bool Walk::tapAlertButton(const std::shared_ptr<ui::AlertController>& alert, const std::string& title) {
    for (std::size_t i = 0; alert && i < alert->actions().size(); ++i) {
        if (alert->actions()[i]->title() != title) continue;
        auto button = alert->buttonForAction(i);
        if (!button) return false;
        _touches->tapView(button);
        return true;
    }
    return false;
}

std::shared_ptr<TovLayoutViewController> Walk::layoutView() const {
    const auto& viewer = _delegate->orvixAppController()->imagingViewController();
    return viewer ? viewer->layoutViewController() : nullptr;
}

// Null at the first missing link: no viewer, no list of cells, an empty list, or a first cell
// without content.
std::shared_ptr<ServerRenderedViewController> Walk::firstContent() const {
    auto layout = layoutView();
    auto cells = layout ? layout->orderedCellViewControllers() : nullptr;
    return cells && !cells->empty() ? cells->front()->serverRenderedContent() : nullptr;
}

// The result is empty both when a link of the chain is missing and when the state has no value
// there. A GUID string of 7F gives the path /ViewList/GUID-7F/SelectedImageStack.
std::string Walk::selectedStack() const {
    const auto& app = _delegate->orvixAppController();
    auto layout = layoutView();
    const auto& imaging = app->imagingServiceController();
    if (!layout || !imaging || !layout->orderedCellViewControllers() || layout->orderedCellViewControllers()->empty())
        return {};
    auto content = layout->orderedCellViewControllers()->front()->serverRenderedContent();
    if (!content || !content->viewGuid()) return {};
    return imaging->framework()->state()->getValueWithAppStatePath(
               "/ViewList/GUID-" + content->viewGuid()->stringValue() + "/SelectedImageStack")
        .value_or("");
}

// ready() leaves at the first cell that is not done, so the cells are taken up one by one. With 4
// cells and everyCell false, the first pass watches the first view and asks for a redraw, and
// later passes wait for its picture. Then three passes watch one more view each, and the next one
// finds them all known and returns true.
bool Walk::cellsShowPictures(std::size_t cells, const std::string& layoutName, bool everyCell) {
    const auto& app = _delegate->orvixAppController();
    // counters[i] belongs to watched[i], so both grow together. Holding the views keeps a new one
    // from getting an old one's address and passing for it in std::find.
    std::vector<std::shared_ptr<Pictures>> counters;
    std::vector<std::shared_ptr<ServerRenderedView>> watched;
    auto ready = [&] {
        auto layout = layoutView();
        const auto& imaging = app->imagingServiceController();
        if (!layout || !imaging || !layout->orderedCellViewControllers()) return false;
        // Name and number of cells must both agree, so that cells left from another layout are not
        // taken for this one's.
        if (imaging->framework()->state()->getValueWithAppStatePath("/Layout/CurrentLayoutName").value_or("") !=
                layoutName ||
            layout->orderedCellViewControllers()->size() != cells)
            return false;
        for (const auto& cell : *layout->orderedCellViewControllers()) {
            auto content = cell->serverRenderedContent();
            auto view = content ? content->serverRenderedView() : nullptr;
            if (!view) return false;
            auto known = std::find(watched.begin(), watched.end(), view);
            // A view that replaced an earlier one in its cell is unknown too, and starts here with
            // a count of 0.
            if (known == watched.end()) {
                watched.push_back(view);
                counters.push_back(std::make_shared<Pictures>());
                view->viewUpdated()->addSubscriber(counters.back(), base::Selector(&Pictures::updated));
                // Its picture may have come before the watch began: the server draws it again.
                if (everyCell || cell == layout->orderedCellViewControllers()->front()) view->refresh();
                return false;
            }
            // The cell of the series gets a new picture; the others may have nothing new to show (unless every
            // cell is to show one).
            if ((everyCell || cell == layout->orderedCellViewControllers()->front()) &&
                counters[static_cast<std::size_t>(known - watched.begin())]->count == 0)
                return false;
        }
        return true;
    };
    if (!base::RunLoop::main().runUntil(ready, kBound)) {
        // Reached for whatever kept ready() false, a wrong layout name or number of cells
        // included.
        std::fprintf(stderr, "orvix-demo: the %s layout did not show its first cell's picture\n", layoutName.c_str());
        return false;
    }
    return true;
}

}  // namespace demo
