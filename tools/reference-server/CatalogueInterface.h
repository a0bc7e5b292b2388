#pragma once
#include "Catalogue.h"

#include <httplib.h>

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace refserver {

// A minimal one-page PDF naming the document.
std::string pdfDocument(const std::string& title);

// The study catalogue's part of the application's HTTP interface (README.md): searches and related searches in
// both forms ("/zentile/data/..." only for servers of protocol 3.0 and later), series, a folder's documents,
// instances, structured reports, key objects, series and document thumbnails rendered from the phantom, and the
// documents and report they name. Every route answers only to a signed-in cookie (401 otherwise).
// /_control/catalogue scripts failures and replacement bodies per route and reads the requests received.
//
// Thread-safe: routes run on pool threads; the scripts and the request record sit under one mutex, the catalogue
// itself is immutable.
class CatalogueInterface {
public:
    using SignedIn = std::function<bool(const httplib::Request&)>;
    using Protocol = std::function<std::string()>;

    CatalogueInterface(SignedIn signedIn, Protocol protocol);
    void install(httplib::Server& http);

    // The routes' names, for the scripts: search, relatedstudies, studies, relatestudies, series, documents,
    // thumbnail, documentthumbnail, document, instances, structuredreports, report, keyobjects, and the help
    // documents' (Help.cpp): ifu, userguide, userguidepdf, regulatory, contact, lighttest.
    static bool isRoute(const std::string& route);
    // A request of the document route whose "DataAccessToken" parameter passes the check needs no sign-in.
    // Set before the server starts.
    void setDataAccessTokenCheck(std::function<bool(const std::string&)> check) { _tokenCheck = std::move(check); }
    // The reports posted for a study since the server started, listed after the catalogue's. Set before the
    // server starts; called on pool threads.
    void setPostedReports(std::function<std::vector<CatalogueSeries>(const std::string&)> posted) {
        _postedReports = std::move(posted);
    }

private:
    struct Script {
        int failStatus = 0;                 // an answer with this status instead
        std::optional<std::string> body;    // a 200 with this body instead
        std::string type = "text/xml";
        int delayMs = 0;                    // the answer waits this long first
    };
    struct Record {
        std::string route;
        std::string target;  // as it arrived: path and query, percent-encoding kept
        bool signedIn = false;
    };
    using Handler = void (CatalogueInterface::*)(const httplib::Request&, httplib::Response&);

    // Records the request, then answers it: 401 without a sign-in, 404 for a data route of an older protocol, the
    // route's script, or the handler.
    void serve(const char* route, bool dataRoute, Handler handler, const httplib::Request& req,
               httplib::Response& res);
    bool serverAnswersDataRoutes() const;
    static std::string origin(const httplib::Request& req);

    void handleSearch(const httplib::Request& req, httplib::Response& res, bool related, bool withFolders);
    void handleDataSearch(const httplib::Request& req, httplib::Response& res) { handleSearch(req, res, false, true); }
    void handleDataRelated(const httplib::Request& req, httplib::Response& res) { handleSearch(req, res, true, true); }
    void handleDicomSearch(const httplib::Request& req, httplib::Response& res) { handleSearch(req, res, false, false); }
    void handleDicomRelated(const httplib::Request& req, httplib::Response& res) { handleSearch(req, res, true, false); }
    void handleSeries(const httplib::Request& req, httplib::Response& res);
    void handleDocuments(const httplib::Request& req, httplib::Response& res);
    void handleSeriesThumbnail(const httplib::Request& req, httplib::Response& res);
    void handleDocumentThumbnail(const httplib::Request& req, httplib::Response& res);
    void handleDocument(const httplib::Request& req, httplib::Response& res);
    void handleInstances(const httplib::Request& req, httplib::Response& res);
    void handleStructuredReports(const httplib::Request& req, httplib::Response& res);
    void handleReport(const httplib::Request& req, httplib::Response& res);
    void handlePdfInstance(const httplib::Request& req, httplib::Response& res);
    void handleKeyObjects(const httplib::Request& req, httplib::Response& res);
    // The help documents (Help.cpp); the contact page needs no sign-in.
    void installHelpRoutes(httplib::Server& http);
    static bool isOpenRoute(const std::string& route);
    void handleIfu(const httplib::Request& req, httplib::Response& res);
    void handleUserGuide(const httplib::Request& req, httplib::Response& res);
    void handleUserGuidePdf(const httplib::Request& req, httplib::Response& res);
    void handleRegulatory(const httplib::Request& req, httplib::Response& res);
    void handleContact(const httplib::Request& req, httplib::Response& res);
    void handleLightTest(const httplib::Request& req, httplib::Response& res);
    void handleControl(const httplib::Request& req, httplib::Response& res);
    void handleControlRead(const httplib::Request& req, httplib::Response& res);

    // The study the query names ("StudyInstanceUID", and "DicomRepository" when given), or an answer saying why not.
    const CatalogueStudy* queriedStudy(const httplib::Request& req, httplib::Response& res) const;

    SignedIn _signedIn;
    std::function<bool(const std::string&)> _tokenCheck;
    std::function<std::vector<CatalogueSeries>(const std::string&)> _postedReports;
    Protocol _protocol;
    mutable std::mutex _mutex;
    std::map<std::string, Script> _scripts;
    std::deque<Record> _records;
};

} // namespace refserver
