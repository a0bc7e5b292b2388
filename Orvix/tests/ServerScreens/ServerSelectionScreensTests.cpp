/*
 * Drives the selection and edit screens by taps, drags and typing, with the real workflow
 * controller behind them and ScreenShell in the app controller's place. A screen sends its action
 * to the workflow controller, which either presents the next screen on the shell or passes a
 * connect action on to it. Navigation therefore shows as the type of the presented screen, and
 * connecting as an entry in shell->actions. The screens share the workflow controller's one data
 * source, so changes outlive a screen, while namesOnFile tells what was stored. Coming back from
 * the form makes a new selection screen, so tests fetch screen and table again after it.
 */
#include <gtest/gtest.h>

#include "Orvix/Device/TovDeviceUtilities.h"
#include "ScreenTestSupport.h"
#include "Orvix/ServerScreens/OrvixServerEditViewController.h"
#include "Orvix/ServerScreens/OrvixServerSelectionViewController.h"
#include "Orvix/ServerScreens/OrvixServerSelectionWorkflowController.h"
#include "platform/base/NotificationCenter.h"
#include "support/LogCapture.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Switch.h"

using namespace orvix;

namespace {

using screentest::ScreenTest;

class ServerScreensTest : public ScreenTest {
protected:
    void SetUp() override {
        // The shell exists only after the base has run; set earlier, the delegate would be null.
        ScreenTest::SetUp();
        workflow = OrvixServerSelectionWorkflowController::create();
        workflow->setDelegate(shell);
    }
    // The start: the app controller asks for the selection screen.
    std::shared_ptr<OrvixServerSelectionViewController> start() {
        // Gives nullptr when something other than the selection screen ends up presented.
        workflow->showServerSelection();
        return selection();
    }
    // Doubles as the question whether this screen is showing, since another type gives nullptr. It
    // also lays out the window, so the result is ready to be tapped.
    std::shared_ptr<OrvixServerSelectionViewController> selection() const {
        return shell->presented<OrvixServerSelectionViewController>();
    }
    std::shared_ptr<OrvixServerEditViewController> editor() const {
        return shell->presented<OrvixServerEditViewController>();
    }
    static std::string titleOf(TovPresentedModalViewController& screen) {
        return screen.topNavigationBar()->topItem()->title();
    }
    // Taps "Done" and answers the alert's message, or none when no alert came.
    std::optional<std::string> pressDone(OrvixServerEditViewController& screen) {
        // Alerts are told apart by their number, because an earlier one may still be in the list;
        // only growth means that this tap raised one.
        auto before = ui::AlertController::presentedAlerts().size();
        tapItem(screen.topNavigationBar(), screen.doneItem());
        // A failed ASSERT in tapItem returns only from tapItem, and the fatal assertion macros
        // cannot be used in a function that returns a value. The test is already marked as failed,
        // so the nullopt given here cannot pass for success.
        if (HasFatalFailure()) return std::nullopt;
        auto alerts = ui::AlertController::presentedAlerts();
        if (alerts.size() == before) return std::nullopt;
        auto alert = alerts.back();
        EXPECT_EQ(alert->alertTitle(), "Error");
        EXPECT_EQ(alert->preferredStyle(), ui::AlertControllerStyle::Alert);
        EXPECT_EQ(alert->actions().size(), 1u);
        EXPECT_EQ(alert->actions()[0]->title(), "OK");
        EXPECT_EQ(alert->actions()[0]->style(), ui::AlertActionStyle::Cancel);
        EXPECT_EQ(screen.presentedViewController(), alert) << "shown over the form";
        std::optional<std::string> message = alert->message();
        // The user reads it and closes it.
        touches->tapView(alert->buttonForAction(0));
        // The form has to be free of the alert again, because callers go on to type into it and
        // press Done once more.
        EXPECT_EQ(screen.presentedViewController(), nullptr);
        return message;
    }

    // The user goes to the settings and comes back.
    static void returnFromSettings(ui::Application& application) {
        // Callers change the mode before this round trip, as it is what makes the shown screen ask
        // for its list again.
        application.enterBackground();
        application.becomeActive();
    }

