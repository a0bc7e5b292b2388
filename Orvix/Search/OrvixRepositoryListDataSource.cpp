/*
 * Presents the shared RepositoryList as table rows, as a short summary and as a guarded on/off
 * switch. setupRepositoryList has to run for the current server before the rows mean anything.
 * Afterwards each call reads the singleton afresh, so the table and the summary follow the same
 * state. A toggle comes in through setRepositoryAtIndex, which saves it at once.
 */
#include "Orvix/Search/OrvixRepositoryListDataSource.h"

#include "Orvix/Models/RepositoryList.h"
#include "Orvix/Models/RepositoryPreferencesManager.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Orvix/Search/OrvixSearchListCells.h"
#include "platform/base/Bundle.h"
#include "platform/ui/TableViewCell.h"

namespace orvix {

namespace {

std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

// Fills each "%d" of a localised format in turn (a translation is never used as a printf format).
std::string fillCounts(std::string format, std::initializer_list<std::size_t> counts) {
    // Search position, moved past each inserted number. For "%d of %d" with 3 and 12 the text
    // becomes "3 of %d", the search resumes at 1, and the result is "3 of 12". The counts go in by
    // position, so a translation must keep the order enabled, then all.
    std::size_t from = 0;
    for (std::size_t count : counts) {
        auto at = format.find("%d", from);
        // Counts without a placeholder left are dropped.
        if (at == std::string::npos) break;
        std::string number = std::to_string(count);
        format = format.substr(0, at) + number + format.substr(at + 2);
        from = at + number.size();
    }
    return format;
}

}  // namespace

OrvixRepositoryListDataSource::Ref OrvixRepositoryListDataSource::create() { return Ref(new OrvixRepositoryListDataSource); }

void OrvixRepositoryListDataSource::setupRepositoryList() {
    auto list = RepositoryList::singleton();
    // The manager is made from the base URL of this moment, so a change of server needs another
    // call. It is set before the query, so that the list has it when the query starts.
    list->setPreferencesManager(RepositoryPreferencesManager::create(OrvixOperationService::getSharedInstance()->baseURL()));
    list->queryServerForRepositories();
}

Repository::Ref OrvixRepositoryListDataSource::getRepositoryAtIndex(std::size_t index) const {
    auto all = RepositoryList::singleton()->allRepositories();
    // Null for an index past the end; the callers in this class test for it.
    return index < all.size() ? all[index] : nullptr;
}

bool OrvixRepositoryListDataSource::setRepositoryAtIndex(std::size_t index, bool enabled) {
    auto list = RepositoryList::singleton();
    auto repository = getRepositoryAtIndex(index);
    if (!repository) return false;
    // The test of the present state matters: with one archive enabled, disabling a different one
    // that is already off is no refusal, but goes through and saves.
    if (!enabled && repository->enabled() && list->enabledRepositories().size() == 1) return false;
    repository->setEnabled(enabled);
    list->save();
    return true;
}

std::string OrvixRepositoryListDataSource::getEnabledRepositoryCountInfo() const {
    auto list = RepositoryList::singleton();
    std::size_t all = list->allRepositories().size(), enabled = list->enabledRepositories().size();
    if (enabled == all) return localized("All");
    return fillCounts(localized("%d of %d"), {enabled, all});
}

long OrvixRepositoryListDataSource::tableViewNumberOfRowsInSection(ui::TableView&, long) {
    return static_cast<long>(RepositoryList::singleton()->allRepositories().size());
}

std::shared_ptr<ui::TableViewCell> OrvixRepositoryListDataSource::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
    // A negative row is caught before the cast; like a row past the end it gives an unchecked cell
    // without text.
    auto repository = indexPath.row >= 0 ? getRepositoryAtIndex(static_cast<std::size_t>(indexPath.row)) : nullptr;
    return makeSearchChoiceCell(ArchiveTableCellIdentifier, repository ? repository->name() : std::string(),
                                repository && repository->enabled());
}

std::optional<std::string> OrvixRepositoryListDataSource::tableViewTitleForHeaderInSection(ui::TableView&, long) {
    return localized("Check preferred archives.");
}

bool OrvixRepositoryListDataSource::tableViewCanMoveRowAtIndexPath(ui::TableView&, const ui::IndexPath&) { return false; }

}  // namespace orvix
