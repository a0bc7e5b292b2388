// The reference server seen from outside: the binary, over HTTP, read with the clients' framing rules.
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

using namespace refserver::test;

namespace {

// A session location ends in 32 hex digits for the session and a decimal number for the
// connection. Clients that share a session have the same first part and different numbers.
const std::regex kSessionLocation(R"(^http://127\.0\.0\.1:[0-9]+/zentile/app/imageviewer/[0-9a-f]{32}/[0-9]+$)");

// Gives the digest as 64 lower-case hex digits, the form in which the users file of the sharing
// test holds its passwords.
std::string sha256Hex(const std::string& text) {
    // Sized for the largest digest OpenSSL has; EVP_Digest sets length to the bytes really
    // written, 32 for SHA-256.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    std::string out;
    // Two digits and the terminating zero. The width in the format keeps leading zeros, so the
    // byte 10 becomes 0a and not a.
    char hex[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        out += hex;
    }
    return out;
}

// A file for one test, removed at its end.
struct TempFile {
    // mkstemp replaces the six X in place, so the name must be a writable array and may be copied
    // into path only after the call.
    explicit TempFile(const std::string& content) {
        char name[] = "/tmp/refserver-test-XXXXXX";
        int fd = mkstemp(name);
        path = name;
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // content is in the file before a server is started with it.
        std::ofstream(path) << content;
        close(fd);
    }
    ~TempFile() { std::remove(path.c_str()); }
    std::string path;
};

} // namespace