    OrvixServerSelectionWorkflowController::Ref workflow;
};

TEST_F(ServerScreensTest, AServerIsAddedThroughTheFormOnceItsAddressIsRight) {
    auto screen = start();
    ASSERT_TRUE(screen);
    EXPECT_EQ(titleOf(*screen), "Select a Server");
    EXPECT_EQ(sectionsOf(*screen->tableView()), 1);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0);

    ASSERT_NO_FATAL_FAILURE(tapItem(screen->topNavigationBar(), screen->addServerItem()));
    auto form = editor();
    ASSERT_TRUE(form) << "the add item opens the form";
    EXPECT_EQ(titleOf(*form), "Add Server");
    EXPECT_EQ(form->serverNameLabel()->text(), "Server Name");
    EXPECT_EQ(form->addressLabel()->text(), "Address");
    EXPECT_EQ(form->secureConnectionLabel()->text(), "Secure Connection");
    EXPECT_EQ(form->cancelItem()->title(), "Cancel");
    EXPECT_EQ(form->doneItem()->title(), "Done");
    EXPECT_TRUE(form->serverNameTextfield()->text().empty());
    EXPECT_FALSE(form->secureConnectionSwitch()->isOn());

    // The form reports one fault at a time, in the order name, address, protocol, port. Both
    // fields are empty here, yet only the name is mentioned, and each correction below uncovers
    // the next message.
    EXPECT_EQ(pressDone(*form), "Name field must not be empty.");
    ASSERT_NO_FATAL_FAILURE(typeInto(form->serverNameTextfield(), "Reference"));
    EXPECT_EQ(pressDone(*form), "Address field must not be empty.");
    ASSERT_NO_FATAL_FAILURE(typeInto(form->addressTextfield(), "http://127.0.0.1:8080"));
    EXPECT_EQ(pressDone(*form),
              "The Address field should not specify the protocol. The Secure Connection setting determines the protocol.");
    // The field still holds the 21 characters of the refused address, so they are deleted first;
    // otherwise the new text would be added to them. Port 0 then passes the protocol check and
    // fails as a port.
    ASSERT_NO_FATAL_FAILURE(typeInto(form->addressTextfield(), "127.0.0.1:0", true));
    auto portMessage = pressDone(*form);
    ASSERT_TRUE(portMessage);
    // A search from the end limited to position 0 can match only at the start, so this tests the
    // beginning of the message and leaves the wording of its example open.
    EXPECT_EQ(portMessage->rfind("The specified port in the Address field is invalid.\n\nExample: ", 0), 0u) << *portMessage;
    // The same object is still presented, so what was typed so far is kept for the next attempt.
    EXPECT_EQ(editor(), form) << "the form stays while its input is wrong";
    EXPECT_FALSE(documents.exists(ConfiguredServerListFileName)) << "nothing is stored";

    ASSERT_NO_FATAL_FAILURE(typeInto(form->addressTextfield(), "127.0.0.1:8080", true));
    touches->tapView(form->secureConnectionSwitch());
    // No message means that the input was accepted and the form has already been replaced.
    EXPECT_EQ(pressDone(*form), std::nullopt);

    auto after = selection();
    ASSERT_TRUE(after) << "done returns to a new selection screen";
    EXPECT_NE(after, screen);
    // Nobody chose a default: the entry gets the star by being added to an empty list.
    EXPECT_EQ(shownRows(*after->tableView(), 0), std::vector<std::string>{"Reference*"}) << "the first server is the default";
    EXPECT_EQ(namesOnFile(), std::vector<std::string>{"Reference*"});
    auto stored = workflow->orvixServerListDataSource()->serverEntryList()->configuredServers().at(0);
    EXPECT_EQ(stored->serverAddress(), "127.0.0.1:8080");
    EXPECT_TRUE(stored->isSecureConnection());
    // Add and Done changed screens without the shell receiving an action, which separates them
    // from connecting.
    EXPECT_TRUE(shell->actions.empty()) << "the screens' own actions stay with the workflow controller";
}

