// Collaborations of the server-side application: only the owner, with its own signed-in session cookie, starts
// one; the share it makes is opened from a browser through a redirect to the application's launch address; the
// owner's end, or the end of its connection, withdraws it.
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>

using namespace refserver::test;

namespace {

std::string sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    std::string out;
    char hex[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        out += hex;
    }
    return out;
}

struct UsersFile {
    UsersFile() {
        char name[] = "/tmp/refserver-collaboration-XXXXXX";
        int fd = mkstemp(name);
        path = name;
        std::ofstream(path) << "host:" << sha256Hex("host-password") << "\nguest:" << sha256Hex("guest-password") << "\n";
        close(fd);
    }
    ~UsersFile() { std::remove(path.c_str()); }
    std::string path;
};

// The signed-in "JSESSIONID" of a form login.
std::string signIn(int port, const std::string& user, const std::string& password) {
    httplib::Client http("127.0.0.1", port);
    auto answer = http.Post("/login", httplib::Params{{"j_username", user}, {"j_password", password}});
    if (!answer) return {};
    std::smatch match;
    const std::string field = answer->get_header_value("Set-Cookie");
    return std::regex_search(field, match, std::regex("JSESSIONID=([^;]+)")) ? match[1].str() : std::string();
}

std::string startCommand(const std::string& responseId, const std::optional<std::string>& cookie) {
    std::string command = "<__Type>StartCollaboration</__Type><response-id>" + responseId +
                          "</response-id><password></password><timeout>86400000</timeout>";
    if (cookie) command += "<SessionCookie>" + *cookie + "</SessionCookie>";
    return command;
}

std::string state(SessionClient& client) {
    auto answer = client.http().Get("/_control/state?session=" + client.sessionKey());
    return answer ? answer->body : std::string();
}

// Status and "Location" of a GET as they are on the wire (the HTTP client library decodes "Location").
std::pair<int, std::string> browserGet(int port, const std::string& path) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return {-1, {}};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                    "\r\nConnection: close\r\n\r\n";
        if (send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(got));
        }
    }
    close(fd);
    std::smatch status;
    if (!std::regex_search(answer, status, std::regex("^HTTP/1\\.1 ([0-9]{3})"))) return {-1, {}};
    std::smatch location;
    const bool found = std::regex_search(answer, location, std::regex("\r\nLocation: ([^\r]*)\r\n"));
    return {std::stoi(status[1].str()), found ? location[1].str() : std::string()};
}

