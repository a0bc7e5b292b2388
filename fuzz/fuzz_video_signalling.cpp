// The video service's signalling messages as the call kit reads them: any bytes are refused or read without a
// crash and twice alike, never beyond the size limits; and what the kit itself writes of a description or a
// candidate it reads back as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/video/Signalling.h"

namespace sig = kits::video::signalling;

namespace {

bool same(const sig::Message& a, const sig::Message& b) {
    return a.type == b.type && a.connection == b.connection && a.stream == b.stream && a.name == b.name &&
           a.peer == b.peer && a.sdp == b.sdp && a.candidate == b.candidate && a.reason == b.reason &&
           a.publisher == b.publisher && a.mline == b.mline && a.connections.size() == b.connections.size() &&
           a.streams.size() == b.streams.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto message = sig::parse(text);
    const auto again = sig::parse(text);
    if (bool(message) != bool(again) || (message && !same(*message, *again))) std::abort();
    if (!message) return 0;
    if (size > sig::kMaxMessageBytes) std::abort();
    if (message->connections.size() > sig::kMaxListEntries || message->streams.size() > sig::kMaxListEntries)
        std::abort();
    for (const std::string* id : {&message->connection, &message->stream, &message->peer})
        if (id->size() > sig::kMaxIdBytes) std::abort();
    using T = sig::Message::Type;
    if (message->type == T::Offer || message->type == T::Answer) {
        const auto written = message->type == T::Offer ? sig::offer(message->peer, message->sdp)
                                                       : sig::answer(message->peer, message->sdp);
        const auto read = sig::parse(written);
        if (!read || read->peer != message->peer || read->sdp != message->sdp) std::abort();
    }
    if (message->type == T::Candidate) {
        const auto read = sig::parse(sig::candidate(message->peer, message->mline, message->candidate));
        if (!read || read->candidate != message->candidate || read->mline != message->mline) std::abort();
    }
    return 0;
}
