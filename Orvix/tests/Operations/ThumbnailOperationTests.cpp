// Thumbnails of series and documents against the reference server's catalogue, and the addresses they come from.
#include <gtest/gtest.h>

#include <map>

#include "ListOperationTestSupport.h"
#include "Orvix/Models/Folder.h"
#include "Orvix/Models/NonDicomInstance.h"
#include "Orvix/Models/Series.h"
#include "Orvix/Models/Study.h"
#include "Orvix/Operations/LoadSeriesListOperation.h"
#include "Orvix/Operations/LoadThumbnailOperation.h"
#include "support/LogCapture.h"
#include "platform/graphics/Image.h"

using namespace zentile;
using namespace orvix;

namespace {

using namespace orvixtest;
using Query = std::vector<std::pair<std::string, std::string>>;

// The items under test mostly come from the reference server itself: a series list request
// delivers them, and they go unchanged into the thumbnail request. What the server recorded then
// shows which addresses were used. Tests that need an item with something missing build it by
// hand.
class Thumbnails : public ListOperationTest {
protected:
    // The content of a study or folder as the series list delivers it.
    base::Dictionary content(const std::shared_ptr<base::Object>& studyOrFolder) {
        auto requester = perform({{OperationTypeKey, 8}, {"Study", studyOrFolder}});
        EXPECT_TRUE(requester->waitForResults(1));
        return resultOf(*requester, SeriesListResultKey);
    }
    // Only the study's UID and repository are given here. The patient ID that later shows up in
    // the thumbnail query must therefore have come with the server's series.
    base::Array chestSeries() {
        auto study = Study::create();
        study->setStudyInstanceUID(catalogue::kChestStudy);
        study->setRepositoryName("ARCHIVE");
        const base::Array* series = content(study)["Series"].array();
        return series ? *series : base::Array{};
    }
    base::Array folderDocuments() {
        auto folder = Folder::create();
        folder->setFolderUUID(catalogue::kFolder);
        // A folder's documents are listed from the address the folder carries, so the address has
        // to point at this test's server and its port.
        folder->setSeriesURL(server->baseURL() + "/zentile/data/folders/" + catalogue::kFolder + "/documents");
        const base::Array* documents = content(folder)["Documents"].array();
        return documents ? *documents : base::Array{};
    }
    // Asks for the items' thumbnails and waits for that many answers.
    std::shared_ptr<RecordingRequester> thumbnails(base::Array items, std::size_t answers) {
        auto requester = perform({{OperationTypeKey, 10}, {"Series", std::move(items)}});
        // A gtest ASSERT can't be used in a function that returns a value. A timeout is recorded
        // here but the test goes on, so callers check the number of results before they index
        // them.
        EXPECT_TRUE(requester->waitForResults(answers));
        return requester;
    }
    // The answers by the UID of the item they carry ("" for answers without one).
    static std::map<std::string, base::Dictionary> byItem(const RecordingRequester& requester) {
        std::map<std::string, base::Dictionary> answers;
        for (const auto& answer : requester.results) {
            const base::Dictionary* info = answer[ThumbnailInfoResultKey].dictionary();
            if (!info) continue;
            std::string uid;
            // At most one of the two casts succeeds, since an item is either a series or a
            // document. If neither does, the UID stays "".
            if (auto series = (*info)["StudyContent"].objectAs<Series>()) uid = series->seriesInstanceUID().value_or("");
            if (auto document = (*info)["StudyContent"].objectAs<NonDicomInstance>())
                uid = document->documentUID().value_or("");
            // emplace keeps the first answer for a UID and ignores later ones. Failed answers
            // carry no item and all fall under "", so the map can be smaller than the number of
            // answers: the chest study's five (two pictures, three failures) make three entries.
            answers.emplace(uid, *info);
        }
        return answers;
    }
    // A series with no patient ID and no repository name, for tests where only the UID matters.
    static std::shared_ptr<Series> seriesWithUID(const std::string& uid) {
        auto series = Series::create();
        series->setSeriesInstanceUID(uid);
        series->setStudyInstanceUID(catalogue::kChestStudy);
        return series;
    }
};

// What the study content screen does once a study's series are listed.
TEST_F(Thumbnails, EachSeriesGetsItsOwnAnswerWithItsPictureDecoded) {
    LogCapture log;
    auto series = chestSeries();
    ASSERT_EQ(series.size(), 5u);
    auto requester = thumbnails(series, 5);
    // The wait above ends once five answers are in; this also rules out a sixth at that point.
    ASSERT_EQ(requester->results.size(), 5u);
    EXPECT_TRUE(requester->allOnMainThread);
    std::size_t pictures = 0, failures = 0;
    for (const auto& answer : requester->results) {
        const auto info = *answer[ThumbnailInfoResultKey].dictionary();
        // A failure is still an answer. Each item gets one, so a screen waiting for five is not
        // left hanging by the three without a picture.
        if (statusOf(info) == 1) {
            EXPECT_EQ(info.size(), 1u);  // which item failed is not said
            ++failures;
            continue;
        }
        auto image = info["Image"].objectAs<ui::Image>();
        ASSERT_TRUE(image);
        // The size matches the rows and columns asked for in the query checked below.
        EXPECT_EQ(image->width(), 64);
        EXPECT_EQ(image->height(), 64);
        ++pictures;
    }
    // The two CT series (one answered as JPEG, one as PNG); key objects, report and PDF have no pictures.
    EXPECT_EQ(pictures, 2u);
    // Two pictures and three failures account for all five items.
    EXPECT_EQ(failures, 3u);
    // The server has no picture for them (404): nothing went wrong that a log line should tell.
    EXPECT_TRUE(log.linesStartingWith("WARNING Thumbnail").empty()) << log.linesStartingWith("WARNING Thumbnail")[0];
    auto answers = byItem(*requester);
    // Failed answers name no item, so only the two CT series can be found by their UID.
    EXPECT_TRUE(answers.count(catalogue::kAxialSeries));
    EXPECT_TRUE(answers.count(catalogue::kLungSeries));

    std::map<std::string, std::string> targets;
    // Keyed by path, because the requests may arrive in any order. Equal paths would collapse into
    // one entry, so a size of five also proves five different addresses.
    for (const auto& target : received("thumbnail")) targets[pathOf(target)] = target;
    ASSERT_EQ(targets.size(), 5u);
    const std::string axial = "/zentile/dicom/series/" + catalogue::kAxialSeries + "/thumbnail";
    ASSERT_TRUE(targets.count(axial));
    // The query is compared as a sequence, so the order of the parameters counts as well as their
    // values.
    EXPECT_EQ(queryOf(targets[axial]), (Query{{"rows", "64"},
                                              {"columns", "64"},
                                              {"imageQuality", "100"},
                                              {"StudyInstanceUID", catalogue::kChestStudy},
                                              {"PatientID", "RS1001"},
                                              {"DicomRepository", "ARCHIVE"}}));
}

TEST_F(Thumbnails, ADocumentIsFetchedFromItsOwnAddressAsItStands) {
    auto documents = folderDocuments();
    ASSERT_EQ(documents.size(), 2u);
    auto answers = byItem(*thumbnails(documents, 2));
    ASSERT_EQ(answers.size(), 2u);
    for (const auto& uid : {catalogue::kPhotograph, catalogue::kDischargeSummary}) {
        SCOPED_TRACE(uid);
        EXPECT_EQ(statusOf(answers[uid]), 0);
        EXPECT_TRUE(answers[uid]["Image"].objectAs<ui::Image>());
    }
    // One address absolute, the other relative to the server; neither carries a query.
    auto targets = received("documentthumbnail");
    ASSERT_EQ(targets.size(), 2u);
    for (const auto& target : targets) {
        EXPECT_EQ(target.find('?'), std::string::npos) << target;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(target.rfind("/zentile/data/documents/", 0), 0u) << target;
    }
    // A document with a usable address of its own must not be requested through the UID path as
    // well.
    EXPECT_TRUE(received("thumbnail").empty());
}

// A document's relative thumbnail address resolves against the session server's base URL, here one with a path.
TEST_F(Thumbnails, ARelativeAddressResolvesAgainstTheBaseURL) {
    // The trailing slash matters: by the URL rules a relative address replaces whatever follows
    // the base's last slash. "data/..." against "/zentile/" gives "/zentile/data/...", but against
    // "/zentile" it would give "/data/...".
    OrvixOperationService::setBaseURLWithBaseURL(url("/zentile/"));
    auto document = NonDicomInstance::create();
    document->setDocumentUID("doc-1");
    document->setThumbnailURL("data/documents/" + catalogue::kPhotograph + "/thumbnail");
    auto answers = byItem(*thumbnails({document}, 1));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(statusOf(answers.begin()->second), 0);
    EXPECT_TRUE(answers.begin()->second["Image"].objectAs<ui::Image>());
    auto targets = received("documentthumbnail");
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0], "/zentile/data/documents/" + catalogue::kPhotograph + "/thumbnail");
    EXPECT_TRUE(received("thumbnail").empty());
}