TEST(ReferenceServer, AcquisitionFollowsScriptedRedirectsFailuresAndSlowAnswers) {
    ServerProcess server;
    SessionClient client(server.port());
    auto& http = client.http();

    // Two redirects, each to an address that is not a session location, then the session location, which
    // the confirmation answers with itself. Header and XML body name the same location.
    std::string path = "/zentile/app?name=imageviewer&redirects=2";
    std::vector<std::string> locations;
    // Three rounds: two scripted redirects and then the session location. Each round posts to the
    // address the previous answer gave.
    for (int hop = 0; hop < 3; ++hop) {
        auto answer = http.Post(path.c_str(), client.auth(), "", 0, "text/xml");
        ASSERT_TRUE(answer);
        ASSERT_EQ(200, answer->status) << answer->body;
        std::string location = answer->get_header_value("Location");
        EXPECT_EQ(location, xpathText(answer->body, "/response/location"));
        locations.push_back(location);
        // Only the path is kept, since the same client object already holds the host and port.
        path = SessionClient::pathOf(location);
    }
    // A session location has three parts after /zentile/app/: the application, the session and the
    // connection. The pattern needs all three, so a redirect address must have fewer.
    EXPECT_FALSE(std::regex_search(locations[0], std::regex("/zentile/app/.*/.*/.*")));
    EXPECT_FALSE(std::regex_search(locations[1], std::regex("/zentile/app/.*/.*/.*")));
    EXPECT_TRUE(std::regex_match(locations[2], kSessionLocation)) << locations[2];
    // Posting to the session location itself is the confirmation step, and it answers with the
    // same location.
    auto confirmed = http.Post(path.c_str(), client.auth(), "", 0, "text/xml");
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(200, confirmed->status);
    EXPECT_EQ(locations[2], confirmed->get_header_value("Location"));

    // An empty bodyContains matches any body, because find returns 0 for an empty string; the
    // separate check for a non-empty body covers those rows. The last row shows that a missing
    // name is refused with 400 before the scripted 503 takes effect.
    struct Case {
        std::string query;
        int status;
        std::string bodyContains;
        bool locationHeader;
    };
    const Case cases[] = {
        {"name=imageviewer&fail=503&failBody=Server%20full", 503, "Server full", false},
        {"name=imageviewer&location=body", 200, "<location>http://127.0.0.1:", false},
        {"name=imageviewer&location=header", 200, "", true},
        {"name=imageviewer&location=none", 200, "", false},
        {"fail=503", 400, "name", false},
    };
    for (const Case& c : cases) {
        std::string target = "/zentile/app?" + c.query;
        auto answer = http.Post(target.c_str(), client.auth(), "", 0, "text/xml");
        ASSERT_TRUE(answer) << c.query;
        EXPECT_EQ(c.status, answer->status) << c.query;
        EXPECT_NE(std::string::npos, answer->body.find(c.bodyContains)) << c.query << ": " << answer->body;
        EXPECT_FALSE(answer->body.empty()) << c.query;
        EXPECT_EQ(c.locationHeader, answer->has_header("Location")) << c.query;
        // With location=header or location=none the XML body must not name a location either. In
        // the header row the address is thus found in one place only, and in the last of the two
        // nowhere, despite the status 200.
        if (c.query.find("location=header") != std::string::npos || c.query.find("location=none") != std::string::npos) {
            EXPECT_EQ(0, xpathCount(answer->body, "//location")) << c.query;
        }
    }

    // A redirect chain that ends in a failure: the failure waits for the end of the chain.
    auto redirected = http.Post("/zentile/app?name=imageviewer&redirects=1&fail=500", client.auth(), "", 0, "text/xml");
    ASSERT_TRUE(redirected);
    // The first answer is still a normal redirect; the scripted 500 appears only when its address
    // is followed.
    ASSERT_EQ(200, redirected->status);
    auto failed = http.Post(SessionClient::pathOf(redirected->get_header_value("Location")).c_str(), client.auth(), "",
                            0, "text/xml");
    ASSERT_TRUE(failed);
    EXPECT_EQ(500, failed->status);

    // Wrong credentials are refused with a body, so the client has something to report.
    SessionClient stranger(server.port(), "demo", "not-the-password");
    auto refused = http.Post("/zentile/app?name=imageviewer", stranger.auth(), "", 0, "text/xml");
    ASSERT_TRUE(refused);
    EXPECT_EQ(401, refused->status);
    EXPECT_FALSE(refused->body.empty());

    // A script queued through the control endpoint serves the next plain acquisition only.
    auto scripted = http.Post("/_control/acquire?fail=503&failBody=busy&count=1", "", "text/plain");
    ASSERT_TRUE(scripted);
    ASSERT_EQ(200, scripted->status);
    auto busy = http.Post("/zentile/app?name=imageviewer", client.auth(), "", 0, "text/xml");
    ASSERT_TRUE(busy);
    EXPECT_EQ(503, busy->status);
    EXPECT_EQ("busy", busy->body);
    EXPECT_NO_THROW(client.acquire());

    // The confirmation can be scripted to fail, and answers can be slowed down.
    auto first = http.Post("/zentile/app?name=imageviewer&confirmFail=409&confirmFailBody=taken", client.auth(), "", 0,
                           "text/xml");
    ASSERT_TRUE(first);
    // confirmFail is given with the acquisition but acts on the later request to the location it
    // returned, so the first answer is a success.
    auto confirmation =
        http.Post(SessionClient::pathOf(first->get_header_value("Location")).c_str(), client.auth(), "", 0, "text/xml");
    ASSERT_TRUE(confirmation);
    EXPECT_EQ(409, confirmation->status);
    EXPECT_EQ("taken", confirmation->body);

    // Taken before the request is sent, from a clock that is never set back. Only a lower bound is
    // checked, so a slow machine cannot make the test fail.
    auto started = std::chrono::steady_clock::now();
    auto slow = http.Post("/zentile/app?name=imageviewer&delayMs=400", client.auth(), "", 0, "text/xml");
    ASSERT_TRUE(slow);
    EXPECT_EQ(200, slow->status);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(400));
}

