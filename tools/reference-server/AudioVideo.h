#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace refserver {

// The audio-video collaborations of the application's HTTP interface (README.md): "GET /zentile/av/collaborations"
// makes one and answers a map whose first entry holds its id; "GET /zentile/av/collaboration/ID" answers the id, a
// token, the call's session id and an API key in entries one to four. The values are random hex (OpenSSL's random bytes)
// behind a readable prefix; the key ends in "@" and the address of the video service (VideoService.h), which admits the call's members
// by these credentials. The routes, their sign-in
// check and their scripts are SearchConfigurationInterface's.
//
// A call belongs to the user who made it and to the rendering sessions it was named in by that user's connection (or
// made for, when a participant asked): only they are told its credentials, and it ends when the last of them no
// longer names it. A call named nowhere yet ends with the sign-in that made it, or when its user makes too many.
//
// Thread-safe: the collaborations sit under one mutex. Callers may hold the server's lock; this one is taken after it.
class AudioVideoCollaborations {
public:
    // The calls one user may hold at once; beyond them the oldest that no session names makes way, else none is made.
    static constexpr std::size_t kMaxCallsPerUser = 16;

    struct Collaboration {
        std::string id;
        std::string token;
        std::string sessionId;
        std::string apiKey;
        std::string creator;              // the user who made it ("" when made for a session's participant)
        std::string signIn;               // the digest of the sign-in cookie it was made with
        std::set<std::string> sessions;   // the rendering sessions whose state names it
        std::uint64_t made = 0;           // its place in the order calls were made
    };

    AudioVideoCollaborations();

    // A new collaboration of the signed-in user, with a session and a token of its own; the API key is the server's
    // one. Nothing when the user holds kMaxCallsPerUser calls that sessions name.
    std::optional<Collaboration> create(const std::string& creator, const std::string& signIn);
    // A new collaboration of a rendering session (a participant asked before the host named one).
    Collaboration createFor(const std::string& sessionKey);
    std::optional<Collaboration> find(const std::string& id) const;
    // The call has ended: its id is no longer found, and the video service admits no one by its credentials and
    // closes the connections of those it admitted by them.
    void withdraw(const std::string& id);

    // A connection of `user` named the call in the session's state: the session's members may read it from now on,
    // when the user is the one who made it (a call id copied by anyone else lends nothing).
    void named(const std::string& id, const std::string& sessionKey, const std::string& user);
    // The session's state names the call no more, or the session has ended: a call no session names any longer ends.
    void unnamed(const std::string& id, const std::string& sessionKey);
    // The session's share has ended: the call ends when the session was one of its own.
    void shareEnded(const std::string& id, const std::string& sessionKey);
    // The session has ended: every call it named ends unless another session names it.
    void sessionEnded(const std::string& sessionKey);
    // The sign-in has ended: the calls it made that no session names end.
    void signInEnded(const std::string& signIn);

    // The answer of "collaborations": a map (root element `root`) whose first entry names the id; `entries` (0 to 4)
    // cuts it to fewer.
    static std::string collaborationIdDocument(const Collaboration& collaboration, const std::string& root, int entries);
    // The answer of "collaboration/ID": entries id, token, sessionId, apiKey; the first `entries` (0 to 4) of them.
    static std::string collaborationDetailsDocument(const Collaboration& collaboration, const std::string& root,
                                                    int entries);

private:
    Collaboration make();  // under _mutex
    void withdrawLocked(std::map<std::string, Collaboration>::iterator found);

    mutable std::mutex _mutex;
    std::string _apiKey;
    std::uint64_t _made = 0;
    std::map<std::string, Collaboration> _collaborations;
};

} // namespace refserver
