#pragma once
// What the subscriber's side takes of a publisher's offer (Media.cpp): SDP text in, SDP text out, no pipeline.
//
// No state, any thread.
#include <optional>
#include <string>

namespace kits::video {

// A publisher's offer as the subscriber's webrtcbin takes it: each media section keeps only the payload types the
// pipelines decode (VP8 video, Opus audio), and the sections of a bundle carry its first section's ICE credentials.
// None, with the reason, when a section holds nothing this side plays (or is not video or audio) or the text is not
// SDP: such an offer is refused whole.
std::optional<std::string> playableOffer(const std::string& sdp, std::string& reason);

}  // namespace kits::video