TEST(ReferenceServer, ResponseChannelStreamsPartsFramedForTheClientsParser) {
    ServerProcess server;
    SessionClient client(server.port());
    client.acquire();
    auto stream = client.openStream();
    ASSERT_EQ(200, stream->status());
    // Only the start is compared, because the boundary parameter follows the media type.
    EXPECT_EQ(0u, stream->contentType().rfind("multipart/mixed", 0));

    // Both commands travel in one batch. The ping has a response-id so that its completion can be
    // recognised on the stream; the answer to this POST carries only the status.
    ASSERT_EQ(200, client.post({"<__Type>ConnectSession</__Type><AcceptLanguage>de</AcceptLanguage>",
                                "<__Type>Ping</__Type><response-id>ping-1</response-id>"}));
    auto state = stream->waitForDescription("ApplicationState");
    ASSERT_TRUE(state) << stream->framingError();
    EXPECT_EQ("text/xml", state->header("Content-Type"));
    // The session id inside the state is not the key of the address: it is the GUID that belongs
    // to the connection number, so it differs for each participant of a shared session.
    std::string sessionId = guidOfConnection(client.connectionNumber());
    EXPECT_EQ(sessionId, xpathText(state->data, "/*/SessionID"));
    EXPECT_EQ("true", xpathText(state->data, "/*/ApplicationState/Zentile/ClientCommandFiltering"));
    EXPECT_EQ(sessionId, xpathText(state->data, "/*/ApplicationState/Zentile/Collaboration/OwnerSession"));
    // The id is part of the element's name, not an attribute or text, so the name itself is built
    // into the path.
    EXPECT_EQ(1, xpathCount(state->data, "/*/ApplicationState/Zentile/Collaboration/Sessions/SessionId-" + sessionId));

    auto sequence = stream->waitForDescription("SequenceId");
    ASSERT_TRUE(sequence);
    EXPECT_EQ("text/plain", sequence->header("Content-Type"));
    EXPECT_EQ("1", sequence->data);

    auto response = stream->waitForDescription("CommandResponses");
    ASSERT_TRUE(response);
    EXPECT_EQ("ping-1", xpathText(response->data, "/*/response-id"));
    EXPECT_EQ(0, xpathCount(response->data, "//response-exception"));

    // A pushed part keeps its bytes exactly, even bytes that look like framing.
    std::string payload = std::string("\r\n--not-a-boundary\r\n\0\xff", 23) + stream->received().front().data.substr(0, 8);
    // The values are percent-encoded because they contain an equals sign and a semicolon; they
    // must arrive decoded in Content-Parameters. The type is only a label here, as the payload is
    // no image.
    std::string push = "/_control/push?session=" + client.sessionKey() +
                       "&description=Main&type=image/jpeg&parameters=Width%3D4%3BHeight%3D2";
    auto pushed = client.http().Post(push.c_str(), payload, "application/octet-stream");
    ASSERT_TRUE(pushed);
    ASSERT_EQ(200, pushed->status) << pushed->body;
    auto image = stream->waitForDescription("Main");
    ASSERT_TRUE(image);
    EXPECT_EQ("image/jpeg", image->header("Content-Type"));
    EXPECT_EQ("Width=4;Height=2", image->header("Content-Parameters"));
    // The payload holds a zero byte, which is why its literal was built with an explicit length;
    // std::string compares the full size and does not stop at that byte.
    EXPECT_EQ(payload, image->data);

    // The client's acknowledgement of a sequence id is recorded.
    ASSERT_EQ(200, client.post({"<__Type>UpdateSequenceId</__Type><SequenceId>1</SequenceId>"}));
    auto sessions = client.http().Get("/_control/sessions");
    ASSERT_TRUE(sessions);
    // The value recorded is the 1 sent just above, the same id the stream delivered earlier.
    EXPECT_EQ("1", xpathText(sessions->body, "//connection/@sequenceAcknowledged"));
    EXPECT_EQ("de", xpathText(sessions->body, "//connection/parameter[@name='AcceptLanguage']"));

    // Every session of the process streams with the same boundary: a client's parser keeps the first one
    // it learns for its whole life, across sessions.
    SessionClient other(server.port());
    other.acquire();
    auto otherStream = other.openStream();
    ASSERT_EQ(200, other.post({"<__Type>ConnectSession</__Type>"}));
    ASSERT_TRUE(otherStream->waitForDescription("ApplicationState"));
    EXPECT_EQ(200, otherStream->status());
    EXPECT_EQ("", stream->framingError());
    EXPECT_EQ("", otherStream->framingError());
    auto both = client.http().Get("/_control/sessions");
    ASSERT_TRUE(both);
    auto boundaries = xpathTexts(both->body, "//session/@boundary");
    // Both sessions must be present first; with only one the comparison would have nothing to
    // compare.
    ASSERT_EQ(2u, boundaries.size());
    EXPECT_EQ(boundaries[0], boundaries[1]);
}

