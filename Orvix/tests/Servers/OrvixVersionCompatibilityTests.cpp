/*
 * Checks how a server's reported plug-ins and protocol version are graded against the client, and
 * which features the server is then taken to support. checkClientServerCompatibility() returns a
 * status, fills an optional error and, once a plug-in matches and a protocol is present, stores
 * the protocol text in the user defaults. A later check reads that text to skip a repeated
 * warning, and the class-level gates answer from it, while the instance gates read the ServerInfo
 * they were created with. The stored text outlives a single object, so the table-driven tests set
 * or clear it before a row where it matters.
 */
#include <gtest/gtest.h>

#include "Orvix/Preferences/UserPreferences.h"
#include "Orvix/Servers/OrvixVersionCompatibility.h"
#include "platform/base/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/ScopedAppBundle.h"
#include "platform/ui/Device.h"

using namespace orvix;

namespace {

using orvixtest::LogCapture;
using orvixtest::ScopedAppBundle;
using Status = VersionCompatibilityStatus;

// Without a protocol the version is left unset, which the check treats differently from a low
// version: nothing is stored or logged. The default release and revision give the server version
// text "7.1 (Rev:12345)".
ServerInfo::Ref serverInfo(std::vector<std::string> plugins, const std::optional<std::string>& protocol,
                           std::optional<std::string> release = "7.1", std::optional<std::string> revision = "12345") {
    auto info = ServerInfo::create();
    info->setPluginNames(std::move(plugins));
    if (protocol) info->setProtocolVersion(Version::versionFromString(*protocol));
    info->setReleaseString(std::move(release));
    info->setRevision(std::move(revision));
    return info;
}

class CompatibilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        bundle.writeConfiguration({{"compatiblePluginNames", "imageviewer"}});
        bundle.writeInfo("Orvix");
        ui::Device::currentDevice()->setSystemVersion("9.3");
    }
    // The current device is shared between tests, so the system version a test set must not stay
    // behind for the next one.
    void TearDown() override { ui::Device::currentDevice()->setSystemVersion("9.0"); }

    std::shared_ptr<base::UserDefaults> defaults() { return base::UserDefaults::standardUserDefaults(); }
    std::optional<std::string> stored() { return defaults()->stringForKey(UserDefaultStoredMostRecentServer); }
    void store(const std::optional<std::string>& text) {
        if (text) defaults()->setObject(*text, UserDefaultStoredMostRecentServer);
        else defaults()->removeObjectForKey(UserDefaultStoredMostRecentServer);
    }

    ScopedAppBundle bundle;
};

