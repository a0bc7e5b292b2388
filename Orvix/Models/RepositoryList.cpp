/*
 * Holds the current server's repositories and merges the saved choices with the list the server
 * sends. A refresh fills the list from the preferences, then sends a request whose generation is
 * remembered; the answer comes back through processOperationResult, which replaces the list and
 * saves it. The enabled names are then joined into one search parameter. Without a preferences
 * manager the list still works, but nothing is loaded or saved.
 */
#include "Orvix/Models/RepositoryList.h"

#include "Orvix/Logging/Logger.h"
#include "Orvix/OperationRequests/OrvixOperation.h"
#include "Orvix/OperationRequests/OrvixOperationRequests.h"

namespace orvix {

RepositoryList::Ref RepositoryList::singleton() {
    static const Ref instance = create();
    return instance;
}

RepositoryList::Ref RepositoryList::create() { return Ref(new RepositoryList); }

RepositoryList::Ref RepositoryList::create(RepositoryPreferencesManager::Ref preferencesManager) {
    Ref list = create();
    list->_preferencesManager = std::move(preferencesManager);
    return list;
}

void RepositoryList::queryServerForRepositories() {
    // Cleared first so that, without a manager, the previous list does not remain.
    _repositories.clear();
    if (_preferencesManager) _repositories = _preferencesManager->loadRepositories();
    loadRepositoryList();
}

void RepositoryList::loadRepositoryList() {
    // shared_from_this needs the list to be owned by a shared_ptr, which both create methods
    // ensure.
    auto self = std::dynamic_pointer_cast<RepositoryList>(shared_from_this());
    const std::uint64_t generation = OrvixOperationRequests::shared()->performOperationWithParams(
        {{OperationTypeKey, static_cast<std::uint64_t>(OrvixOperation::RepositoryList)}}, self);
    // A result of 0 leaves the earlier generation in place, so the answer to an earlier request
    // can still be taken.
    if (generation != 0) _requestGeneration = generation;
}

void RepositoryList::processOperationResult(const base::Dictionary& result) {
    // With 5 remembered, an answer marked 4 is dropped; one without a generation goes on.
    if (const base::Value* generation = result.find(OperationGenerationKey);
        generation && static_cast<std::uint64_t>(generation->integerValue()) != _requestGeneration)
        return;
    std::vector<Repository::Ref> loaded;
    if (const base::Array* array = result[RepositoryListResultKey].array())
        for (const auto& value : *array)
            if (auto repository = value.objectAs<Repository>()) loaded.push_back(std::move(repository));
    if (loaded.empty()) {
        // No status travels with the list: an empty one may be a failed request, so the saved choices stay.
        Logger::logWarning("The server listed no repositories; the saved repository choices are kept");
        return;
    }
    // Saved A off and B on, met by a server list of B, A, C, gives B on, A off, and C with the
    // state it arrived with.
    for (const auto& repository : loaded) {
        for (const auto& saved : _repositories) {
            if (saved->name() == repository->name()) {
                repository->setEnabled(saved->enabled());
                break;
            }
        }
    }
    _repositories = std::move(loaded);
    save();
}

std::vector<Repository::Ref> RepositoryList::enabledRepositories() const {
    std::vector<Repository::Ref> enabled;
    // The result shares its objects with the list, so switching one off here changes the list too,
    // but the file only after save.
    for (const auto& repository : _repositories)
        if (repository->enabled()) enabled.push_back(repository);
    return enabled;
}

std::string RepositoryList::enabledRepositoryList() const {
    std::string names;
    for (const auto& repository : enabledRepositories()) {
        if (!names.empty()) names += ',';
        names += repository->name();
    }
    return names;
}

void RepositoryList::updateParametersWithRepositoryList(base::Dictionary& parameters) const {
    const std::string names = enabledRepositoryList();
    if (!names.empty()) parameters.set(DicomRepositoryParameterKey, names);
}

void RepositoryList::save() const {
    if (_preferencesManager) _preferencesManager->saveRepositories(_repositories);
}

}  // namespace orvix
