/*
 * Moves the modality options between memory, a keyed archive on disk and the server. Loading and
 * the server's answer both end in setModalities, which notifies observers, while moving an option
 * or changing its flag edits the list in place. Options are held by shared pointer, so a changed
 * flag shows in every list holding the same option.
 */
#include "Orvix/Models/ModalityList.h"

#include <filesystem>
#include <system_error>

#include "Orvix/Logging/Logger.h"
#include "Orvix/Models/DamagedFile.h"
#include "Orvix/Models/ModalityUtilities.h"
#include "Orvix/OperationRequests/OrvixOperation.h"
#include "Orvix/OperationRequests/OrvixOperationRequests.h"
#include "platform/base/Files.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"

namespace orvix {

namespace {

// Skips elements that are not options, so a server answer with a stray entry still yields the
// others.
ModalityList::Options copyOf(const base::Array& array) {
    ModalityList::Options options;
    for (const auto& value : array)
        if (auto option = value.objectAs<ModalityOption>()) options.push_back(std::move(option));
    return options;
}

// The options of an archive's root; none unless it is an array of options only.
std::optional<ModalityList::Options> optionsOf(const base::Value& root) {
    const base::Array* array = root.array();
    if (!array) return std::nullopt;
    // One foreign element rejects the whole archive: three options and a text give no list, not a
    // list of three.
    for (const auto& value : *array)
        if (!value.objectAs<ModalityOption>()) return std::nullopt;
    return copyOf(*array);
}

}  // namespace

ModalityList::Ref ModalityList::create() { return Ref(new ModalityList); }

void ModalityList::setModalities(std::optional<Options> modalities) {
    // The two calls must enclose the assignment for observers to hear of it, so replace the list
    // through this method and not by writing the member.
    willChangeValueForKey("modalities");
    _modalities = std::move(modalities);
    didChangeValueForKey("modalities");
}

void ModalityList::loadModalityList() { setModalities(loadModalityListFromFile()); }

std::optional<ModalityList::Options> ModalityList::loadModalityListFromFile() {
    const std::string path = modalityOptionsPath();
    std::error_code ec;
    // With an error code passed, a failing check answers false instead of throwing, and takes the
    // same path as an absent file.
    if (!std::filesystem::exists(path, ec)) {
        // The caller stores the absent list after this request is issued, so the answer has to
        // arrive later or it would be overwritten.
        loadModalityListFromServer();
        return std::nullopt;
    }
    auto root = base::KeyedUnarchiver::unarchiveObjectWithFile(path);
    auto options = root ? optionsOf(*root) : std::nullopt;
    if (!options) {
        Logger::logError("Reading modality options file. Will use default modality options.");
        keepDamagedFileAside(path);
        return ModalityUtilities::defaultModalityOptions();
    }
    return options;
}

void ModalityList::loadModalityListFromServer() {
    // Needs a shared_ptr that already owns the object, which create() provides.
    auto self = std::dynamic_pointer_cast<ModalityList>(shared_from_this());
    OrvixOperationRequests::shared()->performOperationWithParams(
        {{OperationTypeKey, static_cast<std::uint64_t>(OrvixOperation::ModalityList)}}, self);
}

void ModalityList::processOperationResult(const base::Dictionary& result) {
    if (const base::Array* array = result[SupportedModalitiesResultKey].array()) {
        Options options = copyOf(*array);
        // Runs before the list is published, so observers never see too many selected: of seven,
        // the sixth and seventh are already off.
        ModalityUtilities::validateModalitiesForMaxEnabled(options);
        setModalities(std::move(options));
    } else {
        setModalities(ModalityUtilities::defaultModalityOptions());
    }
}

bool ModalityList::saveModalityList() const {
    if (!_modalities) return false;
    base::Error error;
    // The root is a plain array of options, the shape optionsOf demands at the next load.
    if (base::KeyedArchiver::archiveRootObject(base::Array(_modalities->begin(), _modalities->end()),
                                               modalityOptionsPath(), &error))
        return true;
    Logger::logError("Writing modality options file: " + error.localizedDescription);
    return false;
}

std::string ModalityList::modalityOptionsPath() {
    return (std::filesystem::path(base::userDataDirectory()) / SavedModalityOptionsFileName).string();
}

std::size_t ModalityList::countEnabled() const {
    std::size_t enabled = 0;
    if (_modalities)
        for (const auto& option : *_modalities) enabled += option->enabled() ? 1 : 0;
    return enabled;
}

void ModalityList::moveModalityOptionWithIndex(std::size_t from, std::size_t to) {
    // Without a list count() is 0, so this check also guards the dereferences below.
    if (from >= count() || to >= count()) return;
    // The copied pointer keeps the option alive across the erase. Moving 0 to 2 in A B C D leaves
    // B C D, then gives B C A D.
    auto option = (*_modalities)[from];
    _modalities->erase(_modalities->begin() + static_cast<std::ptrdiff_t>(from));
    _modalities->insert(_modalities->begin() + static_cast<std::ptrdiff_t>(to), std::move(option));
    saveModalityList();
}

bool ModalityList::setModalityAtIndex(std::size_t index, bool enabled) {
    if (index >= count()) return false;
    const auto& option = (*_modalities)[index];
    if (enabled && countEnabled() >= ModalityUtilities::maxNumberOfSelectableModalities()) {
        option->setEnabled(false);
        return false;
    }
    option->setEnabled(enabled);
    return true;
}

}  // namespace orvix
