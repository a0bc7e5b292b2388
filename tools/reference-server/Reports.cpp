/*
 * Takes posted reports, answers them as a script set over the control routes says, and turns the
 * saved ones into series for their study. A post copies the script under the mutex, goes through
 * its checks without it, then locks again to save and record. A held post is recorded first, waits
 * on the condition variable for the release counter to change, and saves afterwards. The control
 * routes change and read that same shared state, so what one post leaves behind is there for the
 * next reader.
 */
#include "Reports.h"

#include "Catalogue.h"

#include <chrono>

#include <nlohmann/json.hpp>

namespace refserver {

namespace {

constexpr std::size_t kMaxRecords = 200;

// Answers in plain text; a gateway page and the JSON of the records set their own content type
// instead.
void answer(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    res.set_content(text, "text/plain");
}

bool isCatalogueRepository(const std::string& name) {
    // The match is exact, case included. A repository counts as known as soon as one study of the
    // catalogue names it.
    for (const auto& study : catalogue().studies)
        if (study.repository == name) return true;
    return false;
}

// A JSON object whose every value is a text.
bool isObjectOfTexts(const std::string& body) {
    // With exceptions turned off, text that does not parse (an empty body too) comes back as a
    // discarded value, which the next line refuses. An empty object passes; {"Findings":1} or a
    // nested object does not.
    const auto document = nlohmann::json::parse(body, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return false;
    for (const auto& item : document.items())
        if (!item.value().is_string()) return false;
    return true;
}

std::string rawQuery(const httplib::Request& req) {
    // Cuts at the first "?" of the undecoded target: "/a?x=1%20" gives "x=1%20", and both "/a" and
    // "/a?" give an empty text.
    const auto mark = req.target.find('?');
    return mark == std::string::npos ? std::string() : req.target.substr(mark + 1);
}

// The page a proxy in front of an archive answers with when the archive behind it failed or was too slow.
std::string gatewayPage(int status) {
    // The status shows up in the title alone, so 504 gives "504 Proxy Error" above the same body
    // text as any other failure.
    return "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<html><head>\n<title>" + std::to_string(status) +
           " Proxy Error</title>\n</head><body>\n<h1>Proxy Error</h1>\n<p>The gateway did not receive a timely response "
           "from the upstream server or application.</p>\n</body></html>\n";
}

} // namespace

ReportsInterface::ReportsInterface(SignedIn signedIn) : _signedIn(std::move(signedIn)) {}

// Counts as a release, so posts held in handleSubmit() stop waiting now instead of at their
// 60-second limit. The counter has to change as well: a bare notify would find the wait's
// condition still false and leave them waiting.
ReportsInterface::~ReportsInterface() {
    std::lock_guard lock(_mutex);
    ++_releases;
    _released.notify_all();
}

// The routes capture this object by pointer, so it has to live for as long as the server may call
// them.
void ReportsInterface::install(httplib::Server& http) {
    auto bind = [this](void (ReportsInterface::*handler)(const httplib::Request&, httplib::Response&)) {
        return [this, handler](const httplib::Request& req, httplib::Response& res) { (this->*handler)(req, res); };
    };
    http.Post("/zentile/data/submitreport", bind(&ReportsInterface::handleSubmit));
    http.Post("/_control/reports", bind(&ReportsInterface::handleControl));
    http.Get("/_control/reports", bind(&ReportsInterface::handleControlRead));
}

// Sees a post through from its checks to its record. The script is copied once at the start, so a
// control request that arrives meanwhile changes the answers of later posts, not of this one. A
// held post therefore ends with the status that was scripted when it came in.
void ReportsInterface::handleSubmit(const httplib::Request& req, httplib::Response& res) {
    Record record;
    record.query = rawQuery(req);
    for (const auto& [name, value] : req.headers) record.headers.emplace_back(name, value);
    record.body = req.body;
    int saved = 200;
    std::string redirect;
    bool hang = false;
    bool gateway = false;
    bool keep = false;
    {
        std::lock_guard lock(_mutex);
        saved = _savedStatus;
        redirect = _redirect;
        hang = _hang;
        gateway = _gateway;
        keep = _keepFailed;
    }
    // A failure's answer: the scripted text, or a gateway's page.
    auto failure = [&](int status) {
        if (gateway) {
            res.status = status;
            res.set_content(gatewayPage(status), "text/html");
        } else {
            answer(res, status, "Scripted failure (" + std::to_string(status) + ")");
        }
    };
    // The order of the checks decides the answer: a scripted redirect, then sign-in, body and
    // repository. A signed-out post with a bad body gets 401, not 400, and under a redirect even a
    // signed-out post gets 302. Holding comes after the last check, so a refused post is answered
    // at once.
    if (!redirect.empty()) {
        record.status = 302;
        res.status = 302;
        res.set_header("Location", redirect);
        res.set_content("Sign in first", "text/plain");
    } else if (!_signedIn(req)) {
        record.status = 401;
        answer(res, 401, "Sign in first");
    } else if (!isObjectOfTexts(req.body)) {
        record.status = 400;
        answer(res, 400, "The report is not a JSON object of texts");
    } else if (!req.has_param("DicomRepository") || !isCatalogueRepository(req.get_param_value("DicomRepository"))) {
        record.status = 404;
        answer(res, 404, "No such repository");
    } else {
        if (hang) {
            std::unique_lock lock(_mutex);
            // Pushed before the wait, with the status still 0, so a reader of the records can see
            // that the post has arrived and is being held. This takes a copy because the record's
            // body is needed again after the wait.
            _records.push_back(record);
            const std::size_t held = _records.size() - 1;
            const unsigned long releases = _releases;
            // The wait gives the mutex up, which lets the control request that releases the post
            // get in. Comparing with the count taken under the same lock sends a spurious wake-up
            // back to waiting; after 60 seconds the post goes on without a release.
            _released.wait_for(lock, std::chrono::seconds(60), [&] { return _releases != releases; });
            // Saved now: the record made at arrival tells so, unless the records were cleared meanwhile.
            if (held < _records.size() && _records[held].body == record.body) _records[held].status = saved;
            if (saved < 300 || keep) keepSaved(record.body);
            // The shared state is done with here, and the answer is built from local copies, so
            // other requests need not wait for it.
            lock.unlock();
            if (saved == 204)
                res.status = 204;
            else if (saved < 300)
                answer(res, saved, "Report saved");
            else
                failure(saved);
            // The held post is already recorded and saved; going on to the end of the function
            // would add it a second time.
            return;
        }
        record.status = saved;
        if (saved == 204) {
            res.status = 204;
        } else if (saved < 300) {
            answer(res, saved, "Report saved");
        } else {
            failure(saved);
        }
    }
    std::lock_guard lock(_mutex);
    if ((record.status >= 200 && record.status < 300) || (keep && record.status == saved && saved >= 300))
        keepSaved(record.body);
    _records.push_back(std::move(record));
    if (_records.size() > kMaxRecords) _records.pop_front();
}

// Builds a series from a body that isObjectOfTexts() accepts: value() throws on anything but an
// object, or when the value found is not a text. A report without a study UID is dropped silently,
// as no study could list it.
void ReportsInterface::keepSaved(const std::string& body) {
    const auto document = nlohmann::json::parse(body, nullptr, false);
    const std::string study = document.value("StudyInstanceUID", "");
    if (study.empty()) return;
    CatalogueSeries series;
    // The count runs over the saved reports of every study, so no two get the same suffix until a
    // clear starts it again. The first report saved, for study "1.2.3", becomes series
    // "1.2.3.99.1" with number "901"; the next one ends in ".99.2" and has "902", whatever its
    // study.
    series.seriesInstanceUID = study + ".99." + std::to_string(_saved.size() + 1);
    series.modality = "SR";
    series.description = "Dictated report";
    series.number = std::to_string(900 + _saved.size() + 1);
    series.sopClassUID = "1.2.840.10008.5.1.4.1.1.88.11";
    ContentItem container{"CONTAINER", document.value("ReportTitle", "Report"), "", "", {}};
    // The sections keep this order whatever the order in the body. A key that is missing adds no
    // item, while one with an empty text adds a heading with nothing under it.
    for (const auto& [key, heading] : {std::pair{"ClinicalHistory", "Clinical History"}, std::pair{"Findings", "Findings"},
                                       std::pair{"Impressions", "Impressions"}})
        if (document.contains(key)) container.children.push_back({"TEXT", heading, document.value(key, ""), "", {}});
    series.content.push_back(std::move(container));
    _saved.emplace_back(study, std::move(series));
}

// Hands out copies made under the mutex, so the caller's list stays whole when a later clear
// empties the saved reports.
std::vector<CatalogueSeries> ReportsInterface::savedReports(const std::string& studyInstanceUID) {
    std::lock_guard lock(_mutex);
    std::vector<CatalogueSeries> out;
    for (const auto& [study, series] : _saved)
        if (study == studyInstanceUID) out.push_back(series);
    return out;
}

void ReportsInterface::handleControl(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(_mutex);
    if (req.get_param_value("clear") == "true") {
        // Posts already held are not woken by a clear: they wait on for a release or their time
        // limit, then save under the script they arrived with.
        _records.clear();
        _saved.clear();
        _savedStatus = 200;
        _redirect.clear();
        _hang = false;
        _gateway = false;
        _keepFailed = false;
    }
    // Settings take effect one by one. When one is refused with 400, those handled before it stay
    // in force, as does a clear in the same request.
    for (const auto& [key, value] : req.params) {
        if (key == "clear") continue;
        if (key == "redirect") {
            _redirect = value;
            continue;
        }
        if (key == "gateway") {
            _gateway = value == "true";
            continue;
        }
        if (key == "keep") {
            _keepFailed = value == "true";
            continue;
        }
        if (key == "hang") {
            _hang = value == "true";
            continue;
        }
        if (key == "release") {
            // The changed counter is what lets the held posts go; the notify just makes them look
            // at it. Turning the hold off as well lets posts that come later through without
            // waiting.
            ++_releases;
            _hang = false;
            _released.notify_all();
            continue;
        }
        if (key != "status") {
            answer(res, 400, "Unknown setting " + key);
            return;
        }
        // A value that is no number, or too large for an int, leaves -1 and fails the range check
        // below. stoi stops at the first character that is not a digit, so "503x" counts as 503.
        int status = -1;
        try {
            status = std::stoi(value);
        } catch (const std::exception&) {
        }
        if (status == 0) status = 200;
        if (status < 200 || status > 599) {
            answer(res, 400, "A status runs from 200 to 599 (0 is 200)");
            return;
        }
        _savedStatus = status;
    }
    answer(res, 200, "ok");
}

void ReportsInterface::handleControlRead(const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(_mutex);
    auto out = nlohmann::json::array();
    for (const auto& record : _records) {
        auto headers = nlohmann::json::object();
        // A header sent more than once ends up with a single value here, since a later one
        // overwrites an earlier one of the same name.
        for (const auto& [name, value] : record.headers) headers[name] = value;
        out.push_back({{"query", record.query}, {"headers", headers}, {"body", record.body}, {"status", record.status}});
    }
    // Bodies and headers are stored as they came and may hold bytes that are not UTF-8. The
    // replace handler puts a substitute character there, where the default one would throw.
    res.set_content(out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

} // namespace refserver
