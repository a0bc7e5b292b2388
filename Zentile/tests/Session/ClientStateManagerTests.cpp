// The parts that carry the state, refused: a document of the wrong type or that does not parse changes nothing, a
// session id without a state is not taken, and a script that fails part-way leaves the client sending again.
#include <gtest/gtest.h>

#include "Zentile/Mime/ZTMimePart.h"
#include "Session/SessionTestSupport.h"
#include "Zentile/Session/ZTClientStateManager.h"
#include "platform/base/NotificationCenter.h"

using namespace zentile;

namespace zentile::test {
namespace {

// Builds a part in memory, so a test can hand it to the manager's parse methods without a server.
// A type of nullopt stands for a part without a content type, which is a case of its own below.
std::shared_ptr<ZTMimePart> part(const std::string& description, const std::optional<std::string>& type,
                                 const std::string& body) {
    auto made = ZTMimePart::create();
    made->setContentDescription(description);
    made->setContentType(type);
    made->setData(base::Data(std::string_view(body)));
    return made;
}

class Observer : public base::Object {
public:
    static std::shared_ptr<Observer> create() { return std::shared_ptr<Observer>(new Observer()); }
    // Counts the announcements of an initialised state; a refused part must leave it where it was.
    int notices = 0;

private:
    Observer() = default;
};

TEST(ClientStateManager, RefusedPartsChangeNothing) {
    auto framework = ZTFramework::create();
    auto manager = framework->clientStateManager();
    auto observer = Observer::create();
    // Passing the manager as the sender limits the count to this manager's notices. The block
    // holds a plain pointer to the observer, so the registration has to end before the observer
    // goes away.
    base::NotificationCenter::defaultCenter()->addObserver(observer, "ZTInternalStateInitialized", manager.get(),
                                                           [o = observer.get()](const auto&) { ++o->notices; });
    // A good state first, so that the refusals have something to damage: session S1, a value in
    // the state and one notice.
    manager->_parseApplicationState(part("ApplicationState", "text/xml",
                                         "<Session><SessionID>S1</SessionID><ApplicationState><A>1</A>"
                                         "</ApplicationState></Session>"));
    ASSERT_EQ(observer->notices, 1);
    // The state is compared as XML text, so an added, lost or altered element shows up.
    const std::string before = framework->state()->copyState()->XMLString();

    struct Case {
        const char* label;
        std::shared_ptr<ZTMimePart> part;
        bool isDiffScript;
        // A refusal takes one of two forms: a raised exception with this name and reason, or, when
        // null, a silent return.
        const char* name;    // of the exception, none when the part is ignored
        const char* reason;
    };
    const Case cases[] = {
        {"another content type", part("ApplicationState", "text/plain", "<Session><ApplicationState/></Session>"),
         false, "UnexpectedMimeType", "_parseApplicationState: mimeType must be text/xml!"},
        {"no content type", part("ApplicationState", std::nullopt, "<Session><ApplicationState/></Session>"), false,
         "UnexpectedMimeType", "_parseApplicationState: mimeType must be text/xml!"},
        {"a state that does not parse", part("ApplicationState", "text/xml", "<Session><ApplicationState>"), false,
         "ArgumentNullException", "_parseApplicationState: NULL session"},
        {"a session id without a state",
         part("ApplicationState", "text/xml", "<Session><SessionID>S2</SessionID></Session>"), false, nullptr, ""},
        {"a script that does not parse", part("DiffScript", "text/xml", "<Session><DiffScript>"), true,
         "ArgumentNullException", "_parseDiffScript: NULL Document"},
        {"a document without a script", part("DiffScript", "text/xml", "<Session><Other/></Session>"), true, nullptr,
         ""},
    };
    // The manager is shared by the cases, so each one also runs on what the former ones left, and
    // the comparison is with the first good state throughout.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            if (c.isDiffScript)
                manager->_parseDiffScript(c.part);
            else
                manager->_parseApplicationState(c.part);
            // Reached when nothing was raised, which is right just for the rows without a name.
            EXPECT_EQ(c.name, nullptr) << "nothing was raised";
        } catch (const base::Exception& exception) {
            // An exception in a row that expects none stops the test here with its reason, before
            // the null name could be compared.
            ASSERT_NE(c.name, nullptr) << exception.reason();
            EXPECT_EQ(exception.name(), c.name);
            EXPECT_EQ(exception.reason(), c.reason);
        }
        EXPECT_EQ(framework->state()->copyState()->XMLString(), before);
        // The row with S2 is the one that matters here: its id must not replace S1 when no state
        // comes with it.
        EXPECT_EQ(manager->sessionID(), "S1");
        EXPECT_EQ(observer->notices, 1);
    }
    base::NotificationCenter::defaultCenter()->removeObserver(observer.get());
    // Lets tasks already posted to the main loop run while the framework and manager still exist.
    drainMainLoop();
}

using ClientStateManagerSession = SessionTest;

TEST_F(ClientStateManagerSession, AfterAScriptFailsPartWayTheClientsChangesAreSentAgain) {
    connectAndWaitForState();
    // The first entry applies, the second names an attribute that is not there.
    const std::string failing =
        "<Session><DiffScript><Diff><Type>Modified</Type><Path>/Pushed/</Path><Value>1</Value></Diff>"
        "<Diff><Type>Modified</Type><Path>/Pushed/missing<IsAttribute>true</IsAttribute></Path><Value>1</Value>"
        "</Diff></DiffScript></Session>";
    // The 200 answers the control request alone and does not tell that the client has applied the
    // script, hence the wait that follows.
    ASSERT_EQ(server->control("POST", "/_control/push?description=DiffScript", failing).status, 200);
    ASSERT_TRUE(pumpUntil([&] { return framework->state()->getValueWithAppStatePath("/Pushed") == "1"; }));
    // /Pushed turns 1 after the first entry, before the script has failed on the second. Draining
    // lets what is already queued on the main loop finish before the client makes its own change.
    drainMainLoop();

    framework->state()->setAppStatePathWithValue("/After", "2");
    // Asks the server and not the client, since the local state holds the value at once whether or
    // not it was sent. The null checks cover polls made before the server has the value.
    ASSERT_TRUE(pumpUntil([&] {
        auto state = controlXml(*server, "/_control/state");
        auto after = state ? state->resolvePath("/After", false) : nullptr;
        return after && after->getText() == "2";
    }));
    // The entry the client applied is not sent back as the client's own.
    auto changeState = firstCommand(controlXml(*server, "/_control/batches"), "ChangeState");
    ASSERT_TRUE(changeState);
    // Had the applied entry been taken for a local change, its path would appear in this command.
    EXPECT_EQ(changeState->XMLString().find("Pushed"), std::string::npos) << changeState->XMLString();
}

}  // namespace
}  // namespace zentile::test
