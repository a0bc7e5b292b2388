// Utilities: the viewer's state paths and load parameters, the view of a layout cell, and the current session's
// server as the application's composition hands it to the configuration's addresses.
#include "Orvix/Configuration/Utilities.h"
#include "Orvix/Models/Study.h"
#include "Orvix/Models/Volume.h"
#include "Orvix/Servers/OrvixVersionCompatibility.h"
#include "Orvix/Services/AppServices.h"
#include "Orvix/SessionControl/CurrentSessionServer.h"
#include "Orvix/SessionControl/Session.h"
#include "Zentile/Utility/ZTGuid.h"
#include "Zentile/Xml/ZTXmlElement.h"

namespace orvix {

using namespace zentile;

namespace {

// The identifier of an entry's child text; none when it is missing or no identifier.
std::shared_ptr<ZTGuid> guidOfChild(const ZTXmlElement& entry, std::string_view name) {
    // The parse writes into guid, but guid is returned only when the parse succeeds, so whatever a
    // failed attempt leaves there is dropped.
    ZTGuid::Ref guid;
    return ZTGuid::tryParseGuid(entry.getChildText(name), guid) ? guid : nullptr;
}

}  // namespace

// Walks from the application delegate to its session to that session's server. A gap at any step
// gives an empty result instead of a failure.
Utilities::CurrentServer currentSessionServer() {
    auto delegate = AppServices::applicationDelegate();
    auto session = delegate ? delegate->currentSession() : nullptr;
    auto server = session ? session->server() : nullptr;
    if (!server) return {};
    auto compatibility = server->versionCompatibility();
    // An absent second value means the server's abilities are not known yet. That differs from
    // false, which means the server answered that it lacks them.
    return {server->url(),
            compatibility ? std::optional<bool>(compatibility->serverSupportsNonDicomQueries()) : std::nullopt};
}

std::string Utilities::pathForViewGuid(const ZTGuid& viewGuid) { return "/ViewList/GUID-" + viewGuid.stringValue(); }

std::string Utilities::pathForSelectedVolumeForViewGuid(const ZTGuid& viewGuid,
                                                        const OrvixVersionCompatibility& versionCompatibility) {
    return pathForViewGuid(viewGuid) +
           (versionCompatibility.serverSupportsImageStacks() ? "/SelectedImageStack" : "/SelectedVolume");
}

std::string Utilities::pathForNonDicomUrlForViewGuid(const ZTGuid& viewGuid) { return pathForViewGuid(viewGuid) + "/Url"; }

// Without reified layouts the cell's own identifier serves as the view's, so the list is not read
// and may be null. Otherwise the list is required, and null means that no view was found.
std::shared_ptr<ZTGuid> Utilities::getViewGuidinCellGuid(const ZTGuid& cellGuid, const ZTXmlElement* imageCellListXml,
                                                         const OrvixVersionCompatibility& versionCompatibility) {
    if (!versionCompatibility.serverSupportsReifiedLayouts()) return cellGuid.copy();
    if (!imageCellListXml) return nullptr;
    for (const auto& entry : imageCellListXml->children()) {
        auto cell = guidOfChild(*entry, "CellGuid");
        // The first entry for the cell decides: if its ViewGuid is missing or unreadable the
        // result is null, and later entries are not tried.
        if (cell && cell->isEqual(&cellGuid)) return guidOfChild(*entry, "ViewGuid");
    }
    return nullptr;
}

base::Dictionary Utilities::createLoadParamsForVolume(const Volume& volume, std::int64_t firstSlice,
                                                      std::int64_t lastSlice) {
    const std::int64_t start = firstSlice < 0 ? 0 : firstSlice;
    // The comparison uses the start already raised to 0. With a depth of 40, slices -3 to 10 give
    // 0 to 10, 5 to 2 give 5 to 40, and -1 to -1 give 0 to 40.
    const std::int64_t end = start > lastSlice ? volume.depth() : lastSlice;
    base::Dictionary params{{"startSlice", std::to_string(start)}, {"endSlice", std::to_string(end)}};
    if (!volume.volumeName()) return params;
    params.set("volumeName", *volume.volumeName());
    // The series identifier is added only after a volume name, so an unnamed volume sends the
    // slice range alone.
    if (!volume.seriesInstanceUID()) return params;
    params.set("SeriesInstanceUID", *volume.seriesInstanceUID());
    return params;
}

// Keeps the order of the items and skips null entries. An absent identifier can match only items
// that have none themselves.
std::vector<std::shared_ptr<Study>> Utilities::seriesWithStudyInstanceUID(
    const std::optional<std::string>& studyInstanceUID, const std::vector<std::shared_ptr<Study>>& items) {
    std::vector<std::shared_ptr<Study>> matching;
    for (const auto& item : items)
        if (item && item->studyInstanceUID() == studyInstanceUID) matching.push_back(item);
    return matching;
}

}  // namespace orvix
