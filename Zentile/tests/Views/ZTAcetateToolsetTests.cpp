// The toolset's registry and activation rules with tools that record what the toolset asks of them, the tool
// base's binding and main-thread checks, and the pending-markup throttle on a virtual clock.
#include <gtest/gtest.h>

#include <thread>

#include "Collaboration/CollaborationTestSupport.h"
#include "Zentile/Views/ZTAcetateToolActivatingEventArgs.h"
#include "Zentile/Markup/ZTAcetateToolBase.h"
#include "Zentile/Views/ZTAcetateToolEventArgs.h"
#include "Zentile/Views/ZTAcetateToolset.h"
#include "Zentile/Views/ZTToolsetActiveViewEventArgs.h"
#include "platform/base/Clock.h"
#include "platform/base/Exception.h"

using namespace zentile;

namespace {

using namespace collabtest;

// A tool that writes down each call the toolset makes on it, in one log shared by every tool of a test.
class RecordingTool : public ZTAcetateToolBase {
public:
    // note() uses the log without a null check, so the log must be attached before a toolset can
    // call the tool.
    static std::shared_ptr<RecordingTool> create(std::string type, bool exclusive, bool oneShot,
                                                 std::shared_ptr<std::vector<std::string>> log) {
        auto tool = std::shared_ptr<RecordingTool>(new RecordingTool());
        tool->setMarkupType(type);
        tool->setIsMutuallyExclusive(exclusive);
        tool->setIsOneShot(oneShot);
        tool->_log = std::move(log);
        return tool;
    }
    // Only records, without passing the call on to the base, unlike activate and deactivate.
    void cancelMode() override { note("cancel"); }
    // Records first and then calls the base, so hooks that the base triggers appear after this
    // entry. The base call cannot be left out: it binds the tool to the view, which the tests read
    // through acetateView().
    void activate(const std::shared_ptr<ZTView>& view) override {
        note(view ? "activate" : "activate-none");
        ZTAcetateToolBase::activate(view);
    }
    // The same order as in activate, which is why the logs read "A deactivate" and then "A
    // onDeactivated".
    void deactivate(const std::shared_ptr<ZTView>& view) override {
        note(view ? "deactivate" : "deactivate-none");
        ZTAcetateToolBase::deactivate(view);
    }
    void onActivated() override { note("onActivated"); }
    void onDeactivated() override { note("onDeactivated"); }

private:
    RecordingTool() = default;
    // Entries have the form "A cancel", type first, so calls on different tools can be told apart
    // in the shared log.
    void note(const std::string& what) { _log->push_back(markupType() + " " + what); }
    std::shared_ptr<std::vector<std::string>> _log;
};

// Names the tool of each event of the toolset, in order.
class ToolsetEvents : public base::Object {
public:
    // Subscribes one handler per publisher. It has to run before a test touches the toolset, or
    // the first registrations would be missing from the log.
    static std::shared_ptr<ToolsetEvents> on(const std::shared_ptr<ZTAcetateToolset>& toolset) {
        auto events = std::shared_ptr<ToolsetEvents>(new ToolsetEvents());
        auto listen = [&](const std::shared_ptr<ZTEventPublisher>& publisher, void (ToolsetEvents::*m)(const base::Value&)) {
            publisher->addSubscriber(events, base::Selector(m));
        };
        listen(toolset->toolRegistered(), &ToolsetEvents::registered);
        listen(toolset->toolUnregistered(), &ToolsetEvents::unregistered);
        listen(toolset->toolActivating(), &ToolsetEvents::activating);
        listen(toolset->toolActivated(), &ToolsetEvents::activated);
        listen(toolset->toolDeactivated(), &ToolsetEvents::deactivated);
        listen(toolset->activeViewChanged(), &ToolsetEvents::viewChanged);
        listen(toolset->defaultToolChanged(), &ToolsetEvents::defaultChanged);
        return events;
    }
    void registered(const base::Value& v) { named("registered", v); }
    void unregistered(const base::Value& v) { named("unregistered", v); }
    // Logs before it refuses, so a refused activation leaves an "activating" entry with no
    // "activated" after it. The refusal travels back in the event's own arguments, which the
    // toolset consults once its subscribers have run.
    void activating(const base::Value& v) {
        auto args = v.objectAs<ZTAcetateToolActivatingEventArgs>();
        log.push_back("activating " + args->tool()->markupType());
        if (args->tool()->markupType() == refuse) args->setAllowActivation(false);
    }
    void activated(const base::Value& v) { named("activated", v); }
    void deactivated(const base::Value& v) { named("deactivated", v); }
    // View changes are kept out of the log, so the expected sequences hold tool events only.
    void viewChanged(const base::Value& v) { views.push_back(v.objectAs<ZTToolsetActiveViewEventArgs>()); }
    void defaultChanged(const base::Value&) { log.push_back("default"); }

