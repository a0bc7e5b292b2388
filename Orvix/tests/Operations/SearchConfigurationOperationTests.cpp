// The search choices and the study browser's configuration read from the reference server through the operation
// service, into the objects the search screen uses: repositories (JSON or XML by the server's generation),
// modalities, the unbounded-search rules and the study-browser configuration.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "ListOperationTestSupport.h"
#include "Orvix/Logging/Logger.h"
#include "Orvix/Models/ModalityList.h"
#include "Orvix/Models/RepositoryList.h"
#include "Orvix/Models/SearchCriteriaDefaults.h"
#include "Orvix/Operations/LoadStudyBrowserOperation.h"
#include "Orvix/Preferences/UserPreferences.h"
#include "Orvix/Servers/Server.h"
#include "Orvix/SessionControl/Session.h"
#include "platform/base/Bundle.h"
#include "platform/base/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/RecordingAppServices.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedDocumentsDirectory.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest {
namespace {

std::string optionsText(const std::vector<ModalityOption::Ref>& options) {
    std::string text;
    for (const auto& option : options)
        text += (text.empty() ? "" : ",") + option->modality().value_or("(none)") + (option->enabled() ? "+" : "-");
    return text;
}

std::string choicesOf(const std::vector<Repository::Ref>& repositories) {
    std::string text;
    for (const auto& repository : repositories)
        text += (text.empty() ? "" : ",") + repository->name() + (repository->enabled() ? "+" : "-");
    return text;
}

const std::string kServerModalities = "CT+,MR+,US-,XA-,CR-,DX-,MG-,NM-,PT-";
const std::string kDefaultModalities = "CT+,MR+,US-,XA-,NM-,SC-,CR-,DX-,MG-,OT-,PT-";

class SearchConfigurationTest : public ListOperationTest {
protected:
    void SetUp() override {
        base::Bundle::setMainBundlePath(ScopedAppBundle::shippedResources());
        ListOperationTest::SetUp();
        useServerProtocol("4.1.0");
    }
    void TearDown() override {
        ListOperationTest::TearDown();
        base::Bundle::setMainBundlePath("");
    }

