#pragma once
// What the server screen tests share: a stand-in for the app controller that presents the screens a workflow
// controller hands it on a root screen of a key window and records the actions it is sent; a fixture with the
// shipped bundle (brand style, pictures, texts), an empty documents directory, the brand's appearance and the
// recording application delegate; and helpers that tap bar items and rows and type into fields as a user does.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Orvix/Appearance/TovAppearance.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Orvix/Servers/ServerEntryList.h"
#include "Orvix/TovUIElements/OrvixWorkflowControllerDelegate.h"
#include "support/RecordingAppServices.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedDocumentsDirectory.h"
#include "support/ScopedUiState.h"
#include "support/WindowScreenshot.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"

namespace screentest {

// Plays the app controller for the screens: presents on the window's root screen, one screen at a time.
class ScreenShell : public base::Object, public orvix::OrvixWorkflowControllerDelegate {
public:
    static std::shared_ptr<ScreenShell> create(std::shared_ptr<ui::ViewController> root) {
        auto shell = std::shared_ptr<ScreenShell>(new ScreenShell);
        shell->root = std::move(root);
        return shell;
    }

    void dismissCurrentAndPresentViewController(const std::shared_ptr<ui::ViewController>& controller) override {
        if (root->presentedViewController()) root->dismissViewControllerAnimated(false);
        root->presentViewController(controller, false);
        ++presentations;
    }
    void dismissPresentedViewController(ui::ViewController& controller) override {
        dismissed.push_back(&controller);
        if (root->presentedViewController().get() == &controller) root->dismissViewControllerAnimated(false);
    }
    bool respondsToPerformAction() const override { return takesActions; }
    void performAction(const base::Dictionary& action) override {
        actions.push_back(action);
        if (onAction) onAction(action);
    }

    // The screen presented now, as the type asked for (nullptr when it is another).
    template <class T = ui::ViewController>
    std::shared_ptr<T> presented() const {
        // The screen's table and bars as a user would see them, after the layout pass that follows presenting.
        if (auto window = ui::Window::keyWindow()) window->layoutIfNeeded();
        return std::dynamic_pointer_cast<T>(root->presentedViewController());
    }