TEST_F(ServerScreensTest, TheReturnKeysWalkTheFormAndTextsAreStoredAsTyped) {
    auto screen = start();
    ASSERT_NO_FATAL_FAILURE(tapItem(screen->topNavigationBar(), screen->addServerItem()));
    auto form = editor();
    // The line feed stands for the return key and is not part of the name; the blanks around the
    // words are, and they must survive into the stored entry.
    ASSERT_NO_FATAL_FAILURE(typeInto(form->serverNameTextfield(), " Night shift \n"));
    EXPECT_TRUE(form->addressTextfield()->isFirstResponder()) << "return in the name goes on to the address";
    // Typed without tapping the field, since typeInto would give it the focus itself and hide
    // whether the return key had done so.
    touches->typeText(" pacs.example.org:8443\n");
    // The form is no longer presented, but it is still held here and can be asked about its focus.
    EXPECT_FALSE(form->addressTextfield()->isFirstResponder());
    ASSERT_TRUE(selection()) << "return in the address stores the server";
    auto stored = workflow->orvixServerListDataSource()->serverEntryList()->configuredServers().at(0);
    EXPECT_EQ(stored->serverName(), " Night shift ");
    EXPECT_EQ(stored->serverAddress(), " pacs.example.org:8443");
}

TEST_F(ServerScreensTest, CancelLeavesTheListAsItWas) {
    writeConfiguredList({"alpha", "beta"});
    // Keeps the file's whole contents, so that the last check catches a change to addresses or
    // flags as well as to names.
    auto before = documents.contents(ConfiguredServerListFileName);
    auto screen = start();
    ASSERT_NO_FATAL_FAILURE(tapItem(screen->topNavigationBar(), screen->addServerItem()));
    auto form = editor();
    ASSERT_NO_FATAL_FAILURE(typeInto(form->serverNameTextfield(), "gamma"));
    ASSERT_NO_FATAL_FAILURE(typeInto(form->addressTextfield(), "gamma.example.org"));
    ASSERT_NO_FATAL_FAILURE(tapItem(form->topNavigationBar(), form->cancelItem()));
    ASSERT_TRUE(selection());
    EXPECT_EQ(shownRows(*selection()->tableView(), 0), (std::vector<std::string>{"alpha*", "beta"}));
    EXPECT_EQ(documents.contents(ConfiguredServerListFileName), before);
}

TEST_F(ServerScreensTest, InDefaultServerModeATapOnAConfiguredServerMakesItTheDefault) {
    // The mode is set before the screen starts, so the demonstration list is requested on the way
    // and can be answered right after.
    setDemoMode(true);
    writeConfiguredList({"alpha", "beta", "gamma"});
    auto screen = start();
    ASSERT_NO_FATAL_FAILURE(answerDemoList({"demo"}));
    auto table = screen->tableView();
    auto button = screen->defaultServerButton();
    EXPECT_EQ(button->currentTitle(), "Set Default Server");
    // The title needs a colour of its own for the disabled state, which the button enters while
    // the list is being edited.
    EXPECT_EQ(button->titleColorForState(ui::ControlStateDisabled), ui::Color::white(0.5));
    EXPECT_EQ(shownRows(*table, 1), std::vector<std::string>{"demo"});

    touches->tapView(button);
    EXPECT_TRUE(screen->isSetDefaultServerMode());
    // Adding and editing are locked while a default is being chosen, so the two modes cannot be on
    // together.
    EXPECT_FALSE(screen->addServerItem()->isEnabled());
    EXPECT_FALSE(screen->editServerListItem()->isEnabled());
    EXPECT_EQ(button->titleLabel()->font(), ui::Font::fontWithName("brand-heavy", 16));

    // Tries the demonstration row first, because a tap on a configured row ends the mode and would
    // leave nothing to refuse.
    tapRow(*table, {1, 0});
    EXPECT_TRUE(screen->isSetDefaultServerMode()) << "a demonstration server cannot be the default";
    EXPECT_TRUE(shell->actions.empty()) << "nor does the tap connect";
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);

    // One tap on row 1 does it all: the star goes from alpha to beta, the file follows, and the
    // mode ends by itself. The order of the servers stays alpha, beta, gamma.
    tapRow(*table, {0, 1});
    EXPECT_FALSE(screen->isSetDefaultServerMode());
    EXPECT_EQ(shownRows(*table, 0), (std::vector<std::string>{"alpha", "beta*", "gamma"}));
    EXPECT_EQ(namesOnFile(), (std::vector<std::string>{"alpha", "beta*", "gamma"}));
    EXPECT_TRUE(screen->addServerItem()->isEnabled());
    EXPECT_TRUE(screen->editServerListItem()->isEnabled());
    // The heavy font serves as the sign of the mode, so the normal one must return with it.
    EXPECT_EQ(button->titleLabel()->font(), ui::Font::fontWithName("brand", 16));
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt) << "the row is deselected";
    EXPECT_TRUE(shell->actions.empty());
}

