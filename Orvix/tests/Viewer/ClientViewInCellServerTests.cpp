// The layout's cell on the reference server's viewer when an item is opened into it: the client view the server
// lists (before it changes the layout) is shown in the cell with its item fetched, and the cell tells the viewer
// that the item is laid out.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ImagingSession/ImagingSessionTestSupport.h"
#include "Orvix/Models/NonDicomInstance.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Zentile/Utility/ZTGuid.h"
#include "Orvix/Viewer/CellViewController.h"
#include "Orvix/Viewer/NonDicomViewController.h"
#include "Orvix/Viewer/TovLayoutViewController.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest::imaging {
namespace {

// Has no content; it only gives the notification centre an identity to register and later remove.
struct Observer : base::Object {};

// Brings up a connected host with a layout in a visible window, then asks for a single cell. A
// test body starts only once that cell exists both in the state and on screen.
class ClientViewInCellTest : public ImagingSessionTest {
protected:
    void SetUp() override {
        ImagingSessionTest::SetUp();
        host = connected();
        ASSERT_TRUE(host);
        window = ui::Window::create({0, 0, 800, 600});
        window->setHidden(false);
        layout = TovLayoutViewController::create(host->framework(), host->session()->server(), host);
        layout->view()->setFrame(window->bounds());
        window->addSubview(layout->view());
        // Registered before any command is sent, so no announcement is missed. The handler
        // captures the fixture, which is why TearDown removes it first.
        base::NotificationCenter::defaultCenter()->addObserver(observer, ClientDataLoadLayoutUpdateNotification, nullptr,
                                                               [this](const base::Notification&) { ++laidOut; });
        // Fetched as a signed-out client may fetch them: with the session's data access token.
        serverDiff(modified("/Collaboration/DataAccessToken", "t0ken"));
        host->queueCommand("ChangeLayout", base::Dictionary{{"RequestedLayoutName", "1x1"}});
        // Three things arrive independently: the cell's guid in the state, the layout's own cell
        // controller, and the data access token. Opening an item before all are there could miss
        // the cell or fetch without the token.
        ASSERT_TRUE(pumpUntil([&] {
            return !cellGuid().empty() && firstCell() &&
                   host->framework()->state()->getValueWithAppStatePath("/Collaboration/DataAccessToken") == "t0ken";
        }));
    }
    void TearDown() override {
        base::NotificationCenter::defaultCenter()->removeObserver(observer.get());
        // GoogleTest runs TearDown even when an assertion ended SetUp early, so the layout may be
        // null.
        if (layout) layout->view()->removeFromSuperview();
        layout.reset();
        window.reset();
        ImagingSessionTest::TearDown();
    }
    // Reads the first cell from the application state. An absent list, an empty one or a cell
    // without a guid all give an empty text, which SetUp takes as not ready yet.
    std::string cellGuid() const {
        auto cells = host->framework()->state()->stateManager()->getTree("/Layout/ImageCellList", false);
        if (!cells || cells->children().empty()) return {};
        return cells->children().front()->getChildText("CellGuid").value_or("");
    }
    // Null until the layout has built its cells, so it can be polled while waiting.
    std::shared_ptr<CellViewController> firstCell() const {
        auto cells = layout->orderedCellViewControllers();
        return cells && !cells->empty() ? cells->front() : nullptr;
    }

    std::shared_ptr<ImagingServiceController> host;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<TovLayoutViewController> layout;
    std::shared_ptr<Observer> observer = std::make_shared<Observer>();
    int laidOut = 0;
};

TEST_F(ClientViewInCellTest, EachItemOpenedIntoTheCellIsFetchedThereAndAnnouncedAsLaidOut) {
    const std::string documents = server->baseURL() + "/zentile/data/documents/" + kCatalogueRoot + ".9.";
    const struct {
        std::string url, type;
    } items[] = {{documents + "3?frame=1", "image/jpeg"}, {documents + "6", "application/pdf"}};
    for (const auto& item : items) {
        SCOPED_TRACE(item.url);
        // Earlier layouts may already have been announced, so only the increase from here on
        // counts.
        const int announced = laidOut;
        auto instance = NonDicomInstance::create();
        instance->setLoadURL(item.url);
        instance->setMimeType(item.type);
        host->cmdSelectClientData(instance, ZTGuid::guidWithString(cellGuid()));
        // Lives outside the lambda so that the failure message can name what the cell showed last.
        std::shared_ptr<NonDicomViewController> shown;
        // Both items go into the same cell, so the address must match or the first item would
        // satisfy the wait for the second. A status other than 0 tells a finished fetch from one
        // that has not begun.
        ASSERT_TRUE(pumpUntil([&] {
            auto cell = firstCell();
            shown = cell ? cell->nonDicomContent() : nullptr;
            return shown && shown->view()->window() == window && shown->nonDicomUrl() == item.url &&
                   !shown->isFetching() && shown->lastFetchStatus() != 0;
        })) << "the cell shows "
            << (shown ? "\"" + shown->nonDicomUrl() + "\"" : std::string("no item"));
        EXPECT_EQ(shown->lastFetchStatus(), 200);
        // At least one new announcement is required; several for one item are accepted.
        EXPECT_GT(laidOut, announced) << "the viewer learns that the item is laid out";
    }
}

}  // namespace
}  // namespace orvixtest::imaging
