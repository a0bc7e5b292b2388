// Utilities: the viewer's state paths and load parameters, the view of a layout cell, and the addresses resolved
// against the current server.
#include "Configuration/Utilities.h"
#include "Models/Study.h"
#include "Models/Volume.h"
#include "Servers/OrvixVersionCompatibility.h"
#include "Services/AppServices.h"
#include "SessionControl/Session.h"
#include "Utility/ZTGuid.h"
#include "Xml/ZTXmlElement.h"
#include "net/PercentEncoding.h"

namespace {

// Matched literally, braces and letter case included; a template without it passes through
// withPathName unchanged.
constexpr std::string_view kPathNamePlaceholder = "{url_path_name}";

std::string withPathName(std::string text) {
    const std::string name = Utilities::getURLPathName();
    // Each search resumes behind the name just inserted, so a name that itself holds the
    // placeholder is not expanded again and cannot keep the loop running. With the name "abc",
    // "{url_path_name}/x" becomes "abc/x" and the search goes on from position 3.
    for (std::size_t at = text.find(kPathNamePlaceholder); at != std::string::npos;
         at = text.find(kPathNamePlaceholder, at + name.size()))
        text.replace(at, kPathNamePlaceholder.size(), name);
    return text;
}

// rfind from position 0 can match only at the very start, so an address further inside the text,
// in a query for instance, does not count.
bool isAbsoluteWebText(const std::string& text) { return text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0; }

// The identifier of an entry's child text; none when it is missing or no identifier.
std::shared_ptr<ZTGuid> guidOfChild(const ZTXmlElement& entry, std::string_view name) {
    ZTGuid::Ref guid;
    return ZTGuid::tryParseGuid(entry.getChildText(name), guid) ? guid : nullptr;
}

}  // namespace

// Empty when the app delegate, the session or its server is missing, so callers must check before
// they resolve anything against it.
std::optional<net::URL> Utilities::currentServerURL() {
    auto delegate = AppServices::applicationDelegate();
    auto session = delegate ? delegate->currentSession() : nullptr;
    if (!session || !session->server()) return std::nullopt;
    return session->server()->url();
}

// Three answers: yes, no, and empty while no server or no version information is at hand. Test for
// a value first: an optional holding false is itself true in a condition.
std::optional<bool> Utilities::currentServerSupportsNonDicomQueries() {
    auto delegate = AppServices::applicationDelegate();
    auto session = delegate ? delegate->currentSession() : nullptr;
    auto server = session ? session->server() : nullptr;
    auto compatibility = server ? server->versionCompatibility() : nullptr;
    if (!compatibility) return std::nullopt;
    return compatibility->serverSupportsNonDicomQueries();
}

std::optional<std::string> Utilities::hostURLFromURL(const net::URL& url) {
    std::string text = url.scheme() + "://" + url.host();
    if (url.port()) text += ":" + std::to_string(*url.port());
    return net::removingPercentEncoding(text);
}

std::string Utilities::pathForViewGuid(const ZTGuid& viewGuid) { return "/ViewList/GUID-" + viewGuid.stringValue(); }

// The last part of the path depends on the server's version, so pass the compatibility of the
// server that will receive the path.
std::string Utilities::pathForSelectedVolumeForViewGuid(const ZTGuid& viewGuid,
                                                        const OrvixVersionCompatibility& versionCompatibility) {
    return pathForViewGuid(viewGuid) +
           (versionCompatibility.serverSupportsImageStacks() ? "/SelectedImageStack" : "/SelectedVolume");
}

std::string Utilities::pathForNonDicomUrlForViewGuid(const ZTGuid& viewGuid) { return pathForViewGuid(viewGuid) + "/Url"; }

std::shared_ptr<ZTGuid> Utilities::getViewGuidinCellGuid(const ZTGuid& cellGuid, const ZTXmlElement* imageCellListXml,
                                                         const OrvixVersionCompatibility& versionCompatibility) {
    // Without reified layouts the cell's identifier doubles as the view's, and the cell list is
    // not read at all, so it may be null here.
    if (!versionCompatibility.serverSupportsReifiedLayouts()) return cellGuid.copy();
    if (!imageCellListXml) return nullptr;
    for (const auto& entry : imageCellListXml->children()) {
        auto cell = guidOfChild(*entry, "CellGuid");
        // The first matching cell decides: if its ViewGuid is missing or unreadable the result is
        // null, and later entries are not tried. Entries without a readable CellGuid are passed
        // over.
        if (cell && cell->isEqual(&cellGuid)) return guidOfChild(*entry, "ViewGuid");
    }
    return nullptr;
}

base::Dictionary Utilities::createLoadParamsForVolume(const Volume& volume, std::int64_t firstSlice,
                                                      std::int64_t lastSlice) {
    const std::int64_t start = firstSlice < 0 ? 0 : firstSlice;
    // A last slice below the start means "to the end of the volume". With depth 40, first -1 and
    // last -1 give 0 and 40, first 5 and last 3 give 5 and 40, while 5 and 9 stay as they are.
    const std::int64_t end = start > lastSlice ? volume.depth() : lastSlice;
    base::Dictionary params{{"startSlice", std::to_string(start)}, {"endSlice", std::to_string(end)}};
    // The series UID is added only next to a volume name; a volume without a name yields the slice
    // range alone.
    if (!volume.volumeName()) return params;
    params.set("volumeName", *volume.volumeName());
    if (!volume.seriesInstanceUID()) return params;
    params.set("SeriesInstanceUID", *volume.seriesInstanceUID());
    return params;
}

std::optional<net::URL> Utilities::URLWithPathNameFromTemplate(const std::string& urlTemplate) {
    const std::string text = withPathName(urlTemplate);
    // Tested after the name is filled in, since the name may change how the text begins. Absolute
    // text needs no session; other text is parsed with the server's URL as its base.
    if (isAbsoluteWebText(text)) return net::URL::parse(text);
    auto server = currentServerURL();
    return server ? net::URL::parse(text, *server) : std::nullopt;
}

// Unlike URLWithPathNameFromTemplate, this joins plain text and parses nothing, so the template is
// appended to the server's whole address.
std::optional<std::string> Utilities::URLStringWithPathNameFromTemplate(const std::string& urlTemplate) {
    const std::string text = withPathName(urlTemplate);
    if (isAbsoluteWebText(text)) return text;
    auto server = currentServerURL();
    if (!server) return std::nullopt;
    // The server's text goes right before the template's; where both bring a slash, one is enough (a doubled one
    // names another resource on most servers).
    std::string joined = server->absoluteString();
    // Only one slash is removed and none is added: "h/" with "/a" gives "h/a", and so does "h"
    // with "/a".
    if (!joined.empty() && joined.back() == '/' && text.starts_with('/')) joined.pop_back();
    return joined + text;
}

// Null entries are skipped, the order of the items is kept, and the result shares the studies with
// the input instead of copying them.
std::vector<std::shared_ptr<Study>> Utilities::seriesWithStudyInstanceUID(
    const std::optional<std::string>& studyInstanceUID, const std::vector<std::shared_ptr<Study>>& items) {
    std::vector<std::shared_ptr<Study>> matching;
    for (const auto& item : items)
        if (item && item->studyInstanceUID() == studyInstanceUID) matching.push_back(item);
    return matching;
}
