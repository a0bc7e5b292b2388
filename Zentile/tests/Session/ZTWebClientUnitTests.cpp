// The web client's command building, part routing, command responses, flow control and session storage, with a
// framework that is not connected: queued commands stay in the client's list, parts are handed in directly.
#include <gtest/gtest.h>

#include <thread>

#include "Zentile/Log/ZTLog.h"
#include "Zentile/Diagnostics/ZTEventTimerProfiler.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Zentile/Mime/ZTMime.h"
#include "Zentile/Mime/ZTMimeParser.h"
#include "Zentile/Mime/ZTMimePart.h"
#include "Session/SessionTestSupport.h"
#include "Zentile/Session/ZTCommandResponseEventArgs.h"
#include "Zentile/Session/ZTFlowControl.h"
#include "Zentile/Session/ZTSessionStorage.h"
#include "Zentile/Session/ZTSessionStorageChangedEventArgs.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Selector.h"

using namespace zentile;

namespace zentile::test {
namespace {

// The content length is taken from the body in bytes. The type defaults to text/xml; the sequence
// id tests pass text/plain, because the type decides whether such a part is acknowledged.
std::shared_ptr<ZTMimePart> makePart(const std::string& description, const std::string& body,
                                     const std::string& type = "text/xml") {
    auto part = ZTMimePart::create();
    part->setContentDescription(description);
    part->setContentType(type);
    part->setContentLength(body.size());
    part->setData(base::Data(body));
    return part;
}

// Parts in stream order, as the response channel hands them over.
std::shared_ptr<ZTMime> batchOf(const std::vector<std::shared_ptr<ZTMimePart>>& parts) {
    // The parts are written out as a stream and parsed again, so the tests go through the real
    // parser and its result, not a hand-built batch.
    std::string stream = "\r\n";
    for (const auto& part : parts) {
        // The parser is not told the boundary and has to take it from the stream. A part with the
        // body "1" becomes the boundary line, its type, "Content-Length: 1", its description, an
        // empty line, and then the one byte with a line end after it.
        stream += "--B\r\nContent-Type: " + part->contentType().value_or("") + "\r\nContent-Length: " +
                  std::to_string(part->data().length()) + "\r\nContent-Description: " +
                  part->contentDescription().value_or("") + "\r\n\r\n" + part->data().toString() + "\r\n";
    }
    // The closing boundary ends the batch. The whole stream goes in with one appendData call, so
    // the returned object holds all the parts.
    stream += "--B--\r\n";
    std::optional<base::Error> error;
    auto mime = ZTMimeParser::newParser()->appendData(base::Data(stream), error);
    EXPECT_FALSE(error);
    return mime;
}

// A handler object for the registry tests: records parts; "Boom" parts raise.
class Recorder : public base::Object {
public:
    static std::shared_ptr<Recorder> create() { return std::shared_ptr<Recorder>(new Recorder()); }
    void handle(std::shared_ptr<ZTMimePart> part) {
        // The body is recorded before the throw, so a test can tell a handler that ran and failed
        // from one that was not called.
        seen.push_back(part->data().toString());
        if (part->contentDescription() == std::optional<std::string>("Boom")) throw std::runtime_error("boom");
    }
    void other(std::shared_ptr<ZTMimePart> part) { seen.push_back("other:" + part->data().toString()); }
    void storageChanged(std::shared_ptr<ZTSessionStorageChangedEventArgs> args) {
        // The thread is noted along with the change, since change handlers are expected to run on
        // the main thread.
        changes.push_back({args->key(), args->value(), args->changeType(), base::isMainThread()});
    }
    struct Change {
        std::string key;
        std::string value;
        std::uint64_t type;
        bool onMain;
    };
    std::vector<std::string> seen;
    std::vector<Change> changes;

private:
    Recorder() = default;
};

// The fixture for a client that has a framework but no session. Commands stay in the queue, where
// a test can read them, and parts are handed straight to _parseResponse.
class Unconnected : public ::testing::Test {
protected:
    void SetUp() override {
        framework = ZTFramework::create();
        client = framework->client();
    }
    void TearDown() override {
        // Tasks still waiting in the main loop run while the client and framework exist; only then
        // are the two released, the client reference first.
        drainMainLoop();
        client.reset();
        framework.reset();
    }
    // Reads only the ordinary queue. A deferred command does not appear here and is counted by
    // deferredCommandCount().
    std::vector<std::string> queuedTypes() const {
        std::vector<std::string> types;
        for (const auto& command : client->queuedCommands()) types.push_back(command->getChildText("__Type").value_or(""));
        return types;
    }
    std::shared_ptr<ZTFramework> framework;
    std::shared_ptr<ZTWebClient> client;
};

// ---------------------------------------------------------------------------------------------------------------
// Commands

TEST_F(Unconnected, CommandElementsCarryTypeParametersResponseIdAndSequence) {
    base::Dictionary parameters;
    parameters.set("Path", "/Views/A");
    parameters.set("Width", "640");
    // Only strings and XML elements become children of a command, so this integer is left out.
    parameters.set("Ignored", 12);
    auto nested = ZTXmlElement::elementWithName("Encoder");
    nested->addChild(ZTXmlElement::elementWithName("Quality", "80"));
    // A nested element is added under its own name. The command gets a child called Encoder, and
    // the key "ignored-key" appears nowhere.
    parameters.set("ignored-key", base::Value(std::static_pointer_cast<base::Object>(nested)));
    client->queueCommand("ResizeView", parameters, [](const std::shared_ptr<ZTCommandResponseEventArgs>&) {});
    client->queueCommand("Ping");

    const auto commands = client->queuedCommands();
    ASSERT_EQ(commands.size(), 2u);
    const auto& first = commands[0];
    const auto children = first->children();
    // The six are __Type, response-id, Path, Width, Encoder and sequence. The type comes first and
    // the sequence last; the checks on the parameters between them go by name and not by position.
    ASSERT_EQ(children.size(), 6u);
    EXPECT_EQ(children.front()->name(), "__Type");
    EXPECT_EQ(children[1]->name(), "response-id");
    // The length of a GUID in text form: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(children[1]->stringValue()->size(), 36u);
    EXPECT_EQ(children.back()->name(), "sequence");
    EXPECT_EQ(first->getChildText("Path"), "/Views/A");
    EXPECT_EQ(first->getChildText("Width"), "640");
    EXPECT_EQ(first->childForName("Ignored"), nullptr);
    ASSERT_TRUE(first->childForName("Encoder"));
    EXPECT_EQ(first->childForName("Encoder")->getChildText("Quality"), "80");
    EXPECT_EQ(first->getChildText("sequence"), "0");
    EXPECT_EQ(commands[1]->getChildText("sequence"), "1");
    // A response id is given only to a command with a completion, which is why one completion is
    // pending for the two commands.
    EXPECT_EQ(commands[1]->childForName("response-id"), nullptr);
    EXPECT_EQ(client->pendingCompletionCount(), 1u);
}

// Four threads queue 50 commands each. Numbers start at 0, so 200 different ones with 199 as the
// last mean that none was repeated and none skipped.
TEST_F(Unconnected, SequenceNumbersAreNeverGivenTwice) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this] {
            for (int i = 0; i < 50; ++i) client->queueCommand("X");
        });
    }
    for (auto& thread : threads) thread.join();
    // The set drops duplicates, so a number given twice would make it smaller than 200.
    std::set<std::string> sequences;
    for (const auto& command : client->queuedCommands()) sequences.insert(*command->getChildText("sequence"));
    EXPECT_EQ(sequences.size(), 200u);
    EXPECT_EQ(client->lastSequence(), 199);
}

