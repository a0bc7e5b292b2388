/*
 * Grades a server's protocol against the client's and answers which features the server supports.
 * checkClientServerCompatibility is a chain of tests in which the first that applies decides, and
 * partway through it writes the server's protocol text to the standard user defaults. The static
 * gates read that text back, so they need no object but answer for the server whose text was
 * stored last. The instance gates read the held server information instead and work without a
 * prior check.
 */
#include "Orvix/Servers/OrvixVersionCompatibility.h"

#include <algorithm>

#include "Orvix/Logging/Logger.h"
#include "Orvix/Validation/DescribedErrors.h"
#include "Orvix/Device/TovDeviceUtilities.h"
#include "Orvix/Preferences/UserPreferences.h"
#include "Orvix/Configuration/Utilities.h"
#include "platform/base/Bundle.h"
#include "platform/base/UserDefaults.h"

namespace orvix {

using namespace zentile;

namespace {

std::string localized(const std::string& key) { return base::Bundle::mainBundle()->localizedString(key); }

std::shared_ptr<base::UserDefaults> defaults() { return base::UserDefaults::standardUserDefaults(); }

// The stored protocol text, when there is one and it is a text.
std::optional<std::string> storedProtocolText() {
    return defaults()->objectForKey(UserDefaultStoredMostRecentServer).text();
}

// With nothing stored the answer is false, so a feature gated this way stays off until a check has
// stored a protocol.
bool storedProtocolIsSameOrNewerThan(const std::string& threshold) {
    auto stored = storedProtocolText();
    if (!stored) return false;
    return Version::versionFromString(*stored)->isSameOrNewerThan(*Version::versionFromString(threshold));
}

}  // namespace

OrvixVersionCompatibility::Ref OrvixVersionCompatibility::create(ServerInfo::Ref serverInfo) {
    return Ref(new OrvixVersionCompatibility(std::move(serverInfo)));
}

// Both limits are read once, at construction. The check dereferences them without a test, so
// neither may be set to null through the setters.
OrvixVersionCompatibility::OrvixVersionCompatibility(ServerInfo::Ref serverInfo)
    : _serverInfo(std::move(serverInfo)),
      _clientProtocol(Version::versionFromString(Utilities::clientProtocol())),
      _minimumProtocol(Version::versionFromString(Utilities::minimumProtocol())) {}

VersionCompatibilityStatus OrvixVersionCompatibility::checkClientServerCompatibility(base::Error* error) {
    using enum VersionCompatibilityStatus;
    // Keeps the stored error and the returned status together, so each refusing step below reports
    // both.
    auto refuse = [&] {
        storeError(static_cast<std::int64_t>(incompatible), error);
        return incompatible;
    };

    // The steps from here to the protocol test refuse before anything is stored, so the static
    // gates keep answering for the server stored earlier.
    if (!_serverInfo || _serverInfo->pluginNames().empty()) return refuse();
    const auto compatibleNames = Utilities::getCompatiblePluginNames();
    // One shared name is enough, and it must match exactly: a server offering A and B passes
    // against a configured B and C.
    bool offersCompatiblePlugin = std::any_of(
        _serverInfo->pluginNames().begin(), _serverInfo->pluginNames().end(), [&](const std::string& name) {
            return std::find(compatibleNames.begin(), compatibleNames.end(), name) != compatibleNames.end();
        });
    if (!offersCompatiblePlugin) return refuse();

    const Version::Ref server = _serverInfo->protocolVersion();
    if (!server) return refuse();

    logAllVersionInfo();

    // Must be read before the new text is written below. Read afterwards, it would always equal
    // serverText and the older-server and older-client outcomes could never be reached.
    auto stored = storedProtocolText();
    const std::string serverText = server->toString();
    defaults()->setObject(serverText, UserDefaultStoredMostRecentServer);
    // Release "4.1" with revision "77" is stored as "4.1 (Rev:77)"; missing parts become empty
    // text.
    defaults()->setObject(_serverInfo->releaseString().value_or("") + " (Rev:" + _serverInfo->revision().value_or("") +
                              ")",
                          UserDefaultServerVersion);

    // The two refusals stand before the comparison with the stored text, so an incompatible server
    // is refused at every check, even though its text is already stored by then.
    if (!server->isSameOrNewerThan(*_minimumProtocol)) return refuse();
    if (server->major() > _clientProtocol->major()) return refuse();
    // For a 4.1 client, a 4.0 server gives olderServer at the first check and compatible at the
    // second, with no error stored. If a server with another protocol text is stored in between,
    // the warning comes back.
    if (stored && *stored == serverText) return compatible;

    // With a 4.1 client, a 3.5 server is older by its major number and a 4.0 server by its minor.
    // A 4.2 server passes on to the next test, and a 5.0 server was refused above.
    if (_clientProtocol->major() > server->major() ||
        (_clientProtocol->major() == server->major() && server->minor() < _clientProtocol->minor())) {
        storeError(static_cast<std::int64_t>(olderServer), error);
        auto product = Utilities::productName();
        // The flag is only raised here and no later check lowers it; that takes
        // setDelayBrackwellOlderServerAlert. The returned status is the same either way.
        if (product && *product == "Corvath" && serverText == "2.3.0" && TovDeviceUtilities::osVersion() >= 9.0)
            _delayBrackwellOlderServerAlert = true;
        return olderServer;
    }
    // The major numbers are equal by now, since a higher server major was refused and a lower one
    // returned above, so the minor numbers decide. A difference in the patch number alone grades
    // as compatible.
    if (_clientProtocol->minor() < server->minor()) {
        storeError(static_cast<std::int64_t>(olderClient), error);
        return olderClient;
    }
    return compatible;
}

void OrvixVersionCompatibility::storeError(std::int64_t status, base::Error* error) const {
    if (error) *error = errorForVersionCompatibilityStatus(status);
}

// Without server information or a stated protocol the answer is false, so the instance gates treat
// an unknown server as lacking the feature.
bool OrvixVersionCompatibility::protocolIsSameOrNewerThan(std::int64_t major, std::int64_t minor,
                                                          std::int64_t patch) const {
    if (!_serverInfo || !_serverInfo->protocolVersion()) return false;
    return _serverInfo->protocolVersion()->isSameOrNewerThan(*Version::create(major, minor, patch));
}

bool OrvixVersionCompatibility::serverSupportsHtmlFormatForUserGuide() const {
    return protocolIsSameOrNewerThan(2, 4, 0);
}
bool OrvixVersionCompatibility::serverSupportsReifiedLayouts() const { return protocolIsSameOrNewerThan(2, 4, 0); }
bool OrvixVersionCompatibility::serverSupportsImageStacks() const { return protocolIsSameOrNewerThan(3, 0, 0); }
bool OrvixVersionCompatibility::serverSupportsNonDicomQueries() const { return protocolIsSameOrNewerThan(3, 0, 0); }
bool OrvixVersionCompatibility::serverSupportsSimplifiedUrlCollaborationLinks() const {
    return protocolIsSameOrNewerThan(3, 0, 0);
}

void OrvixVersionCompatibility::logAllVersionInfo() const {
    if (_serverInfo) {
        const auto& protocol = _serverInfo->protocolVersion();
        // The protocol is logged only together with a revision; when either is missing the line is
        // left out.
        if (protocol && _serverInfo->revision())
            Logger::logInfo("Server Protocol: " + protocol->toString() + " (Rev:" + *_serverInfo->revision() + ")");
        if (const auto& release = _serverInfo->releaseString())
            Logger::logInfo("Server (marketing) Release: " + *release);
    }
    Logger::logInfo("Client Protocol: " + _clientProtocol->toString());
    if (auto version = defaults()->objectForKey(UserDefaultVersion).text())
        Logger::logInfo("Client (marketing) Version: " + *version);
}

// The codes are the numeric values of VersionCompatibilityStatus. The error's domain is not looked
// at, so the title fits only errors made by errorForVersionCompatibilityStatus.
std::string OrvixVersionCompatibility::titleForError(const base::Error& error) {
    switch (error.code) {
        case 1: return localized("Warning: Older Client");
        case 2: return localized("Warning: Older Server");
        case 3: return localized("Incompatible Server");
        default: return "Unknown Error";
    }
}

base::Error OrvixVersionCompatibility::errorForVersionCompatibilityStatus(std::int64_t status) {
    std::string message;
    switch (status) {
        case 0: message = "Unknown Version Compatibility Error"; break;
        case 2:
            message = localized("The server is older than this mobile client. Some client functionality may be "
                                "unavailable.");
            break;
        case 3:
            message = localized("The server is incompatible with this mobile client. Please contact your system "
                                "administrator to identify a compatible version of the client.");
            break;
        // Serves olderClient (1), which has no case of its own, and any number not listed above.
        default:
            message = localized("This mobile client is older than the server. Some server functionality may be "
                                "unavailable. Please check the App Store to see if a newer client is available.");
            break;
    }
    return tovErrorWithDomain(OrvixVersionCompatibilityErrorDomain, status, message);
}

bool OrvixVersionCompatibility::serverUsesMetdataLevelCommands() { return storedProtocolIsSameOrNewerThan("3.1.0"); }
bool OrvixVersionCompatibility::serverSupportsAudioVideo() { return storedProtocolIsSameOrNewerThan("4.0.0"); }
bool OrvixVersionCompatibility::serverSupportsCobbAngleMeasurement() {
    return storedProtocolIsSameOrNewerThan("4.1.0");
}
bool OrvixVersionCompatibility::serverSupportsLinkedScrollingBySliceNumber() {
    return storedProtocolIsSameOrNewerThan("4.1.0");
}

// Splits at the same 3.1.0 as serverUsesMetdataLevelCommands with the opposite sense, so exactly
// one of the two is true, also when nothing is stored. Changing one threshold means changing the
// other.
bool OrvixVersionCompatibility::serverUsesLegacyRegulatoryInfo() {
    if (!storedProtocolText()) return true;
    return !storedProtocolIsSameOrNewerThan("3.1.0");
}

// Only answers a question and changes no layout itself. The texts must be identical, so "2.3.1"
// gives false.
bool OrvixVersionCompatibility::updateLayoutIfWeNeedToFixBrackwellReleaseCrash() {
    auto stored = storedProtocolText();
    return stored && *stored == "2.3.0";
}

}  // namespace orvix