TEST_F(ServerScreensTest, InEditModeServersAreDeletedMovedWithinTheirSectionAndEdited) {
    setDemoMode(true);
    writeConfiguredList({"alpha", "beta", "gamma"});
    auto screen = start();
    ASSERT_NO_FATAL_FAILURE(answerDemoList({"demo one", "demo two"}));
    auto table = screen->tableView();
    auto bar = screen->topNavigationBar();
    EXPECT_EQ(screen->editServerListItem()->title(), "Edit");

    ASSERT_NO_FATAL_FAILURE(tapItem(bar, screen->editServerListItem()));
    ASSERT_TRUE(table->isEditing());
    EXPECT_EQ(screen->editServerListItem()->title(), "Done");
    EXPECT_FALSE(screen->addServerItem()->isEnabled());
    EXPECT_FALSE(screen->defaultServerButton()->isEnabled());
    // The rows take on their editing controls during layout, so without this pass a missing
    // control on a demonstration row would prove nothing.
    window->layoutIfNeeded();
    auto demo = table->cellForRowAtIndexPath({1, 0});
    EXPECT_EQ(demo->deleteControl(), nullptr) << "demonstration rows cannot be changed";
    EXPECT_EQ(demo->reorderControl(), nullptr);
    tapRow(*table, {1, 0});
    EXPECT_EQ(selection(), screen) << "a tap on a demonstration row does nothing";

    // Deleting the default server: the mark goes to the first one left.
    auto alpha = table->cellForRowAtIndexPath({0, 0});
    // Deleting takes two taps: the first brings up the confirmation button, which therefore can be
    // fetched only afterwards.
    touches->tapView(alpha->deleteControl());
    ASSERT_TRUE(alpha->deleteConfirmationButton());
    touches->tapView(alpha->deleteConfirmationButton());
    EXPECT_EQ(shownRows(*table, 0), (std::vector<std::string>{"beta*", "gamma"}));
    EXPECT_EQ(namesOnFile(), (std::vector<std::string>{"beta*", "gamma"}));

    // Dragged down into the demonstration servers, beta stays the last configured server.
    touches->dragView(table->cellForRowAtIndexPath({0, 0})->reorderControl(), {0, 150}, 8);
    // The drag started at beta in row 0 and ended over section 1. The target was pulled back to
    // the last row of section 0, which gives gamma, beta*, and the star went along with beta.
    EXPECT_EQ(shownRows(*table, 0), (std::vector<std::string>{"gamma", "beta*"}));
    EXPECT_EQ(shownRows(*table, 1), (std::vector<std::string>{"demo one", "demo two"}));
    EXPECT_EQ(namesOnFile(), (std::vector<std::string>{"gamma", "beta*"}));
    // And a demonstration row dragged up stays where it is.
    touches->dragView(table->cellForRowAtIndexPath({1, 1})->contentView(), {0, -150}, 8);
    // A demonstration row has no reorder control to take hold of, so its content was dragged
    // instead, and both rows kept their places.
    EXPECT_EQ(shownRows(*table, 1), (std::vector<std::string>{"demo one", "demo two"}));

    // A tap on a configured row opens it in the form; its default flag and its place survive the edit.
    tapRow(*table, {0, 1});
    // Row 1 is beta since the drag, which is why the form is expected to hold beta's texts.
    auto form = editor();
    ASSERT_TRUE(form);
    EXPECT_EQ(titleOf(*form), "Edit Server");
    EXPECT_EQ(form->serverNameTextfield()->text(), "beta");
    EXPECT_EQ(form->addressTextfield()->text(), "beta.example.org:8080");
    EXPECT_FALSE(form->secureConnectionSwitch()->isOn());
    ASSERT_NO_FATAL_FAILURE(typeInto(form->addressTextfield(), "beta.example.org:9090", true));
    touches->tapView(form->secureConnectionSwitch());
    EXPECT_EQ(pressDone(*form), std::nullopt);
    // The edit ended on a new selection screen, so the table used up to here belongs to one that
    // is no longer shown.
    auto after = selection();
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->tableView()->isEditing()) << "a new screen starts out of edit mode";
    EXPECT_EQ(after->editServerListItem()->title(), "Edit");
    EXPECT_EQ(shownRows(*after->tableView(), 0), (std::vector<std::string>{"gamma", "beta*"}));
    // The changes are found at index 1, so the edit altered the entry in its place and did not
    // remove it and add it again at the end.
    auto beta = workflow->orvixServerListDataSource()->serverEntryList()->configuredServers().at(1);
    EXPECT_EQ(beta->serverAddress(), "beta.example.org:9090");
    EXPECT_TRUE(beta->isSecureConnection());
    EXPECT_EQ(namesOnFile(), (std::vector<std::string>{"gamma", "beta*"}));
}