TEST_F(Unconnected, FaultsOfTheCallerRaise) {
    // Runs the call and compares both the name and the reason of the exception. Other exception
    // types are not caught here and fail the test through gtest.
    auto raises = [](const std::function<void()>& call, const std::string& name, const std::string& reason) {
        try {
            call();
            ADD_FAILURE() << "no exception for " << reason;
        } catch (const base::Exception& e) {
            EXPECT_EQ(e.name(), name);
            EXPECT_EQ(e.reason(), reason);
        }
    };
    raises([&] { client->queueCommand(""); }, "ArgumentException",
           "createCommand: Xml Command type may not be null or empty");
    base::Dictionary reserved;
    reserved.set("response-id", "x");
    raises([&] { client->queueCommand("X", reserved); }, "Invalid Operation",
           "'response-id' is a reserved keyword and cannot be used as a parameter key");
    raises([&] { client->appendSequence(nullptr); }, "ArgumentNullException", "appendSequence: null command");
    raises([&] { client->formatRequestString(nullptr); }, "ArgumentNullException", "FormatRequestString: Null commands");
    ZTWebClient::CommandList empty;
    // An empty list is not a fault: it gives no request string, while a null list raises.
    EXPECT_FALSE(client->formatRequestString(&empty));
    // A web client cannot exist without its framework, so the plain factory raises; the tests get
    // theirs from ZTFramework::client().
    raises([] { ZTWebClient::create(); }, base::NSInternalInconsistencyException,
           "-[ZTWebClient init] not supported. Use initWithFramework instead!");
}

