/*
 * Serves the repositories, the study browser's configuration, the image-exchange actions and the
 * audio-video calls, each of which can be scripted over a control route. The routes meet in
 * serve(), which settles who is asking, records the request, copies the route's script under the
 * mutex and builds the answer without it. Someone not signed in but taking part in a session gets
 * a narrower answer from serveParticipant(). The control handlers write the scripts and read the
 * records under that same mutex, so a new script counts from the next request on.
 */
#include "SearchConfigurationInterface.h"

#include "Catalogue.h"
#include "Crypto.h"
#include "ImageExchange.h"
#include "SignIns.h"

#include <cctype>
#include <cstdio>
#include <set>
#include <vector>

namespace refserver {

namespace {

// Requests that end in a refusal are recorded too, so the list grows with every call to a served
// route; past this number the oldest goes.
constexpr std::size_t kMaxRecords = 1000;

void answer(httplib::Response& res, int status, const std::string& text, const std::string& type = "text/plain") {
    res.status = status;
    res.set_content(text, type);
}

// For JSON a quote or backslash gets a backslash in front; for XML "&", "<" and the double quote
// become entities. The single quote is left alone, so an XML attribute filled from here has to
// stand in double quotes. The text a"b becomes a\"b in JSON and a&quot;b in XML.
std::string escaped(const std::string& text, bool json) {
    std::string out;
    for (char c : text) {
        if (json && (c == '"' || c == '\\')) {
            out += '\\';
            out += c;
        } else if (!json && c == '&') {
            out += "&amp;";
        } else if (!json && c == '<') {
            out += "&lt;";
        } else if (!json && c == '"') {
            out += "&quot;";
        } else {
            out += c;
        }
    }
    return out;
}

// The catalogue's repositories, in the order their first study is listed.
std::vector<std::string> repositories() {
    std::vector<std::string> names;
    // The set tells whether a name has come up before, while the vector keeps the order: studies
    // in A, B, A give A, B. That order matters, because repositoriesJSON() preselects the first
    // name.
    std::set<std::string> seen;
    for (const auto& study : catalogue().studies)
        if (seen.insert(study.repository).second) names.push_back(study.repository);
    return names;
}

// Searches cover the first repository unless the user chooses otherwise.
std::string repositoriesJSON() {
    std::string out = "{\"repositories\":[";
    const auto names = repositories();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The comma goes before each entry but the first. Names A and B give
        // {"name":"A","defaultIsSelected":true},{"name":"B","defaultIsSelected":false}, and a
        // catalogue without studies gives an empty array.
        out += (i ? "," : "") + std::string("{\"name\":\"") + escaped(names[i], true) +
               "\",\"defaultIsSelected\":" + (i == 0 ? "true" : "false") + "}";
    }
    return out + "]}";
}

// The same names in the same order as the JSON list, but without a default selection.
std::string repositoriesXML() {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<RepositoryList>";
    for (const auto& name : repositories()) out += "<Repository>" + escaped(name, false) + "</Repository>";
    return out + "</RepositoryList>\n";
}

// Compares the parts as numbers, so "10.0" is newer than "3.0", which a comparison of texts would
// get wrong. A missing minor part counts as 0: "3" passes for 3.0 and "2.9" does not. A text that
// does not start with a number is older than everything.
bool isSameOrNewerProtocol(const std::string& protocol, int major, int minor) {
    int a = 0, b = 0;
    if (std::sscanf(protocol.c_str(), "%d.%d", &a, &b) < 1) return false;
    return a > major || (a == major && b >= minor);
}

// The names a control setting may use after its dot, as in "fail.studybrowser"; they are also the
// keys of the scripts. A new route needs its name here, a path in install() and a branch in
// serve(), whose last branch would otherwise answer it with the study browser's document.
const char* kRoutes[] = {"datarepositories", "dicomrepositories", "studybrowser", "imageexchange",
                         "imageexchangeurl", "avcollaborations", "avcollaboration"};

// These two routes alone take the "root" setting and a "count" of entries, and along with the
// study browser they are open to a session's participants.
bool isAudioVideoRoute(const std::string& route) { return route == "avcollaborations" || route == "avcollaboration"; }

// An XML name of letters, digits, "-", "_" and ".", starting with a letter: a scripted root stays well-formed.
bool isElementName(const std::string& name) {
    // The cast keeps bytes above 127 from reaching isalpha() as negative numbers, for which its
    // behaviour is undefined.
    if (name.empty() || name.size() > 64 || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
    return true;
}


} // namespace

// Built once and handed out by reference, so serve() edits a copy. The text
// "<AudioVideoEnabled>true</AudioVideoEnabled>" must stay in it exactly as written: serve()
// searches for it to switch the flag off, and replace() throws if the search finds nothing.
const std::string& SearchConfigurationInterface::defaultStudyBrowserDocument() {
    // Both forms of the dictation and image-exchange entries: clients read the newer ones and pass the older over.
    static const std::string document = R"(<?xml version="1.0" encoding="UTF-8"?>
<Configuration>
  <URLLaunch>
    <RestrictedLaunchMode>false</RestrictedLaunchMode>
  </URLLaunch>
  <SupportedModalities>
    <Modality Name="CT" DefaultVisibility="True"/>
    <Modality Name="MR" DefaultVisibility="True"/>
    <Modality Name="US" DefaultVisibility="False"/>
    <Modality Name="XA" DefaultVisibility="False"/>
    <Modality Name="CR" DefaultVisibility="False"/>
    <Modality Name="DX" DefaultVisibility="False"/>
    <Modality Name="MG" DefaultVisibility="False"/>
    <Modality Name="NM" DefaultVisibility="False"/>
    <Modality Name="PT" DefaultVisibility="False"/>
  </SupportedModalities>
  <SearchCriteriaDefaults>
    <AllowUnboundedSearch>false</AllowUnboundedSearch>
    <WarnOnUnboundedSearch>true</WarnOnUnboundedSearch>
    <ModalitiesInStudy>CT</ModalitiesInStudy>
  </SearchCriteriaDefaults>
  <InactivityTimers>
    <LogoutTimer>30</LogoutTimer>
  </InactivityTimers>
  <DictationInformation>
    <Type>nusa</Type>
    <LicenseGUID>3f2c1a9e-7b4d-4e21-9c8a-5d6e7f809a1b</LicenseGUID>
    <PartnerGUID>8a7b6c5d-4e3f-4a2b-9c1d-0e9f8a7b6c5d</PartnerGUID>
    <ApplicationName>Orvix</ApplicationName>
  </DictationInformation>
  <NusaDictationLicenses>
    <LicenseGUID>legacy-licence</LicenseGUID>
    <PartnerGUID>legacy-partner</PartnerGUID>
  </NusaDictationLicenses>
  <ImageExchangeInformation>
    <Type>kestine</Type>
    <ServerURL>https://exchange.invalid/upload</ServerURL>
    <Authenticate>exchange-token-5f1e2d3c</Authenticate>
  </ImageExchangeInformation>
  <Kestine>
    <ServerURL>https://legacy-exchange.invalid/upload</ServerURL>
    <Authenticate>legacy-exchange-token</Authenticate>
  </Kestine>
  <SearchFieldsVisibility>
    <ShowStudyDescription>true</ShowStudyDescription>
    <ShowReferringPhysician>true</ShowReferringPhysician>
    <ShowPatientBirthDate>false</ShowPatientBirthDate>
  </SearchFieldsVisibility>
  <AudioVideoServerInfo>
    <AudioVideoEnabled>true</AudioVideoEnabled>
  </AudioVideoServerInfo>
</Configuration>
)";
    return document;
}

