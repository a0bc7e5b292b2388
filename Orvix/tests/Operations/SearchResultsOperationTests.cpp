// Study searches and related-study searches against the reference server's catalogue.
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "ListOperationTestSupport.h"
#include "Orvix/Models/Exam.h"
#include "Orvix/Models/Folder.h"
#include "Orvix/Models/Study.h"
#include "Orvix/Operations/LoadSearchResultsOperation.h"
#include "support/LogCapture.h"
#include "platform/base/RunLoop.h"

using namespace zentile;
using namespace orvix;

namespace {

using namespace orvixtest;

// Fixture for the study searches. A test calls search() to send one request and wait for its
// answer, takes the result dictionary out of the requester with resultOf(), and usually reduces it
// with studyUIDs() to a set it can compare with the catalogue's constants.
class SearchResults : public ListOperationTest {
protected:
    // The ASSERT macros of gtest do not compile in a function that returns a value, so a timeout
    // is recorded with EXPECT and the requester is returned all the same. A caller that reads its
    // results has to allow for there being none.
    std::shared_ptr<RecordingRequester> search(OrvixOperation kind, bool nonDicom, base::Dictionary params) {
        // The kind travels as a plain integer. Tests that call the service directly write the
        // number itself: 6 answers under "SearchResults", 7 under "RelatedSearchResults".
        auto requester = perform({{OperationTypeKey, static_cast<std::uint64_t>(kind)},
                                  {"ServerSupportsNonDicomQueries", nonDicom},
                                  {OperationParamsKey, std::move(params)}});
        EXPECT_TRUE(requester->waitForResults(1));
        return requester;
    }
    // A set drops order and duplicates, so it answers which studies came back, not how they were
    // listed. A study without a UID becomes "?" and makes a comparison fail instead of vanishing
    // from it.
    static std::set<std::string> studyUIDs(const base::Dictionary& result) {
        std::set<std::string> uids;
        for (const auto& study : objectsOf<Study>(result, "Studies"))
            if (study) uids.insert(study->studyInstanceUID().value_or("?"));
        return uids;
    }
};

// Two kinds of search times two kinds of server give four cases, and each must reach its own path.
// The result key follows the kind alone, the path follows both.
TEST_F(SearchResults, EachKindGoesToItsPathWithTheCriteriaAndAnswersUnderItsKey) {
    struct Case {
        OrvixOperation kind;
        bool nonDicom;
        const char* route;
        const char* path;
        const char* key;
    };
    // The two related routes differ by one letter, "relatedstudies" under data and "relatestudies"
    // under dicom. Both are compared literally, so making the spellings alike would break a case.
    const Case cases[] = {
        {OrvixOperation::SearchResults, true, "search", "/zentile/data/search", "SearchResults"},
        {OrvixOperation::SearchResults, false, "studies", "/zentile/dicom/studies", "SearchResults"},
        {OrvixOperation::RelatedSearchResults, true, "relatedstudies", "/zentile/data/relatedstudies",
         "RelatedSearchResults"},
        {OrvixOperation::RelatedSearchResults, false, "relatestudies", "/zentile/dicom/relatestudies",
         "RelatedSearchResults"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The comma, the space and the asterisk need care in a query string. They have to arrive
        // as they were given, which the comparison at the end of the loop checks.
        auto requester = search(c.kind, c.nonDicom, {{"PatientID", "RS1002"}, {"PatientName", "Smith, John*"}});
        // Fatal, because last() below needs an answer to look at.
        ASSERT_EQ(requester->results.size(), 1u);
        EXPECT_EQ(requester->last().size(), 2u);  // the result key and the generation
        const auto result = resultOf(*requester, c.key);
        EXPECT_EQ(statusOf(result), 0);
        EXPECT_EQ(studyUIDs(result), std::set<std::string>{catalogue::kBrainStudy});
        // Only a server with non-DICOM queries delivers folders: John Smith's folder of documents.
        ASSERT_EQ(result.contains("Folders"), c.nonDicom);
        // The folder's address is the server's base URL plus the path of its documents, so a
        // series list can later be requested from it as it stands.
        if (c.nonDicom) {
            auto folders = objectsOf<Folder>(result, "Folders");
            ASSERT_EQ(folders.size(), 1u);
            EXPECT_EQ(folders[0]->folderUUID(), catalogue::kFolder);
            EXPECT_EQ(folders[0]->seriesURL(), server->baseURL() + "/zentile/data/folders/" + catalogue::kFolder + "/documents");
        }
        // Every case has a route of its own, so one request per route is the right count even
        // though nothing is cleared between the cases.
        auto targets = received(c.route);
        ASSERT_EQ(targets.size(), 1u);
        EXPECT_EQ(pathOf(targets[0]), c.path);
        // Comparing vectors of pairs checks the order of the parameters too, and that nothing was
        // added to the two criteria.
        EXPECT_EQ(queryOf(targets[0]), (std::vector<std::pair<std::string, std::string>>{
                                           {"PatientID", "RS1002"}, {"PatientName", "Smith, John*"}}));
    }
}

// The studies are read by index here, because studyUIDs() would lose the order this test is about.
TEST_F(SearchResults, StudiesCarryTheirFieldsInDocumentOrder) {
    auto result = resultOf(*search(OrvixOperation::SearchResults, false, {{"PatientName", "doe*"}}), "SearchResults");
    auto studies = objectsOf<Study>(result, "Studies");
    // Fatal, since the lines below index up to studies[2].
    ASSERT_EQ(studies.size(), 3u);
    EXPECT_EQ(studies[0]->studyInstanceUID(), catalogue::kChestStudy);
    EXPECT_EQ(studies[1]->studyInstanceUID(), catalogue::kAngioStudy);
    EXPECT_EQ(studies[2]->studyInstanceUID(), catalogue::kHeadStudy);
    const Study& chest = *studies[0];
    EXPECT_EQ(chest.patientID(), "RS1001");
    EXPECT_EQ(chest.patientName(), "DOE, JANE");  // the display form of DOE^JANE
    EXPECT_EQ(chest.repositoryName(), "ARCHIVE");
    EXPECT_EQ(chest.accessionNumber(), "ACC1001");
    EXPECT_EQ(chest.studyDate(), "20240105");
    EXPECT_EQ(chest.studyDescription(), "CT CHEST ABDOMEN");
    // Each doubled backslash is one character in the value, the DICOM separator between multiple
    // values: CT, KO, SR and DOC.
    EXPECT_EQ(chest.modalitiesInStudy(), "CT\\KO\\SR\\DOC");
    // A study has no address of its own, unlike a folder. Its series are asked for by its
    // identifiers instead.
    EXPECT_FALSE(chest.seriesURL());
}

// The criteria the search panel sends, as the catalogue honours them.
TEST_F(SearchResults, TheCatalogueAnswersTheCriteria) {
    using catalogue::kAngioStudy, catalogue::kBrainStudy, catalogue::kChestStudy, catalogue::kHeadStudy,
        catalogue::kKneeStudy;
    // The criteria of one search and the exact set of studies it must find; an empty set means a
    // search that succeeds and matches nothing.
    struct Case {
        base::Dictionary params;
        std::set<std::string> studies;
    };
    // A name without a wildcard must match as a whole: "doe" finds nothing, while "*e^j*" finds
    // DOE^JANE whatever the case of the letters. A date range includes what lies between its ends,
    // so 20240105 falls in 20240101-20240131, and "-20230101" has no lower end. No criteria at all
    // return the five studies.
    const Case cases[] = {
        {{{"PatientName", "DOE^JANE"}}, {kChestStudy, kAngioStudy, kHeadStudy}},
        {{{"PatientName", "*e^j*"}}, {kChestStudy, kAngioStudy, kHeadStudy}},
        {{{"PatientName", "doe"}}, {}},
        {{{"PatientID", "RS1003"}}, {kKneeStudy}},
        {{{"AccessionNumber", "ACC1001"}}, {kChestStudy, kAngioStudy}},
        {{{"StudyDate", "20240101-20240131"}}, {kChestStudy, kAngioStudy}},
        {{{"StudyDate", "-20230101"}}, {kKneeStudy}},
        {{{"ModalitiesInStudy", "MR"}}, {kHeadStudy, kKneeStudy}},
        {{{"PatientBirthDate", "19551122"}}, {kBrainStudy}},
        {{{"DicomRepository", "RESEARCH"}}, {kKneeStudy}},
        {{{"StudyDescription", "ct*"}, {"ReferringPhysiciansName", "House*"}}, {kChestStudy, kAngioStudy}},
        {{}, {kChestStudy, kAngioStudy, kHeadStudy, kBrainStudy, kKneeStudy}},
    };
    for (const auto& c : cases) {
        // The cases have no names, so the criteria themselves mark which one failed.
        SCOPED_TRACE(base::Value(c.params).description());
        EXPECT_EQ(studyUIDs(resultOf(*search(OrvixOperation::SearchResults, false, c.params), "SearchResults")),
                  c.studies);
    }
}

TEST_F(SearchResults, ARelatedSearchFindsThePatientsOtherStudies) {
    // The criteria describe the patient, not a study, so the answer is all three of Jane Doe's
    // studies.
    auto result = resultOf(*search(OrvixOperation::RelatedSearchResults, true,
                                   {{"PatientID", "RS1001"}, {"PatientName", "DOE^JANE"}, {"PatientSex", "F"},
                                    {"PatientBirthDate", "19700315"}, {"IssuerOfPatientID", "REFSERVER"}}),
                           "RelatedSearchResults");
    EXPECT_EQ(statusOf(result), 0);
    EXPECT_EQ(studyUIDs(result), (std::set<std::string>{catalogue::kChestStudy, catalogue::kAngioStudy,
                                                         catalogue::kHeadStudy}));
    // The catalogue's folder belongs to John Smith, so a search for Jane Doe must not bring it
    // along.
    EXPECT_TRUE(objectsOf<Folder>(result, "Folders").empty());
}

// Two outcomes are kept apart here: status 1 when the search failed, and status 0 with empty lists
// when an answer was read but held no studies that could be used.
TEST_F(SearchResults, FailuresAndDocumentsWithoutResultsAnswerAsTheyShould) {
    // The elements are opened and not closed. For 201 of them the expected line is still "refused"
    // and not "not an XML document", so the reader has to stop at the depth before it misses the
    // end tags.
    const auto nested = [](int depth) {
        std::string elements;
        for (int i = 0; i < depth; ++i) elements += "<Study>";
        return elements;
    };
    // The setup names a route: "fail.search=404" makes that route answer with the status,
    // "body.search=body" makes it answer with the text in body.
    struct Case {
        const char* setup;  // the script of the route
        std::string body;
        bool nonDicom;
        std::int64_t status;
        const char* logged;  // the start of the line that says why, if any
    };
    // The root element must fit the kind of server: "Results" with non-DICOM queries, "StudyList"
    // without. The wrong root, or a document cut short, counts as an answer without studies and
    // gives status 0. An HTTP error, an empty body or a refused document gives 1.
    const Case cases[] = {
        {"fail.search=404", "", true, 1, "WARNING Search request failed: status 404"},
        {"fail.studies=500", "", false, 1, "WARNING Search request failed: status 500"},
        // An empty 2xx answer is no list: it must not pass for a search that found nothing.
        {"body.search=body", "", true, 1, "WARNING Search: the answer has no body"},
        {"body.search=body", "<StudyList><Study><PatientID>1</PatientID></Study></StudyList>", true, 0,
         "WARNING Search: the answer is not a \"Results\" document"},
        {"body.studies=body", "<Results><Study><PatientID>1</PatientID></Study></Results>", false, 0,
         "WARNING Search: the answer is not a \"StudyList\" document"},
        {"body.search=body", "<Results><Study><PatientID>1</PatientID></Study>", true, 0,
         "WARNING Search: the answer is not an XML document"},
        {"body.search=body", "<Results><Other/></Results>", true, 0, nullptr},
        // What the reader refuses is a failed search, not one that found nothing: a sign-in page, a document
        // nested past the reader's bound.
        {"body.search=body", "<!DOCTYPE html><html><body><form action=\"login\"/></body></html>", true, 1,
         "WARNING Search: the answer was refused"},
        {"body.studies=body", "<StudyList>" + nested(201) + "</StudyList>", false, 1,
         "WARNING Search: the answer was refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setup) + " " + c.body.substr(0, 80));
        // Several cases script the same route, so the last case's script has to go first. The
        // macro is needed because a fatal failure inside a helper ends the helper, not the test.
        ASSERT_NO_FATAL_FAILURE(script("clear=true"));
        ASSERT_NO_FATAL_FAILURE(script(c.setup, c.body));
        // A new capture for each case, so the count of one below covers this request's lines and
        // not those of the case before.
        LogCapture log;
        auto requester = search(OrvixOperation::SearchResults, c.nonDicom, {{"PatientName", "*"}});
        const auto result = resultOf(*requester, "SearchResults");
        EXPECT_EQ(statusOf(result), c.status);
        if (c.status == 1) {
            // A failed search has no "Studies" key at all, which lets a caller tell it from an
            // empty list.
            EXPECT_EQ(result.size(), 1u);  // "Status" alone
        } else {
            // Some of these bodies do hold a study. Nothing may be salvaged from a document that
            // does not fit, so the list must be empty even then.
            EXPECT_TRUE(objectsOf<Study>(result, "Studies").empty());
            // With non-DICOM queries the "Folders" key is there even when it has nothing to list.
            EXPECT_EQ(result.contains("Folders"), c.nonDicom);
        }
        // A "Results" document that merely lists no study is a normal answer. Its case names no
        // line, and the log is not checked.
        if (c.logged) {
            EXPECT_EQ(log.linesStartingWith(c.logged).size(), 1u);
        }
    }
}

// A server that moves its search elsewhere: followed on its own origin, never to another host, where the query
// (the patient's name) would go along.
TEST_F(SearchResults, ARedirectIsFollowedOnTheServersOriginOnly) {
    // Raised on a thread of the second server and read on the test's thread, hence atomic.
    std::atomic<int> elsewhereAsked{0};
    httplib::Server elsewhere, front;
    // Any path is answered with a valid document of one study. A redirect followed to this host
    // would therefore show up twice, as a successful search and in the counter.
    elsewhere.Get(R"(/.*)", [&](const httplib::Request&, httplib::Response& res) {
        ++elsewhereAsked;
        res.set_content("<Results><Study><PatientID>1</PatientID></Study></Results>", "text/xml");
    });
    // Binding comes before listening so that the port is known while the addresses below are put
    // together.
    const int elsewherePort = elsewhere.bind_to_any_port("127.0.0.2");
    // listen_after_bind() blocks until the server is stopped, so each server needs a thread.
    std::thread elsewhereThread([&] { elsewhere.listen_after_bind(); });
    // Guards movedTo, which the test changes between cases while the front server's handler reads
    // it.
    std::mutex lock;
    std::string movedTo;
    front.Get(R"(/moved/.*)", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("<Results><Study><PatientID>1</PatientID></Study></Results>", "text/xml");
    });
    // Every request under /zentile/ is sent on to movedTo plus "/moved" plus the original target.
    // With movedTo empty, the search at /zentile/data/search goes to /moved/zentile/data/search on
    // the same server, query included.
    front.Get(R"(/zentile/.*)", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> guard(lock);
        res.set_redirect(movedTo + "/moved" + req.target, 302);
    });
    // An idle connection is held open for at most a second, which keeps the joins at the end
    // short.
    elsewhere.set_keep_alive_timeout(1);
    front.set_keep_alive_timeout(1);
    const int frontPort = front.bind_to_any_port("127.0.0.1");
    std::thread frontThread([&] { front.listen_after_bind(); });
    // stop() before the listening thread runs is lost, and join() would then wait for ever.
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return elsewhere.is_running() && front.is_running(); }, 30.0));
    // From here on searches go to the front server and not to the reference server. The port is
    // known since the bind.
    OrvixOperationService::setBaseURLWithBaseURL(*net::URL::parse("http://127.0.0.1:" + std::to_string(frontPort)));

    struct Case {
        std::string to;
        std::int64_t status;
        std::size_t studies;
    };
    // An empty prefix gives a relative address, and the second case spells out the same origin in
    // full; both are followed. "localhost" may well lead to the same server, but origins are
    // compared by host name, so it counts as another host and the search fails.
    const Case cases[] = {
        {"", 0, 1},
        {"http://127.0.0.1:" + std::to_string(frontPort), 0, 1},
        {"http://127.0.0.2:" + std::to_string(elsewherePort), 1, 0},
        {"http://localhost:" + std::to_string(frontPort), 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        {
            // The guard must be gone before the search starts: the handler takes the same mutex,
            // and holding it here would keep the answer from ever coming.
            std::lock_guard<std::mutex> guard(lock);
            movedTo = c.to;
        }
        const auto result = resultOf(*search(OrvixOperation::SearchResults, true, {{"PatientName", "doe*"}}), "SearchResults");
        EXPECT_EQ(statusOf(result), c.status);
        EXPECT_EQ(objectsOf<Study>(result, "Studies").size(), c.studies);
    }
    // One of the cases pointed at this server, so zero shows that the request was not made, not
    // merely that its answer was thrown away.
    EXPECT_EQ(elsewhereAsked.load(), 0);
    // Stopping lets listen_after_bind() return, so it has to come before the joins. The handlers
    // use locals of this test by reference, so the threads must end before those go.
    front.stop();
    elsewhere.stop();
    frontThread.join();
    elsewhereThread.join();
}