TEST_F(Unconnected, DeferredCommandsWaitInTheirOwnList) {
    client->queueCommandIsDeferredCommand("Later", true);
    client->queueCommand("Now");
    EXPECT_EQ(client->deferredCommandCount(), 1u);
    EXPECT_EQ(queuedTypes(), std::vector<std::string>{"Now"});
    // Clearing empties both lists, the deferred one as well as the ordinary one.
    client->clearCommands();
    EXPECT_EQ(client->deferredCommandCount(), 0u);
    EXPECT_EQ(client->queuedCommandCount(), 0u);
}

TEST_F(Unconnected, TheMinimumRequestIntervalHasAFloor) {
    auto recorder = RecordingDelegate::create();
    client->setDelegate(recorder);
    // 0.02 is below the floor and is raised to 0.03, with no announcement to the delegate. 0.06 is
    // above it, is taken as given and announced once; setting 0.06 again announces nothing, since
    // nothing changes.
    client->setMinimumRequestInterval(0.02);
    EXPECT_DOUBLE_EQ(client->minimumRequestInterval(), 0.03);
    EXPECT_TRUE(recorder->eventsOf("interval").empty());
    client->setMinimumRequestInterval(0.06);
    EXPECT_DOUBLE_EQ(client->minimumRequestInterval(), 0.06);
    EXPECT_EQ(recorder->eventsOf("interval").size(), 1u);
    client->setMinimumRequestInterval(0.06);
    EXPECT_EQ(recorder->eventsOf("interval").size(), 1u);
}

// The client was never connected, so the disconnect completes inside the call, and the checks need
// no run of the main loop. Completions and queued commands are both gone afterwards.
TEST_F(Unconnected, ADisconnectDropsTheCompletionsThatNeverGotAnAnswer) {
    client->queueCommand("Ping", [](const std::shared_ptr<ZTCommandResponseEventArgs>&) {});
    client->queueCommand("Ping", [](const std::shared_ptr<ZTCommandResponseEventArgs>&) {});
    EXPECT_EQ(client->pendingCompletionCount(), 2u);
    client->disconnect();
    EXPECT_EQ(client->pendingCompletionCount(), 0u);
    EXPECT_EQ(client->queuedCommandCount(), 0u);
    EXPECT_EQ(client->sessionState(), ZTSessionStateDisconnected);
}

TEST_F(Unconnected, AKeepAliveTickThatFindsTheClientUnconnectedMarksItStalled) {
    auto recorder = RecordingDelegate::create();
    recorder->watch(client);
    client->setDelegate(recorder);
    // The tick is called directly, so the test does not wait for the keep-alive interval.
    client->keepAliveTimer(base::Value());
    EXPECT_TRUE(client->isStalled());
    EXPECT_EQ(client->sessionState(), ZTSessionStateStalled);
    EXPECT_EQ(client->queuedCommandCount(), 0u);  // no Ping for a client that is not connected
    const auto events = recorder->events();
    // Exactly two events, in this order: the stalled flag is announced before the state that
    // follows from it.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].what, "stalled");
    EXPECT_EQ(events[0].value, 1);
    EXPECT_EQ(events[1].what, "state");
    EXPECT_EQ(events[1].value, ZTSessionStateStalled);
}

// The resource address is built from the session address: "in" is inserted after "app", the query
// is dropped, and "/storage/" with the GUID is appended. In the second case the port and the "/lb"
// prefix in front of "zentile" are kept, so the path must not be assumed to start at the host.
TEST_F(Unconnected, StoredResourcesLiveBesideTheCommandChannel) {
    const auto guid = ZTGuid::createGuid();
    struct Case {
        const char* session;
        std::string resource;
    };
    const Case cases[] = {
        {"http://h/zentile/app/imageviewer/a/7?x=1", "http://h/zentile/app/in/imageviewer/a/7/storage/"},
        {"https://h:8443/lb/zentile/app/v/k/12", "https://h:8443/lb/zentile/app/in/v/k/12/storage/"},
    };
    for (const auto& c : cases) {
        client->setSessionUrl(c.session);
        EXPECT_EQ(client->resourceURLForGuid(*guid), c.resource + guid->stringValue()) << c.session;
    }
}

