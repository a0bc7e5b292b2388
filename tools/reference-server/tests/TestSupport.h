#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ReferenceServerProcess.h"

namespace refserver::test {

// The built server binary, started on a free port for one test (with the user SessionClient signs in as) and
// stopped with SIGTERM at the end.
class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> extraArguments = {});

    int port() const { return _process.port(); }
    std::string baseUrl() const { return _process.baseURL(); }
    // Sends SIGTERM and waits for the exit; answers the exit status (as waitpid reports it).
    int stop() { return _process.stop().status; }

private:
    ReferenceServerProcess _process;
};

// One part as the clients' stream parser reads it.
struct StreamPart {
    std::map<std::string, std::string> headers;
    std::string data;
    std::string header(const std::string& name) const {
        auto found = headers.find(name);
        return found != headers.end() ? found->second : std::string();
    }
};

// Reads a response stream with the clients' rules: every batch starts with CR LF and a separator line,
// the boundary is learned from the first separator, bodies are exactly Content-Length bytes, each batch
// ends with the boundary followed by "--". Any deviation is a framing error.
class StrictStreamParser {
public:
    // Consumes bytes; answers the parts they completed. Sets `error` on a framing fault.
    std::vector<StreamPart> feed(const std::string& bytes);
    const std::string& boundary() const { return _boundary; }
    const std::string& error() const { return _error; }
    bool idle() const { return _state == 0 && _buffer.empty(); } // between batches, nothing pending

private:
    int _state = 0; // 0 start separator, 1 headers, 2 body, 3 separator after a body
    std::string _buffer;
    std::string _boundary;
    std::string _error;
    StreamPart _part;
};

// A client's response channel, read on a thread of its own.
class StreamReader {
public:
    // A client without a user name brings the cookie instead (a guest's).
    StreamReader(int port, const std::string& path, const std::string& user, const std::string& password,
                 const std::string& cookie = "");
    ~StreamReader();

    // Waits until a part satisfying `predicate` has arrived (looking at parts not yet taken); takes it.
    std::optional<StreamPart> waitFor(const std::function<bool(const StreamPart&)>& predicate,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(20));
    std::optional<StreamPart> waitForDescription(const std::string& description,
                                                 std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Waits until the server has ended the stream; answers whether it ended with the chunked end.
    bool waitForEnd(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Every part received so far, taken or not.
    std::vector<StreamPart> received();
    std::string framingError();
    int status();
    std::string contentType();

private:
    httplib::Client _client;
    std::thread _thread;
    std::mutex _mutex;
    std::condition_variable _changed;
    StrictStreamParser _parser;
    std::vector<StreamPart> _parts;
    std::vector<bool> _taken;
    bool _ended = false;
    bool _endedCleanly = false;
    int _status = 0;
    std::string _contentType;
};

// A client of the session protocol, over httplib.
// A JPEG picture decoded to grey (empty when it does not decode).
struct GreyPicture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};
GreyPicture decodeGrey(const std::string& jpeg);

// The lines of text the server drew at a corner of a picture ('l' top left, 'r' top right, 'b' bottom left), top to
// bottom, read with the server's own font at its size for pictures of this size; a line ends at the first cell that
// is no character or at two blanks, and trailing blanks are dropped.
std::vector<std::string> textLines(const GreyPicture& picture, char corner);
// The line of text whose first character's top left corner is at (x, y), read the same way.
std::string textAt(const GreyPicture& picture, int x, int y);

// The participant session id the clients make from a connection number (1: 01000000-0000-...).
std::string guidOfConnection(int number);

class SessionClient {
public:
    // A client with an empty user name sends no authorization: a guest, whose cookie from the join it brings.
    SessionClient(int port, std::string user = "demo", std::string password = "demo");

    // Posts the application address and confirms the session location; answers the session address.
    std::string acquire(const std::string& query = "name=imageviewer");
    // Joins through a share address: resolution, the join POST and the confirmation.
    std::string join(const std::string& shareUrl, const std::string& password);
    void adopt(const std::string& sessionAddress) { _sessionAddress = sessionAddress; }

    // Posts commands (each the inner XML of a "command" element) as one batch; answers the status.
    int post(const std::vector<std::string>& commands);
    int postRaw(const std::string& body);
    std::unique_ptr<StreamReader> openStream();
    int disconnect();

    const std::string& sessionAddress() const { return _sessionAddress; }
    std::string sessionKey() const;
    int connectionNumber() const;
    httplib::Client& http() { return _http; }
    httplib::Headers auth() const;

    static std::string pathOf(const std::string& url);

private:
    int _port;
    std::string _user;
    std::string _password;
    httplib::Client _http;
    std::string _sessionAddress;
    std::string _cookie; // "NAME=VALUE" that the join handed a guest
    int _sequence = 0;
};

// Acquires a session for the client, opens its response channel and connects the session; answers the channel once
// the state has arrived on it (nothing when it did not).
std::unique_ptr<StreamReader> connectedSession(SessionClient& client);

// XML helpers for assertions (libxml2, XPath).
std::vector<std::string> xpathTexts(const std::string& xml, const std::string& expression);
std::string xpathText(const std::string& xml, const std::string& expression);
int xpathCount(const std::string& xml, const std::string& expression);

// The "Cookie" header of the demo user's sign-in through "/login" on that client's server, or nothing when the
// sign-in sets no session cookie.
std::optional<httplib::Headers> demoSignInCookie(httplib::Client& http);

} // namespace refserver::test
