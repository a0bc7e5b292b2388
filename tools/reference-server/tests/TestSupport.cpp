/*
 * Helpers for tests that drive a running server over HTTP and check what it sends back. A
 * SessionClient first obtains a session address through acquire, join or adopt, and its other
 * session calls derive their paths from that address. openStream hands that path to a
 * StreamReader, whose thread pushes response bytes through a StrictStreamParser and stores the
 * finished parts under a mutex, where the waiting test thread picks them up. Part data can then be
 * examined as XML through XPath, or as a JPEG decoded to grey, whose drawn text is recovered by
 * comparing pixel cells with the server's font.
 */
#include "TestSupport.h"

#include "../TextFont.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <openssl/evp.h>

#include <turbojpeg.h>

#include <algorithm>
#include <regex>
#include <stdexcept>

namespace refserver::test {

namespace {

std::string base64(const std::string& bytes) {
    // EVP_EncodeBlock writes 4 characters per started group of 3 bytes plus a closing NUL, hence
    // the extra byte: 9 input bytes need 13. Its return value leaves the NUL out, so the resize
    // drops it.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                 reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(length));
    return out;
}

// Exactly three segments after "/zentile/app/", at the very end and without a query. The start is
// not anchored, so a full URL matches as well as a bare path.
const std::regex kSessionAddress(R"(/zentile/app/[^/?]+/[^/?]+/[^/?]+$)");

std::string trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

} // namespace

ServerProcess::ServerProcess(std::vector<std::string> extraArguments)
    : _process({.binary = REFSERVER_BINARY, .extraArguments = std::move(extraArguments), .user = "demo",
                .password = "demo"}) {}

std::vector<StreamPart> StrictStreamParser::feed(const std::string& bytes) {
    std::vector<StreamPart> out;
    // An error is final: later bytes are ignored and yield no parts.
    if (!_error.empty()) {
        return out;
    }
    // Input may be cut anywhere, even inside a CR LF. Whatever cannot be decided yet stays in the
    // buffer for the next call, and the break statements below mean "wait for more bytes".
    _buffer += bytes;
    size_t offset = 0;
    // Returns a copy of the parts collected so far, so those completed before the fault in the
    // same call still reach the caller.
    auto fail = [&](const std::string& message) {
        _error = message;
        return out;
    };
    for (;;) {
        if (_state == 0 || _state == 3) {
            size_t first = _buffer.find("\r\n", offset);
            if (first == std::string::npos) break;
            // The CR LF must stand exactly at the offset; anything before it means the previous
            // body was longer than its Content-Length said. With "\r\nB\r\n" at offset 0, the
            // second CR LF is at 3, the line is "B" and the offset moves to 5.
            if (first != offset) return fail("missing CR LF before a separator");
            size_t second = _buffer.find("\r\n", first + 2);
            if (second == std::string::npos) break;
            std::string line = _buffer.substr(first + 2, second - first - 2);
            if (_state == 0) {
                // The boundary is learned once and kept across batches, so every later batch has
                // to open with the same line.
                if (_boundary.empty()) _boundary = line;
                if (line != _boundary) return fail("bad start separator: " + line);
                _state = 1;
            } else if (line == _boundary) {
                // A plain boundary after a body opens another part of the same batch; the one with
                // "--" closes the batch, and the next must begin with a start separator.
                _state = 1;
            } else if (line == _boundary + "--") {
                _state = 0;
            } else {
                return fail("bad end separator: " + line);
            }
            offset = second + 2;
        } else if (_state == 1) {
            size_t end = _buffer.find("\r\n", offset);
            if (end == std::string::npos) break;
            // An empty line ends the headers. Its CR LF is consumed here, so the offset is at the
            // first byte of the body.
            if (end == offset) {
                _state = 2;
                offset += 2;
                continue;
            }
            std::string line = _buffer.substr(offset, end - offset);
            size_t colon = line.find(':');
            if (colon == std::string::npos) return fail("header line without colon: " + line);
            _part.headers[line.substr(0, colon)] = trim(line.substr(colon + 1));
            offset = end + 2;
        } else {
            std::string lengthText = _part.header("Content-Length");
            if (lengthText.empty()) return fail("a part without Content-Length");
            size_t length = std::stoul(lengthText);
            // The body is taken only once it is complete, by count and not by searching, so it may
            // contain CR LF or the boundary itself. Until then the state stays 2 and the length is
            // read again on the next call.
            if (_buffer.size() - offset < length) break;
            _part.data = _buffer.substr(offset, length);
            offset += length;
            out.push_back(std::move(_part));
            // A fresh part keeps headers of this one from leaking into the next.
            _part = StreamPart();
            _state = 3;
        }
    }
    // Drops only what was consumed. idle() relies on this: after a complete batch the buffer is
    // empty.
    _buffer.erase(0, offset);
    return out;
}

StreamReader::StreamReader(int port, const std::string& path, const std::string& user, const std::string& password,
                           const std::string& cookie)
    : _client("127.0.0.1", port) {
    _client.set_read_timeout(std::chrono::seconds(300));
    if (!user.empty()) _client.set_basic_auth(user, password);
    // Started in the constructor body, when all members exist, including the mutex and the parser
    // that are declared after the thread.
    _thread = std::thread([this, path, cookie] {
        httplib::Request request;
        request.method = "POST";
        request.path = path;
        if (!cookie.empty()) request.set_header("Cookie", cookie);
        request.set_header("Content-Type", "text/xml; charset=utf-8");
        // Runs when the response headers are in, before any body, so status() and contentType()
        // can answer while the stream is still open.
        request.response_handler = [this](const httplib::Response& response) {
            std::lock_guard lock(_mutex);
            _status = response.status;
            _contentType = response.get_header_value("Content-Type");
            _changed.notify_all();
            return true;
        };
        // _parts and _taken grow together under the lock, as waitFor uses one index for both.
        // Returning true keeps the transfer going even after a framing error; the parser then
        // ignores the rest.
        request.content_receiver = [this](const char* data, size_t length, uint64_t, uint64_t) {
            std::lock_guard lock(_mutex);
            for (StreamPart& part : _parser.feed(std::string(data, length))) {
                _parts.push_back(std::move(part));
                _taken.push_back(false);
            }
            _changed.notify_all();
            return true;
        };
        // Blocks for the whole life of the stream. The lock is taken only afterwards, because the
        // two handlers above take it themselves during the call.
        auto result = _client.send(request);
        std::lock_guard lock(_mutex);
        _ended = true;
        // A clean end needs a successful transfer, no framing error and a parser between batches;
        // a stream cut inside a part or before the closing separator does not count.
        _endedCleanly = result && result.error() == httplib::Error::Success && _parser.error().empty() &&
                        _parser.idle();
        _changed.notify_all();
    });
}

StreamReader::~StreamReader() {
    // Stopping the client makes the pending send return; joining first could wait for as long as
    // the server keeps the stream open.
    _client.stop();
    _thread.join();
}

std::optional<StreamPart> StreamReader::waitFor(const std::function<bool(const StreamPart&)>& predicate,
                                                std::chrono::milliseconds timeout) {
    std::unique_lock lock(_mutex);
    std::optional<StreamPart> found;
    // The predicate runs with the mutex held, so it must not call methods of this reader that lock
    // it. Parts are scanned in order of arrival and before the end is checked, so one that came
    // just before the stream ended is still found. A timeout, an ended stream or a framing error
    // without a match gives nothing.
    _changed.wait_for(lock, timeout, [&] {
        for (size_t i = 0; i < _parts.size(); ++i) {
            if (!_taken[i] && predicate(_parts[i])) {
                _taken[i] = true;
                // Copied, not moved, because received() still lists parts that were taken.
                found = _parts[i];
                return true;
            }
        }
        return _ended || !_parser.error().empty();
    });
    return found;
}

std::optional<StreamPart> StreamReader::waitForDescription(const std::string& description,
                                                           std::chrono::milliseconds timeout) {
    return waitFor([&](const StreamPart& part) { return part.header("Content-Description") == description; }, timeout);
}

bool StreamReader::waitForEnd(std::chrono::milliseconds timeout) {
    std::unique_lock lock(_mutex);
    _changed.wait_for(lock, timeout, [&] { return _ended; });
    // False on a timeout as well as on an unclean end.
    return _ended && _endedCleanly;
}

std::vector<StreamPart> StreamReader::received() {
    std::lock_guard lock(_mutex);
    return _parts;
}

std::string StreamReader::framingError() {
    std::lock_guard lock(_mutex);
    return _parser.error();
}

int StreamReader::status() {
    std::unique_lock lock(_mutex);
    // Waits up to 20 seconds for the response headers; 0 means that none arrived.
    _changed.wait_for(lock, std::chrono::seconds(20), [&] { return _status != 0 || _ended; });
    return _status;
}

std::string StreamReader::contentType() {
    // Called for its wait, and before locking, since status() takes the same non-recursive mutex.
    status();
    std::lock_guard lock(_mutex);
    return _contentType;
}

SessionClient::SessionClient(int port, std::string user, std::string password)
    : _port(port), _user(std::move(user)), _password(std::move(password)), _http("127.0.0.1", port) {
    _http.set_read_timeout(std::chrono::seconds(60));
}

httplib::Headers SessionClient::auth() const {
    // Three cases: a named user sends Basic credentials, a guest who has joined sends the stored
    // cookie, and a guest before that sends nothing.
    if (_user.empty()) return _cookie.empty() ? httplib::Headers{} : httplib::Headers{{"Cookie", _cookie}};
    return {{"Authorization", "Basic " + base64(_user + ":" + _password)}};
}

std::string SessionClient::pathOf(const std::string& url) {
    size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    size_t slash = url.find('/', scheme + 3);
    return slash == std::string::npos ? "/" : url.substr(slash);
}

std::string SessionClient::acquire(const std::string& query) {
    std::string path = "/zentile/app?" + query;
    // Each answer's Location is the next address to post to, until one has the form of a session
    // address. That one is posted to once more, and the Location of this confirmation becomes the
    // session address. Ten hops bound a redirect loop.
    for (int hop = 0; hop < 10; ++hop) {
        auto answer = _http.Post(path.c_str(), auth(), "", 0, "text/xml");
        if (!answer || answer->status != 200 || !answer->has_header("Location")) {
            throw std::runtime_error("acquisition failed at " + path);
        }
        std::string location = answer->get_header_value("Location");
        bool sessionLocation = std::regex_search(location, kSessionAddress);
        path = pathOf(location);
        if (sessionLocation) {
            auto confirmed = _http.Post(path.c_str(), auth(), "", 0, "text/xml");
            if (!confirmed || confirmed->status != 200) {
                throw std::runtime_error("confirmation failed");
            }
            _sessionAddress = confirmed->get_header_value("Location");
            return _sessionAddress;
        }
    }
    throw std::runtime_error("too many redirects");
}

std::string SessionClient::join(const std::string& shareUrl, const std::string& password) {
    std::string path = pathOf(shareUrl);
    std::string id = path.substr(path.rfind('/') + 1);
    // Keeps whatever precedes "/zentile/share", including the slash: "/x/zentile/share/ab12" gives
    // the prefix "/x/", the id "ab12" and the resolution path "/x/zentile/share/resolveUrl/ab12".
    std::string prefix = path.substr(0, path.find("/zentile/share") + 1);
    std::string resolution = prefix + "zentile/share/resolveUrl/" + id;
    auto resolved = _http.Post(resolution.c_str(), base64(password), "application/xml");
    if (!resolved || resolved->status != 200) {
        throw std::runtime_error("share resolution failed: " + std::to_string(resolved ? resolved->status : -1));
    }
    auto joined = _http.Post(pathOf(resolved->get_header_value("Location")).c_str(), auth(), "", 0, "text/xml");
    if (!joined || joined->status != 200) {
        throw std::runtime_error("join failed: " + std::to_string(joined ? joined->status : -1));
    }
    // Must happen before the confirmation below, whose auth() sends this cookie for a guest. Only
    // the pair before the first ";" is kept; the attributes after it are dropped.
    if (_user.empty()) {
        std::string field = joined->get_header_value("Set-Cookie");
        _cookie = field.substr(0, field.find(';'));
    }
    std::string location = joined->get_header_value("Location");
    auto confirmed = _http.Post(pathOf(location).c_str(), auth(), "", 0, "text/xml");
    if (!confirmed || confirmed->status != 200) {
        throw std::runtime_error("confirmation failed");
    }
    _sessionAddress = confirmed->get_header_value("Location");
    return _sessionAddress;
}

int SessionClient::post(const std::vector<std::string>& commands) {
    std::string xml = "<commands>";
    for (const std::string& command : commands) {
        // Numbers run on across batches for the life of the client, and are used up even when the
        // post fails.
        xml += "<command>" + command + "<sequence>" + std::to_string(_sequence++) + "</sequence></command>";
    }
    xml += "</commands>";
    // The prefix counts the bytes of the XML alone, without either CR LF: an empty batch is "21",
    // CR LF, "<commands></commands>", CR LF.
    return postRaw(std::to_string(xml.size()) + "\r\n" + xml + "\r\n");
}

int SessionClient::postRaw(const std::string& body) {
    std::string path = pathOf(_sessionAddress);
    // "/zentile/app/a/b/1" becomes "/zentile/app/in/a/b/1". Needs a session address: on an empty
    // one the find fails and replace throws std::out_of_range.
    path.replace(path.find("/app"), 4, "/app/in");
    auto answer = _http.Post(path.c_str(), auth(), body, "text/xml; charset=utf-8");
    return answer ? answer->status : -1;
}

std::unique_ptr<StreamReader> SessionClient::openStream() {
    std::string path = pathOf(_sessionAddress);
    path.replace(path.find("/app"), 4, "/app/out");
    // The reader gets a connection of its own, so _http stays free for posting while the stream is
    // open.
    return std::make_unique<StreamReader>(_port, path, _user, _password, _user.empty() ? _cookie : "");
}

int SessionClient::disconnect() {
    std::string body = "<connectionUrl>" + _sessionAddress + "<connectionUrl>" + _sessionAddress +
                       "</connectionUrl></connectionUrl>";
    auto answer = _http.Delete(pathOf(_sessionAddress).c_str(), auth(), body, "text/xml");
    return answer ? answer->status : -1;
}

std::string SessionClient::sessionKey() const {
    std::string path = pathOf(_sessionAddress);
    size_t last = path.rfind('/');
    // The last segment but one: "b" in "/zentile/app/a/b/1".
    size_t before = path.rfind('/', last - 1);
    return path.substr(before + 1, last - before - 1);
}

GreyPicture decodeGrey(const std::string& jpeg) {
    GreyPicture picture;
    tjhandle handle = tjInitDecompress();
    int subsampling = 0, colourspace = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
    if (tjDecompressHeader3(handle, bytes, jpeg.size(), &picture.width, &picture.height, &subsampling, &colourspace) == 0) {
        // One byte per pixel and no padding between rows, which the pitch of 0 below asks for;
        // readCell indexes the pixels on that basis.
        picture.pixels.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
        if (tjDecompress2(handle, bytes, jpeg.size(), picture.pixels.data(), picture.width, 0, picture.height, TJPF_GRAY,
                          0) != 0) {
            picture = GreyPicture{};
        }
    }
    tjDestroy(handle);
    return picture;
}

namespace {

constexpr int kTextMargin = 4;
constexpr int kLineStep = refserver::kGlyphHeight + 2;

void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else {
        // Two bytes reach up to code 0x7FF, which the font's characters must not exceed. 0xE9
        // becomes 0xC3 0xA9.
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// The character whose glyph the cell at (x, y) shows, or nothing when none comes close.
std::optional<char32_t> readCell(const GreyPicture& picture, int x, int y) {
    // A cell that is even partly outside the picture shows nothing. This also ends the endless
    // loop in readLine and covers an empty picture.
    if (x < 0 || y < 0 || x + refserver::kGlyphWidth > picture.width || y + refserver::kGlyphHeight > picture.height) {
        return std::nullopt;
    }
    int best = 1 << 30;
    char32_t found = 0;
    for (char32_t code : refserver::fontCharacters()) {
        const uint8_t* glyph = refserver::glyphOf(code);
        int differing = 0;
        for (int row = 0; row < refserver::kGlyphHeight; ++row)
            for (int column = 0; column < refserver::kGlyphWidth; ++column) {
                // The highest bit of a glyph row is its leftmost column. Text is expected bright
                // on dark: a pixel of 128 or more counts as ink.
                const bool inked = (glyph[row] & (0x80 >> column)) != 0;
                const bool lit = picture.pixels[static_cast<size_t>(y + row) * static_cast<size_t>(picture.width) +
                                                static_cast<size_t>(x + column)] >= 128;
                differing += inked != lit;
            }
        // Strictly less, so on a tie the character listed first in the font wins.
        if (differing < best) {
            best = differing;
            found = code;
        }
    }
    // Up to 6 wrong pixels are tolerated, as JPEG is lossy; with 7 the cell is no character.
    if (best > 6) return std::nullopt;
    return found;
}

std::string readLine(const GreyPicture& picture, int left, int y, bool fromRight) {
    std::u32string codes;
    for (int i = 0;; ++i) {
        // From the right, cell 0 ends kTextMargin before the picture's edge and the cells proceed
        // leftwards, so the text is gathered backwards and `left` is not used.
        const int x = fromRight ? picture.width - kTextMargin - (i + 1) * refserver::kGlyphWidth
                                : left + i * refserver::kGlyphWidth;
        auto code = readCell(picture, x, y);
        if (!code) break;
        // Two blanks: the gap to the text at the other corner.
        if (*code == U' ' && !codes.empty() && codes.back() == U' ') break;
        codes.push_back(*code);
    }
    // Reversing comes first, so that the trimming below sees the reading order; the single blank
    // collected before the gap is then at the front.
    if (fromRight) std::reverse(codes.begin(), codes.end());
    while (!codes.empty() && codes.back() == U' ') codes.pop_back();
    while (fromRight && !codes.empty() && codes.front() == U' ') codes.erase(codes.begin());
    std::string out;
    for (char32_t code : codes) appendUtf8(out, code);
    return out;
}

} // namespace

std::vector<std::string> textLines(const GreyPicture& picture, char corner) {
    std::vector<std::string> lines;
    for (int n = 0; n < 12; ++n) {
        // Bottom lines are read upwards from the edge and put in order at the end. The first empty
        // line ends the block, so text beyond a blank line is not reported.
        const int y = corner == 'b' ? picture.height - kTextMargin - (n + 1) * kLineStep : kTextMargin + n * kLineStep;
        std::string line = readLine(picture, kTextMargin, y, corner == 'r');
        if (line.empty()) break;
        lines.push_back(line);
    }
    if (corner == 'b') std::reverse(lines.begin(), lines.end());
    return lines;
}

std::unique_ptr<StreamReader> connectedSession(SessionClient& client) {
    client.acquire();
    auto stream = client.openStream();
    // The channel is opened before the command is posted. On failure the reader is destroyed on
    // return, which stops its request and joins its thread; a failing acquire throws instead of
    // giving nullptr.
    if (client.post({"<__Type>ConnectSession</__Type>"}) != 200 || !stream->waitForDescription("ApplicationState")) {
        return nullptr;
    }
    return stream;
}

std::string textAt(const GreyPicture& picture, int x, int y) {
    return readLine(picture, x, y, false);
}

std::string guidOfConnection(int number) {
    char text[64];
    // Lowest byte first: 258 is 0x102 and gives "02010000-0000-0000-0000-000000000000".
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-0000-0000-0000-000000000000", number & 0xFF,
                  (number >> 8) & 0xFF, (number >> 16) & 0xFF, (number >> 24) & 0xFF);
    return text;
}

int SessionClient::connectionNumber() const {
    // Throws when the last segment does not start with a number, as with no session address set.
    return std::stoi(_sessionAddress.substr(_sessionAddress.rfind('/') + 1));
}

namespace {

// Calls `visit` with the text content of each selected node. XML that does not parse, an invalid
// expression and one that yields a number or string instead of nodes all give no calls, so callers
// cannot tell them from "no match". No namespace prefixes are registered, so expressions cannot
// use a document's own.
template <typename Visit>
void evaluate(const std::string& xml, const std::string& expression, Visit visit) {
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8",
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr) {
        return;
    }
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST expression.c_str(), context);
    if (result != nullptr && result->nodesetval != nullptr) {
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            xmlChar* content = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
            visit(std::string(content != nullptr ? reinterpret_cast<const char*>(content) : ""));
            xmlFree(content);
        }
    }
    // The result's nodes belong to the document, so the document is freed last.
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
}

} // namespace

std::vector<std::string> xpathTexts(const std::string& xml, const std::string& expression) {
    std::vector<std::string> out;
    evaluate(xml, expression, [&](std::string text) { out.push_back(std::move(text)); });
    return out;
}

std::string xpathText(const std::string& xml, const std::string& expression) {
    auto texts = xpathTexts(xml, expression);
    // The marker tells a missing node from one that exists with empty text.
    return texts.empty() ? std::string("<none>") : texts.front();
}

int xpathCount(const std::string& xml, const std::string& expression) {
    return static_cast<int>(xpathTexts(xml, expression).size());
}

std::optional<httplib::Headers> demoSignInCookie(httplib::Client& http) {
    auto login = http.Post("/login", httplib::Params{{"j_username", "demo"}, {"j_password", "demo"}});
    static const std::regex kField(R"(^JSESSIONID=([^;]*);)");
    std::smatch match;
    // A named string, because `match` points into it and is read after the search. A failed
    // request leaves it empty, which the pattern rejects.
    const std::string field = login ? login->get_header_value("Set-Cookie") : "";
    if (!std::regex_search(field, match, kField)) return std::nullopt;
    return httplib::Headers{{"Cookie", "JSESSIONID=" + match[1].str()}};
}

} // namespace refserver::test
