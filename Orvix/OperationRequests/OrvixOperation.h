#pragma once
// The kinds of request the operation service runs (carried as an integer under "OperationType") and the outcome an
// operation reports under "Status".
#include <cstdint>

namespace orvix {

enum class OrvixOperation : std::uint64_t {
    ModalityList = 0,
    SearchCriteria = 1,
    IndicationsForUse = 2,
    RepositoryList = 3,
    AudioVideoConfiguration = 4,
    StudyBrowser = 5,
    SearchResults = 6,
    RelatedSearchResults = 7,
    SeriesList = 8,
    KeyObjects = 9,
    Thumbnails = 10,
    InstanceList = 11,
    Logout = 12,
    Authenticate = 13,
    AuthCheck = 14,
    ServerInfo = 15,
    StructuredReports = 16,
    DemoServerList = 17,
    ImageExchangeConfig = 18,
    ImageExchangeUrl = 19,
    PostReportJSON = 20,
    AudioVideoInfo = 21,
    OAuth = 22,
};

inline constexpr std::uint64_t kOrvixOperationCount = 23;

enum class TOVOperationStatus : std::uint64_t {
    Success = 0,
    Failure = 1,
};

// The keys of a request.
inline constexpr const char* OperationTypeKey = "OperationType";
inline constexpr const char* OperationParamsKey = "Params";
// The key of "Status" in a result, and of the generation of the request a result answers: every result carries
// it, so a requester that asked again can tell an older answer from the one it waits for.
inline constexpr const char* OperationStatusKey = "Status";
inline constexpr const char* OperationGenerationKey = "OperationGeneration";

}  // namespace orvix