TEST(ReferenceServer, CommandBatchesAreRecordedAndMalformedOnesRefused) {
    ServerProcess server;
    SessionClient client(server.port());
    client.acquire();
    // Two commands in one batch and then a batch with one command: the numbers of batches and of
    // commands differ, so a mix-up between them would be seen.
    ASSERT_EQ(200, client.post({"<__Type>ConnectSession</__Type>", "<__Type>ResizeView</__Type><Path>Main</Path>"
                                                                   "<Width>300</Width><Height>200</Height>"}));
    ASSERT_EQ(200, client.post({"<__Type>Ping</__Type>"}));

    // min=2 asks for both batches. The same query is used again at the end to show that the number
    // has not grown.
    std::string query = "/_control/batches?session=" + client.sessionKey() + "&min=2&wait=20";
    auto batches = client.http().Get(query.c_str());
    ASSERT_TRUE(batches);
    ASSERT_EQ(2, xpathCount(batches->body, "/batches/batch"));
    EXPECT_EQ(std::to_string(client.connectionNumber()), xpathText(batches->body, "/batches/batch[1]/@connection"));
    // The path runs across batches, so the result is one flat list in the order in which the
    // commands were sent.
    EXPECT_EQ((std::vector<std::string>{"ConnectSession", "ResizeView", "Ping"}),
              xpathTexts(batches->body, "/batches/batch/commands/command/__Type"));
    EXPECT_EQ("300", xpathText(batches->body, "/batches/batch[1]/commands/command[2]/Width"));

    // since includes the batch it names: with the index of the second batch, the answer holds that
    // batch and leaves out the first.
    std::string since = "/_control/batches?session=" + client.sessionKey() + "&since=" +
                        xpathText(batches->body, "/batches/batch[2]/@index");
    auto later = client.http().Get(since.c_str());
    ASSERT_TRUE(later);
    EXPECT_EQ((std::vector<std::string>{"Ping"}), xpathTexts(later->body, "//command/__Type"));

    // A body is a decimal length, a line end, that many bytes of XML and another line end. Each
    // row breaks one thing only: the 10 of the last row is the right length of its element, so
    // just the root name is wrong there.
    struct Case {
        const char* name;
        std::string body;
    };
    const Case malformed[] = {
        {"no length line", "<commands/>"},
        {"length beyond the body", "999\r\n<commands/>\r\n"},
        {"not XML", "5\r\nhello\r\n"},
        {"wrong root", "10\r\n<command/>\r\n"},
    };
    const std::string withEntity = "<!DOCTYPE c [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><commands>&x;</commands>";
    for (const Case& c : malformed) {
        EXPECT_EQ(400, client.postRaw(c.body)) << c.name;
    }
    // The length is computed, and the root element is the expected one, so neither the framing nor
    // the root can be the cause of this 400.
    EXPECT_EQ(400, client.postRaw(std::to_string(withEntity.size()) + "\r\n" + withEntity + "\r\n"));
    auto after = client.http().Get(query.c_str());
    ASSERT_TRUE(after);
    EXPECT_EQ(2, xpathCount(after->body, "/batches/batch")) << "refused batches are not recorded";

    SessionClient nobody(server.port());
    // Keeps the session part of the address and replaces the connection number by one that was not
    // handed out, so the 404 concerns the connection and not the session.
    nobody.adopt(client.sessionAddress().substr(0, client.sessionAddress().rfind('/')) + "/999");
    EXPECT_EQ(404, nobody.post({"<__Type>Ping</__Type>"}));
}

