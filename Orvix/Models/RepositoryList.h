#pragma once
// The current server's repositories with the user's choices, and the search parameter they give.
//
// A refresh shows the server's saved list at once, asks the server for its list (the repository list operation) and
// merges the answer: the server's repositories in the server's order, each keeping the saved choice of its namesake
// (names compared exactly), saved repositories the server no longer lists dropped, and the result saved for this
// server. An answer with no repositories, which is also what a failed request gives, leaves the saved list and the file
// as they are. Only the answer to the latest request is taken, so a late answer from before a change of server never
// lands in the next server's list.
//
// The caller sets a preferences manager for the current server before each refresh. Main thread only; the shared
// instance lives as long as the process.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Orvix/Models/Repository.h"
#include "Orvix/Models/RepositoryPreferencesManager.h"
#include "Orvix/OperationRequests/OrvixOperationServiceClientProtocol.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace orvix {

inline constexpr const char* RepositoryListResultKey = "RepositoryList";
inline constexpr const char* DicomRepositoryParameterKey = "DicomRepository";

class RepositoryList : public base::Object, public OrvixOperationServiceClientProtocol {
public:
    using Ref = std::shared_ptr<RepositoryList>;

    static Ref singleton();
    static Ref create();
    // initWithPreferencesManager:
    static Ref create(RepositoryPreferencesManager::Ref preferencesManager);

    const RepositoryPreferencesManager::Ref& preferencesManager() const { return _preferencesManager; }
    void setPreferencesManager(RepositoryPreferencesManager::Ref manager) { _preferencesManager = std::move(manager); }

    // The saved list now, the server's list merged in when it answers.
    void queryServerForRepositories();
    // Asks the shared operation service for the repository list operation with this list as requester.
    void loadRepositoryList();
    void processOperationResult(const base::Dictionary& result) override;

    std::vector<Repository::Ref> allRepositories() const { return _repositories; }
    std::vector<Repository::Ref> enabledRepositories() const;
    // The enabled names joined with ","; empty when none is enabled.
    std::string enabledRepositoryList() const;
    // Sets "DicomRepository" to enabledRepositoryList when that is not empty; otherwise leaves the parameters alone.
    void updateParametersWithRepositoryList(base::Dictionary& parameters) const;
    void save() const;
    void resetList() { _repositories.clear(); }

private:
    RepositoryList() = default;

    std::vector<Repository::Ref> _repositories;
    RepositoryPreferencesManager::Ref _preferencesManager;
    // The generation of the latest request (0: none sent).
    std::uint64_t _requestGeneration = 0;
};

}  // namespace orvix