// The order of the decisions shows in the stored text. A missing plug-in match or protocol ends
// the check before anything is stored; after that the protocol is stored even when the server is
// refused. The refusals come before the comparison with the old stored text, and that comparison
// comes before the warnings, so 1.0.0 stays incompatible when already stored while 3.1.0 turns
// from olderServer into compatible.
TEST_F(CompatibilityTest, OutcomesOverPluginsProtocolsAndTheStoredVersion) {
    struct Case {
        std::string name;
        // Split at the commas without trimming: "dicom, imageviewer" yields " imageviewer" with a
        // leading blank, which matches no plug-in, whereas "imageviewer, dicom" matches by its
        // first name.
        std::string setting;
        std::vector<std::string> plugins;
        std::optional<std::string> protocol;
        std::optional<std::string> storedBefore;
        Status status;
        std::optional<std::string> storedAfter;  // what the check leaves stored
    };
    // The client's protocol is 4.1.0. The rows give olderServer from 2.3.0 up to 4.0.9, compatible
    // for 4.1.0 and 4.1.9, olderClient for later minors of 4, and incompatible below 2.3.0 and for
    // 5.0.0. The comparison is by text, so 10.0.0 falls below 2.3.0 because '1' sorts before '2'.
    const Case cases[] = {
        {"compatible plug-in among others", "imageviewer", {"imageviewer", "dicom"}, "4.1.0", std::nullopt,
         Status::compatible, "4.1.0"},
        {"second compatible name keeps its blank", "dicom, imageviewer", {"imageviewer"}, "4.1.0", std::nullopt,
         Status::incompatible, std::nullopt},
        {"first compatible name matches", "imageviewer, dicom", {"imageviewer"}, "4.1.0", std::nullopt,
         Status::compatible, "4.1.0"},
        {"names compare with letter case", "ImageViewer", {"imageviewer"}, "4.1.0", std::nullopt, Status::incompatible,
         std::nullopt},
        {"no plug-ins", "imageviewer", {}, "4.1.0", "3.0.0", Status::incompatible, "3.0.0"},
        {"empty setting", "", {"imageviewer", ""}, "4.1.0", std::nullopt, Status::compatible, "4.1.0"},
        {"empty setting, real plug-ins", "", {"imageviewer"}, "4.1.0", std::nullopt, Status::incompatible,
         std::nullopt},
        {"no protocol", "imageviewer", {"imageviewer"}, std::nullopt, "3.0.0", Status::incompatible, "3.0.0"},
        {"newer minor", "imageviewer", {"imageviewer"}, "4.3.0", std::nullopt, Status::olderClient, "4.3.0"},
        {"older minor", "imageviewer", {"imageviewer"}, "4.0.9", std::nullopt, Status::olderServer, "4.0.9"},
        {"patch ignored", "imageviewer", {"imageviewer"}, "4.1.9", std::nullopt, Status::compatible, "4.1.9"},
        {"older major", "imageviewer", {"imageviewer"}, "3.2.0", std::nullopt, Status::olderServer, "3.2.0"},
        {"the minimum itself", "imageviewer", {"imageviewer"}, "2.3.0", std::nullopt, Status::olderServer, "2.3.0"},
        {"below the minimum, already stored", "imageviewer", {"imageviewer"}, "2.2.9", "4.1.0", Status::incompatible,
         "2.2.9"},
        {"newer major, already stored", "imageviewer", {"imageviewer"}, "5.0.0", "4.1.0", Status::incompatible,
         "5.0.0"},
        {"10.0.0 sorts before the minimum", "imageviewer", {"imageviewer"}, "10.0.0", std::nullopt,
         Status::incompatible, "10.0.0"},
        {"4.10.0 grades as a newer minor", "imageviewer", {"imageviewer"}, "4.10.0", std::nullopt, Status::olderClient,
         "4.10.0"},
        {"stored short-cut skips the warning", "imageviewer", {"imageviewer"}, "3.1.0", "3.1.0", Status::compatible,
         "3.1.0"},
        {"stored short-cut comes after the refusals", "imageviewer", {"imageviewer"}, "1.0.0", "1.0.0",
         Status::incompatible, "1.0.0"},
        {"stored text of another server", "imageviewer", {"imageviewer"}, "1.0.0", "3.1.0", Status::incompatible,
         "1.0.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bundle.writeConfiguration({{"compatiblePluginNames", c.setting}});
        store(c.storedBefore);
        // Removed so that a server version found after the check was written by this row and not
        // by an earlier one.
        defaults()->removeObjectForKey(UserDefaultServerVersion);

        auto compatibility = OrvixVersionCompatibility::create(serverInfo(c.plugins, c.protocol));
        // Filled with a marker to show whether the check writes to it: a compatible result leaves
        // the caller's error as it was.
        base::Error error{"untouched", -1, "", {}};
        EXPECT_EQ(compatibility->checkClientServerCompatibility(&error), c.status);
        if (c.status == Status::compatible) {
            EXPECT_EQ(error.domain, "untouched");
        } else {
            EXPECT_EQ(error.domain, OrvixVersionCompatibilityErrorDomain);
            EXPECT_EQ(error.code, static_cast<long long>(c.status));
            EXPECT_EQ(error, OrvixVersionCompatibility::errorForVersionCompatibilityStatus(error.code));
        }
        EXPECT_EQ(stored(), c.storedAfter);
        // The server version text is written together with the protocol, so it is expected just
        // where the row's protocol ended up stored. For "no plug-ins" 3.0.0 remains against a
        // protocol of 4.1.0 and nothing is written; for 2.2.9 both are equal and the text is there
        // even though the server is refused.
        bool judged = c.storedAfter && c.protocol && *c.storedAfter == *c.protocol;
        EXPECT_EQ(defaults()->stringForKey(UserDefaultServerVersion),
                  judged ? std::optional<std::string>("7.1 (Rev:12345)") : std::nullopt);
        EXPECT_FALSE(compatibility->delayBrackwellOlderServerAlert());

        // Without a place for the error the outcome is the same.
        store(c.storedBefore);
        // The stored text had to be put back first: the check above stored the protocol, and with
        // 4.3.0 still there the "newer minor" row would now come out compatible instead of
        // olderClient.
        EXPECT_EQ(OrvixVersionCompatibility::create(serverInfo(c.plugins, c.protocol))->checkClientServerCompatibility(),
                  c.status);
    }
}

// Both checks use a new object, so what suppresses the second warning is the 4.3.0 that the first
// check left in the user defaults.
TEST_F(CompatibilityTest, AWarningIsGivenOnceWhileTheServerStaysTheSame) {
    auto info = serverInfo({"imageviewer"}, "4.3.0");
    base::Error error;
    EXPECT_EQ(OrvixVersionCompatibility::create(info)->checkClientServerCompatibility(&error), Status::olderClient);
    EXPECT_EQ(error.code, 1);
    base::Error second{"untouched", -1, "", {}};
    EXPECT_EQ(OrvixVersionCompatibility::create(info)->checkClientServerCompatibility(&second), Status::compatible);
    EXPECT_EQ(second.domain, "untouched");

    // Another server in between brings the warning back.
    EXPECT_EQ(OrvixVersionCompatibility::create(serverInfo({"imageviewer"}, "4.1.0"))->checkClientServerCompatibility(),
              Status::compatible);
    // The check of 4.1.0 overwrote the stored 4.3.0. One server is remembered, not a list of those
    // already warned about.
    EXPECT_EQ(OrvixVersionCompatibility::create(info)->checkClientServerCompatibility(), Status::olderClient);
}

// Missing information and a missing protocol both end the check before its first log line and
// before the stored text is touched; the one capture covers both.
TEST_F(CompatibilityTest, NoInformationIsIncompatibleAndTouchesNothing) {
    store("4.1.0");
    LogCapture log;
    base::Error error;
    auto compatibility = OrvixVersionCompatibility::create(nullptr);
    EXPECT_EQ(compatibility->checkClientServerCompatibility(&error), Status::incompatible);
    EXPECT_EQ(error.code, 3);
    EXPECT_EQ(stored(), std::optional<std::string>("4.1.0"));
    EXPECT_TRUE(log.lines().empty());

    auto noProtocol = OrvixVersionCompatibility::create(serverInfo({"imageviewer"}, std::nullopt));
    EXPECT_EQ(noProtocol->checkClientServerCompatibility(), Status::incompatible);
    EXPECT_TRUE(log.lines().empty());
}

// In these rows the delay needs three things at once: the product name Corvath in exactly this
// letter case, server protocol 2.3.0, and a system version of at least 9.0. Status and error code
// are the same with or without it.
TEST_F(CompatibilityTest, OlderServerAlertIsDelayedOnlyInItsEdition) {
    struct Case {
        std::optional<std::string> product;
        std::string protocol;
        std::string os;
        Status status;
        bool delayed;
    };
    const Case cases[] = {
        {"Corvath", "2.3.0", "9.3", Status::olderServer, true},
        {"Corvath", "2.3.0", "9.0", Status::olderServer, true},
        {"Corvath", "2.3.0", "8.4", Status::olderServer, false},
        {"Corvath", "3.0.0", "9.3", Status::olderServer, false},
        {"corvath", "2.3.0", "9.3", Status::olderServer, false},
        {"Orvix", "2.3.0", "9.3", Status::olderServer, false},
        {std::nullopt, "2.3.0", "9.3", Status::olderServer, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.product.value_or("(no name)") + " " + c.protocol + " on " + c.os);
        bundle.writeInfo(c.product);
        ui::Device::currentDevice()->setSystemVersion(c.os);
        // Without this the second row would find 2.3.0 stored by the first, take the short-cut and
        // come out compatible with no alert to delay.
        store(std::nullopt);
        auto compatibility = OrvixVersionCompatibility::create(serverInfo({"imageviewer"}, c.protocol));
        base::Error error;
        EXPECT_EQ(compatibility->checkClientServerCompatibility(&error), c.status);
        EXPECT_EQ(error.code, 2);
        EXPECT_EQ(compatibility->delayBrackwellOlderServerAlert(), c.delayed);
    }
}

TEST_F(CompatibilityTest, VersionLogNamesWhatIsKnown) {
    defaults()->setObject("1.0.0", UserDefaultVersion);
    {
        LogCapture log;
        OrvixVersionCompatibility::create(serverInfo({"imageviewer"}, "4.1.0"))->checkClientServerCompatibility();
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"INFO Server Protocol: 4.1.0 (Rev:12345)",
                                                         "INFO Server (marketing) Release: 7.1",
                                                         "INFO Client Protocol: 4.1.0",
                                                         "INFO Client (marketing) Version: 1.0.0"}));
    }
    defaults()->removeObjectForKey(UserDefaultVersion);
    {
        LogCapture log;
        auto info = serverInfo({"imageviewer"}, "4.1.0", std::nullopt, std::nullopt);
        OrvixVersionCompatibility::create(info)->checkClientServerCompatibility();
        // With no revision and no release both server lines are gone, although the protocol 4.1.0
        // is known. The stored server version is still put together, with the missing parts left
        // blank.
        EXPECT_EQ(log.lines(), std::vector<std::string>{"INFO Client Protocol: 4.1.0"});
        EXPECT_EQ(defaults()->stringForKey(UserDefaultServerVersion), std::optional<std::string>(" (Rev:)"));
    }
}