TEST(ReferenceServer, DeleteOfTheSessionAddressEndsTheStreamCleanly) {
    ServerProcess server;
    SessionClient client(server.port());
    client.acquire();
    auto stream = client.openStream();
    ASSERT_EQ(200, client.post({"<__Type>ConnectSession</__Type>"}));
    ASSERT_TRUE(stream->waitForDescription("ApplicationState"));

    // What was queued before the DELETE still reaches the client; then the chunked answer ends.
    std::string push = "/_control/push?session=" + client.sessionKey() + "&description=Last&type=text/plain";
    auto pushed = client.http().Post(push.c_str(), "bye", "text/plain");
    ASSERT_TRUE(pushed);
    // Sent right after the push, without waiting for the part to arrive, so that the part may
    // still be queued when the session ends.
    ASSERT_EQ(200, client.disconnect());
    EXPECT_TRUE(stream->waitForEnd()) << stream->framingError();
    // No waiting time is needed: the stream has ended, so the part has either been received
    // already or will never come.
    auto last = stream->waitForDescription("Last", std::chrono::milliseconds(0));
    ASSERT_TRUE(last);
    EXPECT_EQ("bye", last->data);

    // Deleted again (a client may end its session twice), it is answered as the first time; nothing else of the
    // ended session is served.
    EXPECT_EQ(200, client.disconnect());
    EXPECT_EQ(404, client.post({"<__Type>Ping</__Type>"}));
    auto sessions = client.http().Get("/_control/sessions");
    ASSERT_TRUE(sessions);
    // The session disappears from the list, although its address still answers a repeated DELETE.
    EXPECT_EQ(0, xpathCount(sessions->body, "//session"));

    // A stream that is still open when the server is told to stop ends, and the server exits normally.
    SessionClient second(server.port());
    second.acquire();
    auto open = second.openStream();
    ASSERT_EQ(200, open->status());
    // stop returns a wait status, not an exit code, so it has to be taken apart with the macros.
    // WIFEXITED is false if a signal ended the process.
    int status = server.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    open->waitForEnd();
}

