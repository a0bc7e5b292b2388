// The series list of a study or folder against the reference server's catalogue: the four forms of a request, the
// documents a server may answer, the origin rule for addresses the server gives, and requests in flight together.
#include <gtest/gtest.h>

#include "ListOperationTestSupport.h"
#include "Orvix/Models/Folder.h"
#include "Orvix/Models/NonDicomInstance.h"
#include "Orvix/Models/Series.h"
#include "Orvix/Models/Study.h"
#include "Orvix/Operations/LoadSeriesListOperation.h"
#include "support/LogCapture.h"

using namespace zentile;
using namespace orvix;

namespace {

using namespace orvixtest;
using Query = std::vector<std::pair<std::string, std::string>>;

// Fixture for the series lists. chestStudy() and folderWithAddress() build what is asked about,
// list() sends the request and hands back its result, and seriesUIDs() reduces that to the UIDs in
// the order they came.
class SeriesList : public ListOperationTest {
protected:
    // Makes a new study on each call. The patient ID and accession number are set as well, so a
    // test can see that they are not sent along.
    std::shared_ptr<Study> chestStudy() const {
        auto study = Study::create();
        study->setStudyInstanceUID(catalogue::kChestStudy);
        study->setRepositoryName("ARCHIVE");
        study->setPatientID("RS1001");
        study->setAccessionNumber("ACC1001");
        return study;
    }
    // The address is taken as given, which lets tests pass relative ones and ones on another host.
    std::shared_ptr<Folder> folderWithAddress(const std::string& seriesURL) const {
        auto folder = Folder::create();
        folder->setFolderUUID(catalogue::kFolder);
        folder->setRepositoryName("ARCHIVE");
        folder->setSeriesURL(seriesURL);
        return folder;
    }
    std::string folderAddress() const { return server->baseURL() + "/zentile/data/folders/" + catalogue::kFolder + "/documents"; }
    // The request is taken by value because the operation type is added to it; the entries of the
    // constant tables below stay as they are.
    base::Dictionary list(base::Dictionary request) {
        request.set(OperationTypeKey, 8);
        auto requester = perform(std::move(request));
        // Not fatal, as the function returns a value. If the wait runs out, resultOf() gets a
        // requester without results.
        EXPECT_TRUE(requester->waitForResults(1));
        return resultOf(*requester, SeriesListResultKey);
    }
    // A vector keeps order and duplicates, so comparisons here are stricter than with the set used
    // for study searches. A series without a UID shows as "?".
    static std::vector<std::string> seriesUIDs(const base::Dictionary& result) {
        std::vector<std::string> uids;
        for (const auto& series : objectsOf<Series>(result, "Series")) uids.push_back(series->seriesInstanceUID().value_or("?"));
        return uids;
    }
};

TEST_F(SeriesList, AStudyIsListedFromTheSeriesAddressWithItsIdentifiers) {
    auto study = chestStudy();
    auto result = list({{"Study", study}});
    EXPECT_EQ(statusOf(result), 0);
    // The caller gave a study and no identifier, so the answer carries the study's own hashed key,
    // by which it can be matched to the study.
    EXPECT_EQ(result["Identifier"].textValue(), study->hashedStudyKey());
    EXPECT_EQ(seriesUIDs(result), (std::vector<std::string>{catalogue::kAxialSeries, catalogue::kLungSeries,
                                                             "2.25.31415926535.2.3", "2.25.31415926535.2.4",
                                                             "2.25.31415926535.2.5"}));
    EXPECT_TRUE(objectsOf<NonDicomInstance>(result, "Documents").empty());
    auto series = objectsOf<Series>(result, "Series");
    EXPECT_EQ(series[0]->modality(), "CT");
    EXPECT_EQ(series[0]->seriesDescription(), "Axial 1.0 mm");
    EXPECT_EQ(series[0]->numberOfSeriesRelatedInstances(), "128");
    // The series carry the UID and the repository of the study they were asked for.
    EXPECT_EQ(series[0]->studyInstanceUID(), catalogue::kChestStudy);
    EXPECT_EQ(series[0]->repositoryName(), "ARCHIVE");
    EXPECT_EQ(series[2]->modality(), "KO");
    EXPECT_EQ(series[3]->modality(), "SR");

    auto targets = received("series");
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(pathOf(targets[0]), "/zentile/dicom/series");
    // Of the four values set on the study, two go into the query: the study UID and the
    // repository, the latter under the name "DicomRepository".
    EXPECT_EQ(queryOf(targets[0]), (Query{{"StudyInstanceUID", catalogue::kChestStudy}, {"DicomRepository", "ARCHIVE"}}));
}

// A request can name its source in four ways: a folder, a bare address, parameters holding an
// address, or parameters to be sent as a query. The first three fetch the address, the last asks
// the series route.
TEST_F(SeriesList, EveryFormOfTheRequestGoesWhereItShould) {
    // The route is the short name under which received() finds the request; path and query are
    // what that request must have looked like.
    struct Case {
        const char* name;
        base::Dictionary request;
        const char* route;
        std::string path;
        Query query;
    };
    const std::string own = folderAddress();
    // The folder brings its own identifier, the other three forms have to state one. "SortResults"
    // stands beside the parameters and not in them, so it must not turn up in the query.
    const Case cases[] = {
        // A folder's own address, fetched without parameters.
        {"folder", {{"Study", folderWithAddress(own)}}, "documents",
         "/zentile/data/folders/" + catalogue::kFolder + "/documents", {}},
        {"SeriesURL", {{"SeriesURL", own}, {"Identifier", "key"}}, "documents",
         "/zentile/data/folders/" + catalogue::kFolder + "/documents", {}},
        // The other parameters stay behind when the parameters carry an address.
        {"Params with SeriesURL",
         {{OperationParamsKey, base::Dictionary{{"SeriesURL", own}, {"StudyInstanceUID", "x"}}}, {"Identifier", "key"}},
         "documents", "/zentile/data/folders/" + catalogue::kFolder + "/documents", {}},
        {"Params",
         {{OperationParamsKey, base::Dictionary{{"StudyInstanceUID", catalogue::kBrainStudy}, {"DicomRepository", "ARCHIVE"}}},
          {"Identifier", "key"},
          {"SortResults", true}},
         "series", "/zentile/dicom/series",
         {{"StudyInstanceUID", catalogue::kBrainStudy}, {"DicomRepository", "ARCHIVE"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Three cases use the same route, so without clearing, the count of one request would fail
        // from the second case on.
        ASSERT_NO_FATAL_FAILURE(script("clear=true"));
        auto result = list(c.request);
        EXPECT_EQ(statusOf(result), 0);
        auto targets = received(c.route);
        ASSERT_EQ(targets.size(), 1u);
        EXPECT_EQ(pathOf(targets[0]), c.path);
        // For the three forms with an address the expected query is empty, so the
        // "StudyInstanceUID" given next to an address must not be appended to it.
        EXPECT_EQ(queryOf(targets[0]), c.query);
    }
}

TEST_F(SeriesList, AFoldersDocumentsComeBackAsDocuments) {
    auto folder = folderWithAddress(folderAddress());
    auto result = list({{"Study", folder}});
    EXPECT_EQ(statusOf(result), 0);
    EXPECT_EQ(result["Identifier"].textValue(), folder->hashedStudyKey());
    // Documents and series come back in separate lists. A folder fills the first and leaves the
    // other empty.
    EXPECT_TRUE(objectsOf<Series>(result, "Series").empty());
    auto documents = objectsOf<NonDicomInstance>(result, "Documents");
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(documents[0]->documentUID(), catalogue::kPhotograph);
    EXPECT_EQ(documents[0]->mimeType(), "image/png");
    // The load address is absolute while the thumbnail address below is relative to the server, so
    // code using them has to cope with both.
    EXPECT_EQ(documents[0]->loadURL(), server->baseURL() + "/zentile/data/documents/" + catalogue::kPhotograph);
    EXPECT_EQ(documents[1]->documentUID(), catalogue::kDischargeSummary);
    EXPECT_EQ(documents[1]->mimeType(), "application/pdf");
    EXPECT_EQ(documents[1]->thumbnailURL(), "/zentile/data/documents/" + catalogue::kDischargeSummary + "/thumbnail");
}

TEST_F(SeriesList, TheItemsAreTheDirectSeriesAndDocumentChildrenOfAnyDocumentElement) {
    // The name of the root element does not matter here, unlike in a search. Its direct children
    // are what counts, and their names are matched with case.
    ASSERT_NO_FATAL_FAILURE(script("body.series=body",
           "<Whatever><Series><SeriesInstanceUID>1</SeriesInstanceUID></Series>"
           "<NonDicomDocument><DocumentUID>d</DocumentUID></NonDicomDocument>"
           "<series><SeriesInstanceUID>lower</SeriesInstanceUID></series>"
           "<Group><Series><SeriesInstanceUID>nested</SeriesInstanceUID></Series></Group>"
           "<Series><SeriesInstanceUID>2</SeriesInstanceUID></Series></Whatever>"));
    auto result = list({{"Study", chestStudy()}});
    EXPECT_EQ(statusOf(result), 0);
    // "lower" is left out because its element is spelled "series", "nested" because it is a
    // grandchild of the root. The document between the two series does not end the list.
    EXPECT_EQ(seriesUIDs(result), (std::vector<std::string>{"1", "2"}));
    auto documents = objectsOf<NonDicomInstance>(result, "Documents");
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0]->documentUID(), "d");
}

TEST_F(SeriesList, FailuresAnswerWithTheStatusAlone) {
    struct Case {
        const char* setup;
        const char* body;
        std::int64_t status;
        const char* logged;
    };
    // A document cut short is a failure here, whereas a study search answers the same fault with
    // status 0 and an empty list. A complete document without series or documents is a success and
    // leaves an INFO line.
    const Case cases[] = {
        {"fail.series=404", "", 1, "WARNING Series list request failed: status 404"},
        {"fail.series=500", "", 1, "WARNING Series list request failed: status 500"},
        {"body.series=body", "", 1, "WARNING Series list: the answer has no body"},
        // Text that is no document is a failure too, not a study without series.
        {"body.series=body", "<SeriesList><Series>", 1, "WARNING Series list: the answer is not an XML document"},
        {"body.series=body", "<SeriesList><Other/></SeriesList>", 0,
         "INFO Series list: the answer lists no series and no documents"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setup) + " " + c.body);
        ASSERT_NO_FATAL_FAILURE(script("clear=true"));
        ASSERT_NO_FATAL_FAILURE(script(c.setup, c.body));
        // Opened after the script is set and anew for each case, so that exactly one matching line
        // can be asked for.
        LogCapture log;
        auto study = chestStudy();
        auto result = list({{"Study", study}});
        if (c.status == 1) {
            // A failure carries no "Identifier", so the result alone does not say which study it
            // was for.
            EXPECT_EQ(result, (base::Dictionary{{OperationStatusKey, 1}}));
        } else {
            EXPECT_EQ(statusOf(result), 0);
            EXPECT_TRUE(seriesUIDs(result).empty());
            EXPECT_TRUE(objectsOf<NonDicomInstance>(result, "Documents").empty());
            EXPECT_EQ(result["Identifier"].textValue(), study->hashedStudyKey());
        }
        EXPECT_EQ(log.linesStartingWith(c.logged).size(), 1u);
    }
}

// Addresses a document or a launch address names are fetched only on the server itself.
TEST_F(SeriesList, AnAddressOffTheServerIsNeverFetched) {
    // Same port and same path as the real address, so the host is the one thing that differs.
    const std::string elsewhere = "http://127.0.0.2:" + std::to_string(server->port()) + "/zentile/data/folders/" +
                                  catalogue::kFolder + "/documents";
    // The right host with the wrong port: an origin is scheme, host and port together.
    const std::string otherPort = "http://127.0.0.1:1/zentile/data/folders/x/documents";
    // The last address has no scheme and takes the server's, but it names its own host, so it must
    // not be mistaken for a relative path. The five addresses in three forms make fifteen
    // requests.
    for (const std::string& address : {elsewhere, otherPort, std::string("file:///etc/passwd"),
                                      std::string("javascript:alert(1)"), std::string("//127.0.0.2/x")}) {
        SCOPED_TRACE(address);
        for (const auto& request : {base::Dictionary{{"Study", folderWithAddress(address)}},
                                    base::Dictionary{{"SeriesURL", address}, {"Identifier", "key"}},
                                    base::Dictionary{{OperationParamsKey, base::Dictionary{{"SeriesURL", address}}},
                                                     {"Identifier", "key"}}}) {
            LogCapture log;
            // A skipped address is still answered, with the status of a failure, so a requester is
            // not left waiting.
            EXPECT_EQ(list(request), (base::Dictionary{{OperationStatusKey, 1}}));
            EXPECT_EQ(log.linesStartingWith("WARNING Series list address skipped").size(), 1u);
        }
    }
    // After all fifteen requests the server has seen none for documents. This has to be checked
    // before the relative address below, which does get fetched.
    EXPECT_TRUE(received("documents").empty());

    // One relative to the server is resolved against it.
    auto result = list({{"Study", folderWithAddress("/zentile/data/folders/" + catalogue::kFolder + "/documents")}});
    // The two documents of the folder show that the path was completed with the server's origin
    // and fetched.
    EXPECT_EQ(objectsOf<NonDicomInstance>(result, "Documents").size(), 2u);
}

// A relative address resolves against the session server's base URL, whichever form names it; the base here has
// a path, so the series address ("/zentile/dicom/series") or the host alone would name something else.
TEST_F(SeriesList, ARelativeAddressResolvesAgainstTheBaseURLInEveryForm) {
    // The slash at the end matters. A relative address replaces what follows the last slash of the
    // base, so "data/folders/..." becomes "/zentile/data/folders/...". With "/zentile" as the base
    // it would become "/data/folders/...".
    OrvixOperationService::setBaseURLWithBaseURL(url("/zentile/"));
    // There is no slash in front, for that would make the address start at the host and skip the
    // base's path.
    const std::string relative = "data/folders/" + catalogue::kFolder + "/documents";
    for (const auto& request : {base::Dictionary{{"Study", folderWithAddress(relative)}},
                                base::Dictionary{{"SeriesURL", relative}, {"Identifier", "key"}},
                                base::Dictionary{{OperationParamsKey, base::Dictionary{{"SeriesURL", relative}}},
                                                 {"Identifier", "key"}}}) {
        SCOPED_TRACE(base::Value(request).description());
        const auto result = list(request);
        EXPECT_EQ(statusOf(result), 0);
        // Reaching the folder's two documents is the proof of the right base; any other would have
        // led to a different path.
        EXPECT_EQ(objectsOf<NonDicomInstance>(result, "Documents").size(), 2u);
    }
}

// The second request replaces the kept operation while the first is still under way. Both must
// answer, each with its own result and generation.
TEST_F(SeriesList, TwoRequestsInFlightBothAnswerWithTheirGenerations) {
    auto service = OrvixOperationService::getSharedInstance();
    auto first = RecordingRequester::create(), second = RecordingRequester::create();
    auto brain = Study::create();
    brain->setStudyInstanceUID(catalogue::kBrainStudy);
    brain->setRepositoryName("ARCHIVE");
    const auto firstGeneration = service->performOperationWithParams({{OperationTypeKey, 8}, {"Study", chestStudy()}}, first);
    // Taken before the second request goes out, since after it the slot holds the other operation.
    auto firstOperation = service->keptOperation<LoadSeriesListOperation>(OrvixOperation::SeriesList);
    const auto secondGeneration = service->performOperationWithParams({{OperationTypeKey, 8}, {"Study", brain}}, second);
    auto secondOperation = service->keptOperation<LoadSeriesListOperation>(OrvixOperation::SeriesList);
    // Both operations are held at this point, so different pointers do mean different objects and
    // not a reused address.
    EXPECT_NE(firstOperation, secondOperation);
    // Gives up the test's own reference. The first operation must now live until its answer
    // without the slot or the test holding it.
    firstOperation.reset();

    ASSERT_TRUE(first->waitForResults(1));
    ASSERT_TRUE(second->waitForResults(1));
    EXPECT_EQ(first->results.size(), 1u);
    EXPECT_EQ(second->results.size(), 1u);
    EXPECT_EQ(first->last()[OperationGenerationKey].integerValue(), static_cast<std::int64_t>(firstGeneration));
    EXPECT_EQ(second->last()[OperationGenerationKey].integerValue(), static_cast<std::int64_t>(secondGeneration));
    EXPECT_EQ(seriesUIDs(resultOf(*first, SeriesListResultKey)).size(), 5u);
    // The brain study has a single series and the chest study five, so swapped answers would be
    // noticed.
    EXPECT_EQ(seriesUIDs(resultOf(*second, SeriesListResultKey)), std::vector<std::string>{"2.25.31415926535.2.9"});
    // Answering does not empty the slot, and the late answer of the first request does not put its
    // operation back.
    EXPECT_EQ(service->keptOperation(OrvixOperation::SeriesList), secondOperation);
    EXPECT_TRUE(first->allOnMainThread && second->allOnMainThread);
}

// A requester that tells of its answers through a counter it does not own.
class CountingRequester : public base::Object, public OrvixOperationServiceClientProtocol {
public:
    explicit CountingRequester(std::shared_ptr<int> answers) : _answers(std::move(answers)) {}
    // The result itself is ignored; the tests ask whether and how often an answer came.
    void processOperationResult(const base::Dictionary&) override { ++*_answers; }

private:
    // Shared with the test, so the count can still be read after the requester is gone.
    std::shared_ptr<int> _answers;
};

TEST_F(SeriesList, ARequesterNobodyKeepsIsStillAnswered) {
    auto answers = std::make_shared<int>(0);
    // Watches the requester without keeping it alive.
    std::weak_ptr<CountingRequester> watched;
    {
        // The test's reference ends with this block, and the service is destroyed inside it too.
        // Whatever still holds the requester afterwards must belong to the request under way.
        auto requester = std::make_shared<CountingRequester>(answers);
        watched = requester;
        OrvixOperationService::getSharedInstance()->performOperationWithParams(
            {{OperationTypeKey, 8}, {"Study", chestStudy()}}, requester);
        OrvixOperationService::destroyInstance();
    }
    // Nothing has pumped the main thread since the request was made, so the answer cannot have
    // been delivered yet and the requester must still exist.
    EXPECT_FALSE(watched.expired());
    ASSERT_TRUE(pumpUntil([&] { return *answers > 0; }));
    // Answered once, even though the service that took the request no longer exists.
    EXPECT_EQ(*answers, 1);
    EXPECT_TRUE(pumpUntil([&] { return watched.expired(); }));  // let go once it was answered
}

TEST_F(SeriesList, RequestsWithoutTheirKeysAreRefused) {
    LogCapture log;
    CompletionCounter completions;
    // This request has parameters but no "Identifier", the next an "Identifier" but nothing to
    // fetch. Each must be refused for its own reason, with its own line in the log.
    auto noIdentifier = perform({{OperationTypeKey, 8}, {OperationParamsKey, base::Dictionary{{"StudyInstanceUID", "x"}}}});
    auto nothing = perform({{OperationTypeKey, 8}, {"Identifier", "key"}});
    EXPECT_TRUE(log.contains("ERROR Series list request without a study identifier"));
    EXPECT_TRUE(log.contains("ERROR Series list request without a study, an address or parameters"));
    // A complete request after the refused ones. Once it has finished, an answer to the others
    // would have had its chance to arrive.
    list({{"Study", chestStudy()}});
    EXPECT_TRUE(completions.waitFor(1));
    EXPECT_TRUE(noIdentifier->results.empty());
    EXPECT_TRUE(nothing->results.empty());
    // One request on the route, the complete one, so the refused parameters were not sent to the
    // server.
    EXPECT_EQ(received("series").size(), 1u);
}

}  // namespace
