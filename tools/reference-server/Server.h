#pragma once

#include "ApplicationInterface.h"
#include "Model.h"
#include "Multipart.h"
#include "Settings.h"
#include "Users.h"

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace refserver {

struct ImageStack;

// The reference server: session acquisition, the command and response channels, the shared state with
// its diff scripts, session storage, share links, and the /_control endpoints that tests drive.
//
// Threads: every HTTP request runs on a pool thread; one mutex (`_mutex`) guards all sessions, shares and
// records. Parts for a connection are framed under that mutex and queued on the connection's outbox, so
// every client sees the changes of its session in the order the server applied them.
class Server {
public:
    Server(Settings settings, Users users, xml::Doc initialState);

    // Binds 127.0.0.1 (port 0: a free one); answers the port, or -1.
    int bind();
    // Serves until `stop`.
    void serve();
    // From any thread: ends every response channel cleanly and makes `serve` return.
    void stop();

private:
    using Params = std::multimap<std::string, std::string>;
    // Parts to send once the current request's work is done, per connection, in order.
    using Outgoing = std::vector<std::pair<std::shared_ptr<Connection>, std::vector<Part>>>;

    void installRoutes();

    // Acquisition and session addresses.
    void handleApplicationAddress(const httplib::Request& req, httplib::Response& res);
    void handleConfirmation(const httplib::Request& req, httplib::Response& res);
    void handleDisconnect(const httplib::Request& req, httplib::Response& res);
    void handleCommands(const httplib::Request& req, httplib::Response& res);
    void handleResponseChannel(const httplib::Request& req, httplib::Response& res);

    // Share links.
    void handleCreateShare(const httplib::Request& req, httplib::Response& res);
    void handleDeleteShare(const httplib::Request& req, httplib::Response& res);
    void handleResolveShare(const httplib::Request& req, httplib::Response& res);
    void handleJoinShare(const httplib::Request& req, httplib::Response& res);
    // A share link opened in a browser: the redirect to the application's launch address (CollaborationCommands.cpp).
    void handleShareLaunch(const httplib::Request& req, httplib::Response& res);

    // Test control.
    void handleControlSessions(const httplib::Request& req, httplib::Response& res);
    void handleControlBatches(const httplib::Request& req, httplib::Response& res);
    void handleControlState(const httplib::Request& req, httplib::Response& res);
    void handleControlStorage(const httplib::Request& req, httplib::Response& res);
    void handleControlPush(const httplib::Request& req, httplib::Response& res);
    void handleControlDiff(const httplib::Request& req, httplib::Response& res);
    void handleControlRaw(const httplib::Request& req, httplib::Response& res);
    void handleControlEndStream(const httplib::Request& req, httplib::Response& res);
    void handleControlStream(const httplib::Request& req, httplib::Response& res);  // Stream.cpp
    void handleControlAcquire(const httplib::Request& req, httplib::Response& res);
    void handleControlAcquisitions(const httplib::Request& req, httplib::Response& res);

    // Scripted faults of acquisition (Faults.cpp).
    void recordAcquisition(const httplib::Request& req, const char* route);
    // The location of the next redirect of a script: this server's address, or `redirectHost`, padded as asked.
    std::string redirectLocation(const httplib::Request& req, const AcquisitionScript& rest,
                                 const std::string& application) const;
    // A 200 naming the location, or the HTTP redirect the script asks for.
    static void answerRedirect(httplib::Response& res, const std::string& location, const AcquisitionScript& script);

    // Commands (under _mutex).
    void dispatchCommand(Session& session, const std::shared_ptr<Connection>& connection, xmlNode* command,
                         Outgoing& outgoing);
    void viewCommand(Session& session, const std::shared_ptr<Connection>& connection, const std::string& type,
                     xmlNode* command, xmlNode* response);
    void inputEvent(Session& session, xmlNode* command);
    void connectSession(Session& session, const std::shared_ptr<Connection>& connection, xmlNode* command,
                        Outgoing& outgoing);
    void changeState(Session& session, const std::shared_ptr<Connection>& connection, xmlNode* command,
                     Outgoing& outgoing);
    void sessionStorage(Session& session, xmlNode* command, Outgoing& outgoing);
    void removeConnection(Session& session, int number, Outgoing& outgoing);
    // "StartCollaboration" and "EndCollaboration" (CollaborationCommands.cpp); answers whether it was one of them.
    bool collaborationCommand(Session& session, const std::shared_ptr<Connection>& connection, const std::string& type,
                              xmlNode* command, Outgoing& outgoing);
    // Withdraws the running collaboration's share and reports "/Collaboration/Started" "false".
    void endCollaboration(Session& session, Outgoing& outgoing);
    // The session's audio-video call ends with its share or with the session: the credentials its state names are
    // forgotten, and the video service closes the call's connections.
    void endAudioVideoCall(const Session& session);
    // The call the session's state names has changed from `before` (by the connection numbered `writer`, or the
    // server's own change): the new one becomes the session's when its maker wrote it, the earlier one is the
    // session's no more.
    void audioVideoCallRenamed(const Session& session, const std::string& before, int writer);
    // Participants of a viewer session newly marked removed get their end on the viewer clock, after the grace
    // (Collaboration.cpp); one still there then is ended as if it had left, its stream finished.
    void scheduleRemovedConnections(Session& session);
    void endRemovedConnection(Session& session, int number);
    // Cine frame lists ("GenerateCine", the frame requests, "DestroyCine"); frames are rendered by renderCine.
    void cineCommand(Session& session, const std::shared_ptr<Connection>& connection, const std::string& type,
                     xmlNode* command, Outgoing& outgoing);
    void renderCine(std::vector<CineJob> jobs);
    // /_control/viewer's holdCine=true|false: frame answers of the session held back, then released.
    void handleControlHoldCine(const httplib::Request& req, httplib::Response& res);

    // The imaging viewer application (Viewer.cpp), for sessions of a server started with --viewer.
    void setUpViewer(Session& session);
    // Answers whether the command was the viewer's; refusals and failures throw like the other commands.
    bool viewerCommand(Session& session, const std::shared_ptr<Connection>& connection, const std::string& type,
                       xmlNode* command, Outgoing& outgoing);
    // The viewer's client views (ClientViews.cpp): "SelectClientData" and "UpdateClientViewPosition".
    bool clientViewCommand(Session& session, const std::string& type, xmlNode* command, Outgoing& outgoing);
    // Whether a running session's "/Collaboration/DataAccessToken" is the token (never an empty one).
    bool isRunningSessionDataAccessToken(const std::string& token);
    void startViewerTask(Session& session, ViewerTask task, Outgoing& outgoing);
    void advanceViewerTask(Session& session, const std::string& guid, int stage, Outgoing& outgoing);
    void scheduleViewerStep(const Session& session, const ViewerTask& task, int stage);
    void showStack(Session& session, const std::string& viewGuid, const ImageStack& stack, int first, int last,
                   Outgoing& outgoing);
    void viewerSliceChanged(Session& session, const std::string& viewName, Outgoing& outgoing);
    // The viewer's mouse and keyboard on its views ("InputEvent"), and its "ZoomImage".
    void viewerInputEvent(Session& session, xmlNode* command);
    void viewerZoom(Session& session, const Connection& connection, xmlNode* command);
    // Measure mode's input on a 2D view (Measuring.cpp): answers whether the input was the mode's.
    bool measuringInputEvent(Session& session, const Connection& connection, xmlNode* command, Outgoing& outgoing);
    // The state the viewer answers to when a client changes it (the presets' selections, the slab's thickness, the
    // full quality): taken before a client's change is applied, and compared after it.
    std::vector<std::string> viewerWatchedValues(Session& session);
    void viewerStateChanged(Session& session, const std::vector<std::string>& before, Outgoing& outgoing);
    void runViewerClock();
    void handleControlViewer(const httplib::Request& req, httplib::Response& res);
    void handleControlLayout(const httplib::Request& req, httplib::Response& res);

    // Helpers (under _mutex unless noted).
    std::optional<std::string> authenticate(const httplib::Request& req, httplib::Response& res) const; // no lock
    // The guest whose cookie the request carries, for a request to that guest's own connection only.
    std::optional<std::string> guestOf(const httplib::Request& req) const; // no lock
    // The participant whose guest cookie the request carries, for any address, while the share it joined by runs
    // (not withdrawn, not expired), the share's creator is connected to the session and the guest's connection
    // lasts; with the audio-video collaboration its session's state names. Takes _mutex.
    std::optional<SearchConfigurationInterface::Participant> participantOf(const httplib::Request& req);
    // SearchConfigurationInterface::Participants::adoptAudioVideoCollaboration (CollaborationCommands.cpp). Takes _mutex.
    std::optional<std::string> adoptAudioVideoCollaboration(const std::string& sessionKey,
                                                            const std::function<bool(const std::string&)>& known,
                                                            const std::function<std::string()>& make);
    // "/Collaboration/AudioVideoCollaborationId" of the session's state, "" when it has none.
    static std::string audioVideoCollaborationIdOf(const Session& session);
    std::string origin(const httplib::Request& req) const;                                             // no lock
    std::string sessionAddress(const httplib::Request& req, const Session& session, int connection) const;
    Session* findSession(const std::string& key);
    Session* controlSession(const httplib::Request& req, httplib::Response& res);
    std::shared_ptr<Connection> findConnection(const httplib::Request& req, httplib::Response& res,
                                               Session*& session, const std::string& user);
    std::shared_ptr<Connection> addConnection(Session& session, const std::string& user);
    Session& createSession(const std::string& application, const std::string& prefix, const AcquisitionScript& script);
    void applyAndBroadcast(Session& session, const xmlNode* diffScript, int exceptConnection, Outgoing& outgoing);
    void queueParts(Outgoing& outgoing, const std::shared_ptr<Connection>& connection, std::vector<Part> parts);
    void queueStateParts(Outgoing& outgoing, const std::shared_ptr<Connection>& connection,
                         std::vector<Part> parts);
    void flush(const Session& session, Outgoing& outgoing);
    std::string stateDocument(const Session& session, const Connection& connection) const;
    // Rendering: due pictures are picked under _mutex, rendered without it, and queued under it again.
    std::vector<RenderJob> collectRenderJobs(Session& session);
    void render(std::vector<RenderJob> jobs);
    void recordBatch(const Session& session, int connection, std::string commandsXml);

    Settings _settings;
    Users _users;
    std::unique_ptr<ApplicationInterface> _application; // the application's HTTP interface, its own routes
    xml::Doc _initialState;
    std::string _boundary;
    httplib::Server _http;
    int _port = -1;
    std::atomic<bool> _stopping{false};

    std::mutex _mutex;
    std::condition_variable _batchRecorded;
    std::map<std::string, Session> _sessions;
    std::map<std::string, Share> _shares;
    // Connections ended by their user's DELETE ("application/key/number" to the user), the latest ones only, so
    // that a repeated DELETE of the same connection is answered as the first was.
    std::map<std::string, std::string> _deletedConnections;
    std::deque<std::string> _deletedOrder;
    std::map<std::string, JoinTicket> _tickets;
    // Guests who joined a share by its ticket alone: the digest of each one's cookie and the one connection
    // that cookie opens. Its own lock, as authenticate() runs before the handlers take _mutex.
    struct Guest {
        std::string sessionKey;
        int connection = 0;
        std::string user;
        std::string shareId; // the share it joined by: its end ends what the guest may read outside its connection
    };
    mutable std::mutex _guestsMutex;
    std::map<std::string, Guest> _guests;
    std::deque<BatchRecord> _batches;
    uint64_t _nextBatchIndex = 0;
    uint64_t _sessionsCreated = 0;
    int _nextConnection = 1;
    std::deque<AcquisitionScript> _scripts;
    std::vector<CineJob> _cineJobs; // asked for by the batch being handled, rendered once its lock is let go
    std::set<std::string> _cineHeldSessions; // sessions whose frame answers are held back
    std::vector<CineJob> _heldCineJobs;       // ... and what they asked for meanwhile
    std::deque<AcquisitionRecord> _acquisitions;
    // The viewer's due task steps, run by _viewerClock (under _mutex).
    std::multimap<Clock::time_point, ViewerStep> _viewerSteps;
    std::condition_variable _viewerStepsChanged;
    std::thread _viewerClock;
};

// The text of the guid that clients make from a connection number: its low 32 bits, least significant
// byte first, then zeros (1 -> 01000000-0000-0000-0000-000000000000).
std::string sessionIdForConnection(int number);

// The acquisition script that a request's query describes (see README.md).
AcquisitionScript scriptFromRequest(const httplib::Request& req);
// The query that carries a script on to the next answer of a redirect chain.
std::string scriptQuery(const AcquisitionScript& script);
// A 200 with the location in the header and body places the script names.
void answerLocation(httplib::Response& res, const std::string& location, AcquisitionScript::LocationIn where);
std::string percentEncode(const std::string& text);

} // namespace refserver
