// Which handlers a change reaches, with what, in what order: observed through the main loop.
#include <gtest/gtest.h>

#include "Zentile/State/ZTXmlStateManager.h"
#include "StateTestSupport.h"

using namespace zentile;

namespace {

// Each test registers recorders on a fresh manager, changes the tree and compares the lines that
// calls() collects. A line holds the recorder's label, the path reported, the value or (null), and
// Ins, Mod or Del: writing "1" to /A gives "v /A 1 Mod".
class HandlerDispatchTest : public testing::Test {
protected:
    void SetUp() override {
        manager = ZTXmlStateManager::create();
        log = std::make_shared<CallLog>();
    }
    // Handler calls are deferred, so anything still queued runs here, while the fixture's members
    // are alive, and cannot leak into the next test.
    void TearDown() override { drainMainLoop(); }

    // The recorder is also stored in the fixture because the manager does not keep its targets
    // alive: without that, one made inside onValue or onChild would be gone before its first call
    // and be skipped.
    std::shared_ptr<Recorder> recorder(const std::string& label) {
        auto r = Recorder::create(label, log);
        recorders.push_back(r);
        return r;
    }
    void onValue(const std::string& path, const std::string& label) {
        manager->addValueChangedHandler(path, recorder(label), Recorder::action());
    }
    void onChild(const std::string& path, const std::string& label) {
        manager->addChildChangedHandler(path, recorder(label), Recorder::action());
    }
    // The queued calls have to run before the log is read. Taking the lines also empties the log,
    // so each expectation covers just the changes made since the previous calls().
    Lines calls() {
        drainMainLoop();
        return log->take();
    }

