#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace refserver {

// The audio-video collaborations of the application's HTTP interface (README.md): "GET /zentile/av/collaborations"
// makes one and answers a map whose first entry holds its id; "GET /zentile/av/collaboration/ID" answers the id, a
// token, the call's session id and an API key in entries one to four. The values are random hex (OpenSSL's random bytes)
// behind a readable prefix; the key ends in "@" and the address of the video service (VideoService.h), which admits the call's members
// by these credentials. The routes, their sign-in
// check and their scripts are SearchConfigurationInterface's.
//
// Thread-safe: the collaborations sit under one mutex.
class AudioVideoCollaborations {
public:
    struct Collaboration {
        std::string id;
        std::string token;
        std::string sessionId;
        std::string apiKey;
    };

    AudioVideoCollaborations();

    // A new collaboration with a session and a token of its own; the API key is the server's one.
    Collaboration create();
    std::optional<Collaboration> find(const std::string& id) const;
    // The call has ended: its id is no longer found, and the video service admits no one by its credentials and
    // closes the connections of those it admitted by them.
    void withdraw(const std::string& id);

    // The answer of "collaborations": a map (root element `root`) whose first entry names the id; `entries` (0 to 4)
    // cuts it to fewer.
    static std::string collaborationIdDocument(const Collaboration& collaboration, const std::string& root, int entries);
    // The answer of "collaboration/ID": entries id, token, sessionId, apiKey; the first `entries` (0 to 4) of them.
    static std::string collaborationDetailsDocument(const Collaboration& collaboration, const std::string& root,
                                                    int entries);

private:
    mutable std::mutex _mutex;
    std::string _apiKey;
    std::map<std::string, Collaboration> _collaborations;
};

} // namespace refserver
