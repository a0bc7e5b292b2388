// After sign-in against the reference server's imaging application, the real delegate's window shows the session's
// layout with the catalogue's first image series in its first cell, and the picture follows a window resize.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "Appearance/TovAppearance.h"
#include "Foundation/NSUserDefaults+TOVExtensions.h"
#include "Foundation/UserPreferences.h"
#include "ImagingSession/ImagingServiceController.h"
#include "Operations/OrvixOperationService.h"
#include "Search/OrvixSearchPanelViewController.h"
#include "ServerScreens/TovLoginViewController.h"
#include "Services/AppServices.h"
#include "Servers/ServerEntry.h"
#include "Servers/ServerEntryList.h"
#include "Session/SessionController.h"
#include "Shell/OrvixApplication.h"
#include "Shell/VarnelAppDelegate.h"
#include "State/ZTApplicationState.h"
#include "State/ZTXmlStateManager.h"
#include "Events/ZTEventPublisher.h"
#include "Framework/ZTFramework.h"
#include "Viewer/CellViewController.h"
#include "Viewer/ServerRenderedView.h"
#include "Viewer/ServerRenderedViewController.h"
#include "Viewer/TovLayoutViewController.h"
#include "base/RunLoop.h"
#include "base/UserDefaults.h"
#include "net/CookieStore.h"
#include "support/LogCapture.h"
#include "support/ReferenceServer.h"
#include "support/RunningApplication.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedDocumentsDirectory.h"
#include "support/ScopedUiState.h"
#include "ui/Application.h"
#include "ui/Image.h"
#include "ui/NavigationController.h"
#include "ui/Transaction.h"
#include "ui/Window.h"

namespace {

using Status = SessionAuthenticationStatus;
constexpr double kPatience = 30;

struct Pictures : base::Object {
    void updated(const base::Value&) { ++count; }
    int count = 0;
};

class ViewerAfterSignInTest : public ::testing::Test {
protected:
    void SetUp() override {
        orvixtest::copyShippedResources(bundle);
        bundle.writeConfiguration({{"compatiblePluginNames", "imageviewer"}});
        base::UserDefaults::standardUserDefaults()->setBool(false, UserDefaultPromptForServer);
        running.start();
    }
    void TearDown() override { running.stop(); }

    void signIn() {
        auto entry = ServerEntry::create();
        entry->setServerName("Reference");
        entry->setServerAddress("127.0.0.1:" + std::to_string(server.port()));
        ServerEntryList::create()->addServerEntry(entry);
        ASSERT_TRUE(delegate->applicationDidFinishLaunchingWithOptions(*application, {}));
        ASSERT_TRUE(base::RunLoop::main().runUntil(
            [&] {
                return std::dynamic_pointer_cast<TovLoginViewController>(
                           app()->orvixMainNavigationController()->presentedViewController()) != nullptr;
            },
            kPatience));
        delegate->performAction({{WorkflowActionTypeKey, 8}, {"UserName", server.user()}, {"Password", server.password()}});
        ASSERT_TRUE(base::RunLoop::main().runUntil(
            [&] {
                const auto& controller = app()->sessionController();
                return controller && controller->authenticationStatus() == Status::accepted;
            },
            kPatience));
    }
    OrvixAppController* app() const { return delegate->orvixAppController().get(); }
    std::shared_ptr<CellViewController> firstCell() const {
        auto layout = app()->standInLayoutViewController();
        if (!layout || !layout->orderedCellViewControllers() || layout->orderedCellViewControllers()->empty())
            return nullptr;
        return layout->orderedCellViewControllers()->front();
    }
    // The stack the server shows in the first cell's view, once the client has it.
    std::string selectedStack() const {
        auto cell = firstCell();
        auto content = cell ? cell->serverRenderedContent() : nullptr;
        const auto& imaging = app()->imagingServiceController();
        if (!content || !imaging || !content->viewGuid()) return {};
        return imaging->framework()->state()->getValueWithAppStatePath(
                   "/ViewList/GUID-" + content->viewGuid()->stringValue() + "/SelectedImageStack")
            .value_or("");
    }
    // Of the window's render, the share of the first cell's pixels that are not black.
    double litShareOfFirstCell() const {
        auto cell = firstCell();
        if (!cell) return 0;
        ui::Transaction::flush();
        delegate->window()->layoutIfNeeded();
        auto shot = delegate->window()->snapshotImage(1);
        if (!shot) return 0;
        const auto frame = cell->view()->convertRectToView(cell->view()->bounds(), delegate->window().get());
        int lit = 0, all = 0;
        for (int y = static_cast<int>(frame.y()) + 2; y < static_cast<int>(frame.maxY()) - 2 && y < shot->height(); y += 4)
            for (int x = static_cast<int>(frame.x()) + 2; x < static_cast<int>(frame.maxX()) - 2 && x < shot->width(); x += 4) {
                ++all;
                if ((shot->pixelAt(x, y) & 0xFFFFFFu) != 0) ++lit;
            }
        return all ? static_cast<double>(lit) / all : 0;
    }

