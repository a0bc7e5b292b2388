/*
 * Keeps the audio-video calls in one map by id and mirrors each of them in the shared video
 * service, which is told to admit a call's credentials when it is made and to drop them when it
 * ends. A call starts through create() for a user or createFor() for a session, then gains and
 * loses session names through named() and unnamed(). The various ending methods differ only in
 * which calls they pick; each removes them through withdrawLocked(), so map and video service stay
 * in step. The public methods that touch the map take _mutex, and the private helpers expect it
 * held.
 */
#include "AudioVideo.h"

#include "Crypto.h"
#include "VideoService.h"
#include "Xml.h"

#include <vector>

namespace refserver {

namespace {

// Writes at most `count` entries, and none for zero or a negative count. A count above the number
// of entries writes them all, so asking for 4 from a one-entry map gives one.
std::string mapDocument(const std::string& root, const std::vector<std::pair<std::string, std::string>>& entries,
                        int count) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">";
    for (int i = 0; i < count && i < static_cast<int>(entries.size()); ++i) {
        out += "<entry><string>" + xml::escape(entries[i].first) + "</string><string>" + xml::escape(entries[i].second) +
               "</string></entry>";
    }
    return out + "</" + root + ">\n";
}

} // namespace

namespace {
// OpenSSL's random bytes, as every other credential of the server: one logged id tells nothing of the others.
std::string randomDigits(std::size_t digits) { return randomHex((digits + 1) / 2).substr(0, digits); }
} // namespace

// The key's random part is drawn once, so all calls made by this object share it.
AudioVideoCollaborations::AudioVideoCollaborations() { _apiKey = "avkey-" + randomDigits(8); }

// The caller must hold _mutex, as this reads the map and advances _made. It fills in the
// credentials and registers them with the video service, but leaves it to the caller to set the
// owner and store the call.
AudioVideoCollaborations::Collaboration AudioVideoCollaborations::make() {
    Collaboration collaboration;
    // A fresh id, however unlikely a repeat of 48 random bits is: an id names one call for the server's life.
    do collaboration.id = "avc-" + randomDigits(12);
    while (_collaborations.count(collaboration.id));
    collaboration.sessionId = "avsession-" + randomDigits(16);
    collaboration.token = "avtoken-" + randomDigits(32);
    collaboration.made = ++_made;
    // The key names the video service that admits the call, so a client needs nothing else to find it.
    const std::string service = VideoService::shared().address();
    // Without a running service address the key stays bare; otherwise it takes the form
    // "avkey-0123abcd@ADDRESS".
    collaboration.apiKey = service.empty() ? _apiKey : _apiKey + "@" + service;
    VideoService::shared().admit(collaboration.apiKey, collaboration.sessionId, collaboration.token);
    return collaboration;
}

std::optional<AudioVideoCollaborations::Collaboration> AudioVideoCollaborations::create(const std::string& creator,
                                                                                       const std::string& signIn) {
    std::lock_guard lock(_mutex);
    std::size_t held = 0;
    // One pass counts the user's calls and finds the unnamed one with the lowest `made`, that is
    // the oldest. If 16 are held and those made 5th and 9th are unnamed, the 5th is withdrawn and
    // the new call brings the count back to 16.
    auto oldestUnnamed = _collaborations.end();
    for (auto entry = _collaborations.begin(); entry != _collaborations.end(); ++entry) {
        if (entry->second.creator != creator) continue;
        ++held;
        if (entry->second.sessions.empty() &&
            (oldestUnnamed == _collaborations.end() || entry->second.made < oldestUnnamed->second.made))
            oldestUnnamed = entry;
    }
    if (held >= kMaxCallsPerUser) {
        // A retry's earlier calls, named nowhere, make way; calls that sessions run are never taken from them.
        if (oldestUnnamed == _collaborations.end()) return std::nullopt;
        withdrawLocked(oldestUnnamed);
    }
    Collaboration collaboration = make();
    collaboration.creator = creator;
    collaboration.signIn = signIn;
    _collaborations[collaboration.id] = collaboration;
    return collaboration;
}

// Creator and sign-in stay empty, so the call counts toward no user's limit, and named() cannot
// add further sessions to it. It lasts as long as this one session keeps it.
AudioVideoCollaborations::Collaboration AudioVideoCollaborations::createFor(const std::string& sessionKey) {
    std::lock_guard lock(_mutex);
    Collaboration collaboration = make();
    collaboration.sessions.insert(sessionKey);
    _collaborations[collaboration.id] = collaboration;
    return collaboration;
}

