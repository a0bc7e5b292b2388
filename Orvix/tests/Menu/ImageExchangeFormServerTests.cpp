// The "Share Study" form against the reference server: its buttons for one to five actions, the presses and the
// popover of further actions, the study the request names, and what is done with each kind of answer (opened
// through the application services' double, an alert, or nothing).
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "Orvix/Menu/ImageExchangeFormViewController.h"
#include "Orvix/Models/Folder.h"
#include "Orvix/Models/Study.h"
#include "Operations/ListOperationTestSupport.h"
#include "Orvix/StudyBrowser/StudyListDataSource.h"
#include "Orvix/TovUIElements/TovPresentedViewControllerDelegate.h"
#include "support/LogCapture.h"
#include "support/RecordingAppServices.h"
#include "support/RunningApplication.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedUiState.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest {
namespace {

// Runs parallel to kNames: an action's id and its name share an index, and makeForm(n) takes the
// first n of both. Adding an entry to one list means adding it to the other at the same place.
const std::vector<std::string> kIds = {"share-with-patient", "send-to-colleague", "burn-to-disc", "send-to-archive",
                                       "print-film"};
const std::vector<std::string> kNames = {"Share with patient", "Send to colleague", "Burn to disc", "Send to archive",
                                         "Print film"};

// Counts the requests to close the form and does not close it, so a test sees the request itself.
class Dismissals : public TovPresentedViewControllerDelegate {
public:
    void dismissPresentedViewController(ui::ViewController&) override { ++count; }
    int count = 0;
};

// Presents the form over a plain root controller, with one study and one folder loaded. The
// requests go to the reference server, whose record of them is read back, while opened pages and
// alerts are recorded on this side.
class ImageExchangeFormTest : public ListOperationTest {
protected:
    void SetUp() override {
        ListOperationTest::SetUp();
        copyShippedResources(bundle);
        // Presented alerts are kept in one list for the whole process, so they are cleared before
        // a test as well as after it.
        ui::AlertController::clearPresentedAlerts();
        window = ScopedUiState::keyWindow({0, 0, 1024, 768});
        root = ui::ViewController::create();
        window->setRootViewController(root);
        // Loaded: a study of the catalogue and a folder (which the form leaves out).
        auto chest = Study::create();
        chest->setPatientName("Doe^Jane");
        chest->setPatientID("PID1");
        chest->setStudyInstanceUID(catalogue::kChestStudy);
        chest->setRepositoryName("ARCHIVE");
        auto folder = Folder::create();
        folder->setFolderUUID(catalogue::kFolder);
        folder->setPatientName("Folder^Patient");
        studies->setSearchResultsFromStudies({chest}, {folder});
        const auto results = studies->searchResults();  // loading moves entries out of the results
        for (const auto& item : results) {
            studies->loadingStudyWithIdentifier(item->getIdentifierKey());
            studies->loadedStudyWithIdentifier(item->getIdentifierKey());
        }
    }
    void TearDown() override {
        // A form still presented is taken down before the base class releases what it works with.
        if (root->presentedViewController()) root->dismissViewControllerAnimated(false);
        ui::AlertController::clearPresentedAlerts();
        ListOperationTest::TearDown();
    }
    // Creates and presents a form with the first `actions` entries, at most five. The root
    // presents one form at a time, so a caller has to dismiss it before making another.
    std::shared_ptr<ImageExchangeFormViewController> makeForm(std::size_t actions) {
        // Above two, the server is told how many actions it has to know; for two or fewer its
        // configuration is left as it is.
        if (actions > 2) {
            auto answer = server->control("POST", "/_control/configuration?count.imageexchange=" + std::to_string(actions), "",
                                          "text/plain");
            // EXPECT and not ASSERT, because a fatal assertion can be used only in a function that
            // returns void.
            EXPECT_EQ(answer.status, 200);
        }
        auto form = ImageExchangeFormViewController::create();
        form->setActionIds({kIds.begin(), kIds.begin() + static_cast<long>(actions)});
        form->setActionNames({kNames.begin(), kNames.begin() + static_cast<long>(actions)});
        form->setStudyListDataSource(studies);
        form->setDelegate(dismissals);
        root->presentViewController(form, false);
        return form;
    }
    void selectStudy(const std::shared_ptr<ImageExchangeFormViewController>& form, long row = 0) {
        form->patientInfoTableView()->selectRowAtIndexPath(ui::IndexPath::forRow(row, 0), false,
                                                           ui::TableViewScrollPosition::None);
    }
    // The action ids of the address requests the server received, in order of arrival (requests sent at once may
    // arrive in any order).
    std::vector<std::string> requestedIds() {
        std::vector<std::string> ids;
        // The regex iterator reads from this string while it runs, so the document needs a
        // variable that outlives the loop.
        const std::string document = server->control("GET", "/_control/configuration").body;
        // Captures what stands between the route's prefix and the question mark: a target of
        // "/zentile/imageexchange/burn-to-disc?..." gives "burn-to-disc". A request without a
        // query would not match.
        static const std::regex kRequest(R"re(route="imageexchangeurl"[^>]* target="/zentile/imageexchange/([^"?]*)\?)re");
        for (std::sregex_iterator it(document.begin(), document.end(), kRequest), end; it != end; ++it)
            ids.push_back((*it)[1]);
        return ids;
    }
    // For buttons pressed in quick succession, where the order of arrival is not fixed. Expected
    // lists must then be written in alphabetical order.
    std::vector<std::string> sortedRequestedIds() {
        auto ids = requestedIds();
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    std::vector<std::string> opened() {
        std::vector<std::string> out;
        for (const auto& call : services->callsNamed("openURL")) {
            const auto* url = call.arguments["url"].url();
            // A call without an address appears as "?", so it cannot be mistaken for no call at
            // all.
            out.push_back(url ? url->absoluteString : "?");
        }
        return out;
    }
    // The alerts accumulate until they are cleared, so two failed presses give two entries.
    std::vector<std::string> alertMessages() {
        std::vector<std::string> out;
        for (const auto& alert : ui::AlertController::presentedAlerts()) out.push_back(alert->message().value_or(""));
        return out;
    }
    // The page the reference server names for an action and the loaded study. Finding it among the
    // opened ones shows that the request carried both the action's id and the study's UID.
    std::string page(const std::string& id) const {
        return server->baseURL() + "/exchange/" + id + "?study=" + catalogue::kChestStudy;
    }

    ScopedAppBundle bundle;
    ScopedUiState state;
    RecordingAppServices::Installation services = RecordingAppServices::install();
    LogCapture log;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    StudyListDataSource::Ref studies = StudyListDataSource::create();
    std::shared_ptr<Dismissals> dismissals = std::make_shared<Dismissals>();
};

// Up to three actions fill the right, left and middle button in that order. From four on, the
// right button shows an image without a title and holds the rest, so the first action moves to the
// left button and the second to the middle.
TEST_F(ImageExchangeFormTest, TheButtonsFollowTheNumberOfActions) {
    struct Expect {
        std::string right, left, middle;
        bool leftEnabled, middleEnabled, rightEnabled, ellipsis;
    };
    // The row's index is the number of actions, from 0 to 5.
    const Expect expected[] = {
        {"", "", "", false, false, false, false},
        {"Share with patient", "", "", false, false, true, false},
        {"Share with patient", "Send to colleague", "", true, false, true, false},
        {"Share with patient", "Send to colleague", "Burn to disc", true, true, true, false},
        {"", "Share with patient", "Send to colleague", true, true, true, true},
        {"", "Share with patient", "Send to colleague", true, true, true, true},
    };
    for (std::size_t n = 0; n <= 5; ++n) {
        SCOPED_TRACE(n);
        auto form = makeForm(n);
        const auto& e = expected[n];
        EXPECT_EQ(form->rightBarButton()->title(), e.right);
        EXPECT_EQ(form->leftBarButton()->title(), e.left);
        EXPECT_EQ(form->middleBarButton()->title(), e.middle);
        EXPECT_EQ(form->leftBarButton()->isEnabled(), e.leftEnabled);
        EXPECT_EQ(form->middleBarButton()->isEnabled(), e.middleEnabled);
        EXPECT_EQ(form->rightBarButton()->isEnabled(), e.rightEnabled);
        EXPECT_EQ(form->rightBarButton()->image() != nullptr, e.ellipsis);
        // The expectation above does not stop the test, so the image is checked again before it is
        // dereferenced.
        if (e.ellipsis && form->rightBarButton()->image()) {
            EXPECT_EQ(form->rightBarButton()->image()->renderingMode(), ui::ImageRenderingMode::AlwaysTemplate);
        }
        EXPECT_EQ(form->topNavigationBar()->topItem()->title(), "Share Study");
        EXPECT_EQ(form->topRightItem()->title(), "Done");
        EXPECT_EQ(form->preferredContentSize(), (ui::Size{400, 620}));
        root->dismissViewControllerAnimated(false);
    }
}

TEST_F(ImageExchangeFormTest, TheListShowsTheLoadedStudiesAndAPressWithoutOneSendsNothing) {
    auto form = makeForm(3);
    auto table = form->patientInfoTableView();
    table->layoutIfNeeded();
    EXPECT_EQ(table->numberOfRowsInSection(0), 1) << "the folder is left out";
    EXPECT_EQ(form->tableViewTitleForHeaderInSection(*table, 0), "Loaded Studies");

    form->rightBarButton()->performAction();
    EXPECT_EQ(alertMessages(), (std::vector<std::string>{"Please select a study"}));
    // Takes away the alert that the form presents, so that the form is free to present the next
    // one.
    form->dismissViewControllerAnimated(false);
    // A selection beyond the list (the loaded studies changed) is no selection.
    studies->unLoadStudyAtIndexPath(ui::IndexPath::forRow(0, 0));
    selectStudy(form);
    // The study has just been unloaded, so row 0 lies beyond the end of the list. The press must
    // alert again and must not read an entry that is gone.
    form->leftBarButton()->performAction();
    EXPECT_EQ(alertMessages().size(), 2u);
    EXPECT_TRUE(requestedIds().empty());
}

// Presses three buttons without waiting in between, so three requests are under way at once.
// Neither the requests nor the pages are compared by their time of arrival.
TEST_F(ImageExchangeFormTest, ThreeButtonsSendTheirActionsAndThePagesOpenInTheirOrder) {
    auto form = makeForm(3);
    selectStudy(form);
    form->rightBarButton()->performAction();
    form->leftBarButton()->performAction();
    form->middleBarButton()->performAction();
    ASSERT_TRUE(pumpUntil([&] { return opened().size() == 3; }));
    // The indexes run backwards because the ids sort as "burn-to-disc", "send-to-colleague",
    // "share-with-patient". The pages below sort alike, as they differ in the id alone.
    EXPECT_EQ(sortedRequestedIds(), (std::vector<std::string>{kIds[2], kIds[1], kIds[0]}));
    std::vector<std::string> pages = opened();
    std::sort(pages.begin(), pages.end());
    EXPECT_EQ(pages, (std::vector<std::string>{page(kIds[2]), page(kIds[1]), page(kIds[0])}));
    EXPECT_TRUE(alertMessages().empty());
    // The study's patient is "Doe^Jane", so no log line may contain the name after a complete
    // exchange.
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("Doe"), std::string::npos) << line;

    // Done asks the delegate to close the form, and one press must ask once.
    form->doneImageExchangeWithSender(nullptr);
    EXPECT_EQ(dismissals->count, 1);
}

// With five actions, the left and the middle button hold the first two, and the popover lists the
// remaining three.
TEST_F(ImageExchangeFormTest, WithFiveActionsTheRestAreInAPopover) {
    auto form = makeForm(5);
    selectStudy(form);
    form->rightBarButton()->performAction();
    auto list = form->actionInfoTableView();
    ASSERT_EQ(form->presentedViewController(), list);
    EXPECT_EQ(list->modalPresentationStyle(), ui::ModalPresentationStyle::Popover);
    EXPECT_EQ(list->preferredContentSize(), (ui::Size{200, 250}));
    auto table = list->tableView();
    table->layoutIfNeeded();
    ASSERT_EQ(table->numberOfRowsInSection(0), 3);
    std::vector<std::string> rows;
    for (long r = 0; r < 3; ++r)
        rows.push_back(form->tableViewCellForRowAtIndexPath(*table, ui::IndexPath::forRow(r, 0))->textLabel()->text());
    EXPECT_EQ(rows, (std::vector<std::string>{kNames[2], kNames[3], kNames[4]}));
    // None keeps the list a popover, where the platform could otherwise adapt it to another style
    // for the window's size.
    EXPECT_EQ(form->adaptivePresentationStyleForPresentationController(*list->popoverPresentationController(),
                                                                      window->traitCollection()),
              ui::ModalPresentationStyle::None);

    // Row 1 of the popover is the fourth action, because the list begins after the two on the
    // buttons; that is kIds[3] in the comparison below.
    form->tableViewDidSelectRowAtIndexPath(*table, ui::IndexPath::forRow(1, 0));
    EXPECT_FALSE(form->presentedViewController()) << "the popover closes";
    // The left button closes a popover still showing, then sends action 1; the middle one action 2.
    form->rightBarButton()->performAction();
    ASSERT_TRUE(form->presentedViewController());
    form->leftBarButton()->performAction();
    EXPECT_FALSE(form->presentedViewController());
    form->middleBarButton()->performAction();
    ASSERT_TRUE(pumpUntil([&] { return opened().size() == 3; }));
    // Opening the popover sends nothing, so two presses of the right button add no request. In
    // alphabetical order "send-to-archive" comes first, then "send-to-colleague" and
    // "share-with-patient".
    EXPECT_EQ(sortedRequestedIds(), (std::vector<std::string>{kIds[3], kIds[1], kIds[0]}));
}

// Gives the form one prepared answer after another. A blank becomes %20 in a path but + in a
// query, existing escapes stay as they are, and the JSON escape for é ends as its UTF-8 bytes,
// %C3%A9. An answer that is not a usable string leads to an alert, while a string that is no web
// address is logged and otherwise ignored.
TEST_F(ImageExchangeFormTest, EachKindOfAnswerIsOpenedRepairedOrRefused) {
    struct Case {
        const char* name;
        const char* query;
        const char* body;
        const char* opened;  // none: an alert, or nothing
        const char* alert;
        // Null when no particular message is expected; the check is then left out, not turned
        // round.
        const char* logged;
    } cases[] = {
        {"blanks", "body.imageexchangeurl=body", R"("http://x.test/a b/page?name=Doe Jane&x=1")",
         "http://x.test/a%20b/page?name=Doe+Jane&x=1", nullptr, nullptr},
        {"an escaped path is kept", "body.imageexchangeurl=body", R"("https://x.test/a%2Fb/c%20d?q=%41")",
         "https://x.test/a%2Fb/c%20d?q=%41", nullptr, nullptr},
        {"characters a path may not hold", "body.imageexchangeurl=body", R"("http://x.test/a<b>\u00e9")",
         "http://x.test/a%3Cb%3E%C3%A9", nullptr, nullptr},
        {"another scheme", "body.imageexchangeurl=body", R"("orvix://launch?patient=Doe")", nullptr, nullptr,
         "ERROR An image exchange address that is no web address is not opened"},
        {"no address at all", "body.imageexchangeurl=body", R"("not an address")", nullptr, nullptr,
         "ERROR Could not create a URL from the given image exchange URL"},
        {"a host that decodes to a control character", "body.imageexchangeurl=body", R"("http://x.te%7Fst/page")",
         nullptr, nullptr, "ERROR Could not create a URL from the given image exchange URL"},
        {"an object", "body.imageexchangeurl=body", R"({"ImageExchangeUrl":"http://x.test/"})", nullptr,
         "Unable to get URL for selected action. Please contact an administrator", nullptr},
        {"a 500", "fail.imageexchangeurl=500", "", nullptr,
         "Unable to get URL for selected action. Please contact an administrator", nullptr},
        {"an empty string", "body.imageexchangeurl=body", R"("")", nullptr,
         "Unable to get URL for selected action. Please contact an administrator", nullptr},
    };
    // One form and one selection serve all the cases, so each press also shows that the answer
    // before it left the form usable.
    auto form = makeForm(1);
    selectStudy(form);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        services->clearCalls();
        ui::AlertController::clearPresentedAlerts();
        // clear=true goes along with the new setting, so that the answer or the failure set for
        // the previous case no longer applies.
        auto answer = server->control("POST", std::string("/_control/configuration?clear=true&") + c.query, c.body,
                                      "text/plain");
        ASSERT_EQ(answer.status, 200);
        // Counted after the server has been configured, so the wait below is for a request caused
        // by this press.
        const auto before = requestedIds().size();
        form->rightBarButton()->performAction();
        ASSERT_TRUE(pumpUntil([&] {
            return requestedIds().size() > before || !alertMessages().empty();
        }));
        // The answer has been handled once it opened something, alerted, or logged.
        pumpUntil([&] {
            return !opened().empty() || !alertMessages().empty() || (c.logged && log.contains(c.logged));
        });
        // A case without an address compares with an empty list, so a page opened against
        // expectation fails it too.
        EXPECT_EQ(opened(), c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{});
        EXPECT_EQ(alertMessages(), c.alert ? std::vector<std::string>{c.alert} : std::vector<std::string>{});
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
        }
        // An alert still showing on the form would stand in the way of the next one. The form
        // itself has to stay, hence the check that it is presenting something.
        if (root->presentedViewController() && form->presentedViewController()) form->dismissViewControllerAnimated(false);
    }
    // Several of the prepared addresses contain "Doe", so this also shows that a refused address
    // is not written into the log.
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("Doe"), std::string::npos) << line;