// The server's standard error, which it inherits from this process, goes to a file while this lives.
class CapturedServerLog {
public:
    CapturedServerLog() : _saved(dup(2)) {
        char name[] = "/tmp/refserver-log-XXXXXX";
        _fd = mkstemp(name);
        _path = name;
        std::fflush(stderr);
        dup2(_fd, 2);
    }
    ~CapturedServerLog() {
        restore();
        close(_fd);
        std::remove(_path.c_str());
    }
    void restore() {
        if (_saved < 0) return;
        std::fflush(stderr);
        dup2(_saved, 2);
        close(_saved);
        _saved = -1;
    }
    std::string text() const {
        std::ifstream in(_path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    int _saved;
    int _fd = -1;
    std::string _path;
};

TEST(ReferenceServerCollaboration, OnlyTheOwnersSignedInCookieStartsAShareThatABrowserIsSentOnFrom) {
    UsersFile users;
    CapturedServerLog log;
    ServerProcess server({"--users", users.path, "--verbose"});
    SessionClient host(server.port(), "host", "host-password");
    auto hostStream = connectedSession(host);
    ASSERT_TRUE(hostStream);
    const std::string hostCookie = signIn(server.port(), "host", "host-password");
    const std::string guestCookie = signIn(server.port(), "guest", "guest-password");
    ASSERT_FALSE(hostCookie.empty());
    ASSERT_FALSE(guestCookie.empty());

    // Another user's cookie, one the server never gave, or none: the command fails and nothing changes.
    const std::optional<std::string> refused[] = {"JSESSIONID=" + guestCookie, std::string("JSESSIONID=forged"),
                                                  hostCookie, std::nullopt};
    int attempt = 0;
    for (const auto& cookie : refused) {
        const std::string id = "refused-" + std::to_string(attempt++);
        ASSERT_EQ(200, host.post({startCommand(id, cookie)}));
        auto response = hostStream->waitFor([&](const StreamPart& part) {
            return part.header("Content-Description") == "CommandResponses" && part.data.find(id) != std::string::npos;
        });
        ASSERT_TRUE(response) << id;
        EXPECT_EQ(1, xpathCount(response->data, "//response-exception")) << id;
        EXPECT_EQ(0, xpathCount(state(host), "//Collaboration/Started")) << id;
    }

    ASSERT_EQ(200, host.post({startCommand("accepted", "JSESSIONID=" + hostCookie)}));
    auto started = hostStream->waitFor([](const StreamPart& part) {
        return part.header("Content-Description") == "DiffScript" && part.data.find("/Collaboration/Started") != std::string::npos;
    });
    ASSERT_TRUE(started);
    const std::string now = state(host);
    EXPECT_EQ("true", xpathText(now, "//Collaboration/Started"));
    EXPECT_FALSE(xpathText(now, "//Collaboration/DataAccessToken").empty());
    const std::string shareUrl = xpathText(now, "//Collaboration/ShareURL");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(shareUrl, match, std::regex(server.baseUrl() + "/zentile/share/([0-9a-f-]{36})")))
        << shareUrl;
    const std::string token = match[1];

    // A browser is sent on to the application, without signing in, from either form of the link.
    const std::string launch = "orvix://127.0.0.1:" + std::to_string(server.port()) + "/zentile/share/" + token;
    EXPECT_EQ(browserGet(server.port(), "/launch?action=joincollaboration&CollaborationToken=" + token +
                                            "&share_password=a%26b"),
              (std::pair<int, std::string>{302, launch + "?share_password=a%26b"}));
    EXPECT_EQ(browserGet(server.port(), "/zentile/orvix/share/" + token + "?share_password="),
              (std::pair<int, std::string>{302, launch + "?share_password="}));
    EXPECT_EQ(browserGet(server.port(), "/launch?action=other&CollaborationToken=" + token).first, 404);
    EXPECT_EQ(browserGet(server.port(), "/launch?action=joincollaboration&CollaborationToken=00000000-0000-0000-0000-000000000000").first, 404);

    // A participant joins with the command's empty password; it cannot end the host's collaboration.
    SessionClient guest(server.port(), "guest", "guest-password");
    guest.join(shareUrl, "");
    auto guestStream = guest.openStream();
    ASSERT_EQ(200, guest.post({"<__Type>ConnectSession</__Type>"}));
    ASSERT_TRUE(guestStream->waitForDescription("ApplicationState"));
    ASSERT_EQ(200, guest.post({"<__Type>EndCollaboration</__Type><response-id>guest-end</response-id>"}));
    auto guestEnd = guestStream->waitForDescription("CommandResponses");
    ASSERT_TRUE(guestEnd);
    EXPECT_EQ(1, xpathCount(guestEnd->data, "//response-exception"));
    EXPECT_EQ("true", xpathText(state(host), "//Collaboration/Started"));

    // The owner's connection ends: the share goes and the participant hears that the collaboration stopped.
    EXPECT_EQ(200, host.disconnect());
    auto stopped = guestStream->waitFor([](const StreamPart& part) {
        return part.header("Content-Description") == "DiffScript" && part.data.find("false") != std::string::npos &&
               part.data.find("/Collaboration/Started") != std::string::npos;
    });
    EXPECT_TRUE(stopped);
    EXPECT_EQ(browserGet(server.port(), "/zentile/orvix/share/" + token + "?share_password=").first, 404);

    // The server's log (with a line for every request) names neither the cookies nor the share.
    server.stop();
    log.restore();
    const std::string written = log.text();
    EXPECT_NE(written.find("GET launch 302"), std::string::npos) << written;
    EXPECT_NE(written.find("StartCollaboration refused"), std::string::npos) << written;
    for (const std::string& secret : {hostCookie, guestCookie, token}) EXPECT_EQ(written.find(secret), std::string::npos) << written;
}

} // namespace