    std::shared_ptr<ui::ViewController> root;
    std::vector<base::Dictionary> actions;
    std::vector<const ui::ViewController*> dismissed;
    std::function<void(const base::Dictionary&)> onAction;
    bool takesActions = true;
    int presentations = 0;

private:
    ScreenShell() = default;
};

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy(orvixtest::ScopedAppBundle::shippedResources(), bundle.path(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        bundle.writeConfiguration({{"demoModeURL", "https://demo.example.com/servers.xml"}});
        orvix::TovAppearance::applyBrandStyle();
        // The demonstration list is recorded instead of asked of a server; the test answers it.
        orvix::OrvixOperationService::destroyInstance();
        savedDemoKind = orvix::OrvixOperationService::registrationOfKind(orvix::OrvixOperation::DemoServerList);
        orvix::OrvixOperationService::registerKind(orvix::OrvixOperation::DemoServerList, [this](orvix::OrvixOperationService::Request& request) {
            demoRequests.push_back(request.params());
            demoRequester = request.requester();
        });
        window = orvixtest::ScopedUiState::keyWindow();
        root = ui::ViewController::create();
        window->setRootViewController(root);
        shell = ScreenShell::create(root);
        touches = std::make_unique<ui::TouchSimulator>(window);
    }
    void TearDown() override {
        if (savedDemoKind)
            orvix::OrvixOperationService::registerKind(orvix::OrvixOperation::DemoServerList, savedDemoKind->step, savedDemoKind->slot);
        orvix::OrvixOperationService::destroyInstance();
    }

    static orvix::ServerEntry::Ref entry(const std::string& name, const std::string& address, bool secure = false) {
        auto e = orvix::ServerEntry::create();
        e->setServerName(name);
        e->setServerAddress(address);
        e->setIsSecureConnection(secure);
        return e;
    }
    // Writes the configured list as a former launch left it; the first entry is the default.
    static void writeConfiguredList(const std::vector<std::string>& names) {
        auto list = orvix::ServerEntryList::create();
        for (const auto& name : names) list->addServerEntry(entry(name, name + ".example.org:8080"));
    }
    // "name*" for the default, in the order of the file.
    static std::vector<std::string> namesOnFile() {
        auto list = orvix::ServerEntryList::create();
        list->loadConfiguredServerList();
        std::vector<std::string> names;
        for (const auto& e : list->configuredServers()) names.push_back(*e->serverName() + (e->isDefaultServer() ? "*" : ""));
        return names;
    }
    static void setDemoMode(bool on) { base::UserDefaults::standardUserDefaults()->setBool(on, "demo_server_mode"); }
    // The demonstration list's answer arriving.
    void answerDemoList(const std::vector<std::string>& names) {
        base::Array entries;
        for (const auto& name : names) {
            std::shared_ptr<base::Object> demo = entry(name, name + ".demo.example.com", true);
            entries.emplace_back(std::move(demo));
        }
        ASSERT_TRUE(demoRequester);
        demoRequester->processOperationResult({{orvix::DemoServerListResultKey, entries}});
    }

    // A tap on the button that shows a bar item, in the top bar or the bottom bar of the view.
    void tapItem(const std::shared_ptr<ui::NavigationBar>& bar, const std::shared_ptr<ui::BarButtonItem>& item) {
        ASSERT_TRUE(bar && item);
        window->layoutIfNeeded();
        auto button = bar->buttonForItem(item.get());
        ASSERT_TRUE(button) << item->title();
        touches->tapView(button);
    }
    ui::Point rowCentre(ui::TableView& table, const ui::IndexPath& ip) {
        window->layoutIfNeeded();
        return table.convertPointToView(table.rectForRowAtIndexPath(ip).center(), window.get());
    }
    void tapRow(ui::TableView& table, const ui::IndexPath& ip) { touches->tap(rowCentre(table, ip)); }
    // Taps the field and types, as a user would (a line feed is the return key).
    void typeInto(const std::shared_ptr<ui::TextField>& field, const std::string& text, bool clearFirst = false) {
        ASSERT_TRUE(field);
        window->layoutIfNeeded();
        touches->tapView(field);
        ASSERT_TRUE(field->isFirstResponder()) << field->identifier();
        if (clearFirst) touches->deleteBackward(static_cast<int>(field->text().size()));
        touches->typeText(text);
    }
    // The titles of the table's rows, "name*" for those that show the default mark.
    static std::vector<std::string> shownRows(ui::TableView& table, long section) {
        table.layoutIfNeeded();
        std::vector<std::string> rows;
        for (long r = 0; r < table.numberOfRowsInSection(section); ++r) {
            auto cell = table.cellForRowAtIndexPath({section, r});
            if (!cell) continue;
            rows.push_back(cell->textLabel()->text() + (cell->imageView()->image() ? "*" : ""));
        }
        return rows;
    }
    // The sections the table shows once its pending layout (after a reload) has run.
    static long sectionsOf(ui::TableView& table) {
        table.layoutIfNeeded();
        return table.numberOfSections();
    }
    static std::shared_ptr<ui::AlertController> lastAlert() {
        auto alerts = ui::AlertController::presentedAlerts();
        return alerts.empty() ? nullptr : alerts.back();
    }

    // Writes the window's picture where a person finds it ($ZT_SCREENSHOT_DIR, else the temporary directory).
    std::shared_ptr<ui::Image> screenshot(const std::string& name) {
        return orvixtest::writeWindowScreenshot(*window, name);
    }

    orvixtest::ScopedAppBundle bundle;
    orvixtest::ScopedDocumentsDirectory documents;
    orvixtest::ScopedUiState state;
    orvixtest::RecordingAppServices::Installation services = orvixtest::RecordingAppServices::install();
    std::optional<orvix::OrvixOperationService::Registration> savedDemoKind;
    std::vector<base::Dictionary> demoRequests;
    std::shared_ptr<orvix::OrvixOperationServiceClientProtocol> demoRequester;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ScreenShell> shell;
    std::unique_ptr<ui::TouchSimulator> touches;
};

// Pixels of a picture: channels unpacked from the premultiplied ARGB word, and counts over a rectangle given in
// points of a picture of scale 2.
struct Pixel {
    int a, r, g, b;
};
inline Pixel pixelAt(const ui::Image& image, double x, double y) {
    std::uint32_t p = image.pixelAt(static_cast<int>(x * 2), static_cast<int>(y * 2));
    return {static_cast<int>(p >> 24), static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
            static_cast<int>(p & 0xFF)};
}
inline bool closeTo(Pixel p, const ui::Color& c, int tolerance = 10) {
    auto channel = [](double v) { return static_cast<int>(v * 255 + 0.5); };
    return std::abs(p.r - channel(c.red)) <= tolerance && std::abs(p.g - channel(c.green)) <= tolerance &&
           std::abs(p.b - channel(c.blue)) <= tolerance;
}
inline int countPixels(const ui::Image& image, const ui::Rect& points, const std::function<bool(Pixel)>& test) {
    int n = 0;
    for (int y = static_cast<int>(points.minY() * 2); y < static_cast<int>(points.maxY() * 2); ++y)
        for (int x = static_cast<int>(points.minX() * 2); x < static_cast<int>(points.maxX() * 2); ++x) {
            std::uint32_t p = image.pixelAt(x, y);
            Pixel px{static_cast<int>(p >> 24), static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                     static_cast<int>(p & 0xFF)};
            if (test(px)) ++n;
        }
    return n;
}
inline bool isLight(Pixel p) { return p.r > 170 && p.g > 170 && p.b > 170; }
inline bool isDark(Pixel p) { return p.r < 70 && p.g < 70 && p.b < 70; }
// A view's rectangle in the window's coordinates.
inline ui::Rect inWindow(const ui::View& view) { return view.convertRectToView(view.bounds(), view.window().get()); }

}  // namespace screentest
