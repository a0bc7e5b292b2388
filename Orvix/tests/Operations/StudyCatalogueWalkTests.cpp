// The road a user takes through the study browser, against the reference server: sign in, search, list a study's
// content, fetch its thumbnails, each answer's objects handed on to the next request as the screens do.
#include <gtest/gtest.h>

#include "ListOperationTestSupport.h"
#include "Orvix/Models/Series.h"
#include "Orvix/Models/Study.h"
#include "Orvix/Operations/LoadSearchResultsOperation.h"
#include "Orvix/Operations/LoadSeriesListOperation.h"
#include "Orvix/Operations/LoadThumbnailOperation.h"
#include "platform/graphics/Image.h"

using namespace zentile;
using namespace orvix;

namespace {

using namespace orvixtest;

class StudyCatalogueWalk : public ListOperationTest {};

TEST_F(StudyCatalogueWalk, SearchListASeriesAndFetchItsThumbnails) {
    auto search = perform({{OperationTypeKey, 6},
                           {"ServerSupportsNonDicomQueries", true},
                           {OperationParamsKey, base::Dictionary{{"PatientName", "doe*"}, {"ModalitiesInStudy", "CT"},
                                                                 {"StudyDate", "20240105-20240105"}}}});
    ASSERT_TRUE(search->waitForResults(1));
    auto studies = objectsOf<Study>(resultOf(*search, SearchResultsResultKey), "Studies");
    ASSERT_EQ(studies.size(), 2u);
    auto study = studies[0];
    EXPECT_EQ(study->studyDescription(), "CT CHEST ABDOMEN");

    auto content = perform({{OperationTypeKey, 8}, {"Study", study}});
    ASSERT_TRUE(content->waitForResults(1));
    const auto list = resultOf(*content, SeriesListResultKey);
    EXPECT_EQ(list["Identifier"].textValue(), study->hashedStudyKey());
    base::Array pictured;
    for (const auto& series : objectsOf<Series>(list, "Series"))
        if (series->modality() == "CT") pictured.push_back(series);
    ASSERT_EQ(pictured.size(), 2u);

    auto thumbnails = perform({{OperationTypeKey, 10}, {"Series", pictured}});
    ASSERT_TRUE(thumbnails->waitForResults(2));
    for (const auto& answer : thumbnails->results) {
        const auto info = *answer[ThumbnailInfoResultKey].dictionary();
        EXPECT_EQ(statusOf(info), 0);
        auto image = info["Image"].objectAs<ui::Image>();
        ASSERT_TRUE(image);
        // A slice of the phantom: a body brighter than the air around it.
        EXPECT_GT((image->pixelAt(32, 40) & 0xFF), (image->pixelAt(0, 0) & 0xFF) + 0x40);
    }
}

}  // namespace