namespace {

// A share of the host's connection with the password "letmein", made as the framework's share request makes one.
httplib::Result postShare(SessionClient& host) {
    return host.http().Post("/zentile/share", host.auth(),
                            "<Share><shareUrl></shareUrl><password>letmein</password><criteria></criteria>"
                            "<shareMethod>Response</shareMethod><timeout>3600</timeout><connectionUrl>" +
                                host.sessionAddress() + "</connectionUrl></Share>",
                            "text/xml");
}

// A guest brings no sign-in: the share's token and password are its credentials, and the cookie its join hands it
// opens that one connection and nothing else of the server.
TEST(ReferenceServerCollaboration, AGuestJoinsByTheInvitationAloneUnderTheNameItGave) {
    UsersFile users;
    ServerProcess server({"--users", users.path});
    SessionClient host(server.port(), "host", "host-password");
    auto hostStream = connectedSession(host);
    ASSERT_TRUE(hostStream);
    auto share = postShare(host);
    ASSERT_TRUE(share);
    const std::string shareUrl = xpathText(share->body, "/Share/shareUrl");

    SessionClient guest(server.port(), "", "");
    EXPECT_THROW(guest.join(shareUrl, "wrong"), std::runtime_error);
    guest.join(shareUrl, "letmein");
    EXPECT_EQ(host.sessionKey(), guest.sessionKey());
    auto guestStream = guest.openStream();
    ASSERT_EQ(200, guest.post({"<__Type>ConnectSession</__Type>"}));
    auto guestState = guestStream->waitForDescription("ApplicationState");
    ASSERT_TRUE(guestState);
    EXPECT_EQ(2, xpathCount(guestState->data, "//Collaboration/Sessions/*"));

    // The name and address the guest gave are its own entries; the host sees them.
    const std::string own = "/Zentile/Collaboration/Sessions/SessionId-" + guidOfConnection(guest.connectionNumber());
    ASSERT_EQ(200, guest.post({"<__Type>ChangeState</__Type><DiffScript><Diff><Type>Modified</Type><Path>" + own +
                               "/UserInfo/name/</Path><Value>Ann Participant</Value></Diff><Diff><Type>Modified</Type>"
                               "<Path>" + own + "/UserInfo/email/</Path><Value>ann@example.org</Value></Diff>"
                               "</DiffScript>"}));
    auto named = hostStream->waitFor([](const StreamPart& part) {
        return part.header("Content-Description") == "DiffScript" && part.data.find("Ann Participant") != std::string::npos;
    });
    ASSERT_TRUE(named);
    const std::string now = state(host);
    EXPECT_EQ("ann@example.org", xpathText(now, "//Collaboration/Sessions/*[UserInfo/name='Ann Participant']/UserInfo/email"));

    // The guest's cookie opens no new session, no share and no other connection; a made-up one opens nothing.
    httplib::Client http("127.0.0.1", server.port());
    const httplib::Headers guestCookie = guest.auth();
    ASSERT_FALSE(guestCookie.empty());
    auto application = http.Post("/zentile/app?name=imageviewer", guestCookie, "", 0, "text/xml");
    ASSERT_TRUE(application);
    EXPECT_EQ(401, application->status);
    auto shareAgain = http.Post("/zentile/share", guestCookie, share->body, "text/xml");
    ASSERT_TRUE(shareAgain);
    EXPECT_EQ(401, shareAgain->status);
    SessionClient intruder(server.port(), "", "");
    intruder.adopt(host.sessionAddress());
    auto hostPath = SessionClient::pathOf(host.sessionAddress());
    hostPath.replace(hostPath.find("/app"), 4, "/app/in");
    for (const auto& headers : {guestCookie, httplib::Headers{{"Cookie", "ZTGUEST=forged"}}}) {
        auto other = http.Post(hostPath, headers, "0\r\n\r\n", "text/xml");
        ASSERT_TRUE(other);
        EXPECT_EQ(401, other->status);
    }

    // Leaving: the host sees the guest go.
    EXPECT_EQ(200, guest.disconnect());
    auto gone = hostStream->waitFor([](const StreamPart& part) {
        return part.header("Content-Description") == "DiffScript" && part.data.find("Removed") != std::string::npos;
    });
    EXPECT_TRUE(gone);
    EXPECT_EQ(1, xpathCount(state(host), "//Collaboration/Sessions/*"));
}

} // namespace