    std::vector<std::string> log;
    std::vector<std::shared_ptr<ZTToolsetActiveViewEventArgs>> views;
    std::string refuse;

private:
    ToolsetEvents() = default;
    void named(const std::string& what, const base::Value& v) {
        log.push_back(what + " " + v.objectAs<ZTAcetateToolEventArgs>()->tool()->markupType());
    }
};

// Gives each test a new framework, toolset and event recorder plus one call log. What the toolset
// publishes is in events->log; what it calls on the tools is in calls.
class ZTAcetateToolsetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZTLog::setAsynchronousDelivery(false);
        framework = ZTFramework::create();
        toolset = ZTAcetateToolset::create();
        events = ToolsetEvents::on(toolset);
    }
    // Releases the toolset first, then runs the tasks still waiting on the main loop, so they
    // finish while the framework and the logs exist and do not spill into the next test.
    void TearDown() override {
        toolset.reset();
        drainMainLoop();
    }

    // By default the tool is neither exclusive nor one-shot. Tools made here write to the same
    // call log, which gives the order of calls across tools.
    std::shared_ptr<RecordingTool> tool(const std::string& type, bool exclusive = false, bool oneShot = false) {
        return RecordingTool::create(type, exclusive, oneShot, calls);
    }
    std::shared_ptr<ZTView> view(const std::string& name) {
        auto v = ZTView::create(framework, {0, 0, 100, 100});
        v->setViewName(name);
        return v;
    }
    // Sorted, so the comparisons do not depend on the order in which the toolset lists its tools.
    static std::vector<std::string> typesOf(const std::vector<ZTAcetateToolset::Tool>& tools) {
        std::vector<std::string> out;
        for (const auto& t : tools) out.push_back(t->markupType());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Leaves events->views alone, so its count and indexes run from the start of the test.
    void clearLogs() {
        calls->clear();
        events->log.clear();
    }

    std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<ZTFramework> framework;
    std::shared_ptr<ZTAcetateToolset> toolset;
    std::shared_ptr<ToolsetEvents> events;
};

using Strings = std::vector<std::string>;

// Rejected calls must raise the exact name and reason and leave the registry as it was. The
// "Clear" row is both one-shot and unregistered yet reports the one-shot reason, so that check
// comes before the registration check.
TEST_F(ZTAcetateToolsetTest, RegistrationChecksTheToolAndItsType) {
    auto cursor = tool("CursorPosition");
    struct Case {
        std::function<void()> call;
        std::string name;
        std::string reason;
    } cases[] = {
        {[&] { toolset->registerTool(nullptr); }, "ArgumentNullException", "validateTool: Empty Tool"},
        {[&] { toolset->registerTool(tool("")); }, "ArgumentNullException", "The specified tool has an invalid markup type"},
        {[&] { toolset->registerTool(tool("CursorPosition")); }, "ArgumentException",
         "A tool for the markup type is already registered"},
        {[&] { toolset->setDefaultTool(tool("Clear", false, true)); }, "ArgumentException",
         "A one-shot tool cannot be set as the default tool."},
        {[&] { toolset->setDefaultTool(tool("Polyline")); }, "ArgumentException",
         "The specified default tool is not registered."},
        {[&] { toolset->setDefaultTool(tool("CursorPosition")); }, "ArgumentException",
         "The specified default tool is not registered for its markup type."},
        {[&] { ZTAcetateToolEventArgs::create(nullptr); }, "ArgumentNullException", "initWithTool: Empty Tool"},
        {[&] { ZTAcetateToolActivatingEventArgs::create(nullptr); }, "ArgumentNullException", "initWithTool: Empty Tool"},
    };
    // Comes after the table but before its calls run. The two later "CursorPosition" rows depend
    // on it: they offer a different object for a type that is already taken.
    toolset->registerTool(cursor);
    toolset->registerTool(cursor);  // the same tool again: nothing
    EXPECT_EQ(events->log, (Strings{"registered CursorPosition"}));
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no exception: " << c.reason;
        } catch (const base::Exception& e) {
            EXPECT_EQ(e.name(), c.name);
            EXPECT_EQ(e.reason(), c.reason);
        }
    }
    EXPECT_EQ(typesOf(toolset->tools()), (Strings{"CursorPosition"}));
    EXPECT_EQ(typesOf(toolset->deactivatedTools()), (Strings{"CursorPosition"})) << "registration does not activate";
    EXPECT_TRUE(toolset->activatedTools().empty());
}

