#pragma once
// Whether the client may work with a server, judged from the server's information, and the yes-or-no gates by
// which the rest of the application adapts to older servers.
//
// The check (checkClientServerCompatibility) refuses a server that offers none of the configured plug-ins, states
// no protocol, is older than the minimum protocol (compared as text) or has a newer major protocol number than the
// client; it grades the others as compatible, older client or older server. It keeps the protocol, release and
// revision of the server it judged in the standard user defaults: a warning is given when the protocol text differs
// from the one the previous check stored, and not again while it stays the same. A check that refuses the server
// in the minimum or major-number step has already replaced the stored texts.
//
// Instance gates judge the protocol in serverInfo; class gates judge the text the latest check stored. Every
// threshold is compared as text (Version::isSameOrNewerThan). Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "Orvix/Configuration/Version.h"
#include "Orvix/Servers/ServerInfo.h"
#include "platform/base/Exception.h"
#include "platform/base/Object.h"

namespace orvix {

enum class VersionCompatibilityStatus : std::int64_t {
    compatible = 0,
    olderClient = 1,
    olderServer = 2,
    incompatible = 3,
};

inline constexpr const char* OrvixVersionCompatibilityErrorDomain = "OrvixVersionCompatibility";

class OrvixVersionCompatibility : public base::Object {
public:
    using Ref = std::shared_ptr<OrvixVersionCompatibility>;

    // There is no object without information to judge; the information may be none (every check then fails).
    static Ref create(ServerInfo::Ref serverInfo);

    const ServerInfo::Ref& serverInfo() const { return _serverInfo; }
    void setServerInfo(ServerInfo::Ref info) { _serverInfo = std::move(info); }
    const Version::Ref& clientProtocol() const { return _clientProtocol; }
    void setClientProtocol(Version::Ref version) { _clientProtocol = std::move(version); }
    const Version::Ref& minimumProtocol() const { return _minimumProtocol; }
    void setMinimumProtocol(Version::Ref version) { _minimumProtocol = std::move(version); }
    // Set by a check of an older server in the one edition that shows its warning after the viewer starts.
    bool delayBrackwellOlderServerAlert() const { return _delayBrackwellOlderServerAlert; }
    void setDelayBrackwellOlderServerAlert(bool delay) { _delayBrackwellOlderServerAlert = delay; }

    // For the outcomes other than compatible, the outcome's error is stored in *error when a place is given.
    virtual VersionCompatibilityStatus checkClientServerCompatibility(base::Error* error = nullptr);
    // From protocol 2.4.0.
    virtual bool serverSupportsHtmlFormatForUserGuide() const;
    virtual bool serverSupportsReifiedLayouts() const;
    // From protocol 3.0.0.
    virtual bool serverSupportsImageStacks() const;
    virtual bool serverSupportsNonDicomQueries() const;
    virtual bool serverSupportsSimplifiedUrlCollaborationLinks() const;
    // Information lines: the server's protocol and revision, its release, the client's protocol and version.
    virtual void logAllVersionInfo() const;

    // The alert title for the error's code ("Unknown Error" for a code other than 1, 2 or 3).
    static std::string titleForError(const base::Error& error);
    // An error of OrvixVersionCompatibilityErrorDomain with the status as code and its message as text.
    static base::Error errorForVersionCompatibilityStatus(std::int64_t status);

    // Gates on the protocol text the latest check stored in the user defaults.
    static bool serverUsesMetdataLevelCommands();
    static bool serverSupportsAudioVideo();
    static bool serverSupportsCobbAngleMeasurement();
    static bool serverSupportsLinkedScrollingBySliceNumber();
    // True when nothing is stored or the stored protocol is older than 3.1.0.
    static bool serverUsesLegacyRegulatoryInfo();
    // True when the stored text is exactly "2.3.0".
    static bool updateLayoutIfWeNeedToFixBrackwellReleaseCrash();

private:
    explicit OrvixVersionCompatibility(ServerInfo::Ref serverInfo);
    void storeError(std::int64_t status, base::Error* error) const;
    bool protocolIsSameOrNewerThan(std::int64_t major, std::int64_t minor, std::int64_t patch) const;

    ServerInfo::Ref _serverInfo;
    Version::Ref _clientProtocol;
    Version::Ref _minimumProtocol;
    bool _delayBrackwellOlderServerAlert = false;
};

}  // namespace orvix
