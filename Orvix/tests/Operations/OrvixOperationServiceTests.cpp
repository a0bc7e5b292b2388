// The service's own rules, with steps of the test's own in place of the areas' kinds.
#include <gtest/gtest.h>

#include "OperationTestSupport.h"
#include "support/LogCapture.h"

using namespace orvix;

namespace {

using orvixtest::RecordingRequester;

class Kept : public base::Object {};

// Puts a step of the test's own in place of a kind while it lives, and the kind's registration back afterwards.
class ScopedKind {
public:
    ScopedKind(OrvixOperation kind, OrvixOperationService::KindStep step,
               std::optional<OrvixOperation> slot = std::nullopt)
        : _kind(kind), _previous(OrvixOperationService::registrationOfKind(kind)) {
        OrvixOperationService::registerKind(kind, std::move(step), slot);
    }
    ~ScopedKind() {
        if (_previous)
            OrvixOperationService::registerKind(_kind, _previous->step, _previous->slot);
        else
            OrvixOperationService::unregisterKind(_kind);
    }

private:
    OrvixOperation _kind;
    std::optional<OrvixOperationService::Registration> _previous;
};

base::Dictionary request(const base::Value& type) { return {{OperationTypeKey, type}}; }

class OrvixOperationServiceTest : public ::testing::Test {
protected:
    void SetUp() override { OrvixOperationService::destroyInstance(); }
    void TearDown() override { OrvixOperationService::destroyInstance(); }
};

TEST_F(OrvixOperationServiceTest, TypesOutsideTheKindsRunTheFirstKind) {
    std::vector<OrvixOperation> ran;
    ScopedKind first(OrvixOperation::ModalityList, [&](auto& r) { ran.push_back(r.kind()); });
    auto service = OrvixOperationService::getSharedInstance();
    for (const base::Value& type : {base::Value(0), base::Value(23), base::Value(99), base::Value(-1)})
        EXPECT_NE(service->performOperationWithParams(request(type), nullptr), 0u) << type.description();
    EXPECT_EQ(ran, std::vector<OrvixOperation>(4, OrvixOperation::ModalityList));
}

TEST_F(OrvixOperationServiceTest, ARequestWithoutATypeStartsNothing) {
    orvixtest::LogCapture log;
    bool ran = false;
    ScopedKind first(OrvixOperation::ModalityList, [&](auto&) { ran = true; });
    auto service = OrvixOperationService::getSharedInstance();
    EXPECT_EQ(service->performOperationWithParams({}, nullptr), 0u);
    EXPECT_EQ(service->performOperationWithParams(request("0"), nullptr), 0u);
    EXPECT_FALSE(ran);
    EXPECT_EQ(log.linesStartingWith("ERROR Operation request without an operation type").size(), 2u);
}

TEST_F(OrvixOperationServiceTest, SlotsKeepTheNewestOperationOfTheirKinds) {
    // Search and related search share one slot.
    auto keepNew = [](OrvixOperationService::Request& r) { r.keep(std::make_shared<Kept>()); };
    ScopedKind search(OrvixOperation::SearchResults, keepNew);
    ScopedKind related(OrvixOperation::RelatedSearchResults, keepNew, OrvixOperation::SearchResults);
    ScopedKind thumbnails(OrvixOperation::Thumbnails, [](auto& r) { r.releaseKeptOperation(); });
    auto service = OrvixOperationService::getSharedInstance();

    service->performOperationWithParams(request(6), nullptr);
    auto first = service->keptOperation(OrvixOperation::SearchResults);
    ASSERT_TRUE(first);
    service->performOperationWithParams(request(7), nullptr);
    auto second = service->keptOperation(OrvixOperation::RelatedSearchResults);
    EXPECT_NE(second, first);
    EXPECT_EQ(service->keptOperation(OrvixOperation::SearchResults), second);

    service->performOperationWithParams(request(10), nullptr);
    EXPECT_FALSE(service->keptOperation(OrvixOperation::Thumbnails));
    EXPECT_EQ(service->keptOperation(OrvixOperation::SearchResults), second);
}

TEST_F(OrvixOperationServiceTest, EachResultCarriesTheGenerationOfItsRequest) {
    std::vector<std::shared_ptr<OrvixOperationServiceClientProtocol>> requesters;
    ScopedKind first(OrvixOperation::ModalityList, [&](auto& r) { requesters.push_back(r.requester()); });
    auto requester = RecordingRequester::create();
    auto service = OrvixOperationService::getSharedInstance();
    const auto older = service->performOperationWithParams(request(0), requester);
    const auto newer = service->performOperationWithParams(request(0), requester);
    EXPECT_GT(newer, older);
    // The older request answers last; its generation tells the requester it is stale.
    requesters[1]->processOperationResult({{"SupportedModalities", base::Dictionary{}}});
    requesters[0]->processOperationResult({{"SupportedModalities", base::Dictionary{}}});
    ASSERT_EQ(requester->results.size(), 2u);
    EXPECT_EQ(requester->results[0][OperationGenerationKey].integerValue(), static_cast<std::int64_t>(newer));
    EXPECT_EQ(requester->results[1][OperationGenerationKey].integerValue(), static_cast<std::int64_t>(older));
    EXPECT_TRUE(requester->results[1].contains("SupportedModalities"));
    // Without a requester there is nobody to answer.
    service->performOperationWithParams(request(0), nullptr);
    EXPECT_EQ(requesters[2], nullptr);
}

TEST_F(OrvixOperationServiceTest, DestroyInstanceStartsOverWithTheEmptyBaseURL) {
    auto base = *net::URL::parse("https://pacs.example:8443");
    OrvixOperationService::setBaseURLWithBaseURL(base);
    auto first = OrvixOperationService::getSharedInstance();
    EXPECT_EQ(first->baseURL(), base);
    EXPECT_EQ(OrvixOperationService::getSharedInstance(), first);

    OrvixOperationService::destroyInstance();
    auto second = OrvixOperationService::getSharedInstance();
    EXPECT_NE(second, first);
    EXPECT_FALSE(second->baseURL());

    // Setting the base URL makes an instance when there is none.
    OrvixOperationService::destroyInstance();
    OrvixOperationService::setBaseURLWithBaseURL(base);
    EXPECT_EQ(OrvixOperationService::getSharedInstance()->baseURL(), base);
}

TEST_F(OrvixOperationServiceTest, TheSessionKindsAreRegistered) {
    for (auto kind : {OrvixOperation::Logout, OrvixOperation::Authenticate, OrvixOperation::AuthCheck,
                      OrvixOperation::ServerInfo, OrvixOperation::DemoServerList, OrvixOperation::OAuth})
        EXPECT_TRUE(OrvixOperationService::isKindRegistered(kind)) << static_cast<int>(kind);
}

}  // namespace
