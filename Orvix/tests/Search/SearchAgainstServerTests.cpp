// A search from the panel's parameters against the reference server: the server's rules on unbounded searches
// and its repositories as the search workflow reads them, and the query of WorkflowActionLoadSearchResults as the
// patient query controller sends it, read back from the server's record.
#include <gtest/gtest.h>

#include <algorithm>

#include "Orvix/Models/RepositoryList.h"
#include "Orvix/Models/Study.h"
#include "Orvix/Search/OrvixRepositoryListDataSource.h"
#include "Orvix/Search/SearchParameters.h"
#include "Orvix/StudyBrowser/PatientQueryController.h"
#include "StudyBrowser/StudyBrowserTestSupport.h"

using namespace zentile;
using namespace orvix;

namespace {

using namespace orvixtest;

// Keeps the result of a patient search and ignores the related-search and series callbacks. The
// answers pile up in order of arrival, so a test can count them to see that a new one has come.
class Searches : public base::Object, public PatientQueryControllerDelegate {
public:
    void loadRelatedSearchResultsDidFinishWithStatus(std::uint64_t, const Studies&, const Folders&) override {}
    // A null study list is recorded as zero studies, so a search that brings none still adds an
    // entry and ends the wait in send.
    void loadSearchResultsDidFinishWithStatus(std::uint64_t status, const Studies& studies, const Folders&) override {
        answers.push_back({status, studies ? studies->size() : 0});
    }
    void loadSeriesListDidFinishWithStatus(std::uint64_t, const SeriesArray&, const Documents&,
                                           const std::optional<std::string>&) override {}
    std::vector<std::pair<std::uint64_t, std::size_t>> answers;
};

// Runs the rules, the repository list and the query against the same server, so SetUp has to bring
// in the first two before a test may build its parameters.
class SearchAgainstServerTest : public StudyBrowserTest {
protected:
    void SetUp() override {
        StudyBrowserTest::SetUp();
        RepositoryList::singleton()->resetList();
        defaults = SearchCriteriaDefaults::create();
        defaults->getUnboundedSearchFromServer();
        // The server forbids unbounded searches, and this waits until the defaults say so.
        // Parameters created from the defaults afterwards carry that rule.
        ASSERT_TRUE(pumpUntil([&] { return !defaults->allowUnboundedSearch(); }));
        archives = OrvixRepositoryListDataSource::create();
        archives->setupRepositoryList();
        // Both repositories have to be in the shared list before a test asks for the summary or
        // switches one on by its index.
        ASSERT_TRUE(pumpUntil([] { return RepositoryList::singleton()->allRepositories().size() == 2; }));
        query->setDelegate(searches);
    }
    void TearDown() override {
        // The repository list is a singleton that outlives the fixture, so it is emptied here as
        // well as in SetUp.
        RepositoryList::singleton()->resetList();
        StudyBrowserTest::TearDown();
    }
    // WorkflowActionLoadSearchResults as the panel hands it on, sent the way the app controller will send it.
    void send(const SearchParameters::Ref& parameters) {
        base::Dictionary action{{WorkflowActionTypeKey, 10}};
        std::shared_ptr<base::Object> object = parameters;
        // The parameters go in as a plain object and come out through objectAs, so the query is
        // built from what survives the trip through the action.
        action.set(SearchParametersActionKey, base::Value(std::move(object)));
        auto carried = action[SearchParametersActionKey].objectAs<SearchParameters>();
        ASSERT_TRUE(carried);
        // Counted before sending, so that the answer to an earlier send in the same test cannot
        // end the wait below.
        const std::size_t before = searches->answers.size();
        query->loadSearchResults(carried->parameterDictionary());
        ASSERT_TRUE(pumpUntil([&] { return searches->answers.size() > before; }));
    }

    SearchCriteriaDefaults::Ref defaults;
    OrvixRepositoryListDataSource::Ref archives;
    std::shared_ptr<Searches> searches = std::make_shared<Searches>();
    PatientQueryController::Ref query = PatientQueryController::createWithServerSupportsNonDicomQueries(true);
};

TEST_F(SearchAgainstServerTest, TheTypedCriteriaArriveAsTheQueryAndFindTheStudies) {
    EXPECT_EQ(archives->getEnabledRepositoryCountInfo(), "1 of 2");
    ASSERT_TRUE(archives->setRepositoryAtIndex(1, true));
    EXPECT_EQ(archives->getEnabledRepositoryCountInfo(), "All");

    auto parameters = SearchParameters::create(defaults);
    parameters->setPatientName("Doe*");
    // The name alone bounds the search, so the server's ban on unbounded searches does not apply.
    ASSERT_FALSE(parameters->warnForUnboundedNotAllowed());
    send(parameters);
    EXPECT_EQ(searches->answers.back(), (std::pair<std::uint64_t, std::size_t>{0, 3}));  // Jane Doe's three studies

    // The same parameters object is sent again, now with a span, so the second request differs
    // from the first by its StudyDate.
    parameters->setDateSpanSelectedIndex(5);
    send(parameters);
    auto targets = received("search");
    ASSERT_EQ(targets.size(), 2u);
    auto first = queryOf(targets[0]);
    // Sorted because the order of the query's items is not part of what is checked.
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<std::pair<std::string, std::string>>{{"DicomRepository", "ARCHIVE,RESEARCH"},
                                                                       {"PatientName", "Doe*"}}));
    auto second = queryOf(targets[1]);
    auto date = std::find_if(second.begin(), second.end(), [](const auto& pair) { return pair.first == "StudyDate"; });
    ASSERT_NE(date, second.end());
    EXPECT_EQ(date->second, parameters->parameterDictionary()["StudyDate"].textValue());
    // Eight digits, a hyphen and eight digits, as in 20250930-20260331, make 17 characters.
    EXPECT_EQ(date->second.size(), 17u);
}

TEST_F(SearchAgainstServerTest, TheServersRulesRefuseASearchWithNothingTyped) {
    EXPECT_TRUE(defaults->warnOnUnboundedSearch());
    auto parameters = SearchParameters::create(defaults);
    EXPECT_TRUE(parameters->isUnbounded());
    EXPECT_TRUE(parameters->warnForUnboundedNotAllowed());
    // A modality is enough to bound the search, and here it is given in lower case.
    parameters->setModality("ct");
    EXPECT_FALSE(parameters->warnForUnboundedNotAllowed());
}

}  // namespace
