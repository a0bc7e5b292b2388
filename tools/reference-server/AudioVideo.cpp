#include "AudioVideo.h"

#include "Crypto.h"
#include "VideoService.h"
#include "Xml.h"

#include <vector>

namespace refserver {

namespace {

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

AudioVideoCollaborations::AudioVideoCollaborations() { _apiKey = "avkey-" + randomDigits(8); }

AudioVideoCollaborations::Collaboration AudioVideoCollaborations::create() {
    std::lock_guard lock(_mutex);
    Collaboration collaboration;
    collaboration.id = "avc-" + randomDigits(12);
    collaboration.sessionId = "avsession-" + randomDigits(16);
    collaboration.token = "avtoken-" + randomDigits(32);
    // The key names the video service that admits the call, so a client needs nothing else to find it.
    const std::string service = VideoService::shared().address();
    collaboration.apiKey = service.empty() ? _apiKey : _apiKey + "@" + service;
    VideoService::shared().admit(collaboration.apiKey, collaboration.sessionId, collaboration.token);
    _collaborations[collaboration.id] = collaboration;
    return collaboration;
}

std::optional<AudioVideoCollaborations::Collaboration> AudioVideoCollaborations::find(const std::string& id) const {
    std::lock_guard lock(_mutex);
    auto found = _collaborations.find(id);
    if (found == _collaborations.end()) return std::nullopt;
    return found->second;
}

void AudioVideoCollaborations::withdraw(const std::string& id) {
    std::lock_guard lock(_mutex);
    auto found = _collaborations.find(id);
    if (found == _collaborations.end()) return;
    VideoService::shared().withdraw(found->second.apiKey, found->second.sessionId);
    _collaborations.erase(found);
}

std::string AudioVideoCollaborations::collaborationIdDocument(const Collaboration& collaboration,
                                                              const std::string& root, int entries) {
    return mapDocument(root, {{"collaborationId", collaboration.id}}, entries);
}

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
