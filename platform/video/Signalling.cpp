/*
 * Turns JSON texts into Message values and the kit's requests into JSON texts. On the way in,
 * parse bounds the size, parses the text and hands the result to read, which picks a branch by the
 * "type" field and fills only what that branch needs. The field helpers check presence, kind and
 * size and throw Refusal, which parse turns into a reason and an empty result. On the way out, the
 * builders list their fields and write serializes them, without the length checks that incoming
 * fields get.
 */
#include "platform/video/Signalling.h"

#include <nlohmann/json.hpp>

namespace kits::video::signalling {

namespace {

using nlohmann::json;

// Thrown by read and its field helpers and caught in parse. It does not derive from
// std::exception, so a caller of read other than parse would need its own handler for it.
struct Refusal {
    std::string reason;
};

// Ids are short printable ASCII, so they can go into a log line or a map key as they are.
std::string idField(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) throw Refusal{std::string("no text \"") + key + "\""};
    const auto& text = found->get_ref<const std::string&>();
    if (text.empty() || text.size() > kMaxIdBytes) throw Refusal{std::string("\"") + key + "\" of a bad length"};
    // Bytes of 0x80 and above are refused whether char is signed or not: they are negative and
    // fail the first test, or lie above '~' and fail the second. A space is refused too.
    for (char c : text)
        if (c <= ' ' || c > '~') throw Refusal{std::string("\"") + key + "\" with a character ids never hold"};
    return text;
}

// Only absence is forgiven when required is false: a field that is there but is null or a number
// still refuses the message. The limit counts bytes, not characters, and a text of exactly that
// size passes.
std::string textField(const json& object, const char* key, std::size_t limit, bool required = true) {
    auto found = object.find(key);
    if (found == object.end()) {
        if (required) throw Refusal{std::string("no text \"") + key + "\""};
        return {};
    }
    if (!found->is_string()) throw Refusal{std::string("\"") + key + "\" is not a text"};
    const auto& text = found->get_ref<const std::string&>();
    if (text.size() > limit) throw Refusal{std::string("\"") + key + "\" is too long"};
    return text;
}

// Returns a reference into the parsed object, so the list is usable only while that object lives;
// parse holds it until read has returned.
const json& listField(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_array()) throw Refusal{std::string("no list \"") + key + "\""};
    if (found->size() > kMaxListEntries) throw Refusal{std::string("\"") + key + "\" is too long"};
    return *found;
}

// One bad field or list entry refuses the whole message, since the throw drops the partly filled
// m. Keys that a branch does not ask for are ignored.
Message read(const json& object) {
    if (!object.is_object()) throw Refusal{"not an object"};
    const std::string type = textField(object, "type", 32);
    Message m;
    using T = Message::Type;
    if (type == "joined") {
        m.type = T::Joined;
        m.connection = idField(object, "connection");
        for (const auto& entry : listField(object, "connections")) {
            if (!entry.is_object()) throw Refusal{"a connection that is not an object"};
            m.connections.push_back({idField(entry, "connection"), textField(entry, "name", kMaxNameBytes, false)});
        }
        for (const auto& entry : listField(object, "streams")) {
            if (!entry.is_object()) throw Refusal{"a stream that is not an object"};
            m.streams.push_back({idField(entry, "stream"), idField(entry, "connection"),
                                 textField(entry, "name", kMaxNameBytes, false)});
        }
    } else if (type == "refused") {
        m.type = T::Refused;
        m.reason = textField(object, "reason", kMaxNameBytes, false);
    } else if (type == "connectionCreated") {
        m.type = T::ConnectionCreated;
        m.connection = idField(object, "connection");
        m.name = textField(object, "name", kMaxNameBytes, false);
    } else if (type == "connectionDestroyed") {
        m.type = T::ConnectionDestroyed;
        m.connection = idField(object, "connection");
    } else if (type == "streamCreated") {
        m.type = T::StreamCreated;
        m.stream = idField(object, "stream");
        m.connection = idField(object, "connection");
        m.name = textField(object, "name", kMaxNameBytes, false);
    } else if (type == "streamDestroyed") {
        m.type = T::StreamDestroyed;
        m.stream = idField(object, "stream");
    } else if (type == "published") {
        m.type = T::Published;
        m.stream = idField(object, "stream");
        auto publisher = object.find("publisher");
        // The parser stores a non-negative integer as unsigned, so -1, 1.5 and numbers too big for
        // 64 bits are refused here and the conversion below cannot wrap.
        if (publisher == object.end() || !publisher->is_number_unsigned()) throw Refusal{"no number \"publisher\""};
        m.publisher = publisher->get<unsigned long long>();
    } else if (type == "subscriber") {
        m.type = T::Subscriber;
        m.peer = idField(object, "peer");
        m.stream = idField(object, "stream");
    } else if (type == "offer" || type == "answer") {
        m.type = type == "offer" ? T::Offer : T::Answer;
        m.peer = idField(object, "peer");
        // The whole text was already held to this same limit, so the description has no tighter
        // bound of its own.
        m.sdp = textField(object, "sdp", kMaxMessageBytes);
        if (m.sdp.empty()) throw Refusal{"an empty description"};
    } else if (type == "candidate") {
        m.type = T::Candidate;
        m.peer = idField(object, "peer");
        auto mline = object.find("mline");
        if (mline == object.end() || !mline->is_number_integer()) throw Refusal{"no number \"mline\""};
        const auto value = mline->get<long long>();
        // Checked before narrowing to int, where 4294967296 could turn into 0. An unsigned number
        // too big for long long comes out negative above and is refused here too. Both 0 and 64
        // pass.
        if (value < 0 || value > 64) throw Refusal{"\"mline\" out of range"};
        m.mline = static_cast<int>(value);
        m.candidate = textField(object, "candidate", 1024);
    } else if (type == "peerClosed") {
        m.type = T::PeerClosed;
        m.peer = idField(object, "peer");
        m.reason = textField(object, "reason", kMaxNameBytes, false);
    } else {
        throw Refusal{"an unknown type"};
    }
    return m;
}