TEST_F(Unconnected, TheSessionCookieIsStoredForTheHostAndRemovedByTheDisconnect) {
    const std::string site = "http://cookie-host.example/zentile/app/v/k/1";
    // The href is set before the session cookie because its host is the one the cookie is stored
    // for. The same cookie is then offered for another path on that host and not for another host.
    client->setHref("http://cookie-host.example/zentile/app?name=v");
    client->setJSessionId(std::string("session-cookie-1"));
    EXPECT_EQ(client->jSessionId(), "session-cookie-1");
    EXPECT_NE(client->getCookieHeaders(site).find("JSESSIONID=session-cookie-1"), std::string::npos);
    EXPECT_EQ(client->getCookieHeaders("http://other-host.example/").find("JSESSIONID"), std::string::npos);
    client->disconnect();
    EXPECT_FALSE(client->jSessionId());
    // With no cookie left the header text is not empty but a bare line end.
    EXPECT_EQ(client->getCookieHeaders(site), "\r\n");
}

TEST_F(Unconnected, AnAddressOfAHundredThousandCharactersFailsCleanly) {
    // Nothing listens on port 1; what matters is that reading the address neither recurses nor stalls.
    const std::string address = "http://127.0.0.1:1/zentile/app/imageviewer/" + std::string(100000, 'a') + "/b";
    client->connect(address);
    // The connection cannot be made, so the attempt ends as disconnected with an acquire
    // exception, and the href is kept in full.
    ASSERT_TRUE(pumpUntil([this] { return client->sessionState() == ZTSessionStateDisconnected; }));
    EXPECT_TRUE(client->acquireException());
    EXPECT_EQ(client->href(), address);
}

// ---------------------------------------------------------------------------------------------------------------
// Command responses

TEST_F(Unconnected, ACommandResponseCompletesItsCommandOnceOnTheMainThread) {
    int calls = 0;
    std::shared_ptr<ZTCommandResponseEventArgs> received;
    client->queueCommand("Query", [&](const std::shared_ptr<ZTCommandResponseEventArgs>& args) {
        ++calls;
        EXPECT_TRUE(base::isMainThread());
        received = args;
    });
    // The response has to carry the id that the client generated for this command, so it is read
    // back from the queue.
    const std::string id = *client->queuedCommands()[0]->getChildText("response-id");
    const std::string body = "<CommandResponse><response-id>" + id +
                             "</response-id><response-exception><RuntimeType>Fault</RuntimeType><Message>bad</Message>"
                             "<StackTrace>here</StackTrace></response-exception><Result>7</Result></CommandResponse>";
    // The same response comes twice in one batch. The first one uses up the pending completion, so
    // the second finds none and the callback runs once. The main loop is not run before the
    // checks, so the callback has finished by the time _parseResponse returns.
    client->_parseResponse(batchOf({makePart("CommandResponses", body), makePart("CommandResponses", body)}));
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->response()->getChildText("Result"), "7");
    // The id and the exception are taken out of the response before the callback sees it. The
    // exception is passed separately as exceptionDetail, and what remains is the command's own
    // result.
    EXPECT_EQ(received->response()->childForName("response-id"), nullptr);
    EXPECT_EQ(received->response()->childForName("response-exception"), nullptr);
    ASSERT_TRUE(received->exceptionDetail());
    EXPECT_EQ(received->exceptionDetail()->runtimeType(), "Fault");
    EXPECT_EQ(received->exceptionDetail()->message(), "bad");
    EXPECT_EQ(received->exceptionDetail()->stackTrace(), "here");
    EXPECT_EQ(client->pendingCompletionCount(), 0u);
}

TEST_F(Unconnected, AResponseThatIsNotXmlIsDropped) {
    int calls = 0;
    client->queueCommand("Query", [&](const std::shared_ptr<ZTCommandResponseEventArgs>&) { ++calls; });
    client->_parseResponse(batchOf({makePart("CommandResponses", "not xml <")}));
    EXPECT_EQ(calls, 0);
    // The id cannot be read from a broken body, so the completion stays pending and is not called
    // with an error.
    EXPECT_EQ(client->pendingCompletionCount(), 1u);
}

