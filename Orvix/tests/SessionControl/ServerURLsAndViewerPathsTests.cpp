/*
 * Checks the helpers that turn identifiers, templates and server-given text into viewer state
 * paths and web addresses. Most results depend on one of two inputs: the protocol version, passed
 * in as a compatibility object, or the current session, which the fixture leaves unset until a
 * test calls currentServer. The path, cell and stack tests also read a stored viewer state
 * document, so their expected values have to match that fixture.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Orvix/Configuration/Utilities.h"
#include "Orvix/Configuration/Version.h"
#include "Orvix/Models/Study.h"
#include "Orvix/Models/StudyManager.h"
#include "Orvix/Models/Volume.h"
#include "Orvix/Servers/OrvixVersionCompatibility.h"
#include "Orvix/Servers/ServerInfo.h"
#include "Orvix/SessionControl/Session.h"
#include "Zentile/Utility/ZTGuid.h"
#include "Zentile/Xml/ZTXmlDocument.h"
#include "support/RecordingAppServices.h"
#include "support/ScopedAppBundle.h"

using namespace zentile;
using namespace orvix;

namespace {

using orvixtest::RecordingAppServices;

OrvixVersionCompatibility::Ref compatibilityOf(const std::string& protocol) {
    auto info = ServerInfo::create();
    info->setProtocolVersion(Version::versionFromString(protocol));
    return OrvixVersionCompatibility::create(info);
}

// Returns null when the document does not parse, so each caller asserts the result before using
// it. EXPECT is used here because the ASSERT macros need a function that returns void.
ZTXmlElement::Ref viewerState() {
    std::ifstream file(std::string(ZT_TEST_FIXTURES) + "/viewer-state.xml");
    std::stringstream text;
    text << file.rdbuf();
    auto document = ZTXmlDocument::createWithData(text.str());
    EXPECT_TRUE(document);
    return document ? document->rootElement() : nullptr;
}

ZTGuid::Ref guid(const std::string& text) { return ZTGuid::guidWithString(text); }

// The bundle is built before the recording services and outlives them, since members are destroyed
// in reverse order. No session is current at the start of a test.
class ServerURLsTest : public ::testing::Test {
protected:
    // Creates the session from the address and makes it the one the delegate reports, which is
    // where the URL helpers find their server.
    void currentServer(const std::string& url) {
        session = Session::createWithURL(*net::URL::parse(url));
        services->setCurrentSession(session);
    }

    orvixtest::ScopedAppBundle bundle;
    RecordingAppServices::Installation services = RecordingAppServices::install();
    std::shared_ptr<Session> session;
};

TEST_F(ServerURLsTest, ViewerPathsNameTheViewAndTheStackByServerVersion) {
    // Given in upper case on purpose: the paths must carry the identifier in lower case behind the
    // "GUID-" prefix.
    const auto view = guid("5E1E0000-0000-4000-8000-0000000000A1");
    EXPECT_EQ(Utilities::pathForViewGuid(*view), "/ViewList/GUID-5e1e0000-0000-4000-8000-0000000000a1");
    EXPECT_EQ(Utilities::pathForNonDicomUrlForViewGuid(*view), "/ViewList/GUID-5e1e0000-0000-4000-8000-0000000000a1/Url");
    EXPECT_EQ(Utilities::pathForSelectedVolumeForViewGuid(*view, *compatibilityOf("3.0.0")),
              "/ViewList/GUID-5e1e0000-0000-4000-8000-0000000000a1/SelectedImageStack");
    // The last path element follows the protocol version: 2.4.0 still gives SelectedVolume, 3.0.0
    // gives SelectedImageStack.
    EXPECT_EQ(Utilities::pathForSelectedVolumeForViewGuid(*view, *compatibilityOf("2.4.0")),
              "/ViewList/GUID-5e1e0000-0000-4000-8000-0000000000a1/SelectedVolume");

    // The path leads to the view's entry of the state.
    auto state = viewerState();
    ASSERT_TRUE(state);
    auto selected = state->resolvePath(Utilities::pathForSelectedVolumeForViewGuid(*view, *compatibilityOf("4.1.0")), false);
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->stringValue(), "axial-1");
}

TEST_F(ServerURLsTest, TheViewOfACellComesFromTheLayoutsCellList) {
    auto state = viewerState();
    ASSERT_TRUE(state);
    auto cells = state->elementForName("Layout")->elementForName("ImageCellList");
    struct Case {
        std::string protocol, cell;
        std::optional<std::string> view;
    };
    // Reified layouts begin after protocol 2.3.0 and no later than 2.4.0. The cell ending in ff is
    // not in the list, so under 4.1.0 it has no view, while under 2.3.0 the list does not matter
    // and the cell's own identifier comes back.
    const std::vector<Case> cases = {
        {"4.1.0", "0c1e0000-0000-4000-8000-000000000001", "5e1e0000-0000-4000-8000-0000000000a1"},
        // Identifiers compare as identifiers, whatever the letter case; the first matching entry counts.
        {"4.1.0", "0c1e0000-0000-4000-8000-000000000003", "5e1e0000-0000-4000-8000-0000000000a3"},
        {"2.4.0", "0c1e0000-0000-4000-8000-000000000002", std::nullopt},  // its view is no identifier
        {"4.1.0", "0c1e0000-0000-4000-8000-0000000000ff", std::nullopt},  // no such cell
        // Without reified layouts cells and views share identifiers.
        {"2.3.0", "0c1e0000-0000-4000-8000-0000000000ff", "0c1e0000-0000-4000-8000-0000000000ff"},
    };
    for (const auto& c : cases) {
        auto view = Utilities::getViewGuidinCellGuid(*guid(c.cell), cells.get(), *compatibilityOf(c.protocol));
        // A missing view is mapped to an empty optional, so "no view" and "wrong view" show up as
        // different failures.
        EXPECT_EQ(view ? std::optional<std::string>(view->stringValue()) : std::nullopt, c.view) << c.protocol << c.cell;
    }
    // Without a cell list a newer server yields no view, but an older one still does, since there
    // the cell identifier is itself the answer.
    EXPECT_FALSE(Utilities::getViewGuidinCellGuid(*guid(cases[0].cell), nullptr, *compatibilityOf("4.1.0")));
    EXPECT_TRUE(Utilities::getViewGuidinCellGuid(*guid(cases[0].cell), nullptr, *compatibilityOf("2.3.0")));
}

TEST_F(ServerURLsTest, LoadParametersOfTheStateStacks) {
    auto state = viewerState();
    ASSERT_TRUE(state);
    auto manager = StudyManager::create(*state->elementForName("StudyManager"));
    auto volumes = manager->volumesForSeriesUID("2.25.31415926535.2.1");
    ASSERT_TRUE(volumes);
    ASSERT_EQ(volumes->size(), 2u);
    // The first stack of the series has a name and the second has none, which is what separates
    // the two parts of this test.
    const Volume& axial = *volumes->at(0);
    struct Case {
        std::int64_t first, last;
        std::string start, end;
    };
    // A negative first slice becomes 0, and a last slice that lies before the first is replaced by
    // 128 for this stack. So 5 and 3 give "5" and "128", while -7 and 10 give "0" and "10".
    for (const auto& c : {Case{0, 127, "0", "127"}, Case{5, 3, "5", "128"}, Case{-7, 10, "0", "10"},
                          Case{-7, -9, "0", "128"}}) {
        const base::Dictionary expected{{"startSlice", c.start},
                                        {"endSlice", c.end},
                                        {"volumeName", "axial-1"},
                                        {"SeriesInstanceUID", "2.25.31415926535.2.1"}};
        EXPECT_EQ(Utilities::createLoadParamsForVolume(axial, c.first, c.last), expected) << c.first << " " << c.last;
    }
    // A stack without a name: the slice entries only, in order.
    const auto unnamed = Utilities::createLoadParamsForVolume(*volumes->at(1), 0, 63);
    // The series identifier is left out together with the name, even though the stack was found
    // through that very series.
    EXPECT_EQ(unnamed, (base::Dictionary{{"startSlice", "0"}, {"endSlice", "63"}}));
}

TEST_F(ServerURLsTest, TemplatesAndAddressesResolveAgainstTheCurrentServer) {
    // These checks have to run before currentServer is called. A relative template needs a host
    // and yields nothing without one, whereas a template that is already a full address only has
    // its placeholder replaced.
    EXPECT_FALSE(Utilities::hostURL()) << "no current session";
    EXPECT_FALSE(Utilities::URLWithPathNameFromTemplate("/help/{url_path_name}/guide.html"));
    EXPECT_FALSE(Utilities::URLStringWithPathNameFromTemplate("help"));
    EXPECT_EQ(Utilities::URLStringWithPathNameFromTemplate("https://docs.example/{url_path_name}"),
              "https://docs.example/orvix");

    // The launch scheme "orvixs" stands for https. Only scheme, host and port reach the host URL;
    // the path and the query do not.
    currentServer("orvixs://pacs.example:8443/studylist?PatientID=1");
    EXPECT_EQ(Utilities::hostURL(), "https://pacs.example:8443");
    // The placeholder appears twice to show that each occurrence is replaced, not just the first.
    auto guide = Utilities::URLWithPathNameFromTemplate("/help/{url_path_name}/{url_path_name}.html");
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->absoluteString(), "https://pacs.example:8443/help/orvix/orvix.html");
    EXPECT_EQ(Utilities::URLWithPathNameFromTemplate("http://other.example/{url_path_name}")->absoluteString(),
              "http://other.example/orvix");
    // The shipped templates all begin with "/": one slash between the server and the path, never two.
    struct Template {
        std::string text, expected;
    };
    // Only {url_path_name} is filled in here. Other placeholders, such as {plugin} or {width},
    // must pass through unchanged, braces included. The last template has no leading slash and
    // gets one.
    for (const auto& t : {Template{"/zentile/documentation/{url_path_name}/ifu.txt",
                                   "https://pacs.example:8443/zentile/documentation/orvix/ifu.txt"},
                          Template{"/zentile/documentation/{url_path_name}/tg18/{plugin}/{page}_{width}x{height}.png",
                                   "https://pacs.example:8443/zentile/documentation/orvix/tg18/{plugin}/{page}_{width}x{height}.png"},
                          Template{"/zentile/documentation/regulatory/ios", "https://pacs.example:8443/zentile/documentation/regulatory/ios"},
                          Template{"lighttest/{url_path_name}.png", "https://pacs.example:8443/lighttest/orvix.png"}})
        EXPECT_EQ(Utilities::URLStringWithPathNameFromTemplate(t.text), t.expected) << t.text;

    // Server-given texts: web addresses as they are, others on the host; other schemes come to nothing.
    EXPECT_EQ(Utilities::validatedURLFromString("/zentile/data/reports/1")->absoluteString(),
              "https://pacs.example:8443/zentile/data/reports/1");
    EXPECT_EQ(Utilities::validatedURLFromString("http://elsewhere/x")->absoluteString(), "http://elsewhere/x");
    EXPECT_FALSE(Utilities::validatedURLFromString("javascript:alert(1)"));

    struct Case {
        std::string url, host;
    };
    // The port is copied as written: an explicit 443 stays although it is the default for https,
    // and none is added where the address has none.
    for (const auto& c : {Case{"http://pacs.example/a?b=c", "http://pacs.example"},
                          Case{"https://pacs.example:443/", "https://pacs.example:443"}}) {
        auto url = net::URL::parse(c.url);
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(Utilities::hostURLFromURL(*url), c.host) << c.url;
    }
}

TEST_F(ServerURLsTest, StudyHelpers) {
    auto make = [](const char* uid) {
        auto study = Study::create();
        study->setStudyInstanceUID(uid);
        return study;
    };
    auto a = make("1"), b = make("2"), c = make("1");
    // The studies are compared as pointers. Both objects with identifier "1" are returned, in the
    // order they were passed in, so duplicates are not merged.
    EXPECT_EQ(Utilities::seriesWithStudyInstanceUID("1", {a, b, c}), (std::vector<std::shared_ptr<Study>>{a, c}));
    EXPECT_TRUE(Utilities::seriesWithStudyInstanceUID("3", {a, b}).empty());
    // The parameters alone must give the same key as a Study object with that identifier, or the
    // two could not be matched up.
    EXPECT_EQ(Utilities::identifierForStudyParams({{"StudyInstanceUID", "1"}}), a->hashedStudyKey());
}

}  // namespace
