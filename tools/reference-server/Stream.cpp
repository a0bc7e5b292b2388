// POST /_control/stream: pictures pushed to a view at a steady rate, for benchmarks of the client's picture path.
#include "Multipart.h"
#include "Server.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

namespace refserver {

namespace {

// The body: pictures one after the other, each as a little-endian 32-bit length and its bytes.
std::vector<std::string> splitPictures(const std::string& body) {
    std::vector<std::string> pictures;
    std::size_t at = 0;
    while (at + 4 <= body.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(body.data() + at);
        const std::size_t length = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::size_t>(p[3]) << 24;
        at += 4;
        if (length == 0 || length > body.size() - at) return {};
        pictures.emplace_back(body, at, length);
        at += length;
    }
    return at == body.size() ? pictures : std::vector<std::string>{};
}

void reply(httplib::Response& res, int status, const std::string& text, const char* type = "text/plain") {
    res.status = status;
    res.set_content(text, type);
}

}  // namespace

void Server::handleControlStream(const httplib::Request& req, httplib::Response& res) {
    const std::string description = req.get_param_value("description");
    const std::string type = req.has_param("type") ? req.get_param_value("type") : "image/jpeg";
    const std::string parameters = req.get_param_value("parameters");
    const int count = req.has_param("count") ? std::atoi(req.get_param_value("count").c_str()) : 0;
    const int rate = req.has_param("rate") ? std::atoi(req.get_param_value("rate").c_str()) : 60;
    const auto pictures = splitPictures(req.body);
    std::optional<int> only;
    if (req.has_param("connection")) {
        try {
            only = std::stoi(req.get_param_value("connection"));
        } catch (const std::exception&) {
            only = -1;
        }
    }
    if (description.empty() || !isSafeHeaderValue(description) || !isSafeHeaderValue(type) ||
        !isSafeHeaderValue(parameters) || count < 1 || count > 100000 || rate < 1 || rate > 1000 || pictures.empty()) {
        reply(res, 400, "stream needs a description, 1 to 100000 pictures at 1 to 1000 a second, and the pictures");
        return;
    }
    // The request's thread paces the pictures itself; each is queued like a rendered picture (with its sequence
    // id), stamped with the monotonic clock in nanoseconds when it is queued.
    const auto period = std::chrono::nanoseconds(1000000000LL / rate);
    const auto start = std::chrono::steady_clock::now();
    int sent = 0;
    for (int i = 0; i < count && !_stopping; ++i) {
        std::this_thread::sleep_until(start + i * period);
        std::lock_guard lock(_mutex);
        Session* session = controlSession(req, res);
        if (session == nullptr) return;
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        const std::string stamped = (parameters.empty() ? "" : parameters + ";") + "SentAt=" +
                                    std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
        Outgoing outgoing;
        for (auto& [number, connection] : session->connections)
            if (only ? number == *only : connection->connected)
                queueStateParts(outgoing, connection, {Part{type, description, stamped, pictures[i % pictures.size()]}});
        flush(*session, outgoing);
        ++sent;
    }
    reply(res, 200, "<streamed count=\"" + std::to_string(sent) + "\"/>", "text/xml");
}

}  // namespace refserver