// ---------------------------------------------------------------------------------------------------------------
// Routing

TEST_F(Unconnected, PartsAreRoutedByDescriptionInStreamOrder) {
    auto recorder = Recorder::create();
    client->addMultipartHandler("View", recorder, base::Selector(&Recorder::handle));
    // The part in the middle has no handler. It is skipped without stopping the batch, and the two
    // View parts arrive in stream order.
    client->_parseResponse(batchOf({makePart("View", "1"), makePart("Nobody", "x"), makePart("View", "2")}));
    EXPECT_EQ(recorder->seen, (std::vector<std::string>{"1", "2"}));

    // A second registration replaces the first; names are compared exactly.
    client->addMultipartHandler("View", recorder, base::Selector(&Recorder::other));
    client->_parseResponse(batchOf({makePart("View", "3"), makePart("view", "4")}));
    EXPECT_EQ(recorder->seen.back(), "other:3");
    // Three and not four: "view" in lower case does not match "View", so its part reaches nobody.
    EXPECT_EQ(recorder->seen.size(), 3u);

    client->removeMultipartHandler("View");
    // Removing a name that was not registered is allowed and does nothing; an empty name raises,
    // both here and when adding.
    client->removeMultipartHandler("NeverRegistered");
    client->_parseResponse(batchOf({makePart("View", "5")}));
    EXPECT_EQ(recorder->seen.size(), 3u);

    EXPECT_THROW(client->addMultipartHandler("", recorder, base::Selector(&Recorder::handle)), base::Exception);
    EXPECT_THROW(client->removeMultipartHandler(""), base::Exception);
}

// The exception from the first handler is caught for that part alone. It does not leave
// _parseResponse, and the part after it is still routed.
TEST_F(Unconnected, AFailingHandlerCostsNoOtherPart) {
    auto recorder = Recorder::create();
    client->addMultipartHandler("Boom", recorder, base::Selector(&Recorder::handle));
    client->addMultipartHandler("View", recorder, base::Selector(&Recorder::handle));
    client->_parseResponse(batchOf({makePart("Boom", "b"), makePart("View", "after")}));
    EXPECT_EQ(recorder->seen, (std::vector<std::string>{"b", "after"}));
}

TEST_F(Unconnected, AHandlerWhoseTargetIsGoneIsSkipped) {
    auto recorder = Recorder::create();
    client->addMultipartHandler("View", recorder, base::Selector(&Recorder::handle));
    // This drops the test's own reference, so a part now arrives for a handler whose target may no
    // longer exist. The test passes if the batch is handled without a crash or an exception.
    recorder.reset();
    client->_parseResponse(batchOf({makePart("View", "1")}));
    SUCCEED();
}

// Every routed part counts in the handler timing, with the span of its handler's call (a part without a handler
// counts with none), however many parts a batch holds.
class SlowHandler : public base::Object {
public:
    explicit SlowHandler(std::shared_ptr<base::VirtualClock> clock) : _clock(std::move(clock)) {}
    // Moves the shared virtual clock on by a quarter of a second, so the measured span is exact
    // and the test does not really wait.
    void handle(std::shared_ptr<ZTMimePart>) { _clock->advance(0.25); }

private:
    std::shared_ptr<base::VirtualClock> _clock;
};