TEST_F(ServerScreensTest, ATapOnAServerAsksToConnectToIt) {
    setDemoMode(true);
    writeConfiguredList({"alpha", "beta"});
    auto screen = start();
    ASSERT_NO_FATAL_FAILURE(answerDemoList({"demo"}));
    const auto& list = workflow->orvixServerListDataSource()->serverEntryList();

    tapRow(*screen->tableView(), {0, 1});
    ASSERT_EQ(shell->actions.size(), 1u);
    // Type 2 asks to connect. It is the one type of the three known ones that the workflow
    // controller leaves to its delegate.
    EXPECT_EQ(shell->actions[0][WorkflowActionTypeKey], base::Value(2));
    // Compares pointers: the action carries the list's own entry and not an equal copy.
    EXPECT_EQ(shell->actions[0][ServerEntryActionKey].objectAs<ServerEntry>(), list->configuredServers()[1]);
    EXPECT_EQ(screen->tableView()->indexPathForSelectedRow(), std::nullopt);

    // Demonstration servers can be connected to, unlike being edited or made the default.
    tapRow(*screen->tableView(), {1, 0});
    ASSERT_EQ(shell->actions.size(), 2u);
    EXPECT_EQ(shell->actions[1][ServerEntryActionKey].objectAs<ServerEntry>(), list->demoServers()->at(0));

    // Without a delegate that takes actions, the connect request reaches the app controller through the
    // application delegate.
    shell->takesActions = false;
    // The shell now answers false when asked whether it takes actions, so the request has to find
    // the other way, to the application delegate whose calls the fixture records.
    tapRow(*screen->tableView(), {0, 0});
    // Still the two earlier actions, so the request went one way and not both.
    EXPECT_EQ(shell->actions.size(), 2u);
    auto calls = services->callsNamed("performAction");
    ASSERT_EQ(calls.size(), 1u);
    auto forwarded = calls[0].arguments["action"].dictionary();
    ASSERT_TRUE(forwarded);
    EXPECT_EQ((*forwarded)[ServerEntryActionKey].objectAs<ServerEntry>(), list->configuredServers()[0]);
}