    // The platform cannot open it: nothing happens.
    services->setCanOpenURLs(false);
    services->clearCalls();
    // Called directly, without a request, as the platform's refusal does not depend on how the
    // address was obtained.
    form->executeOpenURL("http://x.test/");
    EXPECT_TRUE(opened().empty());
}

// No web browser takes the page: its address is offered in an alert, to copy and open by hand, and never logged.
TEST_F(ImageExchangeFormTest, APageNoBrowserOpensIsOfferedForCopyingAndNeverLogged) {
    auto form = makeForm(1);
    // The platform still says that it can open the address, but the attempt fails. That is a
    // different path from the refusal in the test before, which ends without an alert.
    services->setOpensURLs(false);
    ui::AlertController::clearPresentedAlerts();
    const std::string address = "https://x.test/exchange/7?patient=Doe%5EJane";
    form->executeOpenURL(address);
    // The alert is waited for, since the outcome of the attempt may come back after the call has
    // returned.
    ASSERT_TRUE(pumpUntil([&] { return !ui::AlertController::presentedAlerts().empty(); }));
    auto alert = ui::AlertController::presentedAlerts().back();
    // The address has to start on a line of its own, directly after the line break, and complete,
    // so that it can be read and typed by hand.
    EXPECT_NE(alert->message().value_or("").find("\n" + address), std::string::npos) << alert->message().value_or("");
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0]->title(), "Copy Address");
    EXPECT_EQ(alert->actions()[1]->title(), "OK");
    alert->actions()[0]->callHandler();
    // The copy keeps the escapes, %5E included, so what is pasted is the same address that was to
    // be opened.
    EXPECT_EQ(ui::Pasteboard::generalPasteboard()->string(), address);
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("Doe"), std::string::npos) << line;
}

}  // namespace
}  // namespace orvixtest
