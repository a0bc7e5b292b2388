// The application-state log against the reference server: the dumps of incoming states and diff scripts keep
// tokens, share identifiers and patient data out, and the rest of each dump as it is.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "Zentile/Diagnostics/ZTTraceLogger.h"
#include "Session/SessionTestSupport.h"
#include "support/LogCapture.h"

using namespace zentile;

namespace zentile::test {
namespace {

using StateLog = SessionTest;

// Every line that passes the mask while it lives, as the trace logger announces them on the main thread (the
// trace logger itself keeps only its last 200).
class LineCollector : public base::Object {
public:
    static std::shared_ptr<LineCollector> create() {
        auto collector = std::shared_ptr<LineCollector>(new LineCollector());
        ZTTraceLogger::sharedInstance()->messageLogged()->addSubscriber(collector,
                                                                        base::Selector(&LineCollector::onLine));
        return collector;
    }
    ~LineCollector() override {
        ZTTraceLogger::sharedInstance()->messageLogged()->removeSubscriber(this, base::Selector(&LineCollector::onLine));
    }
    void onLine(const base::Value& line) {
        std::lock_guard guard(_lock);
        _lines.push_back(line.textValue());
    }
    std::vector<std::string> linesWith(const std::string& text) const {
        std::lock_guard guard(_lock);
        std::vector<std::string> out;
        for (const auto& line : _lines)
            if (line.find(text) != std::string::npos) out.push_back(line);
        return out;
    }

private:
    LineCollector() = default;
    mutable std::mutex _lock;
    std::vector<std::string> _lines;
};

TEST_F(StateLog, IncomingStatesAndDiffScriptsAreLoggedWithoutTokensOrPatientData) {
    const LogCapture capture(ZTLogFlagAppState);
    const auto lines = LineCollector::create();
    connectAndWaitForState();

    const std::string share = "7d1c4a0e-5b2f-4c1e-9a63-2f0c8e41b7d5", token = "c0ffee00d15ea5e5b16b00b5feedface";
    const std::string patientID = "RS7731", patientName = "Quill^Perpetua", birthDate = "19610417";
    const std::string shareAddress = server->baseURL() + "/zentile/share/" + share;
    // What the server sends when a collaboration starts and a series loads.
    const std::string script =
        "<DiffScript>"
        "<Diff><Type>Modified</Type><Path>/Collaboration/ShareURL</Path><Value>" + shareAddress + "</Value></Diff>"
        "<Diff><Type>Modified</Type><Path>/Collaboration/DataAccessToken</Path><Value>" + token + "</Value></Diff>"
        "<Diff><Type>Inserted</Type><Path>/StudyManager/PatientList</Path><Value><Patient><ID>" + patientID +
        "</ID><Name>" + patientName + "</Name><BirthDate>" + birthDate + "</BirthDate><StudyList><Study>"
        "<Uid>1.2.826.0.1.3680043.8.1055.1</Uid><Description>CT Thorax</Description></Study></StudyList>"
        "</Patient></Value></Diff>"
        "<Diff><Type>Modified</Type><Path>/MetadataDisplay</Path><Value>1</Value></Diff>"
        "</DiffScript>";
    ASSERT_EQ(server->control("POST", "/_control/diff", script).status, 200);
    ASSERT_TRUE(pumpUntil([&] {
        return framework->state()->getValueWithAppStatePath("/Collaboration/DataAccessToken") == token &&
               !lines->linesWith("Incoming Diffscript:").empty();
    }));
    // The server's own state document, now holding all of it, as it sends one to a client that connects.
    const auto state = server->control("GET", "/_control/state");
    ASSERT_EQ(state.status, 200);
    const std::string document = "<Session><SessionID>" + (client->sessionId() ? client->sessionId()->stringValue() : std::string()) + "</SessionID>" +
                                 state.body.substr(state.body.find("<ApplicationState")) + "</Session>";
    ASSERT_EQ(server->control("POST", "/_control/push?description=ApplicationState", document).status, 200);
    ASSERT_TRUE(pumpUntil([&] { return lines->linesWith("Incoming AppState:").size() >= 2; }));

    // The client's own state keeps every value; only the log hides them.
    EXPECT_EQ(framework->state()->getValueWithAppStatePath("/Collaboration/ShareURL"), shareAddress);
    EXPECT_EQ(framework->state()->getValueWithAppStatePath("/StudyManager/PatientList/Patient/Name"), patientName);
    const auto diffLines = lines->linesWith("Incoming Diffscript:");
    const auto stateLines = lines->linesWith("Incoming AppState:");
    ASSERT_FALSE(diffLines.empty());
    const std::string& diffDump = diffLines.back();
    const std::string& stateDump = stateLines.back();
    for (const auto* dump : {&diffDump, &stateDump}) {
        SCOPED_TRACE(*dump);
        for (const auto& secret : {share, token, patientID, patientName, birthDate})
            EXPECT_EQ(dump->find(secret), std::string::npos) << secret;
        for (const auto& kept : {std::string("/zentile/share/***"), std::string("CT Thorax"),
                                 std::string("1.2.826.0.1.3680043.8.1055.1"), std::string("<ID>***</ID>"),
                                 std::string("<Name>***</Name>"), std::string("<BirthDate>***</BirthDate>")})
            EXPECT_NE(dump->find(kept), std::string::npos) << kept;
    }
    for (const auto& kept : {"<Path>/Collaboration/DataAccessToken</Path>", "<Value>***</Value>",
                             "<Path>/MetadataDisplay</Path>", "<Value>1</Value>"})
        EXPECT_NE(diffDump.find(kept), std::string::npos) << kept;
    for (const auto& kept : {"<DataAccessToken>***</DataAccessToken>", "<MetadataDisplay>1</MetadataDisplay>",
                             "<ClientCommandFiltering>true</ClientCommandFiltering>"})
        EXPECT_NE(stateDump.find(kept), std::string::npos) << kept;
}

}  // namespace
}  // namespace zentile::test