namespace {

// A share of the host's connection started with its own signed-in cookie, and a guest that joined it by the
// invitation alone and has its state: what the guest may read outside its connection.
class ParticipantReadsTest : public ::testing::Test {
protected:
    ParticipantReadsTest()
        : server({"--users", users.path}), host(server.port(), "host", "host-password"), guest(server.port(), "", ""),
          http("127.0.0.1", server.port()) {}

    void SetUp() override {
        hostStream = connectedSession(host);
        ASSERT_TRUE(hostStream);
        hostCookie = {{"Cookie", "JSESSIONID=" + signIn(server.port(), "host", "host-password")}};
        ASSERT_EQ(200, host.post({startCommand("start", hostCookie.begin()->second)}));
        ASSERT_TRUE(hostStream->waitFor([](const StreamPart& part) {
            return part.header("Content-Description") == "DiffScript" && part.data.find("/Collaboration/ShareURL") != std::string::npos;
        }));
        guest.join(xpathText(state(host), "//Collaboration/ShareURL"), "");
        guestStream = guest.openStream();
        ASSERT_EQ(200, guest.post({"<__Type>ConnectSession</__Type>"}));
        ASSERT_TRUE(guestStream->waitForDescription("ApplicationState"));
        guestCookie = guest.auth();
        ASSERT_FALSE(guestCookie.empty());
    }

    // A new audio-video collaboration made by the signed-in host: its id.
    std::string makeCall() {
        auto made = http.Get("/zentile/av/collaborations", hostCookie);
        const auto id = made ? xpathTexts(made->body, "/map/entry/string[2]") : std::vector<std::string>{};
        EXPECT_EQ(id.size(), 1u);
        return id.empty() ? std::string() : id[0];
    }
    // The call's four values as the request's client is answered them; empty when it is refused.
    std::vector<std::string> details(const std::string& id, const httplib::Headers& headers) {
        auto answer = http.Get("/zentile/av/collaboration/" + id, headers);
        if (!answer || answer->status != 200) return {};
        return xpathTexts(answer->body, "/map/entry/string[2]");
    }
    // The calls whose credentials the video service admits.
    int admittedCalls() {
        auto answer = http.Get("/_control/video");
        std::smatch match;
        static const std::regex kCalls(R"("calls":(\d+))");
        return answer && std::regex_search(answer->body, match, kCalls) ? std::stoi(match[1].str()) : -1;
    }
    int status(const std::string& path, const httplib::Headers& headers) {
        auto answer = http.Get(path, headers);
        return answer ? answer->status : -1;
    }