TEST(ResponseHandlerTiming, EachRoutedPartCountsWithItsHandlersSpan) {
    auto clock = base::VirtualClock::create(100.0);
    // Installed before the framework is created, so that the profiler and its timer run on virtual
    // time from the start.
    base::Clock::install(clock);
    {
        // The inner block ends the client and framework before the real clock comes back, so none
        // of their timers meets a jump in time.
        auto framework = ZTFramework::create();
        auto client = framework->client();
        auto handler = std::make_shared<SlowHandler>(clock);
        client->addMultipartHandler("View", handler, base::Selector(&SlowHandler::handle));
        client->_parseResponse(batchOf({makePart("View", "1"), makePart("Nobody", "x"), makePart("View", "2")}));
        // The two View handlers have already used 0.5 s, and 0.75 s more takes the clock past the
        // tick at one second. Three parts in that second give a frequency of 3, and 0.5 s of
        // handler time gives a duty cycle of 0.5. The part for Nobody adds to the first figure but
        // not to the second.
        base::RunLoop::main().runFor(0.75);  // the profiler's one-second tick
        EXPECT_NEAR(client->responseHandlers()->frequency(), 3.0, 1e-9);
        EXPECT_NEAR(client->responseHandlers()->dutyCycle(), 0.5, 1e-9);
        drainMainLoop();
    }
    base::Clock::install(nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// Flow control

TEST_F(Unconnected, SequenceIdsAreAcknowledgedOnlyFromPlainText) {
    // A plain text part with 42 queues an UpdateSequenceId command that carries 42 back to the
    // server. The same kind of part as text/xml is ignored.
    client->_parseResponse(batchOf({makePart("SequenceId", "42", "text/plain")}));
    ASSERT_EQ(queuedTypes(), std::vector<std::string>{"UpdateSequenceId"});
    EXPECT_EQ(client->queuedCommands()[0]->getChildText("SequenceId"), "42");
    // Empties the queue, so the next check can only see a command queued by the part that follows
    // it.
    client->clearCommands();
    client->_parseResponse(batchOf({makePart("SequenceId", "43", "text/xml")}));
    EXPECT_TRUE(queuedTypes().empty());
    // Once unregistered, nothing answers.
    framework->flowControl()->unregisterHandlers();
    client->_parseResponse(batchOf({makePart("SequenceId", "44", "text/plain")}));
    EXPECT_TRUE(queuedTypes().empty());
}

// ---------------------------------------------------------------------------------------------------------------
// Session storage

std::string storagePart(const std::vector<std::array<std::string, 4>>& entries) {
    std::string body = "<SessionStorage>";
    for (const auto& [key, action, suppressId, value] : entries) {
        body += "<SessionStorageParams><key>" + key + "</key><action>" + action + "</action><suppressId>" + suppressId +
                "</suppressId><value>" + value + "</value></SessionStorageParams>";
    }
    return body + "</SessionStorage>";
}

// Adds the client's session storage, a recorder for change handlers and a delegate. The storage
// keeps a local copy of the server's values: sending only queues a command, and the copy follows
// when the server's change arrives as a part.
class Storage : public Unconnected {
protected:
    void SetUp() override {
        Unconnected::SetUp();
        storage = client->session();
        recorder = Recorder::create();
        delegate = RecordingDelegate::create();
        client->setDelegate(delegate);
    }
    void receive(const std::vector<std::array<std::string, 4>>& entries) {
        client->_parseResponse(batchOf({makePart("SessionStorage", storagePart(entries))}));
        // Change handlers are queued on the main loop, so it is drained here and tests can check
        // the recorder right after receive().
        drainMainLoop();
    }
    std::shared_ptr<ZTSessionStorage> storage;
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<RecordingDelegate> delegate;
};

TEST_F(Storage, SendingLeavesTheCopyAlone) {
    storage->setKey("k", "v");
    // The copy is still empty after setKey, because only a change coming from the server is
    // written to it.
    EXPECT_EQ(storage->getValue("k"), std::nullopt);
    ASSERT_EQ(queuedTypes(), std::vector<std::string>{"SessionStorage"});
    auto command = client->queuedCommands()[0];
    EXPECT_EQ(command->getChildText("key"), "k");
    EXPECT_EQ(command->getChildText("value"), "v");
    EXPECT_EQ(command->getChildText("action"), "set");
    EXPECT_EQ(command->getChildText("suppressId").value_or(""), "");
    // A delete of a key the copy does not hold sends nothing.
    storage->removeValue("k");
    // Still the one command from setKey. The key was sent but is not in the copy, so the removal
    // has nothing to delete.
    EXPECT_EQ(client->queuedCommandCount(), 1u);
    // An empty value is refused as well as an empty key; a key is taken away with removeValue.
    EXPECT_THROW(storage->setKey("k", ""), base::Exception);
    EXPECT_THROW(storage->setKey("", "v"), base::Exception);
}

TEST_F(Storage, ServerChangesUpdateTheCopyAndCallHandlersLaterOnTheMainThread) {
    storage->addValueChangedHandler("k", recorder, base::Selector(&Recorder::storageChanged));
    // Goes past receive() on purpose: the state between the update of the copy and the handler
    // call can be seen only before the main loop is drained.
    client->_parseResponse(batchOf({makePart("SessionStorage", storagePart({{"k", "set", "", "v1"}}))}));
    EXPECT_EQ(storage->getValue("k"), "v1");
    EXPECT_TRUE(recorder->changes.empty());  // queued, not called inside the part
    drainMainLoop();
    ASSERT_EQ(recorder->changes.size(), 1u);
    EXPECT_EQ(recorder->changes[0].type, ZTSessionStorageChangedEventArgs::Set);
    EXPECT_TRUE(recorder->changes[0].onMain);
    EXPECT_EQ(delegate->eventsOf("keyAdded").size(), 1u);

    // Four entries give three more changes: the new value, the "nochange" and the deletion. The
    // key "gone" has no handler and was not in the copy, so it adds none. With the first change
    // that makes four.
    receive({{"k", "set", "", "v2"}, {"k", "nochange", "", ""}, {"k", "delete", "", ""}, {"gone", "delete", "", ""}});
    EXPECT_EQ(delegate->eventsOf("keyAdded").size(), 1u);  // only a new key is "added"
    ASSERT_EQ(recorder->changes.size(), 4u);
    EXPECT_EQ(recorder->changes[1].value, "v2");
    EXPECT_EQ(recorder->changes[2].type, ZTSessionStorageChangedEventArgs::NoChange);
    EXPECT_EQ(recorder->changes[3].type, ZTSessionStorageChangedEventArgs::Deletion);
    EXPECT_EQ(recorder->changes[3].value, "");
    EXPECT_FALSE(storage->containsKey("k"));
}

TEST_F(Storage, OurOwnSuppressedEchoCallsNoHandlerAndTheRestOfThePartStillApplies) {
    storage->addValueChangedHandler("k", recorder, base::Selector(&Recorder::storageChanged));
    storage->addValueChangedHandler("other", recorder, base::Selector(&Recorder::storageChanged));
    // The third argument asks for suppression. The command then carries a new id, which the
    // storage also remembers in order to recognise its own change when the server sends it back.
    storage->setKey("k", "mine", true);
    const std::string suppressId = *client->queuedCommands()[0]->getChildText("suppressId");
    ASSERT_EQ(suppressId.size(), 36u);
    EXPECT_EQ(storage->suppressedChanges().count(suppressId), 1u);

    // The first entry is our own echo, the second has an empty key and the third an unknown
    // action. The last one must still be applied, so a bad entry may not end the loop over the
    // part.
    receive({{"k", "set", suppressId, "mine"}, {"", "set", "", "refused"}, {"x", "frobnicate", "", ""},
             {"other", "set", "", "theirs"}});
    // Suppression holds back the handlers only; the value itself is written to the copy.
    EXPECT_EQ(storage->getValue("k"), "mine");
    EXPECT_EQ(storage->getValue("other"), "theirs");
    // An id serves for one echo and is then forgotten.
    EXPECT_TRUE(storage->suppressedChanges().empty());
    ASSERT_EQ(recorder->changes.size(), 1u);
    EXPECT_EQ(recorder->changes[0].key, "other");

    // The same change without suppression reaches the handlers.
    receive({{"k", "set", "", "again"}});
    ASSERT_EQ(recorder->changes.size(), 2u);
    EXPECT_EQ(recorder->changes[1].key, "k");
}

TEST_F(Storage, HandlersRegisteredTwiceAreCalledTwiceAndRemovedTogether) {
    storage->addValueChangedHandler("k", recorder, base::Selector(&Recorder::storageChanged));
    storage->addValueChangedHandler("k", recorder, base::Selector(&Recorder::storageChanged));
    receive({{"k", "set", "", "v"}});
    // Registrations are not merged, so one change calls the same target and selector twice.
    EXPECT_EQ(recorder->changes.size(), 2u);
    // A single removal takes out every registration with this target and selector, not just one of
    // the two.
    storage->removeValueChangedHandler("k", recorder, base::Selector(&Recorder::storageChanged));
    EXPECT_EQ(storage->handlerCount("k"), 0u);
    receive({{"k", "set", "", "w"}});
    EXPECT_EQ(recorder->changes.size(), 2u);
}

TEST_F(Storage, APartThatIsNotXmlChangesNothing) {
    // The first body cannot be parsed; the second is valid XML but has another root and no
    // entries. Neither may leave a key in the copy.
    client->_parseResponse(batchOf({makePart("SessionStorage", "<not"), makePart("SessionStorage", "<Other/>")}));
    EXPECT_TRUE(storage->getKeys().empty());
}

}  // namespace
}  // namespace zentile::test