TEST_F(Thumbnails, AnAddressOffTheServerIsPassedOverForTheUIDPath) {
    auto document = NonDicomInstance::create();
    document->setDocumentUID("doc-1");
    // Same port and path as a valid address, with only the host differing, so it is the host alone
    // that gets the address passed over.
    document->setThumbnailURL("http://127.0.0.2:" + std::to_string(server->port()) + "/zentile/data/documents/" +
                              catalogue::kPhotograph + "/thumbnail");
    auto local = NonDicomInstance::create();
    local->setThumbnailURL("file:///etc/passwd");  // and no UID: nothing to fetch at all
    LogCapture log;
    CompletionCounter completions;
    // Two items but one answer: the first falls back to its UID, the second has nothing left to
    // fetch and gets no answer at all, not even a failure.
    auto requester = thumbnails({document, local}, 1);
    EXPECT_TRUE(completions.waitFor(1));
    EXPECT_EQ(requester->results.size(), 1u);
    // One line per skipped address, for the item that is still fetched as well as for the one that
    // is dropped.
    EXPECT_EQ(log.linesStartingWith("WARNING Thumbnail address skipped").size(), 2u);
    EXPECT_TRUE(received("documentthumbnail").empty());
    auto targets = received("thumbnail");
    ASSERT_EQ(targets.size(), 1u);
    // The fallback uses the series path even though the item is a document, with its document UID
    // in the place of the series UID.
    EXPECT_EQ(pathOf(targets[0]), "/zentile/dicom/series/doc-1/thumbnail");
}