    UsersFile users;
    ServerProcess server;
    SessionClient host;
    SessionClient guest;
    httplib::Client http;
    std::unique_ptr<StreamReader> hostStream;
    std::unique_ptr<StreamReader> guestStream;
    httplib::Headers hostCookie;
    httplib::Headers guestCookie;
};

TEST_F(ParticipantReadsTest, AParticipantGetsTheAudioVideoFlagAndItsSessionsCallOnly) {
    const std::string call = makeCall();
    const std::string otherCall = makeCall();
    ASSERT_EQ(200, host.post({"<__Type>ChangeState</__Type><DiffScript><Diff><Type>Modified</Type><Path>"
                              "/Collaboration/AudioVideoCollaborationId</Path><Value>" + call + "</Value></Diff>"
                              "</DiffScript>"}));
    ASSERT_TRUE(guestStream->waitFor([&](const StreamPart& part) { return part.data.find(call) != std::string::npos; }));

    // The configuration cut to the audio-video flag: nothing of the dictation licence or the image exchange.
    auto document = http.Get("/zentile/clinicalapps/studybrowser.xml", guestCookie);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->status, 200);
    EXPECT_EQ(xpathTexts(document->body, "/Configuration/AudioVideoServerInfo/AudioVideoEnabled"),
              std::vector<std::string>{"true"});
    EXPECT_EQ(xpathCount(document->body, "//*"), 3) << document->body;
    const std::string full = http.Get("/zentile/clinicalapps/studybrowser.xml", hostCookie)->body;
    for (const char* secret : {"//DictationInformation/LicenseGUID", "//NusaDictationLicenses/LicenseGUID",
                               "//ImageExchangeInformation/Authenticate", "//Kestine/Authenticate"}) {
        const std::string value = xpathText(full, secret);
        ASSERT_FALSE(value.empty()) << secret;
        EXPECT_EQ(document->body.find(value), std::string::npos) << secret;
    }
    ASSERT_EQ(http.Post("/_control/configuration?audiovideo=off", "", "text/plain")->status, 200);
    EXPECT_EQ(xpathTexts(http.Get("/zentile/clinicalapps/studybrowser.xml", guestCookie)->body,
                         "/Configuration/AudioVideoServerInfo/AudioVideoEnabled"),
              std::vector<std::string>{"false"});
    ASSERT_EQ(http.Post("/_control/configuration?clear=true", "", "text/plain")->status, 200);

    // The session's call, as the host has it; asked for a new one, it is that call again.
    const auto hostsView = details(call, hostCookie);
    ASSERT_EQ(hostsView.size(), 4u);
    EXPECT_EQ(details(call, guestCookie), hostsView);
    auto made = http.Get("/zentile/av/collaborations", guestCookie);
    ASSERT_TRUE(made);
    EXPECT_EQ(xpathTexts(made->body, "/map/entry/string[2]"), std::vector<std::string>{call});

    // Another call, every other route, a forged cookie and no cookie at all: refused as strangers are.
    const httplib::Headers forged{{"Cookie", "ZTGUEST=forged"}};
    struct Case {
        std::string path;
        httplib::Headers headers;
    } refused[] = {
        {"/zentile/av/collaboration/" + otherCall, guestCookie},
        {"/zentile/av/collaboration/avc-unknown", guestCookie},
        {"/zentile/data/repositories", guestCookie},
        {"/zentile/dicom/repositories", guestCookie},
        {"/zentile/configurator/app/imageexchange", guestCookie},
        {"/zentile/imageexchange/share-with-patient?StudyInstanceUID=1", guestCookie},
        {"/zentile/clinicalapps/studybrowser.xml", forged},
        {"/zentile/av/collaboration/" + call, forged},
        {"/zentile/av/collaborations", forged},
        {"/zentile/clinicalapps/studybrowser.xml", {}},
        {"/zentile/av/collaboration/" + call, {}},
        {"/zentile/av/collaborations", {}},
    };
    for (const Case& c : refused) EXPECT_EQ(status(c.path, c.headers), 401) << c.path;
    const std::string record = http.Get("/_control/configuration")->body;
    // Since the record was cleared: the guest's requests of its routes, whatever their answer; no stranger's.
    EXPECT_EQ(xpathCount(record, "/requests/request[@participant='true']"), 4) << record;

    const int callsBefore = admittedCalls();
    // The host ends the collaboration: the participant, still connected, is a stranger again.
    ASSERT_EQ(200, host.post({"<__Type>EndCollaboration</__Type>"}));
    ASSERT_TRUE(guestStream->waitFor([](const StreamPart& part) {
        return part.data.find("/Collaboration/Started") != std::string::npos && part.data.find("false") != std::string::npos;
    }));
    for (const std::string& path : {std::string("/zentile/clinicalapps/studybrowser.xml"), "/zentile/av/collaboration/" + call,
                                    std::string("/zentile/av/collaborations")})
        EXPECT_EQ(status(path, guestCookie), 401) << path;
    // The call ended with the share: its credentials are forgotten, here and by the video service.
    EXPECT_TRUE(details(call, hostCookie).empty()) << "the call outlived its share";
    EXPECT_EQ(admittedCalls(), callsBefore - 1);
}

