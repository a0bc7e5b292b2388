#pragma once
#include <httplib.h>

#include "Catalogue.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace refserver {

// Report posting in the application's HTTP interface (README.md): "POST /zentile/data/submitreport" with the
// query "DicomRepository=NAME" and a JSON object of texts as body saves the report for a repository of the
// catalogue (200, or the scripted status), answers 404 for an unknown repository and 400 for any other body; 401
// without a signed-in cookie. Every post is recorded as received (raw query, headers, body, the status answered)
// for "GET /_control/reports"; "POST /_control/reports?status=N" scripts the status of saved reports (0 or
// "clear=true" back to 200; "clear=true" also forgets the records). "redirect=PATH" answers every post with
// "302 Location: PATH", as a server whose form sign-in has lapsed does, and saves nothing; "hang=true" holds every
// post that would be saved (it is recorded at once with status 0) until "release=true" (or at most 60 s), then
// answers and saves it as usual, as a server that stalls and resumes. "gateway=true" answers a scripted failure
// with the page a proxy in front of an archive sends (text/html, naming the gateway and the upstream server), and
// "keep=true" saves the report all the same, as an archive does whose answer a gateway gave up waiting for.
//
// A saved report joins its study's reports (the "StudyInstanceUID" of its body): savedReports() hands each back as
// an SR series whose content tree holds its "ClinicalHistory", "Findings" and "Impressions" texts, so the study's
// report list shows what was posted. "clear=true" forgets them too.
//
// Thread-safe: routes run on pool threads; the script and the records sit under one mutex.
class ReportsInterface {
public:
    using SignedIn = std::function<bool(const httplib::Request&)>;

    explicit ReportsInterface(SignedIn signedIn);
    ~ReportsInterface();
    void install(httplib::Server& http);
    // The reports saved so far for the study, in the order they were saved.
    std::vector<CatalogueSeries> savedReports(const std::string& studyInstanceUID);

private:
    struct Record {
        std::string query;  // as the request line carried it, without "?"
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        int status = 0;
    };

    void handleSubmit(const httplib::Request& req, httplib::Response& res);
    void handleControl(const httplib::Request& req, httplib::Response& res);
    void handleControlRead(const httplib::Request& req, httplib::Response& res);
    // Under the mutex.
    void keepSaved(const std::string& body);

    SignedIn _signedIn;
    std::mutex _mutex;
    int _savedStatus = 200;
    std::string _redirect;
    bool _hang = false;
    bool _gateway = false;
    bool _keepFailed = false;
    // Bumped by every release, so a held post waits for the first release after it arrived.
    unsigned long _releases = 0;
    std::condition_variable _released;
    std::deque<Record> _records;
    std::vector<std::pair<std::string, CatalogueSeries>> _saved;  // by study instance UID
};

} // namespace refserver
