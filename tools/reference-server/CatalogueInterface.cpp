/*
 * Serves the catalogue over HTTP and lets tests steer and observe the answers. install() registers
 * the routes; the wrapped ones pass through serve(), which records the request, applies sign-in
 * and protocol checks and any scripted behaviour, and only then calls the handler. Handlers read
 * the query, look up the constant catalogue and send XML, JSON, pictures or PDF. The control
 * routes change the scripts and read the records, which request threads share under one mutex.
 */
#include "CatalogueInterface.h"
#include "Xml.h"

#include "CatalogueDocuments.h"
#include "ClientViews.h"
#include "CatalogueQuery.h"
#include "Rendering.h"
#include "Volume.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <thread>
#include <regex>
#include <set>

namespace refserver {

namespace {

// The names that control settings accept. A name passed to route() in install() must also stand
// here, or handleControl rejects settings for it as unknown.
const char* kRoutes[] = {"search",   "relatedstudies",    "studies",  "relatestudies", "series",
                         "documents", "thumbnail",        "documentthumbnail", "document",  "instances",
                         "structuredreports", "report", "keyobjects", "pdf", "ifu", "userguide", "userguidepdf",
                         "regulatory", "contact", "lighttest"};
// Bounds the memory for recorded requests: the 1001st pushes out the oldest.
constexpr std::size_t kMaxRecords = 1000;
// The error text in handleSeriesThumbnail spells out 512, so the two have to change together.
constexpr int kMaxThumbnailSize = 512;

void answer(httplib::Response& res, int status, const std::string& text, const char* type = "text/plain") {
    res.status = status;
    res.set_content(text, type);
}

// "%XX" back to bytes; nullopt for a malformed escape.
std::optional<std::string> percentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            // A "+" stays a plus: it stands for a space only in form-encoded queries, not in a
            // path.
            out += text[i];
            continue;
        }
        // Two characters must follow the "%": in "%4" the index i + 2 equals the size and the text
        // is refused, while "%41" passes.
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return std::nullopt;
        // Both characters are known to be hex digits, so stoi cannot throw; "2E" gives 46, the
        // full stop.
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return out;
}

// The one raw path segment between prefix and suffix of the request's target, decoded; nullopt when the target
// has no such single segment.
std::optional<std::string> segment(const httplib::Request& req, const std::string& prefix, const std::string& suffix) {
    // Without a "?" find returns npos and substr keeps the whole target.
    std::string path = req.target.substr(0, req.target.find('?'));
    // The "<=" demands at least one character between prefix and suffix. It also keeps the two
    // from overlapping and the unsigned subtraction below from wrapping round.
    if (path.size() <= prefix.size() + suffix.size() || path.compare(0, prefix.size(), prefix) != 0 ||
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;
    std::string raw = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    // Tested before decoding, so a literal "/" is refused while an encoded "%2F" may be part of
    // the segment.
    if (raw.find('/') != std::string::npos) return std::nullopt;
    return percentDecoded(raw);
}

// A whole number from the query within [low, high], the fallback when absent; nullopt when malformed.
std::optional<int> number(const httplib::Request& req, const char* key, int fallback, int low, int high) {
    if (!req.has_param(key)) return fallback;
    const std::string text = req.get_param_value(key);
    // At most six digits keep stoi within the range of int. Signs, spaces and an empty value do
    // not match and count as malformed.
    static const std::regex kDigits("[0-9]{1,6}");
    if (!std::regex_match(text, kDigits)) return std::nullopt;
    const int value = std::stoi(text);
    if (value < low || value > high) return std::nullopt;
    return value;
}

struct Picture {
    std::vector<uint8_t> pixels;
    int width;
    int height;
};

// Takes width before height, the reverse of the usual rows and columns; handleSeriesThumbnail
// passes columns first for that reason.
Picture phantomSlice(int slice, double windowWidth, double windowCenter, int width, int height) {
    ViewState state;
    state.slice = slice;
    state.windowWidth = windowWidth;
    state.windowCenter = windowCenter;
    return {renderView(Volume::phantom(), state, width, height), width, height};
}

// A page with lines of "text", as a document's thumbnail.
Picture page(int width, int height) {
    // One byte per pixel, row after row, all light grey. The cast makes the product a size_t, so
    // it is not computed in int.
    Picture picture{std::vector<uint8_t>(static_cast<size_t>(width) * height, 245), width, height};
    // At height 64 the lines start at row 8 and follow every 5 rows up to 53, ten in all. The
    // minimum of 3 keeps the step above zero for heights under 12, where the loop would never end.
    for (int y = height / 8; y < height * 7 / 8; y += std::max(3, height / 12)) {
        for (int x = width / 8; x < width * 7 / 8; ++x) picture.pixels[static_cast<size_t>(y) * width + x] = 90;
    }
    return picture;
}

// Any type other than "image/png" is sent as JPEG; `quality` has no effect on a PNG.
void answerPicture(httplib::Response& res, const Picture& picture, const std::string& type, int quality) {
    if (type == "image/png") {
        res.set_content(encodePng(picture.pixels, picture.width, picture.height), "image/png");
    } else {
        res.set_content(encodeJpeg(picture.pixels, picture.width, picture.height, quality), "image/jpeg");
    }
}

bool isSameOrNewerProtocol(const std::string& protocol, int major, int minor) {
    int a = 0, b = 0;
    // A bare "3" reads one number and leaves b at 0, so it counts as 3.0. Text without a leading
    // number, or none, counts as too old.
    if (std::sscanf(protocol.c_str(), "%d.%d", &a, &b) < 1) return false;
    // Compares numbers, not text, so 3.10 is newer than 3.9.
    return a > major || (a == major && b >= minor);
}

} // namespace