// The call named in the host's shared session, as the host's client names it.
TEST_F(ParticipantReadsTest, ACallsCredentialsGoToItsSessionsMembersAndNeverToAnotherUser) {
    const std::string call = makeCall();
    const auto hostsView = details(call, hostCookie);
    ASSERT_EQ(hostsView.size(), 4u);
    const std::string token = hostsView[1];

    // Another account, signed in on its own: it knows the id, as anyone who read a log line or the state may.
    const httplib::Headers other{{"Cookie", "JSESSIONID=" + signIn(server.port(), "guest", "guest-password")}};
    auto refused = [&](const char* when) {
        auto answer = http.Get("/zentile/av/collaboration/" + call, other);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 404) << when;
        EXPECT_EQ(answer->body.find(token), std::string::npos) << when;
    };
    refused("made, not named anywhere");
    // Named in another session of that user's own, by that user: the id is not theirs to lend.
    SessionClient ownSession(server.port(), "guest", "guest-password");
    auto ownStream = connectedSession(ownSession);
    ASSERT_TRUE(ownStream);
    const std::string nameCall = "<__Type>ChangeState</__Type><DiffScript><Diff><Type>Modified</Type><Path>"
                                 "/Collaboration/AudioVideoCollaborationId</Path><Value>" + call + "</Value></Diff>"
                                 "</DiffScript>";
    ASSERT_EQ(200, ownSession.post({nameCall}));
    ASSERT_EQ(xpathText(state(ownSession), "//Collaboration/AudioVideoCollaborationId"), call);
    refused("named by that user in a session of its own");
    ASSERT_EQ(200, host.post({nameCall}));
    ASSERT_TRUE(guestStream->waitFor([&](const StreamPart& part) { return part.data.find(call) != std::string::npos; }));
    refused("named by its maker in a session the user is not in");
    EXPECT_EQ(details(call, guestCookie), hostsView) << "the session's participant";

    // The same account joins the host's share with its own sign-in: a member of the session, it is told.
    SessionClient member(server.port(), "guest", "guest-password");
    member.join(xpathText(state(host), "//Collaboration/ShareURL"), "");
    EXPECT_EQ(details(call, other), hostsView);
    ASSERT_EQ(200, member.disconnect());
    refused("after its connection to the session ended");
}

TEST_F(ParticipantReadsTest, ASessionsCallsEndWithItAndAUsersCallsAreBounded) {
    const int before = admittedCalls();
    auto name = [&](const std::string& id) {
        return host.post({"<__Type>ChangeState</__Type><DiffScript><Diff><Type>Modified</Type><Path>"
                          "/Collaboration/AudioVideoCollaborationId</Path><Value>" + id + "</Value></Diff></DiffScript>"});
    };
    // Retries, or a loop: the oldest calls named nowhere make way, and the user never holds more than the bound.
    std::vector<std::string> made;
    for (int i = 0; i < 200; ++i) made.push_back(makeCall());
    EXPECT_EQ(admittedCalls(), before + 16);
    EXPECT_TRUE(details(made.front(), hostCookie).empty()) << "the oldest made way";
    EXPECT_EQ(details(made.back(), hostCookie).size(), 4u);

    // The session names a call, then another: the earlier one ends, and its members follow the new id.
    const std::string first = made.back(), second = made[made.size() - 2];
    ASSERT_EQ(200, name(first));
    ASSERT_TRUE(guestStream->waitFor([&](const StreamPart& part) { return part.data.find(first) != std::string::npos; }));
    ASSERT_EQ(200, name(second));
    ASSERT_TRUE(guestStream->waitFor([&](const StreamPart& part) { return part.data.find(second) != std::string::npos; }));
    EXPECT_TRUE(details(first, hostCookie).empty()) << "the session's earlier call outlived the new one";
    EXPECT_EQ(admittedCalls(), before + 15);
    EXPECT_EQ(details(second, guestCookie).size(), 4u);

    // The sign-in that made them ends: the calls named nowhere end with it, the session's goes on.
    ASSERT_TRUE(http.Get("/logout", hostCookie));
    EXPECT_EQ(admittedCalls(), before + 1);
    EXPECT_EQ(details(second, guestCookie).size(), 4u);

    // The session ends: so does its call.
    ASSERT_EQ(200, guest.disconnect());
    ASSERT_EQ(200, host.disconnect());
    EXPECT_EQ(admittedCalls(), before);
}