// Codes 1 to 3 are the statuses; the others show that title and message fall back separately: 7
// has the unknown title yet gets the older-client message, and 0 has a message of its own.
TEST(CompatibilityTexts, TitlesAndMessagesByCode) {
    ScopedAppBundle bundle;
    struct Case {
        std::int64_t code;
        std::string title;
        std::string message;
    };
    const std::string olderClientMessage =
        "This mobile client is older than the server. Some server functionality may be unavailable. Please check the "
        "App Store to see if a newer client is available.";
    const Case cases[] = {
        {1, "Warning: Older Client", olderClientMessage},
        {2, "Warning: Older Server",
         "The server is older than this mobile client. Some client functionality may be unavailable."},
        {3, "Incompatible Server",
         "The server is incompatible with this mobile client. Please contact your system administrator to identify a "
         "compatible version of the client."},
        {0, "Unknown Error", "Unknown Version Compatibility Error"},
        {7, "Unknown Error", olderClientMessage},
        {-1, "Unknown Error", olderClientMessage},
    };
    for (const auto& c : cases) {
        auto error = OrvixVersionCompatibility::errorForVersionCompatibilityStatus(c.code);
        EXPECT_EQ(error.domain, "OrvixVersionCompatibility");
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.localizedDescription, c.message);
        EXPECT_EQ(error.userInfo[base::NSLocalizedDescriptionKey], base::Value(c.message));
        EXPECT_EQ(OrvixVersionCompatibility::titleForError(error), c.title) << c.code;
    }
}