// Both callbacks are kept and asked again on each request, so a changed sign-in or protocol
// version shows in the next answer.
SearchConfigurationInterface::SearchConfigurationInterface(SignedIn signedIn, Protocol protocol)
    : _signedIn(std::move(signedIn)), _protocol(std::move(protocol)) {}

bool SearchConfigurationInterface::isRoute(const std::string& route) {
    for (const char* known : kRoutes)
        if (route == known) return true;
    return false;
}

// Each path is tied to the route name that serve() branches on. The handlers hold this object's
// address, so it must outlive the server's use of them. The bracketed part of a pattern reaches
// serve() as req.matches[1], the id asked for.
void SearchConfigurationInterface::install(httplib::Server& http) {
    auto route = [this](std::string name) {
        // The name is captured by value, since the parameter is gone by the time a request comes
        // in.
        return [this, name](const httplib::Request& req, httplib::Response& res) { serve(name, req, res); };
    };
    http.Get("/zentile/data/repositories", route("datarepositories"));
    http.Get("/zentile/dicom/repositories", route("dicomrepositories"));
    http.Get("/zentile/clinicalapps/studybrowser.xml", route("studybrowser"));
    http.Get("/zentile/configurator/app/imageexchange", route("imageexchange"));
    http.Get(R"(/zentile/imageexchange/(.+))", route("imageexchangeurl"));
    http.Get("/zentile/av/collaborations", route("avcollaborations"));
    http.Get(R"(/zentile/av/collaboration/(.+))", route("avcollaboration"));
    installImageExchangePages(http);
    http.Post("/_control/configuration", [this](const httplib::Request& req, httplib::Response& res) {
        handleControl(req, res);
    });
    http.Get("/_control/configuration", [this](const httplib::Request& req, httplib::Response& res) {
        handleControlRead(req, res);
    });
}

