// Scripted faults of acquisition: HTTP redirects (to this server or to another of its origins), long locations,
// and the record of what the acquisition routes received, for tests of clients behind proxies and load balancers.
#include "Server.h"

namespace refserver {

namespace {

constexpr size_t kMaximumAcquisitionRecords = 1000;

bool isHttpRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

void Server::recordAcquisition(const httplib::Request& req, const char* route) {
    AcquisitionRecord record;
    record.method = req.method;
    record.route = route;
    record.host = req.get_header_value("Host");
    record.authorized = req.has_header("Authorization");
    record.bodyLength = req.body.size();
    std::lock_guard lock(_mutex);
    _acquisitions.push_back(std::move(record));
    if (_acquisitions.size() > kMaximumAcquisitionRecords) {
        _acquisitions.pop_front();
    }
}

std::string Server::redirectLocation(const httplib::Request& req, const AcquisitionScript& rest,
                                     const std::string& application) const {
    std::string base = rest.redirectHost.empty() ? origin(req) : "http://" + rest.redirectHost + ":" + std::to_string(_port);
    std::string location = base + req.path + "?name=" + percentEncode(application) + scriptQuery(rest);
    if (rest.locationPadding > 0) {
        // Text a client's address patterns look into: an application path followed by the padding.
        location += "&pad=/zentile/app/" + std::string(static_cast<size_t>(rest.locationPadding), 'x');
    }
    return location;
}

void Server::answerRedirect(httplib::Response& res, const std::string& location, const AcquisitionScript& script) {
    if (!isHttpRedirect(script.redirectStatus)) {
        answerLocation(res, location, script.locationIn);
        return;
    }
    res.status = script.redirectStatus;
    res.set_header("Location", location);
    res.set_content("Moved", "text/plain");
}

void Server::handleControlAcquisitions(const httplib::Request&, httplib::Response& res) {
    xml::Doc doc = xml::newDocument("acquisitions");
    xmlNode* root = xmlDocGetRootElement(doc.get());
    std::lock_guard lock(_mutex);
    for (const AcquisitionRecord& record : _acquisitions) {
        xmlNode* node = xml::addChild(root, "request");
        xmlSetProp(node, BAD_CAST "method", BAD_CAST record.method.c_str());
        xmlSetProp(node, BAD_CAST "route", BAD_CAST record.route.c_str());
        xmlSetProp(node, BAD_CAST "host", BAD_CAST record.host.c_str());
        xmlSetProp(node, BAD_CAST "authorized", BAD_CAST(record.authorized ? "true" : "false"));
        xmlSetProp(node, BAD_CAST "bodyLength", BAD_CAST std::to_string(record.bodyLength).c_str());
    }
    res.status = 200;
    res.set_content(xml::toString(root), "text/xml");
}

} // namespace refserver
