#pragma once
// The messages of the video service's signalling (tools/reference-server/README.md, "Video service"): JSON text
// frames over one WebSocket per session. parse() reads what the service sends and refuses, with a reason and never
// by throwing, anything that is not one whole message of a known type with every field it needs, of a sane size;
// the builders write what the kit sends.
//
// No state, any thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kits::video::signalling {

// Larger texts are refused before they are parsed.
inline constexpr std::size_t kMaxMessageBytes = 256 * 1024;
inline constexpr std::size_t kMaxIdBytes = 128;
inline constexpr std::size_t kMaxNameBytes = 512;
inline constexpr std::size_t kMaxListEntries = 256;

struct Member {
    std::string connection;
    std::string name;
};

struct Stream {
    std::string stream;
    std::string connection;
    std::string name;
};

struct Message {
    enum class Type {
        Joined,               // connection (this member's), connections, streams
        Refused,              // reason
        ConnectionCreated,    // connection, name
        ConnectionDestroyed,  // connection
        StreamCreated,        // stream, connection, name
        StreamDestroyed,      // stream
        Published,            // stream, publisher
        Subscriber,           // peer, stream: another member asks for a stream this one publishes
        Offer,                // peer, sdp
        Answer,               // peer, sdp
        Candidate,            // peer, mline, candidate
        PeerClosed,           // peer, reason
    };
    Type type = Type::Refused;
    std::string connection;
    std::string stream;
    std::string name;
    std::string peer;
    std::string sdp;
    std::string candidate;
    std::string reason;
    unsigned long long publisher = 0;
    int mline = 0;
    std::vector<Member> connections;
    std::vector<Stream> streams;
};

std::optional<Message> parse(std::string_view text, std::string* reason = nullptr);

std::string join(const std::string& apiKey, const std::string& sessionId, const std::string& token,
                 const std::string& name);
std::string publish(unsigned long long publisher, const std::string& name);
std::string unpublish(const std::string& stream);
std::string subscribe(const std::string& peer, const std::string& stream);
std::string unsubscribe(const std::string& peer);
std::string offer(const std::string& peer, const std::string& sdp);
std::string answer(const std::string& peer, const std::string& sdp);
std::string candidate(const std::string& peer, int mline, const std::string& candidate);
// Says only that this member still runs: the service takes a member it stops hearing from for gone.
std::string heartbeat();

}  // namespace kits::video::signalling