// A and C are exclusive and B is not, so activating C must push out A and leave B alone.
TEST_F(ZTAcetateToolsetTest, AnExclusiveToolReplacesOnlyTheOtherExclusiveOnes) {
    auto a = tool("A", true);
    auto b = tool("B", false);
    auto c = tool("C", true);
    auto main = view("Main");
    toolset->setActiveView(main);
    for (const auto& t : {a, b, c}) toolset->registerTool(t);
    toolset->activateTool(a);
    toolset->activateTool(b);
    clearLogs();

    toolset->activateTool(c);
    // Permission is asked first, then the other exclusive tool goes, and only then is the new one
    // activated.
    EXPECT_EQ(events->log, (Strings{"activating C", "deactivated A", "activated C"}));
    // The outgoing tool has its mode cancelled before it is deactivated. C shows no onActivated
    // because the framework has no collaboration state here and the view is not connected.
    EXPECT_EQ(*calls, (Strings{"A cancel", "A deactivate", "A onDeactivated", "C activate"}));
    EXPECT_EQ(typesOf(toolset->activatedTools()), (Strings{"B", "C"}));
    EXPECT_EQ(typesOf(toolset->deactivatedTools()), (Strings{"A"}));
    EXPECT_EQ(c->acetateView(), main);
    EXPECT_FALSE(a->acetateView()) << "inactive tools are bound to no view";

    toolset->activateTool(c);  // already active
    // Activating an active tool publishes nothing, not even the question, so the three entries
    // from before remain.
    EXPECT_EQ(events->log.size(), 3u);

    events->refuse = "A";
    // A is exclusive and would replace C, yet C stays active: the question is put before any other
    // tool is deactivated, so a refusal changes nothing.
    toolset->activateTool(a);
    EXPECT_EQ(events->log.back(), "activating A");
    EXPECT_EQ(typesOf(toolset->activatedTools()), (Strings{"B", "C"})) << "a subscriber refused it";
}