// Returns a copy, which the caller can use without the lock; the call itself may have ended by
// then.
std::optional<AudioVideoCollaborations::Collaboration> AudioVideoCollaborations::find(const std::string& id) const {
    std::lock_guard lock(_mutex);
    auto found = _collaborations.find(id);
    if (found == _collaborations.end()) return std::nullopt;
    return found->second;
}

void AudioVideoCollaborations::withdrawLocked(std::map<std::string, Collaboration>::iterator found) {
    // Has to come before the erase, which destroys the credentials it reads. The iterator is
    // invalid once this method returns.
    VideoService::shared().withdraw(found->second.apiKey, found->second.sessionId);
    _collaborations.erase(found);
}

void AudioVideoCollaborations::withdraw(const std::string& id) {
    std::lock_guard lock(_mutex);
    auto found = _collaborations.find(id);
    if (found != _collaborations.end()) withdrawLocked(found);
}

void AudioVideoCollaborations::named(const std::string& id, const std::string& sessionKey, const std::string& user) {
    std::lock_guard lock(_mutex);
    auto found = _collaborations.find(id);
    // An empty user is refused explicitly, because it would otherwise match the empty creator of a
    // call made by createFor(). Naming a call twice from one session changes nothing, as the
    // sessions form a set.
    if (found != _collaborations.end() && !user.empty() && found->second.creator == user)
        found->second.sessions.insert(sessionKey);
}

void AudioVideoCollaborations::unnamed(const std::string& id, const std::string& sessionKey) {
    std::lock_guard lock(_mutex);
    auto found = _collaborations.find(id);
    // A session that did not name the call has no effect, so a new call that nobody has named yet
    // is not ended by a stray request.
    if (found == _collaborations.end() || found->second.sessions.erase(sessionKey) == 0) return;
    if (found->second.sessions.empty()) withdrawLocked(found);
}

void AudioVideoCollaborations::shareEnded(const std::string& id, const std::string& sessionKey) {
    std::lock_guard lock(_mutex);
    auto found = _collaborations.find(id);
    // Unlike unnamed(), this ends the call even if other sessions still name it.
    if (found != _collaborations.end() && found->second.sessions.count(sessionKey)) withdrawLocked(found);
}

void AudioVideoCollaborations::sessionEnded(const std::string& sessionKey) {
    std::lock_guard lock(_mutex);
    for (auto entry = _collaborations.begin(); entry != _collaborations.end();) {
        // Fetched first because withdrawLocked() may erase the current entry; erasing from a map
        // leaves the other iterators valid.
        auto next = std::next(entry);
        // Both tests are needed: the first passes over calls this session did not name, including
        // those still waiting for a first session, and the second spares calls that another
        // session names.
        if (entry->second.sessions.erase(sessionKey) != 0 && entry->second.sessions.empty()) withdrawLocked(entry);
        entry = next;
    }
}

void AudioVideoCollaborations::signInEnded(const std::string& signIn) {
    std::lock_guard lock(_mutex);
    for (auto entry = _collaborations.begin(); entry != _collaborations.end();) {
        auto next = std::next(entry);
        // An empty digest matches nothing, since calls made by createFor() carry an empty one.
        // Calls that a session names outlive the sign-in.
        if (!signIn.empty() && entry->second.signIn == signIn && entry->second.sessions.empty()) withdrawLocked(entry);
        entry = next;
    }
}

std::string AudioVideoCollaborations::collaborationIdDocument(const Collaboration& collaboration,
                                                              const std::string& root, int entries) {
    return mapDocument(root, {{"collaborationId", collaboration.id}}, entries);
}

// The order of the entries is part of the answer, as `entries` cuts from the end: 2 leaves the id
// and the token, without the session id and key.
std::string AudioVideoCollaborations::collaborationDetailsDocument(const Collaboration& collaboration,
                                                                   const std::string& root, int entries) {
    return mapDocument(root,
                       {{"collaborationId", collaboration.id},
                        {"token", collaboration.token},
                        {"sessionId", collaboration.sessionId},
                        {"apiKey", collaboration.apiKey}},
                       entries);
}

} // namespace refserver