// serve() reads the participants without the mutex, so they have to be set before requests arrive.
// When "of" is set, "adoptAudioVideoCollaboration" must be too: serveParticipant() calls it
// without testing it first.
void SearchConfigurationInterface::setParticipants(Participants participants) {
    _participants = std::move(participants);
}

// Answers every configuration route, and the order of its checks decides which answer wins:
// sign-in, then the protocol version, then a scripted failure, then the content. A stranger thus
// gets 401 even where a failure is scripted.
void SearchConfigurationInterface::serve(const std::string& route, const httplib::Request& req,
                                         httplib::Response& res) {
    const std::optional<std::string> user = _signedIn(req);
    const bool signedIn = user.has_value();
    // Only the audio-video configuration and calls are a participant's; every other route stays a stranger's.
    std::optional<Participant> participant;
    // Looked up just for those who are not signed in; a signed-in user who also takes part in a
    // session is answered as a user.
    if (!signedIn && _participants.of && (route == "studybrowser" || isAudioVideoRoute(route)))
        participant = _participants.of(req);
    Script script;
    Script actions;  // the image-exchange list, which the address answer follows
    bool audioVideoEnabled = true;
    {
        // Recording comes before any check, so refused requests can be read back as well. The
        // scripts are copied out here, which keeps the building of the answer, with its calls into
        // other parts, outside the lock.
        std::lock_guard lock(_mutex);
        _records.push_back({route, req.get_header_value("Accept"), signedIn, participant.has_value(), req.target});
        if (_records.size() > kMaxRecords) _records.pop_front();
        if (auto found = _scripts.find(route); found != _scripts.end()) script = found->second;
        if (auto found = _scripts.find("imageexchange"); found != _scripts.end()) actions = found->second;
        audioVideoEnabled = _audioVideoEnabled;
    }
    if (!signedIn && !participant) {
        answer(res, 401, "Sign in first");
        return;
    }
    // Before protocol 3.0 this route answers as if it did not exist, whatever is scripted for it.
    // The JSON list is thus for newer versions, while the XML list is served at every version.
    if (route == "datarepositories" && !isSameOrNewerProtocol(_protocol(), 3, 0)) {
        answer(res, 404, "Not found");
        return;
    }
    // A failure replaces the whole answer with a plain text. The "status" setting differs: it
    // changes the number and leaves the body in place, as the last line of this function shows.
    if (script.failStatus != 0) {
        answer(res, script.failStatus, "Scripted failure (" + std::to_string(script.failStatus) + ")");
        return;
    }
    if (participant) {
        // False means that nothing has been answered yet, and the participant then gets the same
        // 401 as a stranger.
        if (!serveParticipant(route, *participant, script, audioVideoEnabled, req, res))
            answer(res, 401, "Sign in first");
        return;
    }
    std::string body;
    std::string type;
    if (route == "datarepositories") {
        body = repositoriesJSON();
        type = "application/json";
    } else if (route == "dicomrepositories") {
        body = repositoriesXML();
        type = "text/xml";
    } else if (route == "imageexchange") {
        body = imageExchangeActionsDocument(script.count);
        type = "application/json";
    } else if (route == "imageexchangeurl") {
        // Looks the id up in the list that the "imageexchange" route would give now, scripted body
        // or built-in, so that an address matches the actions a client was shown.
        const std::string document = actions.body.value_or(imageExchangeActionsDocument(actions.count));
        auto address = imageExchangeAddressAnswer(document, req.matches[1], req);
        // A scripted body answers even for an unknown id. The body then stays empty here and the
        // scripted one takes its place at the end.
        if (!address && !script.body) {
            answer(res, 404, "No image exchange action of that id");
            return;
        }
        body = address.value_or("");
        type = "application/json";
    } else if (route == "avcollaborations") {
        const auto cookie = SignIns::cookie(req);
        // The user is present here: a request without one was refused or went to
        // serveParticipant() above. The call is given a digest of the cookie, not the cookie
        // itself, and an empty text when there is none.
        const auto made = _audioVideo.create(*user, cookie ? sha256(*cookie) : std::string());
        if (!made) {
            answer(res, 429, "Too many audio-video calls: end one first");
            return;
        }
        body = AudioVideoCollaborations::collaborationIdDocument(*made, script.root, script.entries);
        type = "text/xml";
    } else if (route == "avcollaboration") {
        auto collaboration = _audioVideo.find(req.matches[1]);
        // Its maker, and the members of the sessions it was named in; to anyone else it is an id never made.
        if (collaboration && collaboration->creator != *user &&
            !(_participants.connectedTo && _participants.connectedTo(*user, collaboration->sessions)))
            collaboration.reset();
        // An id that was never made and a call this user has no part in give the same 404. As with
        // the image exchange, a scripted body still gets through.
        if (!collaboration && !script.body) {
            answer(res, 404, "No audio-video collaboration of that id");
            return;
        }
        if (collaboration)
            body = AudioVideoCollaborations::collaborationDetailsDocument(*collaboration, script.root, script.entries);
        type = "text/xml";
    } else {
        body = defaultStudyBrowserDocument();
        // Changes the copy in "body", so the shared default document keeps its flag on for later
        // requests. A scripted body takes precedence over this, so the "audiovideo" setting does
        // not show in it.
        if (!audioVideoEnabled) {
            static const std::string kOn = "<AudioVideoEnabled>true</AudioVideoEnabled>";
            body.replace(body.find(kOn), kOn.size(), "<AudioVideoEnabled>false</AudioVideoEnabled>");
        }
        type = "text/xml";
    }
    // Each part of the script overrides on its own: with a type alone, the built-in body goes out
    // under that type, and with a body alone, the scripted text keeps the route's usual type.
    answer(res, script.status, script.body.value_or(body), script.type.value_or(type));
}