TEST_F(Thumbnails, BodiesThatAreNoPictureAndAnswersWithoutABody) {
    // One scripted server answer and what must come of it. Status 1 means that the request failed,
    // and the answer then has neither item nor picture. A body that can't be decoded still gives
    // status 0 and names its item, only without an image. An empty body counts as a blank picture
    // and not as an error. A 404 is the one failure that leaves no warning.
    struct Case {
        const char* setup;
        const char* body;
        std::int64_t status;
        bool image;
        const char* logged = "";  // the warning, if any
    };
    const Case cases[] = {
        {"fail.thumbnail=404", "", 1, false},  // the item has no picture: nothing to tell
        {"fail.thumbnail=500", "", 1, false, "WARNING Thumbnail request failed: status 500"},
        {"body.thumbnail=body&type.thumbnail=text/plain", "no picture here", 0, false,
         "WARNING Thumbnail: the answer is not a picture"},
        {"body.thumbnail=body&type.thumbnail=image/jpeg", "\xFF\xD8\xFF\xE0 truncated", 0, false,
         "WARNING Thumbnail: the answer is not a picture"},
        {"body.thumbnail=body", "", 0, true},  // a blank picture
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup);
        // Scripted answers stay in force on the server until cleared. Without this the 404 of the
        // first case could still apply to the next.
        ASSERT_NO_FATAL_FAILURE(script("clear=true"));
        // A fatal failure inside a helper only ends the helper. The macro ends the test too, so no
        // case runs against a server that was not set up for it.
        ASSERT_NO_FATAL_FAILURE(script(c.setup, c.body));
        auto series = seriesWithUID(catalogue::kAxialSeries);
        // Created anew for each case, so that a warning from the case before is not counted in
        // this one.
        LogCapture log;
        auto requester = thumbnails({series}, 1);
        ASSERT_EQ(requester->results.size(), 1u);
        const auto warnings = log.linesStartingWith("WARNING Thumbnail");
        if (*c.logged) {
            ASSERT_EQ(warnings.size(), 1u);
            // Only the beginning is compared, so the rest of the line may vary.
            EXPECT_EQ(warnings[0].rfind(c.logged, 0), 0u) << warnings[0];
        } else {
            // gtest evaluates the streamed text only when the check fails, so the first element is
            // not read from an empty list.
            EXPECT_TRUE(warnings.empty()) << warnings[0];
        }
        const auto info = resultOf(*requester, ThumbnailInfoResultKey);
        EXPECT_EQ(statusOf(info), c.status);
        if (c.status == 1) {
            EXPECT_EQ(info.size(), 1u);
            continue;
        }
        // The answer holds the same object that was asked for, which lets a screen match the
        // picture to its item.
        EXPECT_EQ(info["StudyContent"].object(), series);
        auto image = info["Image"].objectAs<ui::Image>();
        ASSERT_EQ(static_cast<bool>(image), c.image);
        if (!image) continue;
        // The blank picture's size comes from the operation's constant, as there is no body to
        // take one from.
        EXPECT_EQ(image->width(), LoadThumbnailOperation::kBlankImageSize);
        for (int y = 0; y < image->height(); y += 7)
            for (int x = 0; x < image->width(); x += 7) EXPECT_EQ(image->pixelAt(x, y), 0u);
    }
}