TEST_F(ParticipantReadsTest, AParticipantThatFindsNoCallNamesTheOneTheHostThenFinds) {
    auto made = http.Get("/zentile/av/collaborations", guestCookie);
    ASSERT_TRUE(made);
    ASSERT_EQ(made->status, 200);
    const auto ids = xpathTexts(made->body, "/map/entry/string[2]");
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_TRUE(hostStream->waitFor([&](const StreamPart& part) {
        return part.header("Content-Description") == "DiffScript" && part.data.find(ids[0]) != std::string::npos;
    })) << "the host's copy of the state names it";
    EXPECT_EQ(xpathText(state(host), "//Collaboration/AudioVideoCollaborationId"), ids[0]);
    EXPECT_EQ(xpathTexts(http.Get("/zentile/av/collaborations", guestCookie)->body, "/map/entry/string[2]"), ids)
        << "asked again, the same call";
    const auto call = details(ids[0], guestCookie);
    ASSERT_EQ(call.size(), 4u);
    EXPECT_EQ(details(ids[0], hostCookie), call);

    // The host's connection ends, and the share with it: so does what the participant may read.
    ASSERT_EQ(200, host.disconnect());
    ASSERT_TRUE(guestStream->waitFor([](const StreamPart& part) {
        return part.data.find("/Collaboration/Started") != std::string::npos && part.data.find("false") != std::string::npos;
    }));
    EXPECT_EQ(status("/zentile/av/collaboration/" + ids[0], guestCookie), 401);
    EXPECT_EQ(status("/zentile/clinicalapps/studybrowser.xml", guestCookie), 401);
    EXPECT_TRUE(details(ids[0], hostCookie).empty()) << "the call outlived its share";
}

} // namespace

namespace {

// A share made with POST /zentile/share outlives its creator's connections; what it lends a guest beyond its own
// connection ends with the last of them.
TEST(ReferenceServerCollaboration, AGuestsReadsEndWithTheLastConnectionOfTheSharesCreator) {
    UsersFile users;
    ServerProcess server({"--users", users.path});
    SessionClient host(server.port(), "host", "host-password");
    auto hostStream = connectedSession(host);
    ASSERT_TRUE(hostStream);
    auto share = postShare(host);
    ASSERT_TRUE(share);
    const std::string shareUrl = xpathText(share->body, "/Share/shareUrl");
    SessionClient guest(server.port(), "", "");
    guest.join(shareUrl, "letmein");
    SessionClient hostAgain(server.port(), "host", "host-password");
    hostAgain.join(shareUrl, "letmein");

    httplib::Client http("127.0.0.1", server.port());
    const std::string configuration = "/zentile/clinicalapps/studybrowser.xml";
    EXPECT_EQ(200, http.Get(configuration, guest.auth())->status);
    EXPECT_EQ(200, host.disconnect());
    EXPECT_EQ(200, http.Get(configuration, guest.auth())->status) << "another connection of the creator's is there";
    EXPECT_EQ(200, hostAgain.disconnect());
    EXPECT_EQ(401, http.Get(configuration, guest.auth())->status);
    EXPECT_EQ(200, guest.disconnect()) << "the guest's own connection still lasted";
}

} // namespace