TEST(ReferenceServer, ChangeStateAndStorageReachTheOtherClientsOfASharedSession) {
    // One line for each user: the name, a colon and the hex SHA-256 of the password. Declared
    // before the server, so the file is removed only after the process is gone.
    TempFile users("host:" + sha256Hex("host-password") + "\nguest:" + sha256Hex("guest-password") + "\n");
    ServerProcess server({"--users", users.path});
    SessionClient host(server.port(), "host", "host-password");
    auto hostStream = connectedSession(host);
    ASSERT_TRUE(hostStream);

    // shareUrl is sent empty and comes back filled in. connectionUrl tells the server which
    // session is to be shared.
    std::string shareRequest = "<Share><shareUrl></shareUrl><password>letmein</password><criteria></criteria>"
                               "<shareMethod>Response</shareMethod><timeout>3600</timeout><connectionUrl>" +
                               host.sessionAddress() + "</connectionUrl></Share>";
    auto share = host.http().Post("/zentile/share", host.auth(), shareRequest, "text/xml");
    ASSERT_TRUE(share);
    ASSERT_EQ(200, share->status) << share->body;
    std::string shareUrl = xpathText(share->body, "/Share/shareUrl");
    ASSERT_TRUE(std::regex_search(shareUrl, std::regex("/zentile/share/[0-9a-f-]{36}$"))) << shareUrl;

    SessionClient guest(server.port(), "guest", "guest-password");
    // A failed join must leave the client usable, since the same object joins with the right
    // password next.
    EXPECT_THROW(guest.join(shareUrl, "wrong"), std::runtime_error);
    guest.join(shareUrl, "letmein");
    EXPECT_EQ(host.sessionKey(), guest.sessionKey());
    EXPECT_NE(host.connectionNumber(), guest.connectionNumber());
    // The stream is opened before ConnectSession is posted, so the state that the command triggers
    // has somewhere to go.
    auto guestStream = guest.openStream();
    ASSERT_EQ(200, guest.post({"<__Type>ConnectSession</__Type>"}));

    // The guest's state names both participants; the host hears of the guest as a diff script.
    auto guestState = guestStream->waitForDescription("ApplicationState");
    ASSERT_TRUE(guestState);
    EXPECT_EQ(guidOfConnection(guest.connectionNumber()), xpathText(guestState->data, "/*/SessionID"));
    // The owner is one of the two entries; joining adds a participant but leaves OwnerSession with
    // the host.
    EXPECT_EQ(2, xpathCount(guestState->data, "//Collaboration/Sessions/*"));
    EXPECT_EQ(guidOfConnection(host.connectionNumber()), xpathText(guestState->data, "//Collaboration/OwnerSession"));
    // This also takes the join diff out of the reader. The later check that the host gets no diff
    // of its own change depends on none being left over.
    auto joined = hostStream->waitForDescription("DiffScript");
    ASSERT_TRUE(joined);
    EXPECT_EQ("Inserted", xpathText(joined->data, "/*/DiffScript/Diff/Type"));
    EXPECT_EQ("guest", xpathText(joined->data, "/*/DiffScript/Diff/Value/UserInfo/UserName"));

    // A guest cannot speak on the host's connection.
    SessionClient impostor(server.port(), "guest", "guest-password");
    // The credentials are valid, but the address belongs to another user's connection; hence 403
    // and not 401.
    impostor.adopt(host.sessionAddress());
    EXPECT_EQ(403, impostor.post({"<__Type>Ping</__Type>"}));

    // The host's change goes to the guest as it was sent, and not back to the host: the host's own
    // command response comes after anything the server queued for it while handling the batch.
    std::string script = "<DiffScript><Diff><Type>Modified</Type><Path>/AppStatus/</Path><Value>Busy</Value></Diff>"
                         "</DiffScript>";
    ASSERT_EQ(200, host.post({"<__Type>ChangeState</__Type>" + script,
                              "<__Type>Ping</__Type><response-id>after-change</response-id>"}));
    auto relayed = guestStream->waitForDescription("DiffScript");
    ASSERT_TRUE(relayed);
    // The script is wrapped in a Session element and otherwise unchanged, so it is compared as
    // text and not as parsed XML.
    EXPECT_EQ("<Session>" + script + "</Session>", relayed->data);
    ASSERT_TRUE(hostStream->waitForDescription("CommandResponses"));
    EXPECT_FALSE(hostStream->waitForDescription("DiffScript", std::chrono::milliseconds(0)));

    // Storage: the sender gets the echo (with its suppress id) like everyone else, and a client that
    // connects later receives what is stored.
    ASSERT_EQ(200, guest.post({"<__Type>SessionStorage</__Type><key>color</key><value>red</value><action>set</action>"
                               "<suppressId>s-1</suppressId>"}));
    // The pointers are borrowed from the two stream objects, which live until the end of the test.
    for (StreamReader* reader : {hostStream.get(), guestStream.get()}) {
        auto storage = reader->waitForDescription("SessionStorage");
        ASSERT_TRUE(storage);
        EXPECT_EQ("color", xpathText(storage->data, "/*/SessionStorageParams/key"));
        EXPECT_EQ("red", xpathText(storage->data, "/*/SessionStorageParams/value"));
        EXPECT_EQ("set", xpathText(storage->data, "/*/SessionStorageParams/action"));
        EXPECT_EQ("s-1", xpathText(storage->data, "/*/SessionStorageParams/suppressId"));
    }
    // The same user a second time. This still makes a participant of its own, because participants
    // are told apart by connection and not by name.
    SessionClient late(server.port(), "guest", "guest-password");
    late.join(shareUrl, "letmein");
    auto lateStream = late.openStream();
    ASSERT_EQ(200, late.post({"<__Type>ConnectSession</__Type>"}));
    auto lateState = lateStream->waitForDescription("ApplicationState");
    ASSERT_TRUE(lateState);
    // Busy comes from the host's earlier change, which shows that the server merges a change into
    // its own copy as well as passing it on.
    EXPECT_EQ("Busy", xpathText(lateState->data, "/*/ApplicationState/AppStatus"));
    auto lateStorage = lateStream->waitForDescription("SessionStorage");
    ASSERT_TRUE(lateStorage);
    EXPECT_EQ("red", xpathText(lateStorage->data, "//SessionStorageParams[key='color']/value"));

    // A diff pushed through the control endpoint reaches every client, and a leaving client's
    // participant entry is removed for the others.
    std::string diff = "/_control/diff?session=" + host.sessionKey();
    auto merged = host.http().Post(diff.c_str(),
                                   "<DiffScript><Diff><Type>Modified</Type><Path>/Zentile/ClientCommandFiltering/"
                                   "</Path><Value>false</Value></Diff></DiffScript>",
                                   "text/xml");
    ASSERT_TRUE(merged);
    ASSERT_EQ(200, merged->status) << merged->body;
    for (StreamReader* reader : {hostStream.get(), guestStream.get(), lateStream.get()}) {
        // The description alone would not do: the host and the guest may still have the diff of
        // the late client's join waiting, so the content has to be checked too.
        auto filtering = reader->waitFor([](const StreamPart& part) {
            return part.header("Content-Description") == "DiffScript" &&
                   part.data.find("ClientCommandFiltering") != std::string::npos;
        });
        ASSERT_TRUE(filtering);
        EXPECT_EQ("false", xpathText(filtering->data, "//Value"));
    }
    ASSERT_EQ(200, late.disconnect());
    // Again picked by content, as other diffs may come first. Nothing before this removes an
    // entry, so the first diff with Removed is the one for the late client.
    auto left = hostStream->waitFor([&](const StreamPart& part) {
        return part.header("Content-Description") == "DiffScript" && part.data.find("Removed") != std::string::npos;
    });
    ASSERT_TRUE(left);
    // The path is built from the connection number that the client object still knows after it has
    // disconnected.
    EXPECT_EQ("/Zentile/Collaboration/Sessions/SessionId-" + guidOfConnection(late.connectionNumber()),
              xpathText(left->data, "//Diff/Path"));
    EXPECT_EQ("", hostStream->framingError());
    EXPECT_EQ("", guestStream->framingError());
}