TEST_F(Thumbnails, TheQueryLeavesOutTheIdentifiersAnItemLacks) {
    // Built by hand because seriesWithUID would also set the study's UID. Missing identifiers must
    // leave their keys out entirely, not send them empty.
    auto series = Series::create();
    series->setSeriesInstanceUID(catalogue::kAxialSeries);
    series->setPatientID("RS1001");
    thumbnails({series}, 1);
    auto targets = received("thumbnail");
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(queryOf(targets[0]), (Query{{"rows", "64"}, {"columns", "64"}, {"imageQuality", "100"}, {"PatientID", "RS1001"}}));
}

// A UID is one path segment, whatever it holds: it can neither climb out of the series address nor start a query.
TEST_F(Thumbnails, TheUIDGoesIntoThePathAsOneEncodedSegment) {
    struct Case {
        const char* uid;
        const char* segment;
    };
    // A slash becomes %2F, which keeps the dots between slashes from forming path segments of
    // their own, so they may stay as they are. A UID that is just ".." would be such a segment, so
    // there the dots are encoded too. The percent sign becomes %25, or "%d" could be taken for the
    // start of an escape.
    const Case cases[] = {
        {"1.2.3", "1.2.3"},
        {"1.2/../../../zentile/server/about", "1.2%2F..%2F..%2F..%2Fzentile%2Fserver%2Fabout"},
        {"..", "%2E%2E"},
        {"a?b#c%d e", "a%3Fb%23c%25d%20e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uid);
        EXPECT_EQ(LoadThumbnailOperation::pathSegmentForUID(c.uid), c.segment);
        // Clearing also empties the record of requests, which the count of one per case below
        // relies on.
        ASSERT_NO_FATAL_FAILURE(script("clear=true"));
        thumbnails({seriesWithUID(c.uid)}, 1);
        auto targets = received("thumbnail");
        ASSERT_EQ(targets.size(), 1u);
        // The helper's result was checked alone above; this checks what reached the server, where
        // a later step that decoded or shortened the path would show.
        EXPECT_EQ(pathOf(targets[0]), std::string("/zentile/dicom/series/") + c.segment + "/thumbnail");
    }
}

TEST_F(Thumbnails, AnItemWithNeitherAddressNorUIDIsNeverFetched) {
    CompletionCounter completions;
    // The order matters for the last check: the item that can't be fetched comes first, so the
    // operation kept in the slot belongs to the one that was sent.
    auto requester = thumbnails({Series::create(), seriesWithUID(catalogue::kLungSeries)}, 1);
    EXPECT_TRUE(completions.waitFor(1));
    ASSERT_EQ(requester->results.size(), 1u);
    EXPECT_TRUE(byItem(*requester).count(catalogue::kLungSeries));
    EXPECT_EQ(received("thumbnail").size(), 1u);
    // The slot keeps the last item's operation, which was sent.
    auto kept = OrvixOperationService::getSharedInstance()->keptOperation<LoadThumbnailOperation>(OrvixOperation::Thumbnails);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->thumbnailURLIsValid());
}

}  // namespace
