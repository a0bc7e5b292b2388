#pragma once
// Feeds the archive selection table from the shared RepositoryList and gives the search panel its archive summary.
// It keeps no state of its own. setupRepositoryList points the list at the current server's saved choice (by the
// operation service's base URL) and asks the server for its repositories. The last enabled repository cannot be
// disabled. One section headed "Check preferred archives."; rows do not move; cells are new for each row
// ("ArchiveTableCell"), styled like the modality rows.
//
// Owned by the search workflow controller for the session; the screens hold it weakly. Main thread only.
#include <cstddef>
#include <memory>
#include <string>

#include "Orvix/Models/Repository.h"
#include "platform/base/Object.h"
#include "platform/ui/TableViewDataSource.h"

namespace orvix {

inline constexpr const char* ArchiveTableCellIdentifier = "ArchiveTableCell";

class OrvixRepositoryListDataSource : public base::Object, public ui::TableViewDataSource {
public:
    using Ref = std::shared_ptr<OrvixRepositoryListDataSource>;
    static Ref create();

    void setupRepositoryList();
    Repository::Ref getRepositoryAtIndex(std::size_t index) const;
    // false, changing nothing, when asked to disable the one enabled repository (or for an index outside the
    // list); otherwise sets the flag, saves and answers true.
    bool setRepositoryAtIndex(std::size_t index, bool enabled);
    // "All" when every repository is enabled (also for none), else "%d of %d" (enabled, all).
    std::string getEnabledRepositoryCountInfo() const;

    long tableViewNumberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(ui::TableView& tableView, long section) override;
    bool tableViewCanMoveRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    OrvixRepositoryListDataSource() = default;
};

}  // namespace orvix