// Answers a session's participant who is not signed in. True means the response is complete, false
// that nothing was written and the caller has to refuse. Scripted status, type, root and entries
// count here, but a scripted body is left out on all three routes.
bool SearchConfigurationInterface::serveParticipant(const std::string& route, const Participant& participant,
                                                    const Script& script, bool audioVideoEnabled,
                                                    const httplib::Request& req, httplib::Response& res) {
    std::string body;
    if (route == "studybrowser") {
        // The flag alone: the rest of the document (dictation licences, the image exchange's token) is the
        // signed-in user's, and a scripted body is never a participant's either.
        body = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Configuration><AudioVideoServerInfo>"
                           "<AudioVideoEnabled>") +
               (audioVideoEnabled ? "true" : "false") + "</AudioVideoEnabled></AudioVideoServerInfo></Configuration>\n";
    } else if (route == "avcollaborations") {
        // The session's call, never one of the participant's own: it finds what the host made, or makes the one
        // the host then finds in the shared state, so both end up in the same call.
        const auto id = _participants.adoptAudioVideoCollaboration(
            participant.session,
            [&](const std::string& known) {
                // Accepts a known id when its call still exists and names this session. An id that
                // belongs to another session's call is turned down here.
                const auto found = _audioVideo.find(known);
                return found && found->sessions.count(participant.session) != 0;
            },
            [&] { return _audioVideo.createFor(participant.session).id; });
        // There may be no id, or the call may have gone since the id was handed over; both end in
        // the caller's 401.
        const auto collaboration = id ? _audioVideo.find(*id) : std::nullopt;
        if (!collaboration) return false;
        body = AudioVideoCollaborations::collaborationIdDocument(*collaboration, script.root, script.entries);
    } else if (route == "avcollaboration") {
        // Just the id held in the session's state is looked up. Any other id gives the same 401,
        // whether or not a call of that id exists.
        if (participant.audioVideoCollaborationId.empty() || req.matches[1] != participant.audioVideoCollaborationId)
            return false;
        auto collaboration = _audioVideo.find(participant.audioVideoCollaborationId);
        // An id copied into the session's state by someone other than its maker lends nothing.
        if (collaboration && !collaboration->sessions.count(participant.session)) collaboration.reset();
        // The id was the session's own, but its call is gone or does not name the session. This is
        // answered here with 404, hence the true.
        if (!collaboration) {
            answer(res, 404, "No audio-video collaboration of that id");
            return true;
        }
        body = AudioVideoCollaborations::collaborationDetailsDocument(*collaboration, script.root, script.entries);
    } else {
        // serve() looks for a participant on the three routes above alone, so a route added there
        // stays refused to participants until it gets a branch here.
        return false;
    }
    answer(res, script.status, body, script.type.value_or("text/xml"));
    return true;
}