// Follows the default tool through one sequence in which each step starts from the state the last
// one left, so the order of the steps matters.
TEST_F(ZTAcetateToolsetTest, TheDefaultToolComesBackWhenNoToolIsActive) {
    auto cursor = tool("CursorPosition");
    auto polyline = tool("Polyline", true);
    auto clear = tool("ClearMarkup", false, true);
    for (const auto& t : {cursor, polyline, clear}) toolset->registerTool(t);

    // Without an active view the default tool only becomes the default; the view then activates it.
    toolset->setDefaultTool(cursor);
    EXPECT_TRUE(toolset->activatedTools().empty());
    auto main = view("Main");
    clearLogs();
    // No tool is active at this point, so the new view brings in the default tool by the normal
    // route, including the question to subscribers.
    toolset->setActiveView(main);
    EXPECT_EQ(events->log, (Strings{"activating CursorPosition", "activated CursorPosition"}));
    ASSERT_EQ(events->views.size(), 1u);
    EXPECT_FALSE(events->views[0]->oldView());
    EXPECT_EQ(events->views[0]->theNewView(), main);

    // With its return refused, the default tool leaves no tool active.
    events->refuse = "CursorPosition";
    clearLogs();
    // The deactivation itself stands although the return is refused; the toolset ends with no
    // active tool and does not ask again.
    toolset->deactivateTool(cursor);
    EXPECT_EQ(events->log, (Strings{"deactivated CursorPosition", "activating CursorPosition"}));
    EXPECT_TRUE(toolset->activatedTools().empty());
    events->refuse.clear();

    // A one-shot tool is active for a moment; as the only active tool it brings the default back.
    clearLogs();
    // The refused return left no tool active, so when the one-shot tool goes the active set is
    // empty and the default is activated. The toolset deactivates the one-shot tool itself; the
    // test makes a single call.
    toolset->activateTool(clear);
    EXPECT_EQ(events->log, (Strings{"activating ClearMarkup", "activated ClearMarkup", "deactivated ClearMarkup",
                                    "activating CursorPosition", "activated CursorPosition"}));
    EXPECT_EQ(typesOf(toolset->activatedTools()), (Strings{"CursorPosition"}));

    // Deactivating the default tool when it is the only one activates it again at once.
    clearLogs();
    // An active default tool therefore cannot be switched off this way unless a subscriber refuses
    // its return. Unregistering it, as below, does remove it.
    toolset->deactivateTool(cursor);
    EXPECT_EQ(events->log, (Strings{"deactivated CursorPosition", "activating CursorPosition", "activated CursorPosition"}));

    // Unregistering the active default tool clears the default and activates nothing.
    clearLogs();
    toolset->unregisterTool(cursor);
    // A single event: neither a deactivation nor a change of the default is published, although
    // the tool itself does receive cancel, deactivate and onDeactivated. A subscriber that tracks
    // active tools has to handle "unregistered" as well.
    EXPECT_EQ(events->log, (Strings{"unregistered CursorPosition"}));
    EXPECT_FALSE(toolset->defaultTool());
    EXPECT_TRUE(toolset->activatedTools().empty());
    EXPECT_EQ(*calls, (Strings{"CursorPosition cancel", "CursorPosition deactivate", "CursorPosition onDeactivated"}));
}

// Contrast with setDefaultTool, which activates nothing while there is no view. Here the active
// set becomes empty through a deactivation, and the default comes back with no view to bind to.
TEST_F(ZTAcetateToolsetTest, TheLastDeactivationBringsTheDefaultBackEvenWithoutAView) {
    auto cursor = tool("CursorPosition");
    auto polyline = tool("Polyline", true);
    toolset->registerTool(cursor);
    toolset->registerTool(polyline);
    toolset->setDefaultTool(cursor);
    toolset->activateTool(polyline);
    toolset->deactivateTool(polyline);
    EXPECT_EQ(typesOf(toolset->activatedTools()), (Strings{"CursorPosition"}));
    EXPECT_FALSE(cursor->acetateView()) << "active, bound to no view";
}

// Active tools move to the new view, while an inactive tool such as Polyline stays bound to none.
TEST_F(ZTAcetateToolsetTest, ActiveToolsFollowTheActiveView) {
    auto cursor = tool("CursorPosition");
    auto polyline = tool("Polyline", true);
    toolset->registerTool(cursor);
    toolset->registerTool(polyline);
    auto main = view("Main");
    auto side = view("Side");
    toolset->setActiveView(main);
    toolset->activateTool(cursor);
    clearLogs();

    toolset->setActiveView(main);  // the same view: nothing
    EXPECT_TRUE(calls->empty());
    toolset->setActiveView(side);
    // The move is a deactivation followed by an activation on the new view, and unlike replacement
    // by another tool it does not cancel the tool's mode.
    EXPECT_EQ(*calls, (Strings{"CursorPosition deactivate", "CursorPosition onDeactivated", "CursorPosition activate"}));
    EXPECT_EQ(cursor->acetateView(), side);
    EXPECT_EQ(cursor->viewName(), "Side");
    // The first change, from no view to Main, is still counted because clearLogs() keeps the
    // views. Setting Main a second time added nothing.
    ASSERT_EQ(events->views.size(), 2u);
    EXPECT_EQ(events->views[1]->oldView(), main);
    EXPECT_EQ(events->views[1]->theNewView(), side);
    EXPECT_FALSE(polyline->acetateView());

    // Giving a view the toolset makes it the active view.
    main->setAcetateToolset(toolset);
    EXPECT_EQ(toolset->activeView(), main);
    EXPECT_EQ(main->acetateToolset(), toolset);
}

