#pragma once
// The application's fixed identities: launch-URL schemes, protocol versions, the word that URL templates put in
// place of "{url_path_name}", the product name and the server plug-ins it works with. Pure functions of the
// configuration and the main bundle; safe on any thread. The address helpers resolve against the current server
// and belong to the main thread, where the session changes. The helpers that need the session, the model or the
// server are defined beside them (SessionControl/Utilities+ServerURLs.cpp, Operations/Utilities+StudyParams.cpp), so
// that this room includes nothing of the rooms above it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Object.h"
#include "platform/base/Value.h"
#include "platform/net/URL.h"

namespace zentile {
class ZTGuid;
class ZTXmlElement;
}  // namespace zentile

namespace orvix {

class OrvixVersionCompatibility;
class Study;
class Volume;

class Utilities : public base::Object {
public:
    static std::string urlScheme() { return "orvix"; }
    // The launch-URL scheme that asks for a secure connection to the server.
    static std::string urlSchemeSecure() { return "orvixs"; }
    // The oldest server protocol accepted.
    static std::string minimumProtocol() { return "2.3.0"; }
    // The protocol version of this client.
    static std::string clientProtocol() { return "4.1.0"; }
    static std::string getURLPathName() { return "orvix"; }
    // The main bundle's "CFBundleDisplayName"; absent when it has none.
    static std::optional<std::string> productName();
    // The configuration's "compatiblePluginNames" split at every "," without trimming: an empty setting gives one
    // empty name, an absent one (no configuration file) none.
    static std::vector<std::string> getCompatiblePluginNames();

    // The current server's address ("scheme://host:port"), for addresses that the server gives relative to
    // itself: hostURLFromURL of the current session's server (none without a current session), unless a provider
    // is installed (tests), which then answers instead.
    using HostURLProvider = std::function<std::optional<std::string>()>;
    static void setHostURLProvider(HostURLProvider provider);
    static std::optional<std::string> hostURL();
    // "scheme://host" with ":port" when the URL names a port, percent-escapes then removed; none when what is left
    // is no valid text.
    static std::optional<std::string> hostURLFromURL(const net::URL& url);
    // A text that begins with "http" as the URL it is; any other resolved against hostURL. These texts come from
    // servers, so only web addresses come out: none when the result is no http or https URL ("file:..." or
    // "javascript:..." resolve to themselves), when no URL can be made, or when there is no host address.
    static std::optional<net::URL> validatedURLFromString(const std::string& string);
    // The identity key of a study named by its parameters (StudyExamGroupingUtil::hashedKeyUidForParams).
    static std::string identifierForStudyParams(const base::Dictionary& params);

    // State-tree paths of the viewer, the identifier in its lower-case text form: "/ViewList/GUID-<id>", its
    // selected stack ("SelectedImageStack" on servers with image stacks, else "SelectedVolume") and the address
    // of the non-DICOM document it shows ("Url"). Any thread.
    static std::string pathForViewGuid(const zentile::ZTGuid& viewGuid);
    static std::string pathForSelectedVolumeForViewGuid(const zentile::ZTGuid& viewGuid,
                                                        const OrvixVersionCompatibility& versionCompatibility);
    static std::string pathForNonDicomUrlForViewGuid(const zentile::ZTGuid& viewGuid);
    // The view that a layout cell shows. Servers without reified layouts give cells and views one identifier, so
    // the cell's own comes back whatever the list holds. Otherwise the "ViewGuid" of the first entry of
    // "/Layout/ImageCellList" whose "CellGuid" is the cell; none when no entry is, when that entry's view text is
    // no identifier, or without a list. Any thread.
    static std::shared_ptr<zentile::ZTGuid> getViewGuidinCellGuid(const zentile::ZTGuid& cellGuid, const zentile::ZTXmlElement* imageCellListXml,
                                                         const OrvixVersionCompatibility& versionCompatibility);
    // The viewer's load parameters of one stack, in this order: "startSlice" (the first slice, 0 when negative),
    // "endSlice" (the last, or the stack's depth when the first lies beyond it), "volumeName" and
    // "SeriesInstanceUID"; the dictionary ends at the first absent value. Decimal texts. Any thread.
    static base::Dictionary createLoadParamsForVolume(const Volume& volume, std::int64_t firstSlice,
                                                      std::int64_t lastSlice);
    // A help page's address from its template: "{url_path_name}" becomes getURLPathName(); an http or https text
    // is the URL it is, any other is resolved against the current server's URL. None without a current server
    // for a relative template, or when no URL can be made. Main thread.
    static std::optional<net::URL> URLWithPathNameFromTemplate(const std::string& urlTemplate);
    // The same replacement; an http or https text comes back as it is, any other follows the current server URL's
    // text directly (no separator is added). None without a current server for a relative template. Main thread.
    static std::optional<std::string> URLStringWithPathNameFromTemplate(const std::string& urlTemplate);
    // The items whose studyInstanceUID is the UID, in the given order.
    static std::vector<std::shared_ptr<Study>> seriesWithStudyInstanceUID(
        const std::optional<std::string>& studyInstanceUID, const std::vector<std::shared_ptr<Study>>& items);

    // Whether the current session's server answers non-DICOM queries (and so serves the JSON repository list);
    // none without a current session whose server information is known.
    static std::optional<bool> currentServerSupportsNonDicomQueries();

    // The current session's server, as the session control knows it: the application's composition
    // (Shell/OrvixComposition.h) names the source; without one there is no current server. Main thread.
    struct CurrentServer {
        std::optional<net::URL> url;
        std::optional<bool> supportsNonDicomQueries;  // none while its server information is unknown
    };
    using CurrentServerSource = std::function<CurrentServer()>;
    static void setCurrentServerSource(CurrentServerSource source);

private:
    Utilities() = default;
    // The URL of the current session's server; none without one.
    static std::optional<net::URL> currentServerURL();
};

}  // namespace orvix