    std::shared_ptr<ZTXmlStateManager> manager;
    std::shared_ptr<CallLog> log;
    std::vector<std::shared_ptr<Recorder>> recorders;
};

TEST_F(HandlerDispatchTest, CallsRunOnTheMainLoopAfterTheChangeHasReturned) {
    onValue("/A", "v");
    manager->setValue("/A", "1");
    // Nothing may have been logged yet: setValue queues the call, and the drain inside calls()
    // runs it.
    EXPECT_EQ(log->size(), 0u);
    EXPECT_EQ(calls(), (Lines{"v /A 1 Mod"}));
}

TEST_F(HandlerDispatchTest, ValueHandlerSeesItsElementOnly) {
    manager->setTree("/A", xml("<A><B>0<C>0</C></B></A>"));
    onValue("/A/B", "v");
    onChild("/A", "childA");
    onChild("/", "childRoot");
    // Drops whatever the setup has queued, so the next expectation starts from an empty log.
    calls();

    manager->setValue("/A/B", "1");
    EXPECT_EQ(calls(), (Lines{"v /A/B 1 Mod", "childA /A/B 1 Mod", "childRoot /A/B 1 Mod"}));
    // C lies below B, so the value handler on /A/B stays silent, while both child handlers get the
    // path of C itself and not that of the element they watch.
    manager->setValue("/A/B/C", "2");
    EXPECT_EQ(calls(), (Lines{"childA /A/B/C 2 Mod", "childRoot /A/B/C 2 Mod"}));
    // A removed element no longer resolves: only the ancestors hear of it.
    manager->remove("/A/B");
    EXPECT_EQ(calls(), (Lines{"childA /A/B (null) Del", "childRoot /A/B (null) Del"}));
}

TEST_F(HandlerDispatchTest, ChildHandlerSeesEverythingBelowAndTheInsertionOfItsElement) {
    // Registered before /A exists: an entry waits for its element, and the insertion of that
    // element is then its first call.
    onChild("/A", "c");
    manager->setTree("/A", xml("<A><B>1</B></A>"));
    EXPECT_EQ(calls(), (Lines{"c /A (null) Ins"}));
    manager->setValue("/A/B/D", "x");
    // A child handler does not hear of a new value on its own element, so this write adds no line.
    // The write before it does, and is reported as Mod although it created D.
    manager->setValue("/A", "own text");
    EXPECT_EQ(calls(), (Lines{"c /A/B/D x Mod"}));
}

TEST_F(HandlerDispatchTest, InsertionOrderIsBelowThenAtThenAncestorsNearestFirst) {
    onChild("/", "root");
    onChild("/P", "parent");
    onValue("/P/N", "at");
    onChild("/P/N", "childAt");
    onValue("/P/N/X", "below");
    onChild("/P/N/X", "childBelow");
    // Creates /P beforehand, so that the insertion under test starts at N and /P counts as an
    // ancestor that was already there.
    manager->setValue("/P/Other", "keeps /P alive");
    calls();

    manager->setTree("/P/N", xml("<N><X>1</X></N>"));
    // The value handler on X gets the path and value of X, but the child handlers on N and X both
    // get the path of the inserted element, /P/N.
    EXPECT_EQ(calls(), (Lines{"below /P/N/X 1 Ins", "childAt /P/N (null) Ins", "childBelow /P/N (null) Ins",
                              "at /P/N (null) Ins", "parent /P/N (null) Ins", "root /P/N (null) Ins"}));
}

TEST_F(HandlerDispatchTest, InitialisingTheTreeReachesEveryHandlerWhoseElementExists) {
    onValue("/A", "a");
    onValue("/B/C", "c");
    onValue("/Missing", "missing");
    onChild("/B", "childB");
    onChild("/", "childRoot");
    onChild("/Gone", "childGone");
    // The root's own name is not part of a path, so /A is the child of Root. Value handlers get
    // their own element's path and value, child handlers get "/", and entries whose element is
    // absent get nothing.
    manager->initialize(xml("<Root><A>1</A><B><C>2</C></B></Root>"));
    EXPECT_EQ(calls(), (Lines{"a /A 1 Ins", "c /B/C 2 Ins", "childB / (null) Ins", "childRoot / (null) Ins"}));
}

TEST_F(HandlerDispatchTest, QueriesWithWildcardsAndConditions) {
    onValue("/Items/#?/Size", "size");
    onValue("/Items/#?[Kind=Image]", "image");
    onValue("/Items/#?[Kind=Image;Visible=True]/Size", "visibleImageSize");
    onValue("/Items/*", "any");
    // Note is no ordered child, so the three items are #0, #1 and #2. The first has no Size, which
    // makes #1 the first match of "size", whatever its Visible says.
    manager->setTree("/Items", xml(R"(<Items OrderedChildName="Item">)"
                                   "<Item><Kind>Video</Kind></Item>"
                                   "<Note/>"
                                   "<Item><Kind>Image</Kind><Visible>False</Visible><Size>10</Size></Item>"
                                   "<Item><Kind>Image</Kind><Visible>True</Visible><Size>20</Size></Item>"
                                   "</Items>"));
    // One call per entry, at its first matching path; positions count every ordered child.
    EXPECT_EQ(calls(), (Lines{"size /Items/#1/Size 10 Ins", "image /Items/#1 (null) Ins",
                              "visibleImageSize /Items/#2/Size 20 Ins", "any /Items/Item (null) Ins"}));

    // Kind is used in conditions, but no entry's path ends at it, so changing it calls nobody. The
    // effect shows below, where a write to #0 reaches "image" because its Kind is now Image.
    manager->setValue("/Items/#0/Kind", "Image");
    EXPECT_EQ(calls(), Lines{});
    manager->setValue("/Items/#2/Size", "21");
    EXPECT_EQ(calls(), (Lines{"size /Items/#2/Size 21 Mod", "visibleImageSize /Items/#2/Size 21 Mod"}));
    // Conditions are checked against the tree at the time of the change: #1 is an Image, and its
    // Visible of False matters just to the entry that asks for it.
    manager->setValue("/Items/#1", "x");
    EXPECT_EQ(calls(), (Lines{"image /Items/#1 x Mod", "any /Items/#1 x Mod"}));
    manager->setValue("/Items/#0", "y");
    EXPECT_EQ(calls(), (Lines{"image /Items/#0 y Mod", "any /Items/#0 y Mod"}));
}

TEST_F(HandlerDispatchTest, EntriesOfAPassAreCalledInRegistrationOrder) {
    onValue("/A/X", "named");
    onValue("/*/X", "wildcard");
    onValue("/B/X", "other");
    onValue("/A/*", "namedWildcard");
    // "#?" takes ordered children alone, and A is a named child of the root, so this entry is not
    // called although its last component fits.
    onValue("/#?/X", "ordered");
    manager->setValue("/A/X", "1");
    EXPECT_EQ(calls(), (Lines{"named /A/X 1 Mod", "wildcard /A/X 1 Mod", "namedWildcard /A/X 1 Mod"}));
}

TEST_F(HandlerDispatchTest, KeysAreNormalisedAndRegistrationsCount) {
    auto r = recorder("r");
    manager->addValueChangedHandler("/A/B/", r, Recorder::action());
    // All three spellings lead to the key /A/B. The second registration repeats target and action
    // and adds no call, while the one with otherAction does, hence two lines for three
    // registrations.
    manager->addValueChangedHandler("A//B", r, Recorder::action());
    manager->addValueChangedHandler("A/B", r, Recorder::otherAction());
    manager->setValue("/A/B", "1");
    EXPECT_EQ(calls(), (Lines{"r /A/B 1 Mod", "r /A/B 1 Mod"}));

    manager->removeValueChangedHandler("/A/B", r, Recorder::action());
    manager->setValue("/A/B", "2");
    EXPECT_EQ(calls(), (Lines{"r /A/B 2 Mod"}));
    manager->removeValueChangedHandler("/A/B", r, Recorder::otherAction());
    manager->setValue("/A/B", "3");
    EXPECT_EQ(calls(), Lines{});
}

TEST_F(HandlerDispatchTest, RemovingByPathAndByTarget) {
    auto a = recorder("a");
    auto b = recorder("b");
    manager->addValueChangedHandler("/X", a, Recorder::action());
    manager->addChildChangedHandler("/", a, Recorder::action());
    manager->addValueChangedHandler("/X", b, Recorder::action());
    // Drops both the value entry on /X and the child entry on the root, since the target decides
    // and not the path. The entry of b on the same path stays.
    manager->removeAllHandlersForTarget(a);
    manager->setValue("/X", "1");
    EXPECT_EQ(calls(), (Lines{"b /X 1 Mod"}));
    manager->removeAllHandlers("/X");
    manager->setValue("/X", "2");
    EXPECT_EQ(calls(), Lines{});
}

TEST_F(HandlerDispatchTest, AGoneTargetIsSkipped) {
    onValue("/A", "kept");
    {
        // Created directly and not through recorder(), so the fixture holds no reference and the
        // target dies with this block while its registration is still in place.
        auto gone = Recorder::create("gone", log);
        manager->addValueChangedHandler("/A", gone, Recorder::action());
    }
    manager->setValue("/A", "1");
    EXPECT_EQ(calls(), (Lines{"kept /A 1 Mod"}));
}

TEST_F(HandlerDispatchTest, HandlersMayRegisterFromInsideAHandler) {
    auto late = recorder("late");
    auto first = recorder("first");
    // A registration made while a change is being delivered counts from the next change on. This
    // runs again for the second change, yet the repeated registration gives "late" no second line.
    first->setThen([&](const ZTValueChangedEventArgs&) {
        manager->addValueChangedHandler("/A", late, Recorder::action());
    });
    manager->addValueChangedHandler("/A", first, Recorder::action());
    manager->setValue("/A", "1");
    EXPECT_EQ(calls(), (Lines{"first /A 1 Mod"}));
    manager->setValue("/A", "2");
    EXPECT_EQ(calls(), (Lines{"first /A 2 Mod", "late /A 2 Mod"}));
}

TEST_F(HandlerDispatchTest, ARemovedOrderedPositionThatNoLongerResolvesMatchesNothing) {
    onValue("/L/#?", "item");
    onChild("/L", "list");
    manager->setTree("/L", xml("<L><I>a</I><I>b</I></L>"));
    calls();
    // /L keeps one I and no ordered-child name: "/L/#1" cannot be resolved any more.
    manager->remove("/L/#1");
    // The value query would match an item by its position, but the removed path leads nowhere now.
    // The ancestor is still told, with the path that was removed.
    EXPECT_EQ(calls(), (Lines{"list /L/#1 (null) Del"}));
}

TEST_F(HandlerDispatchTest, MalformedPathsAreRefusedAtRegistration) {
    auto r = recorder("r");
    // In order: a bracket never closed, one never opened, conditions without a name before them,
    // brackets in the wrong order, a condition without "=", an empty condition after ";", and a
    // name of blanks only.
    const char* refused[] = {"/A[Kind=Image", "/A/Kind=Image]", "/A/[Kind=Image]", "/A/B]x[", "/A[Kind]",
                             "/A[Kind=Image;]", "/ [x=1]"};
    for (const char* path : refused) {
        try {
            manager->addValueChangedHandler(path, r, Recorder::action());
            ADD_FAILURE() << "accepted " << path;
        } catch (const base::Exception& exception) {
            EXPECT_EQ(exception.name(), "ArgumentException") << path;
        }
    }
    try {
        manager->addValueChangedHandler("", r, Recorder::action());
        ADD_FAILURE();
    } catch (const base::Exception& exception) {
        EXPECT_EQ(exception.reason(), "AddValueChangedHandler: Empty Path");
    }
    try {
        // An empty selector is refused as well, on a path that is itself valid. The write to /A at
        // the end would reveal it if it had been stored.
        manager->addChildChangedHandler("/A", r, base::Selector());
        ADD_FAILURE();
    } catch (const base::Exception& exception) {
        EXPECT_EQ(exception.reason(), "addChildChangedHandler: Handler");
    }
    // Nothing was stored by the refused registrations.
    manager->setValue("/A", "1");
    EXPECT_EQ(calls(), Lines{});
}

TEST_F(HandlerDispatchTest, QueryParsing) {
    // Blanks around names and values are trimmed, the first "=" alone splits a condition, so
    // "Visible=a=b" has the value "a=b", and the text between "]" and the next "/" is dropped.
    auto components = manager->parseQueryComponents("/Items/ #? [ Kind = Image ; Visible=a=b ]tail/*");
    ASSERT_EQ(components.size(), 3u);
    EXPECT_EQ(components[0]->childName(), "Items");
    EXPECT_TRUE(components[0]->conditions().empty());
    EXPECT_EQ(components[1]->childName(), "#?");
    ASSERT_EQ(components[1]->conditions().size(), 2u);
    EXPECT_EQ(components[1]->conditions()[0]->childName(), "Kind");
    EXPECT_EQ(components[1]->conditions()[0]->value(), "Image");
    EXPECT_EQ(components[1]->conditions()[1]->childName(), "Visible");
    EXPECT_EQ(components[1]->conditions()[1]->value(), "a=b");
    EXPECT_EQ(components[2]->childName(), "*");
    EXPECT_TRUE(manager->parseQueryComponents("/").empty());
    // Empty brackets mean no conditions and are accepted, unlike an empty condition after a ";".
    EXPECT_TRUE(manager->parseQueryComponent("A[]")->conditions().empty());
}

}  // namespace