// Both the toolset and the tool base check the thread, each with its own exception name and
// reason.
TEST_F(ZTAcetateToolsetTest, AThreadOtherThanTheMainOneIsRefused) {
    auto cursor = tool("CursorPosition");
    toolset->registerTool(cursor);
    std::optional<std::string> toolsReason;
    std::optional<std::string> updateReason;
    // The exceptions are caught inside the thread, since one leaving it would end the process.
    // Joining before the strings are read makes the thread's writes visible here.
    std::thread([&] {
        try {
            toolset->tools();
        } catch (const base::Exception& e) {
            toolsReason = e.name() + ": " + e.reason();
        }
        try {
            cursor->updateMarkup(ZTXmlElement::elementWithName("Markup"));
        } catch (const base::Exception& e) {
            updateReason = e.name() + ": " + e.reason();
        }
    }).join();
    EXPECT_EQ(toolsReason, "ZTUIDispatcher: Attempting to call a method outside of the main thread");
    EXPECT_EQ(updateReason, "ZTRuntimeException: Attempting to access an Acetate instance outside of the main thread");
    // The thread check comes before the markup is stored, so the refused update leaves nothing
    // pending.
    EXPECT_FALSE(cursor->pendingMarkup());
}

// Two conditions are separated here. canGenerateMarkup() turns true as soon as the collaboration
// state is initialised, while onActivated also waits for the view to be connected.
TEST_F(ZTAcetateToolsetTest, AToolProducesOnlyWhileTheManagerIsInitialisedAndTheViewConnected) {
    auto cursor = tool("CursorPosition");
    toolset->registerTool(cursor);
    auto main = view("Main");
    toolset->setActiveView(main);
    toolset->activateTool(cursor);
    // Being active and bound to a view is not enough without an initialised state.
    EXPECT_FALSE(cursor->canGenerateMarkup());
    calls->clear();

    initializeState(framework, participant(1), stateWith({{participant(1)}}));
    EXPECT_TRUE(cursor->canGenerateMarkup());
    // Initialising makes the tool judge its condition again, and it reports the negative result
    // through onDeactivated although no onActivated came before. An override must therefore cope
    // with onDeactivated arriving first.
    EXPECT_EQ(*calls, (Strings{"CursorPosition onDeactivated"})) << "initialised, but the view is not connected";
    calls->clear();
    // The last missing condition; the hook has run by the time the call returns, with no drain of
    // the loop.
    main->setIsViewConnected(true);
    EXPECT_EQ(*calls, (Strings{"CursorPosition onActivated"}));
    calls->clear();
    framework->connectedChanged();  // the state is lost
    drainMainLoop();
    EXPECT_EQ(*calls, (Strings{"CursorPosition onDeactivated"}));
    EXPECT_FALSE(cursor->canGenerateMarkup());
}