TEST_F(SearchResults, ASignedOutClientGetsAFailure) {
    // The logout's completion drops the answers that wait for the main thread: the search goes out after it ran,
    // not merely once the cookie has gone (which the logout's first answer already does).
    CompletionCounter completions;
    perform({{OperationTypeKey, 12}});  // logout
    ASSERT_TRUE(completions.waitFor(1));
    // Makes sure the search below really goes out without a session.
    ASSERT_EQ(sessionCookies(), 0u);
    auto result = resultOf(*search(OrvixOperation::SearchResults, true, {}), "SearchResults");
    // The whole dictionary is compared: status 1 and no empty lists beside it.
    EXPECT_EQ(result, (base::Dictionary{{OperationStatusKey, 1}}));
}

// The chest and the angio study share accession number ACC1001, the head study does not. With
// grouping on, Jane Doe's three studies therefore become two entries.
TEST_F(SearchResults, ExamGroupingFoldsTheStudiesOfOneAccessionNumber) {
    auto studiesOf = [&](const char* patientName) {
        return objectsOf<Study>(
            resultOf(*search(OrvixOperation::SearchResults, true, {{"PatientName", patientName}}), "SearchResults"),
            "Studies");
    };
    // Off: the three studies of Jane Doe as they are.
    auto plain = studiesOf("doe*");
    ASSERT_EQ(plain.size(), 3u);
    // An exam is delivered in the list of studies, so a cast is what tells it from a plain study.
    for (const auto& study : plain) EXPECT_FALSE(std::dynamic_pointer_cast<Exam>(study));

    // The switch affects the searches made after it; the list in plain was built before.
    setFeatures({AppFeatureGroupByExam});
    auto grouped = studiesOf("doe*");
    ASSERT_EQ(grouped.size(), 2u);
    // The entries follow the first study of each group in document order: the chest study leads
    // the pair, then comes the head study.
    auto both = std::dynamic_pointer_cast<Exam>(grouped[0]);
    auto alone = std::dynamic_pointer_cast<Exam>(grouped[1]);
    ASSERT_TRUE(both && alone);  // a group of one is an exam as well
    ASSERT_EQ(both->studies().size(), 2u);
    EXPECT_EQ(both->studies()[0]->studyInstanceUID(), catalogue::kChestStudy);
    EXPECT_EQ(both->studies()[1]->studyInstanceUID(), catalogue::kAngioStudy);
    ASSERT_EQ(alone->studies().size(), 1u);
    EXPECT_EQ(alone->studies()[0]->studyInstanceUID(), catalogue::kHeadStudy);

    // Everyone: Jane Doe's exam of two and three exams of one.
    EXPECT_EQ(studiesOf("*").size(), 4u);

    // On, but no two studies share a key: the studies stay studies.
    auto single = studiesOf("smith*");
    ASSERT_EQ(single.size(), 1u);
    // The head study above became an exam of one because two others in the same answer shared a
    // key. Here nothing is shared, so no exam is made.
    EXPECT_FALSE(std::dynamic_pointer_cast<Exam>(single[0]));
}