// Applies the settings one at a time under the mutex, so a request being served sees the script
// from before or after the whole change. A setting that is refused ends the work with 400, but
// those already applied stay.
void SearchConfigurationInterface::handleControl(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(_mutex);
    // "clear" goes first, whatever its place in the query, so a query can clear and script at once.
    if (req.get_param_value("clear") == "true") {
        // Audio-video calls made so far are not touched: a clear resets scripts, records and the
        // flag, and the ids of those calls can still be found.
        _scripts.clear();
        _records.clear();
        _audioVideoEnabled = true;
    }
    for (const auto& [key, value] : req.params) {
        // Splits at the first dot: "fail.studybrowser" is the setting "fail" for the route
        // "studybrowser". A key without a dot has an empty route, which isRoute() refuses, so
        // "clear" and "audiovideo" have to be dealt with before that test.
        const auto dot = key.find('.');
        const std::string setting = key.substr(0, dot);
        const std::string route = dot == std::string::npos ? "" : key.substr(dot + 1);
        if (key == "clear") {
            continue;
        } else if (key == "audiovideo") {
            if (value != "on" && value != "off") {
                answer(res, 400, "audiovideo is on or off");
                return;
            }
            _audioVideoEnabled = value == "on";
        } else if (!isRoute(route)) {
            answer(res, 400, "Unknown setting " + key);
            return;
        } else if (setting == "fail" || setting == "status") {
            // Text that is no number keeps the -1 and is refused by the range check. A 0 means
            // different things: "fail" stores it, which ends the failure, while "status" turns it
            // into 200.
            int status = -1;
            try {
                status = std::stoi(value);
            } catch (const std::exception&) {
            }
            if (setting == "status" && status == 0) status = 200;
            if (status != 0 && (status < 200 || status > 599)) {
                answer(res, 400, "A status runs from 200 to 599 (a failure of 0 clears it)");
                return;
            }
            (setting == "fail" ? _scripts[route].failStatus : _scripts[route].status) = status;
        } else if (setting == "body") {
            // "body": the request's body becomes the route's answer; "default": the built-in answer comes back.
            _scripts[route].body = value == "body" ? std::optional<std::string>(req.body) : std::nullopt;
        } else if (setting == "count" && route == "imageexchange") {
            // Starting from 0 is enough to have a bad number refused, because the range begins at
            // 1.
            int count = 0;
            try {
                count = std::stoi(value);
            } catch (const std::exception&) {
            }
            if (count < 1 || count > 5) {
                answer(res, 400, "The built-in list has one to five actions");
                return;
            }
            _scripts[route].count = count;
        } else if (setting == "count" && isAudioVideoRoute(route)) {
            // Starts from -1, not 0, because zero entries is a valid setting and a bad number must
            // not pass for it.
            int entries = -1;
            try {
                entries = std::stoi(value);
            } catch (const std::exception&) {
            }
            if (entries < 0 || entries > 4) {
                answer(res, 400, "An audio-video answer has zero to four entries");
                return;
            }
            _scripts[route].entries = entries;
        } else if (setting == "root" && isAudioVideoRoute(route)) {
            // Checked when it is set, because serve() hands the root on to the documents without
            // looking at it again.
            if (!isElementName(value)) {
                answer(res, 400, "A root is an XML name of letters, digits, '-', '_' and '.'");
                return;
            }
            _scripts[route].root = value;
        } else if (setting == "type") {
            // The word "default" brings the route's own type back; any other text is sent as the
            // content type just as it stands.
            _scripts[route].type = value == "default" ? std::nullopt : std::optional<std::string>(value);
        } else {
            answer(res, 400, "Unknown setting " + key);
            return;
        }
    }
    answer(res, 200, "ok");
}

// Lists the requests oldest first, those refused among them. The Accept header and the target come
// from the client and need escaping to fit in an attribute; the route is one of the fixed names
// given in install().
void SearchConfigurationInterface::handleControlRead(const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(_mutex);
    std::string out = "<requests>";
    for (const auto& record : _records) {
        out += "<request route=\"" + record.route + "\" accept=\"" + escaped(record.accept, false) + "\" signedIn=\"" +
               (record.signedIn ? "true" : "false") + "\" participant=\"" + (record.participant ? "true" : "false") +
               "\" target=\"" + escaped(record.target, false) + "\"/>";
    }
    res.set_content(out + "</requests>", "text/xml");
}

} // namespace refserver
