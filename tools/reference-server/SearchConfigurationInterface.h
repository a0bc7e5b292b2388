#pragma once
#include <httplib.h>

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "AudioVideo.h"

namespace refserver {

// The search choices and the study browser's configuration in the application's HTTP interface (README.md): the
// repositories of the study catalogue as JSON ("/zentile/data/repositories", servers of protocol 3.0 and later
// only) and as XML ("/zentile/dicom/repositories"), and the study-browser configuration document
// ("/zentile/clinicalapps/studybrowser.xml") with every element the client reads, and the image-exchange actions as
// a JSON array ("/zentile/configurator/app/imageexchange"), and the audio-video collaborations ("/zentile/av/...",
// AudioVideo.h). Every route answers only to a
// signed-in cookie (401 otherwise). /_control/configuration scripts failures, replacement bodies and content
// types per route and reads the requests received.
//
// Thread-safe: routes run on pool threads; the scripts and the request record sit under one mutex.
class SearchConfigurationInterface {
public:
    using SignedIn = std::function<bool(const httplib::Request&)>;
    using Protocol = std::function<std::string()>;

    SearchConfigurationInterface(SignedIn signedIn, Protocol protocol);
    void install(httplib::Server& http);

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
        std::string target;  // path and query as they arrived
    };

    // Records the request, then answers: 401 without a sign-in, 404 for the JSON list of an older protocol, the
    // route's script, or the built-in answer.
    void serve(const std::string& route, const httplib::Request& req, httplib::Response& res);
    void handleControl(const httplib::Request& req, httplib::Response& res);
    void handleControlRead(const httplib::Request& req, httplib::Response& res);

    SignedIn _signedIn;
    Protocol _protocol;
    std::mutex _mutex;
    std::map<std::string, Script> _scripts;
    std::deque<Record> _records;
    bool _audioVideoEnabled = true;  // what the built-in document's "AudioVideoEnabled" says
    AudioVideoCollaborations _audioVideo;
};

} // namespace refserver
