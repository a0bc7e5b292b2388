/*
 * Turns a fixed table of actions into a JSON list, answers a request for one action with a link,
 * and serves the page that link opens. The link is given only for ids found in the actions
 * document the caller passes in, while the page looks its id up in the built-in table. The study
 * UID travels from the request into the link's "study" parameter and from there into the page's
 * text. No state is kept between calls.
 */
#include "ImageExchange.h"

#include <algorithm>
#include <regex>
#include <vector>

namespace refserver {

namespace {

struct Action {
    const char* id;
    const char* name;
};

// Order matters: the document takes actions from the front, so a count of 2 lists
// "share-with-patient" and "send-to-colleague".
const Action kActions[] = {
    {"share-with-patient", "Share with patient"},
    {"send-to-colleague", "Send to colleague"},
    {"burn-to-disc", "Burn to disc"},
    {"send-to-archive", "Send to archive"},
    {"print-film", "Print film"},
};

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string htmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

// The "id" members of the document's objects, in order (a test server's reading: string members only).
std::vector<std::string> actionIds(const std::string& document) {
    std::vector<std::string> ids;
    static const std::regex member(R"re("id"\s*:\s*"((?:[^"\\]|\\.)*)")re");
    for (auto it = std::sregex_iterator(document.begin(), document.end(), member); it != std::sregex_iterator(); ++it)
        ids.push_back((*it)[1].str());
    return ids;
}

const char* actionName(const std::string& id) {
    for (const auto& action : kActions)
        if (id == action.id) return action.name;
    return nullptr;
}

} // namespace

std::string imageExchangeActionsDocument(int count) {
    // Keeps the loop inside the table: 0 becomes 1 and 9 becomes 5, so the array has at least one
    // entry.
    count = std::clamp(count, 1, static_cast<int>(std::size(kActions)));
    std::string out = "[";
    for (int i = 0; i < count; ++i)
        out += std::string(i ? "," : "") + "{\"id\":" + jsonString(kActions[i].id) + ",\"name\":" +
               jsonString(kActions[i].name) + "}";
    return out + "]";
}

std::optional<std::string> imageExchangeAddressAnswer(const std::string& actionsDocument, const std::string& id,
                                                      const httplib::Request& req) {
    const auto ids = actionIds(actionsDocument);
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) return std::nullopt;
    std::string host = req.get_header_value("Host");
    if (host.empty()) host = "127.0.0.1";
    // Encoding keeps a character such as & inside its value instead of starting another parameter.
    const std::string address = "http://" + host + "/exchange/" + httplib::detail::encode_query_param(id) +
                                "?study=" + httplib::detail::encode_query_param(req.get_param_value("StudyInstanceUID"));
    return jsonString(address);
}

void installImageExchangePages(httplib::Server& http) {
    http.Get(R"(/exchange/([^/]+))", [](const httplib::Request& req, httplib::Response& res) {
        const std::string id = req.matches[1];
        const char* name = actionName(id);
        const std::string study = req.get_param_value("study");
        // An absent "study" parameter reads as an empty string, so both cases end in the 404, as
        // does an id outside kActions.
        if (!name || study.empty()) {
            res.status = 404;
            res.set_content("No such exchange page", "text/plain");
            return;
        }
        res.set_content("<!DOCTYPE html><html><head><title>" + htmlEscaped(name) + "</title></head><body><h1>" +
                            htmlEscaped(name) + "</h1><p>Study " + htmlEscaped(study) +
                            " is ready to be shared.</p></body></html>",
                        "text/html");
    });
}

} // namespace refserver
