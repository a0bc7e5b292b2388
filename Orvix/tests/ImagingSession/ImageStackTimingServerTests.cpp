// The timing of a series' image stacks as the viewer server scripts it, seen by the imaging session's study
// manager: stacks held back after the load are not there until the release lists them.
#include <gtest/gtest.h>

#include "ImagingSession/ImagingSessionTestSupport.h"
#include "Orvix/Models/Series.h"
#include "Orvix/Models/StudyManager.h"
#include "Orvix/Models/Volume.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest::imaging {
namespace {

using ImageStackTimingTest = ImagingSessionTest;

TEST_F(ImageStackTimingTest, HeldStacksReachTheStudyManagerOnlyWhenReleased) {
    auto controller = connected();
    auto control = [&](const std::string& query) {
        auto answer = server->control("POST", "/_control/viewer?session=" + sessionKey() + "&" + query, {}, "text/plain");
        EXPECT_EQ(answer.status, 200) << query << ": " << answer.body;
    };
    auto stackNames = [&] {
        std::vector<std::string> names;
        if (auto volumes = controller->studyManager() ? controller->studyManager()->volumesForSeriesUID(kAxialSeries) : nullptr)
            for (const auto& volume : *volumes) names.push_back(volume->volumeName().value_or("?"));
        return names;
    };
    control("holdStacks=" + kAxialSeries);
    auto series = Series::create();
    series->setStudyInstanceUID(kChestStudy);
    series->setSeriesInstanceUID(kAxialSeries);
    controller->cmdLoadData(series, std::nullopt, nullptr);
    ASSERT_EQ(waitForCommands("AcknowledgeTask").size(), 1u);
    ASSERT_TRUE(pumpUntil([&] { return controller->appStatus() == std::optional<std::string>("Ready"); }));
    drainMainLoop();
    EXPECT_TRUE(stackNames().empty()) << "the load finished, its stacks are held back";

    control("releaseStacks=" + kAxialSeries);
    ASSERT_TRUE(pumpUntil([&] { return stackNames().size() == 2; }));
    EXPECT_EQ(stackNames(), (std::vector<std::string>{"Stack_" + kAxialSeries + "_1", "Stack_" + kAxialSeries + "_2"}));
}

}  // namespace
}  // namespace orvixtest::imaging