// The throttle: ten changes in one tick are one write, of the last; the tick follows the delay.
class PendingMarkup : public ZTAcetateToolsetTest {
protected:
    // Builds up in dependency order: clock, toolset, collaboration state, then an active tool with
    // a started markup whose text is "0". Updates in the tests replace that first text.
    void SetUp() override {
        clock = base::VirtualClock::create();
        base::Clock::install(clock);  // before the toolset schedules its timer
        ZTAcetateToolsetTest::SetUp();
        initializeState(framework, participant(1), stateWith({{participant(1)}}));
        main = view("Main");
        writer = tool("Polyline");
        toolset->registerTool(writer);
        toolset->setActiveView(main);
        toolset->activateTool(writer);
        markup = ZTXmlElement::elementWithName("Markup");
        markup->setText("/", "0");
        writer->startMarkup(markup, true);
        ASSERT_TRUE(writer->isMarkupInstanceStarted());
        // Lets the work of starting the markup finish before the counter below is attached, so the
        // tests count from zero.
        drainMainLoop();
        writes = HandlerCount::onValue(stateOf(framework), ZTCollaborationManager::getViewUpdateBroadcastPath("Main", false));
    }
    // The toolset goes first, while the virtual clock its timer was scheduled on is still
    // installed.
    void TearDown() override {
        ZTAcetateToolsetTest::TearDown();
        base::Clock::install(nullptr);
    }
    void moveTime(double seconds) {
        // Advancing only makes the timer due. One drain runs just what was queued before its
        // marker, so work that queues further work needs another drain, hence the three below.
        clock->advance(seconds);
        drainMainLoop();  // the tick
        drainMainLoop();  // the calls it queued, then their handlers
        drainMainLoop();
    }
    // Reads the shared state, not the tool, so it shows what was really written. Gives no value
    // unless there is exactly one instance and it has a Markup element.
    std::optional<std::string> written() {
        auto instances = instancesOf(framework, "Main", *participant(1), "Polyline");
        return instances.size() == 1 && instances[0]->elementForName("Markup")
                   ? instances[0]->elementForName("Markup")->getText()
                   : std::nullopt;
    }

    std::shared_ptr<base::VirtualClock> clock;
    std::shared_ptr<ZTView> main;
    std::shared_ptr<RecordingTool> writer;
    ZTXmlElement::Ref markup;
    std::shared_ptr<HandlerCount> writes;
};

TEST_F(PendingMarkup, TenUpdatesInOneTickAreOneWriteOfTheLast) {
    // The same element is changed and handed over ten times; each update replaces the pending one
    // and none of them writes by itself.
    for (int i = 1; i <= 10; ++i) {
        markup->setText("/", std::to_string(i));
        writer->updateMarkup(markup);
    }
    moveTime(0.05);
    EXPECT_EQ(writes->calls, 0) << "nothing before the tick";
    EXPECT_EQ(written(), "0");
    // Time now stands at 0.11. With no write at 0.05 and one here, the default tick falls between
    // the two.
    moveTime(0.06);
    EXPECT_EQ(writes->calls, 1);
    EXPECT_EQ(written(), "10");
    EXPECT_FALSE(writer->pendingMarkup());
    // Reaches 0.21, far enough for a further tick, which finds nothing pending.
    moveTime(0.1);
    EXPECT_EQ(writes->calls, 1) << "nothing pending, nothing written";
}

TEST_F(PendingMarkup, ALongerDelayTicksLessOften) {
    // Despite the method's name the value acts as seconds on this clock: nothing is written at 0.4
    // and one write has happened at 0.51.
    toolset->setPendingMarkupDelayMillis(0.5);
    EXPECT_EQ(toolset->pendingMarkupDelayMillis(), 0.5);
    markup->setText("/", "late");
    writer->updateMarkup(markup);
    moveTime(0.4);
    EXPECT_EQ(writes->calls, 0);
    moveTime(0.11);
    EXPECT_EQ(writes->calls, 1);
    EXPECT_EQ(written(), "late");
    // A delay of zero is refused with an exception and does not mean "write at once".
    EXPECT_THROW(toolset->setPendingMarkupDelayMillis(0), base::Exception);
}

TEST_F(PendingMarkup, DeactivationWritesWhatIsPendingAndALostStateDropsIt) {
    markup->setText("/", "last");
    writer->updateMarkup(markup);
    // The clock does not move between the update and the check, so the one write comes from the
    // deactivation and not from a tick. Without it the last change before a tool switch would be
    // lost.
    toolset->deactivateTool(writer);
    drainMainLoop();
    EXPECT_EQ(writes->calls, 1);
    EXPECT_EQ(written(), "last");

    toolset->activateTool(writer);
    writer->startMarkup(markup, true);
    markup->setText("/", "dropped");
    writer->updateMarkup(markup);
    framework->connectedChanged();  // the state is lost: nothing may be written into it
    drainMainLoop();
    // Gives a tick the chance to come due after the loss, to show that the dropped markup does not
    // come back.
    moveTime(0.1);
    EXPECT_FALSE(writer->pendingMarkup());
    EXPECT_FALSE(writer->canGenerateMarkup());
}

}  // namespace