// Indent -1 keeps the text on one line. The replace handler puts U+FFFD in place of invalid UTF-8,
// for instance in a name; the default handler would throw from the builder instead.
std::string write(json object) { return object.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

std::optional<Message> parse(std::string_view text, std::string* reason) {
    // The size is tested before any parsing, so an oversized text costs no more than this
    // comparison; exactly kMaxMessageBytes still passes. The reason is written only on refusal and
    // only when the caller gave a place for it.
    if (text.size() > kMaxMessageBytes) {
        if (reason) *reason = "a message too large";
        return std::nullopt;
    }
    // No exceptions out of the parser: a message that does not parse is simply refused.
    json object = json::parse(text, nullptr, false);
    // With exceptions turned off, the parser marks a failed parse as discarded, which has to be
    // tested before read looks at the value.
    if (object.is_discarded()) {
        if (reason) *reason = "a message that is not JSON";
        return std::nullopt;
    }
    try {
        return read(object);
    } catch (const Refusal& refusal) {
        if (reason) *reason = refusal.reason;
    } catch (const json::exception&) {
        if (reason) *reason = "a message of a wrong shape";
    }
    return std::nullopt;
}

std::string join(const std::string& apiKey, const std::string& sessionId, const std::string& token,
                 const std::string& name) {
    // A braced list whose entries are all pairs starting with a string becomes a JSON object, not
    // an array; the builders below rely on this too.
    return write({{"type", "join"}, {"key", apiKey}, {"session", sessionId}, {"token", token}, {"name", name}});
}
std::string publish(unsigned long long publisher, const std::string& name) {
    return write({{"type", "publish"}, {"publisher", publisher}, {"name", name}});
}
std::string unpublish(const std::string& stream) { return write({{"type", "unpublish"}, {"stream", stream}}); }
std::string subscribe(const std::string& peer, const std::string& stream) {
    return write({{"type", "subscribe"}, {"peer", peer}, {"stream", stream}});
}
std::string unsubscribe(const std::string& peer) { return write({{"type", "unsubscribe"}, {"peer", peer}}); }
std::string offer(const std::string& peer, const std::string& sdp) {
    return write({{"type", "offer"}, {"peer", peer}, {"sdp", sdp}});
}
std::string answer(const std::string& peer, const std::string& sdp) {
    return write({{"type", "answer"}, {"peer", peer}, {"sdp", sdp}});
}
std::string candidate(const std::string& peer, int mline, const std::string& candidate) {
    return write({{"type", "candidate"}, {"peer", peer}, {"mline", mline}, {"candidate", candidate}});
}
std::string heartbeat() { return write({{"type", "heartbeat"}}); }

}  // namespace kits::video::signalling