TEST_F(CompatibilityTest, InstanceGatesJudgeTheServersProtocolAsText) {
    struct Case {
        std::optional<std::string> protocol;
        bool from240;  // reified layouts, HTML user guide
        bool from300;  // image stacks, non-DICOM queries, simplified collaboration links
    };
    // The limits 2.4.0 and 3.0.0 are compared as text. At the third character of 2.10.0 '1' sorts
    // before '4', so it fails the 2.4.0 limit, and 10.0.0 fails both at its first character.
    const Case cases[] = {
        {"2.4.0", true, false}, {"3.0.0", true, true},   {"2.3.0", false, false}, {"2.10.0", false, false},
        {"4.1.0", true, true},  {"10.0.0", false, false}, {std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protocol.value_or("(none)"));
        auto compatibility = OrvixVersionCompatibility::create(serverInfo({"imageviewer"}, c.protocol));
        EXPECT_EQ(compatibility->serverSupportsReifiedLayouts(), c.from240);
        EXPECT_EQ(compatibility->serverSupportsHtmlFormatForUserGuide(), c.from240);
        EXPECT_EQ(compatibility->serverSupportsImageStacks(), c.from300);
        EXPECT_EQ(compatibility->serverSupportsNonDicomQueries(), c.from300);
        EXPECT_EQ(compatibility->serverSupportsSimplifiedUrlCollaborationLinks(), c.from300);
    }

    auto info = serverInfo({"imageviewer"}, "3.0.0");
    auto compatibility = OrvixVersionCompatibility::create(info);
    EXPECT_TRUE(compatibility->serverSupportsImageStacks());
    // The gates look at the shared ServerInfo on each call and keep no earlier answer, so clearing
    // the protocol after creation turns them off.
    info->setProtocolVersion(nullptr);
    EXPECT_FALSE(compatibility->serverSupportsImageStacks());
    EXPECT_FALSE(compatibility->serverSupportsReifiedLayouts());
    EXPECT_FALSE(OrvixVersionCompatibility::create(nullptr)->serverSupportsReifiedLayouts());
}