    // The current session's server, whose information says which repository list it serves.
    void useServerProtocol(const std::string& protocol) {
        auto session = Session::createWithURL(baseURL());
        auto info = ServerInfo::create();
        info->setProtocolVersion(Version::versionFromString(protocol));
        session->server()->setServerInfo(info);
        services->setCurrentSession(session);
    }
    // /_control/configuration with the query (fail.ROUTE, status.ROUTE, body.ROUTE, type.ROUTE).
    void configure(const std::string& query, const std::string& body = {}) {
        auto answer = server->control("POST", "/_control/configuration?" + query, body, "text/plain");
        ASSERT_EQ(answer.status, 200) << answer.body;
    }
    // The "Accept" fields the route received, in order.
    std::vector<std::string> accepted(const std::string& route) const {
        std::vector<std::string> fields;
        const std::string document = server->control("GET", "/_control/configuration").body;
        static const std::regex kRequest(R"re(<request route="([a-z]+)" accept="([^"]*)")re");
        for (std::sregex_iterator it(document.begin(), document.end(), kRequest), end; it != end; ++it)
            if ((*it)[1] == route) fields.push_back((*it)[2]);
        return fields;
    }
    StudyBrowserConfiguration::Ref loadConfiguration(std::int64_t expectedStatus = 0) {
        auto requester = perform({{OperationTypeKey, 5}});
        EXPECT_TRUE(requester->waitForResults(1));
        const auto result = resultOf(*requester, StudyBrowserDefaultsResultKey);
        EXPECT_EQ(statusOf(result), expectedStatus);
        return result[StudyBrowserConfigurationKey].objectAs<StudyBrowserConfiguration>();
    }

    RecordingAppServices::Installation services = RecordingAppServices::install();
    ScopedDocumentsDirectory documents;
};

TEST_F(SearchConfigurationTest, TheServersConfigurationAndRepositoriesReachTheSearchScreensObjects) {
    // Repositories, with the server's choices on a first visit.
    auto repositories = RepositoryList::create(RepositoryPreferencesManager::create(baseURL()));
    repositories->queryServerForRepositories();
    ASSERT_TRUE(pumpUntil([&] { return !repositories->allRepositories().empty(); }));
    EXPECT_EQ(choicesOf(repositories->allRepositories()), "ARCHIVE+,RESEARCH-");
    base::Dictionary parameters;
    repositories->updateParametersWithRepositoryList(parameters);
    EXPECT_EQ(parameters[DicomRepositoryParameterKey].textValue(), "ARCHIVE");

    // Modalities, on a first launch without a saved file.
    auto modalities = ModalityList::create();
    modalities->loadModalityList();
    EXPECT_FALSE(modalities->modalities());
    ASSERT_TRUE(pumpUntil([&] { return modalities->modalities().has_value(); }));
    EXPECT_EQ(optionsText(*modalities->modalities()), kServerModalities);

    // The unbounded-search rules.
    auto criteria = SearchCriteriaDefaults::create();
    criteria->getUnboundedSearchFromServer();
    ASSERT_TRUE(pumpUntil([&] { return !criteria->allowUnboundedSearch(); }));
    EXPECT_TRUE(criteria->warnOnUnboundedSearch());

    // The configuration the app controller hands on.
    auto configuration = loadConfiguration();
    ASSERT_TRUE(configuration);
    EXPECT_EQ(optionsText(*configuration->supportedModalities()), kServerModalities);
    EXPECT_EQ(configuration->searchCriteriaDefaults()->modalitiesInStudy(), "CT");
    EXPECT_FALSE(configuration->searchCriteriaDefaults()->allowUnboundedSearch());
    EXPECT_DOUBLE_EQ(configuration->inactivityLogoutTimer().value_or(0), 1800.0);
    EXPECT_FALSE(configuration->restrictedURLLaunchMode());
    EXPECT_EQ(configuration->searchFieldsVisiblity(),
              (std::vector<std::string>{"StudyDescription", "ReferringPhysiciansName"}));
    // The newer dictation and image-exchange entries, not the older ones beside them.
    ASSERT_TRUE(configuration->dictationInformation());
    EXPECT_EQ((*configuration->dictationInformation())["Type"].textValue(), "nusa");
    EXPECT_EQ((*configuration->dictationInformation())["LicenseGUID"].textValue(), "3f2c1a9e-7b4d-4e21-9c8a-5d6e7f809a1b");
    EXPECT_EQ((*configuration->dictationInformation())["PartnerGUID"].textValue(), "8a7b6c5d-4e3f-4a2b-9c1d-0e9f8a7b6c5d");
    ASSERT_TRUE(configuration->imageExchangeServerInfo());
    EXPECT_EQ((*configuration->imageExchangeServerInfo())["ServerURL"].textValue(), "https://exchange.invalid/upload");
    EXPECT_EQ((*configuration->imageExchangeServerInfo())["Type"].textValue(), "kestine");
}

TEST_F(SearchConfigurationTest, TheServersGenerationPicksTheRepositoryAnswer) {
    auto requester = perform({{OperationTypeKey, 3}});
    ASSERT_TRUE(requester->waitForResults(1));
    EXPECT_EQ(choicesOf(objectsOf<Repository>(requester->last(), RepositoryListResultKey)), "ARCHIVE+,RESEARCH-");

    ASSERT_NO_FATAL_FAILURE(control("protocol=2.9.0"));
    useServerProtocol("2.9.0");
    requester = perform({{OperationTypeKey, 3}});
    ASSERT_TRUE(requester->waitForResults(1));
    EXPECT_EQ(choicesOf(objectsOf<Repository>(requester->last(), RepositoryListResultKey)), "ARCHIVE+,RESEARCH+");
    EXPECT_EQ(accepted("datarepositories"), std::vector<std::string>{"application/json"});
    EXPECT_EQ(accepted("dicomrepositories"), std::vector<std::string>{"application/xml, text/xml"});
    EXPECT_TRUE(requester->allOnMainThread);
}

TEST_F(SearchConfigurationTest, AFailedRepositoryAnswerIsAnEmptyListAndKeepsTheSavedChoices) {
    RepositoryPreferencesManager::create(baseURL())->saveRepositories(
        {Repository::create("ARCHIVE", false), Repository::create("RESEARCH", true), Repository::create("OLD", true)});
    const std::pair<std::string, std::string> failures[] = {
        {"fail.datarepositories=500", {}},
        {"type.datarepositories=text/plain", {}},
        {"body.datarepositories=body&type.datarepositories=application/json", "not json"},
        {"body.datarepositories=body&type.datarepositories=application/json", R"({"repositories": []})"},
    };
    for (const auto& [query, body] : failures) {
        ASSERT_NO_FATAL_FAILURE(configure("clear=true"));
        ASSERT_NO_FATAL_FAILURE(configure(query, body));
        auto requester = perform({{OperationTypeKey, 3}});
        ASSERT_TRUE(requester->waitForResults(1)) << query;
        EXPECT_EQ(objectsOf<Repository>(requester->last(), RepositoryListResultKey).size(), 0u) << query;

        auto list = RepositoryList::create(RepositoryPreferencesManager::create(baseURL()));
        CompletionCounter completions;
        list->queryServerForRepositories();
        ASSERT_TRUE(completions.waitFor(1));
        EXPECT_EQ(choicesOf(list->allRepositories()), "ARCHIVE-,RESEARCH+,OLD+") << query;
        EXPECT_EQ(choicesOf(RepositoryPreferencesManager::create(baseURL())->loadRepositories()), "ARCHIVE-,RESEARCH+,OLD+");
    }
    // And when the server answers again, the saved choices carry over onto its list and what it no longer lists goes.
    ASSERT_NO_FATAL_FAILURE(configure("clear=true"));
    auto list = RepositoryList::create(RepositoryPreferencesManager::create(baseURL()));
    list->queryServerForRepositories();
    CompletionCounter completions;
    ASSERT_TRUE(completions.waitFor(1));
    EXPECT_EQ(choicesOf(list->allRepositories()), "ARCHIVE-,RESEARCH+");
    EXPECT_EQ(choicesOf(RepositoryPreferencesManager::create(baseURL())->loadRepositories()), "ARCHIVE-,RESEARCH+");
}

TEST_F(SearchConfigurationTest, AFailedModalityAnswerGivesTheDefaults) {
    auto modalities = ModalityList::create();
    ASSERT_NO_FATAL_FAILURE(configure("fail.studybrowser=500"));
    modalities->loadModalityList();
    ASSERT_TRUE(pumpUntil([&] { return modalities->modalities().has_value(); }));
    EXPECT_EQ(optionsText(*modalities->modalities()), kDefaultModalities);

    // A document that lists no modalities empties the list; a reset then brings the server's list back, unsaved.
    ASSERT_NO_FATAL_FAILURE(configure("fail.studybrowser=0&body.studybrowser=body", "<Configuration><SupportedModalities/></Configuration>"));
    modalities->reset();
    ASSERT_TRUE(pumpUntil([&] { return modalities->count() == 0; }));
    ASSERT_NO_FATAL_FAILURE(configure("body.studybrowser=default"));
    modalities->reset();
    ASSERT_TRUE(pumpUntil([&] { return modalities->count() == 9; }));
    EXPECT_EQ(optionsText(*modalities->modalities()), kServerModalities);
    EXPECT_FALSE(documents.exists(SavedModalityOptionsFileName));
    modalities->moveModalityOptionWithIndex(0, 8);
    EXPECT_TRUE(documents.exists(SavedModalityOptionsFileName));
}

TEST_F(SearchConfigurationTest, SearchCriteriaReadEveryAnswerButNoAnswer) {
    ASSERT_NO_FATAL_FAILURE(configure("status.studybrowser=500"));
    auto requester = perform({{OperationTypeKey, 1}});
    ASSERT_TRUE(requester->waitForResults(1));
    EXPECT_FALSE(requester->last()[AllowUnboundedSearchKey].boolValue(true));
    EXPECT_TRUE(requester->last()[WarnOnUnboundedSearchKey].boolValue(false));

    ASSERT_NO_FATAL_FAILURE(configure("fail.studybrowser=404"));
    requester = perform({{OperationTypeKey, 1}});
    ASSERT_TRUE(requester->waitForResults(1));
    EXPECT_FALSE(requester->last()[AllowUnboundedSearchKey].boolValue(true));
    EXPECT_TRUE(requester->last()[WarnOnUnboundedSearchKey].boolValue(false));

    OrvixOperationService::setBaseURLWithBaseURL(*net::URL::parse("http://127.0.0.1:1"));
    requester = perform({{OperationTypeKey, 1}});
    ASSERT_TRUE(requester->waitForResults(1));
    EXPECT_FALSE(requester->last().contains(AllowUnboundedSearchKey));
    EXPECT_FALSE(requester->last().contains(WarnOnUnboundedSearchKey));
}

TEST_F(SearchConfigurationTest, TheConfigurationOfAFailedRequestIsAFailure) {
    for (const char* query : {"fail.studybrowser=404", "status.studybrowser=500"}) {
        ASSERT_NO_FATAL_FAILURE(configure("clear=true"));
        ASSERT_NO_FATAL_FAILURE(configure(query));
        auto requester = perform({{OperationTypeKey, 5}});
        ASSERT_TRUE(requester->waitForResults(1));
        EXPECT_EQ(resultOf(*requester, StudyBrowserDefaultsResultKey), (base::Dictionary{{OperationStatusKey, 1}})) << query;
    }
    ASSERT_NO_FATAL_FAILURE(configure("clear=true"));
    ASSERT_NO_FATAL_FAILURE(configure("body.studybrowser=body", "<Configuration><InactivityTimers><LogoutTimer>30</LogoutTimer></InactivityTimers></Configuration>"));
    auto configuration = loadConfiguration();
    ASSERT_TRUE(configuration);
    EXPECT_DOUBLE_EQ(configuration->inactivityLogoutTimer().value_or(0), 1800.0);
    EXPECT_TRUE(configuration->searchCriteriaDefaults()->allowUnboundedSearch());
    EXPECT_FALSE(configuration->supportedModalities());
    EXPECT_FALSE(configuration->dictationInformation());
    EXPECT_FALSE(configuration->searchFieldsVisiblity());
}

TEST_F(SearchConfigurationTest, TwoRequestsInFlightAreEachAnsweredWithTheirOwnConfiguration) {
    auto first = perform({{OperationTypeKey, 5}});
    auto second = perform({{OperationTypeKey, 5}});
    ASSERT_TRUE(first->waitForResults(1));
    ASSERT_TRUE(second->waitForResults(1));
    auto one = resultOf(*first, StudyBrowserDefaultsResultKey)[StudyBrowserConfigurationKey].objectAs<StudyBrowserConfiguration>();
    auto two = resultOf(*second, StudyBrowserDefaultsResultKey)[StudyBrowserConfigurationKey].objectAs<StudyBrowserConfiguration>();
    ASSERT_TRUE(one && two);
    EXPECT_NE(one, two);
    EXPECT_EQ(OrvixOperationService::getSharedInstance()->keptOperation<LoadStudyBrowserOperation>(OrvixOperation::StudyBrowser)
                  ->studyBrowserConfiguration(),
              two);
}

TEST_F(SearchConfigurationTest, TheServersTokensNeverReachTheLog) {
    base::UserDefaults::standardUserDefaults()->setBool(true, UserDefaultLogging);
    LogCapture log;
    ASSERT_NO_FATAL_FAILURE(configure("body.studybrowser=body",
              "<Configuration><NusaDictationLicenses><LicenseGUID>licence-1234</LicenseGUID>"
              "<PartnerGUID>partner-5678</PartnerGUID></NusaDictationLicenses><Kestine><ServerURL>https://x.invalid</ServerURL>"
              "<Authenticate>token-9abc</Authenticate></Kestine><Unknown/></Configuration>"));
    auto configuration = loadConfiguration();
    ASSERT_TRUE(configuration);
    Logger::logInfo(configuration->description());
    base::UserDefaults::standardUserDefaults()->setBool(false, UserDefaultLogging);
    EXPECT_EQ((*configuration->imageExchangeServerInfo())["AuthenticationToken"].textValue(), "token-9abc");
    EXPECT_EQ((*configuration->dictationInformation())["LicenseGUID"].textValue(), "licence-1234");
    for (const auto& line : log.lines())
        for (const char* secret : {"licence-1234", "partner-5678", "token-9abc"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

}  // namespace
}  // namespace orvixtest