TEST_F(ServerScreensTest, TheWorkflowControllerTakesItsActionsAndPassesConnectOn) {
    // Starts capturing before the first action, as the number of log lines is checked after the
    // loop.
    orvixtest::LogCapture log;
    writeConfiguredList({"alpha"});
    auto entry = workflow->orvixServerListDataSource()->serverEntryList()->configuredServers().at(0);
    EXPECT_EQ(workflow->orvixServerListDataSource(), workflow->orvixServerListDataSource()) << "made once";
    struct Case {
        base::Dictionary action;
        std::string shows;  // "selection", "add", "edit", or "" for nothing new
    };
    // An action without a type counts as type 0 and shows the selection. Type 1 gives an empty
    // form or a filled one, depending on whether an entry comes along. Type 2 shows nothing
    // because it is passed on, and 7 shows nothing because it is unknown.
    const std::vector<Case> cases{
        {{}, "selection"},
        {{{WorkflowActionTypeKey, 0}}, "selection"},
        {{{WorkflowActionTypeKey, 1}}, "add"},
        {{{WorkflowActionTypeKey, 1}, {ServerEntryActionKey, entry}}, "edit"},
        {{{WorkflowActionTypeKey, 2}, {ServerEntryActionKey, entry}}, ""},
        {{{WorkflowActionTypeKey, 7}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(base::Value(c.action).description());
        // The shell's counter runs on through the cases, so each one is measured against its value
        // just before the action.
        int presentations = shell->presentations;
        auto requests = demoRequests.size();
        shell->actions.clear();
        workflow->performAction(c.action);
        EXPECT_EQ(shell->presentations, presentations + (c.shows.empty() ? 0 : 1));
        if (c.shows == "selection") {
            ASSERT_TRUE(selection());
            EXPECT_EQ(selection()->serverTableViewDataSource(), workflow->orvixServerListDataSource());
            EXPECT_EQ(demoRequests.size(), requests + 0) << "demonstration mode is off: answered at once";
        } else if (!c.shows.empty()) {
            ASSERT_TRUE(editor());
            EXPECT_EQ(titleOf(*editor()), c.shows == "add" ? "Add Server" : "Edit Server");
            // The form for a new server holds no entry, while the one for an edit holds the very
            // entry from the action.
            EXPECT_EQ(editor()->serverEntry(), c.shows == "add" ? nullptr : entry);
            EXPECT_EQ(editor()->serverTableViewDataSource(), workflow->orvixServerListDataSource());
        }
        if (!c.shows.empty()) {
            auto screen = shell->presented<TovPresentedModalViewController>();
            EXPECT_EQ(screen->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
            EXPECT_EQ(screen->modalTransitionStyle(), ui::ModalTransitionStyle::CoverVertical);
            // The screens report to the workflow controller and not to the shell, which is how it
            // gets to handle their actions first.
            EXPECT_EQ(screen->delegate().get(), static_cast<TovPresentedViewControllerDelegate*>(workflow.get()));
        }
        // The first action of the table has no type at all, so its presence is checked before its
        // value is read.
        bool connect = c.action.contains(WorkflowActionTypeKey) && c.action[WorkflowActionTypeKey] == base::Value(2);
        ASSERT_EQ(shell->actions.size(), connect ? 1u : 0u);
        if (connect) {
            EXPECT_EQ(shell->actions[0], c.action) << "passed on unchanged";
        }
    }
    // One line for six actions: only type 7 counts as unhandled. Connecting also shows no screen,
    // but it is not logged as such.
    EXPECT_EQ(log.linesStartingWith("INFO Unhandled workflow action").size(), 1u);

    // A screen's request to be dismissed goes to the delegate.
    workflow->showServerSelection();
    auto screen = selection();
    ASSERT_TRUE(screen);
    workflow->dismissPresentedViewController(*screen);
    EXPECT_EQ(shell->dismissed, std::vector<const ui::ViewController*>{screen.get()});
}

TEST_F(ServerScreensTest, TheScreenFollowsTheListWhileShownAlsoAfterAMemoryWarning) {
    // The test needs an application of its own to send into the background and to warn about
    // memory, and it is made the shared one before the screen starts.
    auto application = ui::Application::create();
    ui::Application::setSharedApplication(application);
    writeConfiguredList({"alpha"});
    auto screen = start();
    ASSERT_TRUE(screen->isObservingNotifications());
    auto table = screen->tableView();

    // Demonstration mode switched on in the settings; back in the application the list is asked for, and its
    // answer shows the section.
    setDemoMode(true);
    // Forgets earlier requests, so that the single one counted below comes from the return to the
    // application.
    demoRequests.clear();
    returnFromSettings(*application);
    ASSERT_EQ(demoRequests.size(), 1u);
    EXPECT_EQ(sectionsOf(*table), 1) << "not before the answer";
    ASSERT_NO_FATAL_FAILURE(answerDemoList({"demo one"}));
    EXPECT_EQ(sectionsOf(*table), 2);
    EXPECT_EQ(shownRows(*table, 1), std::vector<std::string>{"demo one"});

    // A memory warning: the screen is still there and keeps following the list.
    application->receiveMemoryWarning();
    EXPECT_TRUE(screen->isObservingNotifications());
    // This answer comes without a new request: the fixture still has the requester from before,
    // and the screen must pick up the change through its notifications alone.
    ASSERT_NO_FATAL_FAILURE(answerDemoList({"demo one", "demo two"}));
    EXPECT_EQ(shownRows(*table, 1), (std::vector<std::string>{"demo one", "demo two"}));
    setDemoMode(false);
    returnFromSettings(*application);
    // Removing the section waits for no answer, unlike adding it above, so the table is checked
    // straight after the return.
    EXPECT_EQ(sectionsOf(*table), 1) << "the section goes at once when the mode is off";

    // Once replaced, a screen observes nothing more.
    workflow->showServerSelection();
    // The old screen is kept alive by this test, so it can still be asked whether it has stopped
    // observing.
    ASSERT_NE(selection(), screen);
    EXPECT_FALSE(screen->isObservingNotifications());
    EXPECT_TRUE(selection()->isObservingNotifications());
}

TEST_F(ServerScreensTest, ChangesWhileTheDemonstrationListIsAwaitedReloadTheWholeTable) {
    // The mode is switched on but the answer does not come (the demonstration address cannot be reached): the
    // table still has one section while the list has two.
    auto application = ui::Application::create();
    ui::Application::setSharedApplication(application);
    writeConfiguredList({"alpha", "beta", "gamma"});
    auto screen = start();
    auto table = screen->tableView();
    setDemoMode(true);
    returnFromSettings(*application);
    // This is the state the test is about: the table shows 1 section although the source already
    // counts 2, because a table learns of it only on a reload.
    ASSERT_EQ(sectionsOf(*table), 1);

    touches->tapView(screen->defaultServerButton());
    // A table that updates single rows compares its section count with the source's and may throw
    // when they differ. Setting the default therefore has to reload everything, which also brings
    // the second section into view.
    EXPECT_NO_THROW(tapRow(*table, {0, 2}));
    EXPECT_EQ(namesOnFile(), (std::vector<std::string>{"alpha", "beta", "gamma*"}));
    EXPECT_EQ(sectionsOf(*table), 2);

    // The reload above brought table and source back into step. Switching the mode off and on
    // again without an answer restores the mismatch, so that deleting is tried under the same
    // condition.
    setDemoMode(false);
    returnFromSettings(*application);
    ASSERT_EQ(sectionsOf(*table), 1);
    setDemoMode(true);
    returnFromSettings(*application);
    ASSERT_EQ(sectionsOf(*table), 1);
    // Edit mode has to be switched on and laid out first, since a row has no delete control before
    // that.
    ASSERT_NO_FATAL_FAILURE(tapItem(screen->topNavigationBar(), screen->editServerListItem()));
    window->layoutIfNeeded();
    auto alpha = table->cellForRowAtIndexPath({0, 0});
    touches->tapView(alpha->deleteControl());
    // Deleting would normally take out a single row and so meets the same mismatch; it must not
    // throw either.
    EXPECT_NO_THROW(touches->tapView(alpha->deleteConfirmationButton()));
    EXPECT_EQ(namesOnFile(), (std::vector<std::string>{"beta", "gamma*"}));
    // Alpha was not the default any more, so its removal leaves the star with gamma instead of
    // handing it to the first server.
    EXPECT_EQ(shownRows(*table, 0), (std::vector<std::string>{"beta", "gamma*"}));
}

TEST_F(ServerScreensTest, OnATabletTheScreensAreFormSheetsOfAFixedSize) {
    writeConfiguredList({"alpha"});
    // The same checks run for both idioms, so the fixed size and the locked scrolling are shown to
    // depend on the device and not to hold everywhere.
    for (auto idiom : {ui::UserInterfaceIdiom::Phone, ui::UserInterfaceIdiom::Pad}) {
        ui::Device::currentDevice()->setUserInterfaceIdiom(idiom);
        bool pad = idiom == ui::UserInterfaceIdiom::Pad;
        // The screens are made after the idiom is set and are not presented here, so their views
        // have to be loaded by hand before the sizes are read.
        auto selectionScreen = workflow->getServerSelectionViewController();
        selectionScreen->loadViewIfNeeded();
        auto form = workflow->getEditServerViewControllerWithServerEntry(nullptr);
        form->loadViewIfNeeded();
        // The two screens have different types, so the list is spelled out with their common base
        // class.
        for (auto* screen : std::initializer_list<ui::ViewController*>{selectionScreen.get(), form.get()})
            EXPECT_EQ(screen->preferredContentSize(), (pad ? ui::Size{375, 500} : ui::Size{}));
        // On a phone the form must be able to scroll; in the fixed sheet of 375 by 500 points on a
        // tablet it stays still.
        EXPECT_EQ(form->scrollView()->isScrollEnabled(), !pad);
    }
}

}  // namespace