    orvixtest::ScopedAppBundle bundle;
    orvixtest::ScopedDocumentsDirectory documents;
    orvixtest::ScopedUiState state;
    orvixtest::LogCapture log;
    zentile::test::ReferenceServer server{{"--viewer"}};
    orvixtest::RunningApplication running;
    OrvixApplication::Ref& application = running.application;
    VarnelAppDelegate::Ref& delegate = running.delegate;
};

TEST_F(ViewerAfterSignInTest, TheFirstImageSeriesShowsInTheFirstCellAndFollowsTheWindowsSize) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    // The search panel comes over the main screen after sign-in; its "Cancel" shows what is under it.
    std::shared_ptr<OrvixSearchPanelViewController> panel;
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] {
            panel = std::dynamic_pointer_cast<OrvixSearchPanelViewController>(
                app()->orvixMainNavigationController()->presentedViewController());
            return panel != nullptr;
        },
        kPatience));
    panel->dismissSearchPanelVC(nullptr);
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !panel->presentingViewController(); }, kPatience));
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] { return firstCell() && firstCell()->serverRenderedContent(); }, kPatience))
        << "the layout's first cell shows a server-rendered view";
    auto content = firstCell()->serverRenderedContent();
    auto view = content->serverRenderedView();
    ASSERT_TRUE(view);
    auto pictures = std::make_shared<Pictures>();
    view->viewUpdated()->addSubscriber(pictures, base::Selector(&Pictures::updated));
    EXPECT_TRUE(app()->standInLayoutViewController()->view()->window() == delegate->window());

    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !selectedStack().empty(); }, kPatience))
        << "a stack of the first series is selected into the cell";
    // The stack's picture may come with the selection's state or after it; an empty view's picture is black.
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] { return pictures->count > 0 && litShareOfFirstCell() > 0.05; }, kPatience))
        << "the stack's picture reaches the view and the window's render shows it";
    EXPECT_EQ(firstCell()->view()->bounds().size, app()->standInLayoutViewController()->view()->bounds().size);

    // A smaller window: the layout and its cell take the new size, and a new picture fills it.
    delegate->window()->setFrame({0, 0, 320, 480});
    delegate->window()->layoutIfNeeded();
    const auto layoutSize = app()->standInLayoutViewController()->view()->bounds().size;
    EXPECT_EQ(layoutSize.width, 320);
    const int resized = pictures->count;
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] {
            return firstCell() && firstCell()->view()->bounds().size == layoutSize && pictures->count > resized &&
                   litShareOfFirstCell() > 0.05;
        },
        kPatience));
    EXPECT_EQ(firstCell()->serverRenderedContent(), content) << "the same view, resized";
}

}  // namespace