TEST(ReferenceServer, ChangeStateMergesIntoTheServersCopyAllOrNothing) {
    TempFile state("<ApplicationState><AppStatus>Ready</AppStatus><Layout name=\"grid\" rows=\"1\">"
                   "<ImageCellList><Cell id=\"a\"/><Cell id=\"b\"/></ImageCellList></Layout>"
                   "<Single typeless:OrderedChildName=\"Cell\"><Cell id=\"only\"/></Single></ApplicationState>");
    ServerProcess server({"--state", state.path});
    SessionClient client(server.port());
    client.acquire();
    auto stream = client.openStream();
    ASSERT_EQ(200, client.post({"<__Type>ConnectSession</__Type>"}));
    ASSERT_TRUE(stream->waitForDescription("ApplicationState"));

    // Builds one diff entry. The value is inserted as raw markup, so a caller can pass child
    // elements but has to escape text itself. IsAttribute goes inside Path, after the path text,
    // and a removal has no Value.
    auto diff = [](const std::string& type, const std::string& path, const std::string& value, bool attribute) {
        return "<Diff><Type>" + type + "</Type><Path>" + path + (attribute ? "<IsAttribute>true</IsAttribute>" : "") +
               "</Path>" + (type == "Removed" ? "" : "<Value>" + value + "</Value>") + "</Diff>";
    };
    struct Case {
        const char* name;
        std::string diffs;
        std::string xpath;
        std::string expected;
    };
    // The rows run in order on one state, and later rows rely on earlier ones. The list starts
    // with cells a and b; inserting at #2, counted from zero, makes the third Cell; removing #0
    // then drops a, so b is Cell[1]. The Tasks rows likewise create, replace and remove the same
    // element.
    const Case cases[] = {
        {"text modified", diff(" Modified ", "/AppStatus/", "Loading", false), "/ApplicationState/AppStatus", "Loading"},
        {"ordered child inserted past the end",
         diff("Inserted", "/Layout/ImageCellList/#2", "<View>Main</View>", false) +
             diff("Inserted", "/Layout/ImageCellList/#2/id", "c", true),
         "/ApplicationState/Layout/ImageCellList/Cell[3]/@id", "c"},
        {"ordered child removed", diff("Removed", "/Layout/ImageCellList/#0", "", false),
         "/ApplicationState/Layout/ImageCellList/Cell[1]/@id", "b"},
        {"attribute modified", diff("Modified", "/Layout/name", "stack", true), "/ApplicationState/Layout/@name", "stack"},
        {"attribute set to empty", diff("Modified", "/Layout/rows", "&lt;!CDATA[]]&gt;", true),
         "/ApplicationState/Layout/@rows", ""},
        {"attribute removed", diff("Removed", "/Layout/name", "", true), "count(/ApplicationState/Layout/@name)", "0"},
        {"missing element created", diff("Modified", "/Tasks/Task/Progress/", "50", false),
         "/ApplicationState/Tasks/Task/Progress", "50"},
        {"element replaced by a value with children",
         diff("Modified", "/Tasks/Task", "<State>Done</State>", false), "count(/ApplicationState/Tasks/Task/*)", "1"},
        {"named element removed", diff("Removed", "/Tasks", "", false), "count(/ApplicationState/Tasks)", "0"},
        {"ordered children named by a prefixed attribute",
         diff("Inserted", "/Lists/List", "<Entry>x</Entry>", false) +
             diff("Inserted", "/Lists/List/typeless:OrderedChildName", "Entry", true) +
             diff("Modified", "/Lists/List/#2/", "z", false),
         "/ApplicationState/Lists/List/Entry[3]", "z"},
        {"ordered children named in a state file without the namespace declaration",
         diff("Modified", "/Single/#0/id", "changed", true), "/ApplicationState/Single/Cell/@id", "changed"},
        {"an undeclared prefix in the client's value",
         diff("Inserted", "/Other", "", false) +
             "<Diff><Type>Inserted</Type><Path>/Other/List</Path><Value typeless:OrderedChildName=\"Item\">"
             "<Item>a</Item></Value></Diff>" + diff("Modified", "/Other/List/#0/", "b", false),
         "/ApplicationState/Other/List/Item", "b"},
    };
    for (const Case& c : cases) {
        // All diffs of a row go in one command. In the Lists row the list holds one Entry when #2
        // is written, and the value is expected in Entry[3], so positions that do not exist yet
        // are created.
        ASSERT_EQ(200, client.post({"<__Type>ChangeState</__Type><DiffScript>" + c.diffs + "</DiffScript>"})) << c.name;
        auto current = client.http().Get("/_control/state");
        ASSERT_TRUE(current);
        std::string value;
        // xpathText is used for text and attributes, while counts go through xpathCount. Six
        // characters of count( and the closing bracket are cut off: for the Tasks row, 30
        // characters become the 23 of the inner path.
        if (c.xpath.rfind("count(", 0) == 0) {
            std::string inner = c.xpath.substr(6, c.xpath.size() - 7);
            value = std::to_string(xpathCount(current->body, inner));
        } else {
            value = xpathText(current->body, c.xpath);
        }
        EXPECT_EQ(c.expected, value) << c.name << "\n" << current->body;
    }

    // A script whose last entry cannot be applied changes nothing, and the failure comes back to the
    // command's completion.
    auto before = client.http().Get("/_control/state");
    ASSERT_TRUE(before);
    // The first entry could be applied alone; the second removes an attribute that Layout does not
    // have. The POST still answers 200, because the batch itself is well formed and the failure
    // belongs to the command.
    ASSERT_EQ(200, client.post({"<__Type>ChangeState</__Type><response-id>bad-change</response-id><DiffScript>" +
                                diff("Modified", "/AppStatus/", "Broken", false) +
                                diff("Removed", "/Layout/missing", "", true) + "</DiffScript>"}));
    // The earlier changes had no response-id, so the first completion found on the stream is the
    // one for bad-change.
    auto response = stream->waitForDescription("CommandResponses");
    ASSERT_TRUE(response);
    EXPECT_EQ("bad-change", xpathText(response->data, "/*/response-id"));
    EXPECT_NE(std::string::npos, xpathText(response->data, "/*/response-exception/Message").find("missing"));
    auto after = client.http().Get("/_control/state");
    ASSERT_TRUE(after);
    // The whole documents are compared, so a Broken left in AppStatus by the first entry, or any
    // other trace of the script, would be noticed.
    EXPECT_EQ(before->body, after->body);
}
