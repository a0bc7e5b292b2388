#pragma once
#include <httplib.h>

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "AudioVideo.h"

namespace refserver {

// The search choices and the study browser's configuration in the application's HTTP interface (README.md): the
// repositories of the study catalogue as JSON ("/zentile/data/repositories", servers of protocol 3.0 and later
// only) and as XML ("/zentile/dicom/repositories"), and the study-browser configuration document
// ("/zentile/clinicalapps/studybrowser.xml") with every element the client reads, and the image-exchange actions as
// a JSON array ("/zentile/configurator/app/imageexchange"), and the audio-video collaborations ("/zentile/av/...",
// AudioVideo.h). Every route answers a signed-in cookie; a participant (below) gets the study-browser document
// cut to its audio-video flag and its own session's audio-video collaboration, and everyone else a 401. A call's
// details go to its maker and to the members and participants of the sessions it was named in, never to another
// signed-in user (404, as for an id never made).
// /_control/configuration scripts failures, replacement bodies and content types per route and reads the requests
// received.
//
// Thread-safe: routes run on pool threads; the scripts and the request record sit under one mutex.
class SearchConfigurationInterface {
public:
    // The user the request's sign-in cookie is signed in as.
    using SignedIn = std::function<std::optional<std::string>(const httplib::Request&)>;
    using Protocol = std::function<std::string()>;

    // A client that joined a running share by its invitation alone: no sign-in, only the cookie of its join.
    struct Participant {
        std::string session;                   // the key of the session it joined
        std::string audioVideoCollaborationId;  // what that session's state names ("" for none)
    };
    // What the server knows of participants (Server.h). Without them every participant is a stranger.
    struct Participants {
        // The request's participant, while the share it joined by runs and its connection lasts.
        std::function<std::optional<Participant>(const httplib::Request&)> of;
        // In one step under the server's lock: the id the session's state names when `known` accepts it, else the
        // id `make` gives, written into the state for every client of the session. Nothing once the session is gone.
        std::function<std::optional<std::string>(const std::string& session,
                                                 const std::function<bool(const std::string&)>& known,
                                                 const std::function<std::string()>& make)>
            adoptAudioVideoCollaboration;
        // Whether the user has a connection of its own in one of these sessions (a member of their shares).
        std::function<bool(const std::string& user, const std::set<std::string>& sessions)> connectedTo;
    };

    SearchConfigurationInterface(SignedIn signedIn, Protocol protocol);
    void install(httplib::Server& http);
    void setParticipants(Participants participants);
    // The calls, whose ends the sessions and sign-ins report.
    AudioVideoCollaborations& audioVideo() { return _audioVideo; }

    // The routes' names, for the scripts: datarepositories, dicomrepositories, studybrowser, imageexchange,
    // imageexchangeurl (the address of an action's exchange page, ImageExchange.h), avcollaborations and
    // avcollaboration (a new audio-video collaboration, one collaboration's details).
    static bool isRoute(const std::string& route);
    // The built-in study-browser configuration document.
    static const std::string& defaultStudyBrowserDocument();

private:
    struct Script {
        int failStatus = 0;               // an answer with this status and a text body instead
        int status = 200;                 // the status of the answer, scripted or not
        std::optional<std::string> body;  // a 200 with this body instead
        std::optional<std::string> type;  // the content type of the answer, scripted or not
        int count = 2;                    // imageexchange: how many of the built-in actions are listed
        int entries = 4;                  // avcollaborations, avcollaboration: how many map entries are answered
        std::string root = "map";         // avcollaborations, avcollaboration: the answer's root element
    };
    struct Record {
        std::string route;
        std::string accept;  // the request's "Accept" field
        bool signedIn = false;
        bool participant = false;
        std::string target;  // path and query as they arrived
    };

    // Records the request, then answers: 401 without a sign-in (or a participant's admission), 404 for the JSON list of an older protocol, the
    // route's script, or the built-in answer.
    void serve(const std::string& route, const httplib::Request& req, httplib::Response& res);
    // A participant's answers of the routes it is admitted to; false for a route or an id it is not.
    bool serveParticipant(const std::string& route, const Participant& participant, const Script& script,
                          bool audioVideoEnabled, const httplib::Request& req, httplib::Response& res);
    void handleControl(const httplib::Request& req, httplib::Response& res);
    void handleControlRead(const httplib::Request& req, httplib::Response& res);

    SignedIn _signedIn;
    Protocol _protocol;
    Participants _participants;
    std::mutex _mutex;
    std::map<std::string, Script> _scripts;
    std::deque<Record> _records;
    bool _audioVideoEnabled = true;  // what the built-in document's "AudioVideoEnabled" says
    AudioVideoCollaborations _audioVideo;
};

} // namespace refserver