// A minimal one-page PDF naming the document.
std::string pdfDocument(const std::string& title) {
    std::string safe;
    for (char c : title) {
        // Parentheses delimit a PDF string and the backslash escapes within it; unescaped, a ")"
        // in the title would end the string early.
        if (c == '(' || c == ')' || c == '\\') safe += '\\';
        safe += c;
    }
    const std::string stream = "BT /F1 18 Tf 72 720 Td (" + safe + ") Tj ET";
    // The position fixes the object number: the first entry is object 1. References such as "4 0
    // R" rely on that, so entries cannot be reordered without renumbering them.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it points at the object's first byte; the first
        // is 9, the length of the header line.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    // The count includes the free entry 0, which PDF requires at the head of the table: 6 for the
    // five objects.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[24];
        // A cross-reference entry is exactly 20 bytes, which is why a space stands before the line
        // feed: 10 + 1 + 5 + 1 + 1 + 2. The buffer also has room for the terminator.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// Both callbacks are called without a test while requests are served, so they must be set.
// _tokenCheck and _postedReports, by contrast, are tested before use and may be empty.
CatalogueInterface::CatalogueInterface(SignedIn signedIn, Protocol protocol)
    : _signedIn(std::move(signedIn)), _protocol(std::move(protocol)) {}

bool CatalogueInterface::isRoute(const std::string& route) {
    for (const char* known : kRoutes)
        if (route == known) return true;
    return false;
}

void CatalogueInterface::install(httplib::Server& http) {
    // Wraps a handler so that it is reached only through serve(). The wrapper keeps `this` and the
    // bare name pointer, so this object must outlive the server's use of the routes, and the name
    // must be a literal or live as long.
    auto route = [this](const char* name, bool dataRoute, Handler handler) {
        return [this, name, dataRoute, handler](const httplib::Request& req, httplib::Response& res) {
            serve(name, dataRoute, handler, req, res);
        };
    };
    http.Get("/zentile/data/search", route("search", true, &CatalogueInterface::handleDataSearch));
    http.Get("/zentile/data/relatedstudies", route("relatedstudies", true, &CatalogueInterface::handleDataRelated));
    http.Get("/zentile/dicom/studies", route("studies", false, &CatalogueInterface::handleDicomSearch));
    http.Get("/zentile/dicom/relatestudies", route("relatestudies", false, &CatalogueInterface::handleDicomRelated));
    http.Get("/zentile/dicom/series", route("series", false, &CatalogueInterface::handleSeries));
    // The pattern also accepts slashes in the middle; the handler's segment() then refuses a raw
    // target with more than one segment.
    http.Get(R"(/zentile/dicom/series/(.+)/thumbnail)",
             route("thumbnail", false, &CatalogueInterface::handleSeriesThumbnail));
    http.Get(R"(/zentile/data/folders/([^/]+)/documents)",
             route("documents", true, &CatalogueInterface::handleDocuments));
    http.Get(R"(/zentile/data/documents/([^/]+)/thumbnail)",
             route("documentthumbnail", true, &CatalogueInterface::handleDocumentThumbnail));
    // The class [^/]+ keeps this route from matching the thumbnail address above, which has a
    // further segment.
    http.Get(R"(/zentile/data/documents/([^/]+))", route("document", true, &CatalogueInterface::handleDocument));
    http.Get("/zentile/dicom/instances", route("instances", false, &CatalogueInterface::handleInstances));
    http.Get("/zentile/dicom/structuredreports",
             route("structuredreports", false, &CatalogueInterface::handleStructuredReports));
    http.Get(R"(/zentile/data/reports/([^/]+))", route("report", true, &CatalogueInterface::handleReport));
    http.Get("/zentile/dicom/keyobjects", route("keyobjects", false, &CatalogueInterface::handleKeyObjects));
    http.Get(R"(/zentile/dicom/instances/([^/]+)/pdf)", route("pdf", false, &CatalogueInterface::handlePdfInstance));
    installHelpRoutes(http);
    // The control routes bypass serve(): they need no sign-in, cannot be scripted and leave no
    // record, so reading the records does not change them.
    http.Post("/_control/catalogue", [this](const httplib::Request& req, httplib::Response& res) {
        handleControl(req, res);
    });
    http.Get("/_control/catalogue", [this](const httplib::Request& req, httplib::Response& res) {
        handleControlRead(req, res);
    });
}

// The order of the checks decides which answer wins: missing sign-in (401), then a protocol
// without data routes (404), then a scripted failure, then a scripted body, and last the handler.
// A script therefore cannot open a route to a request that lacks sign-in where the route demands
// it.
void CatalogueInterface::serve(const char* route, bool dataRoute, Handler handler, const httplib::Request& req,
                               httplib::Response& res) {
    bool signedIn = _signedIn(req);
    // A collaboration's participant fetches a document with the session's data access token instead.
    if (!signedIn && std::string_view(route) == "document" && _tokenCheck && req.has_param("DataAccessToken"))
        signedIn = _tokenCheck(req.get_param_value("DataAccessToken"));
    // A copy, so that the lock can be released before the delay and the answer while handleControl
    // may change the original.
    std::optional<Script> script;
    {
        std::lock_guard lock(_mutex);
        // Recorded before any check, so requests that end in 401 or 404 appear in the list too.
        _records.push_back({route, req.target, signedIn});
        if (_records.size() > kMaxRecords) _records.pop_front();
        // find() leaves the map alone, where operator[] would add an empty script for each route
        // requested.
        auto found = _scripts.find(route);
        if (found != _scripts.end()) script = found->second;
    }
    // Sleeps without the lock, so other requests go on meanwhile. The delay comes before the
    // checks and holds back refusals as well.
    if (script && script->delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(script->delayMs));
    if (!signedIn && !isOpenRoute(route)) {
        answer(res, 401, "Sign in first");
        return;
    }
    if (dataRoute && !serverAnswersDataRoutes()) {
        answer(res, 404, "Not found");
        return;
    }
    if (script && script->failStatus != 0) {
        answer(res, script->failStatus, "Scripted failure (" + std::to_string(script->failStatus) + ")");
        return;
    }
    // Tests whether a body is set, not whether it has text: an empty scripted body is sent as an
    // empty answer.
    if (script && script->body) {
        res.status = 200;
        res.set_content(*script->body, script->type);
        return;
    }
    (this->*handler)(req, res);
}

bool CatalogueInterface::serverAnswersDataRoutes() const { return isSameOrNewerProtocol(_protocol(), 3, 0); }

std::string CatalogueInterface::origin(const httplib::Request& req) {
    // Accepts a name or IPv4 address, or an IPv6 address in brackets, with an optional port, as in
    // "localhost:8080". Anything else falls back to the address the connection came in on, since
    // the result goes into the addresses the lists hand out.
    static const std::regex kHost(R"([A-Za-z0-9.-]+(:[0-9]{1,5})?|\[[0-9A-Fa-f:.]+\](:[0-9]{1,5})?)");
    std::string host = req.get_header_value("Host");
    if (host.empty() || !std::regex_match(host, kHost)) host = req.local_addr + ":" + std::to_string(req.local_port);
    return "http://" + host;
}

void CatalogueInterface::handleSearch(const httplib::Request& req, httplib::Response& res, bool related,
                                      bool withFolders) {
    std::string error;
    auto criteria = SearchCriteria::fromParams(req.params, error);
    if (!criteria) {
        answer(res, 400, error);
        return;
    }
    const Catalogue& c = catalogue();
    std::vector<const CatalogueStudy*> studies;
    std::vector<const CatalogueFolder*> folders;
    // A related search that names no patient skips the matching and gets an empty list instead of
    // the studies of all patients.
    if (!related || criteria->namesAPatient()) {
        for (const auto& study : c.studies)
            if (criteria->matches(c, study)) studies.push_back(&study);
        if (withFolders) {
            for (const auto& folder : c.folders)
                if (criteria->matches(c, folder)) folders.push_back(&folder);
        }
    }
    // The root follows the kind of search: "Results" when folders may be included, "StudyList"
    // when not, even if no folder matched.
    res.set_content(cataloguedocuments::studyList(c, studies, folders, withFolders ? "Results" : "StudyList",
                                                  origin(req)),
                    "text/xml");
}

// Null has two meanings: with status 400 the answer is already written, otherwise no study fits
// and the caller writes an empty answer. Callers must test the status before the pointer, or they
// would overwrite the error.
const CatalogueStudy* CatalogueInterface::queriedStudy(const httplib::Request& req, httplib::Response& res) const {
    const std::string uid = req.get_param_value("StudyInstanceUID");
    if (uid.empty()) {
        answer(res, 400, "StudyInstanceUID is required");
        return nullptr;
    }
    const CatalogueStudy* study = catalogue().study(uid);
    const std::string repository = req.get_param_value("DicomRepository");
    // A study in another repository counts as not found; a query without a repository matches any.
    if (study && !repository.empty() && repository != study->repository) study = nullptr;
    return study;
}

void CatalogueInterface::handleSeries(const httplib::Request& req, httplib::Response& res) {
    const CatalogueStudy* study = queriedStudy(req, res);
    if (res.status == 400) return;
    if (!study) {
        res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SeriesList/>\n", "text/xml");
        return;
    }
    res.set_content(cataloguedocuments::seriesList(catalogue(), *study), "text/xml");
}

void CatalogueInterface::handleDocuments(const httplib::Request& req, httplib::Response& res) {
    const CatalogueFolder* folder = catalogue().folder(req.matches[1].str());
    if (!folder) {
        answer(res, 404, "No such folder");
        return;
    }
    res.set_content(cataloguedocuments::documentList(catalogue(), *folder, origin(req)), "text/xml");
}

void CatalogueInterface::handleSeriesThumbnail(const httplib::Request& req, httplib::Response& res) {
    auto uid = segment(req, "/zentile/dicom/series/", "/thumbnail");
    // Filled by Catalogue::series() only on a match, so it may be used below once `series` has
    // been tested.
    const CatalogueStudy* study = nullptr;
    const CatalogueSeries* series = uid ? catalogue().series(*uid, &study) : nullptr;
    if (!series || series->thumbnailType.empty()) {
        answer(res, 404, "No thumbnail for this series");
        return;
    }
    // An unknown series has already given 404 by now, so bad sizes are reported only for series
    // with pictures. Absent values mean 64 by 64 at quality 90.
    auto rows = number(req, "rows", 64, 1, kMaxThumbnailSize);
    auto columns = number(req, "columns", 64, 1, kMaxThumbnailSize);
    auto quality = number(req, "imageQuality", 90, 1, 100);
    if (!rows || !columns || !quality) {
        answer(res, 400, "rows and columns run from 1 to 512, imageQuality from 1 to 100");
        return;
    }
    const std::string repository = req.get_param_value("DicomRepository");
    const std::string studyUID = req.get_param_value("StudyInstanceUID");
    // Only parameters that are present are compared. The UID alone finds the series; these can
    // merely contradict it.
    if ((!repository.empty() && repository != study->repository) ||
        (!studyUID.empty() && studyUID != study->studyInstanceUID)) {
        answer(res, 404, "No such series in that study");
        return;
    }
    answerPicture(res, phantomSlice(series->thumbnailSlice, series->windowWidth, series->windowCenter, *columns, *rows),
                  series->thumbnailType, *quality);
}

void CatalogueInterface::handleDocumentThumbnail(const httplib::Request& req, httplib::Response& res) {
    auto uid = segment(req, "/zentile/data/documents/", "/thumbnail");
    const CatalogueDocument* document = uid ? catalogue().document(*uid) : nullptr;
    if (!document) {
        answer(res, 404, "No such document");
        return;
    }
    // Uses the same slice and window as handleDocument, so the thumbnail of a PNG shows the
    // picture that loads. Other types, photographs in JPEG included, get the page of lines.
    const Picture picture = document->mimeType == "image/png" ? phantomSlice(30, 400, 40, 64, 64) : page(64, 64);
    answerPicture(res, picture, document->thumbnailType, 90);
}

void CatalogueInterface::handleDocument(const httplib::Request& req, httplib::Response& res) {
    auto uid = segment(req, "/zentile/data/documents/", "");
    const CatalogueDocument* document = uid ? catalogue().document(*uid) : nullptr;
    if (!document) {
        answer(res, 404, "No such document");
        return;
    }
    if (document->mimeType == "image/png") {
        answerPicture(res, phantomSlice(30, 400, 40, 256, 256), "image/png", 90);
    } else if (document->mimeType == "application/pdf" && document->pages <= 1) {
        res.set_content(pdfDocument(document->description), "application/pdf");
    } else {
        // Takes what is left: other media types and PDFs of several pages, such as the consent
        // form with 2.
        std::string type;
        // documentBody fills `type` through the reference, so it has to run in a statement before
        // set_content reads it.
        std::string body = clientviews::documentBody(*document, type);
        res.set_content(body, type);
    }
}

void CatalogueInterface::handleInstances(const httplib::Request& req, httplib::Response& res) {
    const CatalogueStudy* study = queriedStudy(req, res);
    if (res.status == 400) return;
    if (!study) {
        res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<InstanceList/>\n", "text/xml");
        return;
    }
    std::set<std::string> tags;
    std::string tag;
    // The added "|" closes the last tag, which would otherwise stay in `tag`.
    // "Modality||SeriesDate" gives two tags, as empty pieces are dropped.
    for (char c : req.get_param_value("Tags") + "|") {
        if (c != '|') {
            tag += c;
            continue;
        }
        if (!tag.empty()) tags.insert(tag);
        tag.clear();
    }
    res.set_content(cataloguedocuments::instanceList(catalogue(), *study, req.get_param_value("SopClassUID"),
                                                     req.get_param_value("SeriesInstanceUID"), tags),
                    "text/xml");
}

void CatalogueInterface::handleStructuredReports(const httplib::Request& req, httplib::Response& res) {
    const CatalogueStudy* study = queriedStudy(req, res);
    if (res.status == 400) return;
    if (!study) {
        res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<StructuredReportList/>\n", "text/xml");
        return;
    }
    // Without a callback there are no posted reports, and the list holds the catalogue's alone.
    const auto posted = _postedReports ? _postedReports(study->studyInstanceUID) : std::vector<CatalogueSeries>{};
    res.set_content(cataloguedocuments::structuredReportList(catalogue(), *study, posted), "text/xml");
}

void CatalogueInterface::handleReport(const httplib::Request& req, httplib::Response& res) {
    const CatalogueStudy* study = catalogue().studyWithRISReport(req.matches[1].str());
    if (!study) {
        answer(res, 404, "No such report");
        return;
    }
    // The texts go into HTML, so "<" and "&" in them must be escaped or they would be read as
    // markup.
    res.set_content("<html><body><h1>" + xml::escape(study->description) + "</h1><p>" +
                        xml::escape(study->risReportText) + "</p></body></html>",
                    "text/html");
}

// The encapsulated PDF of an instance of a PDF series, named by its one percent-encoded path segment, in the
// study and repository the query names.
void CatalogueInterface::handlePdfInstance(const httplib::Request& req, httplib::Response& res) {
    const auto sop = percentDecoded(req.matches[1].str());
    const std::string studyUID = req.get_param_value("StudyInstanceUID");
    const std::string seriesUID = req.get_param_value("SeriesInstanceUID");
    const std::string repository = req.get_param_value("DicomRepository");
    if (sop) {
        for (const auto& study : catalogue().studies) {
            // Stricter than queriedStudy: an absent parameter is an empty string, which equals no
            // study's UID or repository here, so the request ends in 404.
            if (study.studyInstanceUID != studyUID || study.repository != repository) continue;
            for (const auto& series : study.series) {
                if (series.sopClassUID != kEncapsulatedPDF || series.seriesInstanceUID != seriesUID) continue;
                for (int number = 1; number <= series.instanceCount; ++number) {
                    // Compares against generated UIDs instead of parsing the one asked for; the
                    // referral letter answers to "2.25.31415926535.2.5.1" only.
                    if (instanceUID(series, number) != *sop) continue;
                    res.set_content(pdfDocument(series.description), "application/pdf");
                    return;
                }
            }
        }
    }
    answer(res, 404, "No such PDF instance");
}

void CatalogueInterface::handleKeyObjects(const httplib::Request& req, httplib::Response& res) {
    const CatalogueStudy* study = queriedStudy(req, res);
    if (res.status == 400) return;
    res.set_content(study ? cataloguedocuments::keyObjectList(*study) : "{\"KeyObjectList\":[]}", "application/json");
}

// Holds the lock throughout, so no request sees half of the settings. They are applied one by one,
// however: those handled before a rejected one stay in force despite the 400.
void CatalogueInterface::handleControl(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(_mutex);
    for (const auto& [key, value] : req.params) {
        // "fail.search" splits into setting "fail" and route "search". Without a dot the route is
        // empty, which isRoute() refuses.
        const auto dot = key.find('.');
        const std::string setting = key.substr(0, dot);
        const std::string route = dot == std::string::npos ? "" : key.substr(dot + 1);
        // Has no route, so it must be tested before the route check. Values other than "true" are
        // accepted and do nothing.
        if (key == "clear") {
            if (value == "true") {
                _scripts.clear();
                _records.clear();
            }
        } else if (!isRoute(route)) {
            answer(res, 400, "Unknown setting " + key);
            return;
        } else if (setting == "fail") {
            // Stays -1 when stoi throws on text that is no number or too large, and the range test
            // below then rejects it.
            int status = -1;
            try {
                status = std::stoi(value);
            } catch (const std::exception&) {
            }
            if (status != 0 && (status < 100 || status > 599)) {
                answer(res, 400, "A failure status runs from 100 to 599 (0 clears it)");
                return;
            }
            // operator[] creates the route's script on first use; the settings of one route add
            // up, so a delay and a failure can act together.
            _scripts[route].failStatus = status;
        } else if (setting == "body") {
            // "body": the request's body becomes the route's answer; "default": the catalogue answers again.
            _scripts[route].body = value == "body" ? std::optional<std::string>(req.body) : std::nullopt;
        } else if (setting == "type") {
            // Takes effect only together with a scripted body; the catalogue's own answers set
            // their type themselves.
            _scripts[route].type = value;
        } else if (setting == "delayMs") {
            // Works like the status above: unreadable text leaves -1, which is out of range. The
            // upper limit is ten minutes.
            int delay = -1;
            try {
                delay = std::stoi(value);
            } catch (const std::exception&) {
            }
            if (delay < 0 || delay > 600000) {
                answer(res, 400, "A delay runs from 0 to 600000 ms");
                return;
            }
            _scripts[route].delayMs = delay;
        } else {
            answer(res, 400, "Unknown setting " + key);
            return;
        }
    }
    answer(res, 200, "ok");
}

void CatalogueInterface::handleControlRead(const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(_mutex);
    std::string out = "<requests>";
    for (const auto& record : _records) {
        // The target is the client's raw text and may hold "&" between parameters, so it is
        // escaped to keep the XML well formed. Records come out oldest first.
        out += "<request route=\"" + record.route + "\" target=\"" + xml::escape(record.target) + "\" signedIn=\"" +
               (record.signedIn ? "true" : "false") + "\"/>";
    }
    res.set_content(out + "</requests>", "text/xml");
}

} // namespace refserver