TEST_F(CompatibilityTest, ClassGatesJudgeTheStoredText) {
    struct Case {
        std::optional<base::Value> stored;
        bool metadata, audioVideo, cobb, linked, legacyRegulatory, layoutFix;
    };
    // In these rows legacyRegulatory is the opposite of metadata, so a server with no usable
    // stored version is treated as a legacy one. "abc" would sort after 4.1.0 as text and yet
    // turns metadata off: text that is no version counts like nothing stored, as does a value that
    // is a number.
    const Case cases[] = {
        {base::Value("4.1.0"), true, true, true, true, false, false},
        {base::Value("4.0.0"), true, true, false, false, false, false},
        {base::Value("3.1.0"), true, false, false, false, false, false},
        {base::Value("2.3.0"), false, false, false, false, true, true},
        {base::Value("10.0.0"), false, false, false, false, true, false},
        {std::nullopt, false, false, false, false, true, false},
        {base::Value("abc"), false, false, false, false, true, false},
        {base::Value(410), false, false, false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored->description() : "(nothing stored)");
        if (c.stored) defaults()->setObject(*c.stored, UserDefaultStoredMostRecentServer);
        else defaults()->removeObjectForKey(UserDefaultStoredMostRecentServer);
        EXPECT_EQ(OrvixVersionCompatibility::serverUsesMetdataLevelCommands(), c.metadata);
        EXPECT_EQ(OrvixVersionCompatibility::serverSupportsAudioVideo(), c.audioVideo);
        EXPECT_EQ(OrvixVersionCompatibility::serverSupportsCobbAngleMeasurement(), c.cobb);
        EXPECT_EQ(OrvixVersionCompatibility::serverSupportsLinkedScrollingBySliceNumber(), c.linked);
        EXPECT_EQ(OrvixVersionCompatibility::serverUsesLegacyRegulatoryInfo(), c.legacyRegulatory);
        EXPECT_EQ(OrvixVersionCompatibility::updateLayoutIfWeNeedToFixBrackwellReleaseCrash(), c.layoutFix);
    }

    // A check that refuses the server still changes what the class gates answer.
    defaults()->setObject("4.1.0", UserDefaultStoredMostRecentServer);
    // 2.2.0 lies below the minimum of 2.3.0, yet it replaces the stored 4.1.0, and audio and video
    // go from supported to unsupported.
    OrvixVersionCompatibility::create(serverInfo({"imageviewer"}, "2.2.0"))->checkClientServerCompatibility();
    EXPECT_FALSE(OrvixVersionCompatibility::serverSupportsAudioVideo());
    EXPECT_TRUE(OrvixVersionCompatibility::serverUsesLegacyRegulatoryInfo());
}

}  // namespace