// The second request goes out without waiting for the first. It takes over the slot, yet the first
// must still get its own answer.
TEST_F(SearchResults, SearchAndRelatedSearchShareOneSlotAndBothAnswer) {
    auto service = OrvixOperationService::getSharedInstance();
    auto first = RecordingRequester::create(), second = RecordingRequester::create();
    const auto firstGeneration = service->performOperationWithParams(
        {{OperationTypeKey, 6}, {"ServerSupportsNonDicomQueries", true}, {OperationParamsKey, base::Dictionary{}}},
        first);
    const auto secondGeneration = service->performOperationWithParams(
        {{OperationTypeKey, 7}, {"ServerSupportsNonDicomQueries", false},
         {OperationParamsKey, base::Dictionary{{"PatientID", "RS1003"}}}},
        second);
    // Looked up under the search kind, the slot holds the related search, since that came last.
    // Both kinds lead to the same operation.
    auto kept = service->keptOperation<LoadSearchResultsOperation>(OrvixOperation::SearchResults);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->resultsTag(), "RelatedSearchResults");
    EXPECT_EQ(service->keptOperation(OrvixOperation::RelatedSearchResults), kept);
    ASSERT_TRUE(first->waitForResults(1));
    ASSERT_TRUE(second->waitForResults(1));
    // The generation returned by the call comes back in the answer, so a caller can tell which
    // request an answer belongs to.
    EXPECT_EQ(first->last()[OperationGenerationKey].integerValue(), static_cast<std::int64_t>(firstGeneration));
    EXPECT_EQ(second->last()[OperationGenerationKey].integerValue(), static_cast<std::int64_t>(secondGeneration));
    // The first search had no criteria and finds all five studies; the second finds the one of
    // patient RS1003. A mix-up of the two would show here.
    EXPECT_EQ(studyUIDs(resultOf(*first, "SearchResults")).size(), 5u);
    EXPECT_EQ(studyUIDs(resultOf(*second, "RelatedSearchResults")), std::set<std::string>{catalogue::kKneeStudy});
    EXPECT_TRUE(first->allOnMainThread && second->allOnMainThread);
}

TEST_F(SearchResults, ARequestWithoutTheSearchTypeIsRefusedAndNeverSent) {
    LogCapture log;
    CompletionCounter completions;
    // Sent with perform(), because search() always adds the key that is left out here and would
    // then wait for an answer that must not come.
    auto requester = perform({{OperationTypeKey, 6}, {OperationParamsKey, base::Dictionary{}}});
    // Checked without waiting: the refusal is logged during the call itself, and no operation is
    // kept for it.
    EXPECT_TRUE(log.contains("ERROR Unable to query server for search without specified search type"));
    EXPECT_FALSE(OrvixOperationService::getSharedInstance()->keptOperation(OrvixOperation::SearchResults));
    // A request that did go out since still answers; the refused one never does.
    search(OrvixOperation::SearchResults, true, {});
    // An absence cannot be waited for, so a good request is run to its completion first. After
    // that the refused one must still have no result, and the server must have seen one search.
    EXPECT_TRUE(completions.waitFor(1));
    EXPECT_TRUE(requester->results.empty());
    EXPECT_EQ(received("search").size(), 1u);
}

}  // namespace
