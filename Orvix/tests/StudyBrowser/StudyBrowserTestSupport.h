#pragma once
// What the study-browser tests share: a signed-in reference server (ListOperationTest), a current session whose
// server states the protocol a test asks for (the gates of image stacks and non-DICOM queries read it), and the
// catalogue's series lists through the series-list operation.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Orvix/Configuration/Version.h"
#include "Orvix/Models/Series.h"
#include "Operations/ListOperationTestSupport.h"
#include "Orvix/Servers/ServerInfo.h"
#include "Orvix/SessionControl/Session.h"
#include "support/RecordingAppServices.h"
#include "support/ScopedAppBundle.h"

namespace orvixtest {

class StudyBrowserTest : public ListOperationTest {
protected:
    void SetUp() override {
        // The shipped resources: string tables, the brand style of the progress display.
        std::filesystem::copy(ScopedAppBundle::shippedResources(), bundle.path(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        ListOperationTest::SetUp();
        useProtocol("4.1.0");
    }

    // A current session on the reference server, stating that protocol.
    void useProtocol(const std::string& version) {
        session = orvix::Session::createWithURL(baseURL());
        auto info = orvix::ServerInfo::create();
        info->setProtocolVersion(orvix::Version::versionFromString(version));
        session->server()->setServerInfo(info);
        services->setCurrentSession(session);
    }

    // Every series the catalogue lists for the study.
    std::vector<std::shared_ptr<orvix::Series>> seriesOfStudy(const std::string& studyInstanceUID,
                                                       const std::string& repository = "ARCHIVE") {
        auto requester = perform({{orvix::OperationTypeKey, 8},
                                  {orvix::OperationParamsKey,
                                   base::Dictionary{{"StudyInstanceUID", studyInstanceUID}, {"DicomRepository", repository}}},
                                  {"Identifier", "study"}});
        EXPECT_TRUE(requester->waitForResults(1));
        return objectsOf<orvix::Series>(resultOf(*requester, "SeriesList"), "Series");
    }
    static std::vector<std::shared_ptr<orvix::Series>> withModality(const std::vector<std::shared_ptr<orvix::Series>>& series,
                                                             const std::string& modality, bool keep) {
        std::vector<std::shared_ptr<orvix::Series>> out;
        for (const auto& item : series)
            if ((item->modality() == modality) == keep) out.push_back(item);
        return out;
    }

    ScopedAppBundle bundle;
    RecordingAppServices::Installation services = RecordingAppServices::install();
    std::shared_ptr<orvix::Session> session;
};

}  // namespace orvixtest
