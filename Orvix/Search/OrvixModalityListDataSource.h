#pragma once
// Feeds the modality selection table from one ModalityList (the saved options, or the server's list when none
// are saved) and gives the search panel its modality segments: "Any" first, then the enabled codes in list order.
// One section headed "Select up to 5 modalities"; every row may move, and a move goes to the list, which saves
// itself. Cells are new for each row ("ModalityTableCell"): the code in the brand's regular face at 16 points in the brand's cell text colour,
// the "Checked" or "Unchecked" template image, the reorder control shown.
//
// Owned by the search workflow controller for the session; the screens hold it weakly. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "Orvix/Models/ModalityList.h"
#include "platform/base/Object.h"
#include "platform/ui/TableViewDataSource.h"

namespace orvix {

inline constexpr const char* ModalityTableCellIdentifier = "ModalityTableCell";

class OrvixModalityListDataSource : public base::Object, public ui::TableViewDataSource {
public:
    using Ref = std::shared_ptr<OrvixModalityListDataSource>;
    // init: makes the list and loads it.
    static Ref create();

    const ModalityList::Ref& modalityList() const { return _modalityList; }
    std::vector<std::string> getSelectableModalityList() const;

    long tableViewNumberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(ui::TableView& tableView, long section) override;
    bool tableViewCanMoveRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewMoveRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& from, const ui::IndexPath& to) override;

private:
    OrvixModalityListDataSource() = default;

    ModalityList::Ref _modalityList;
};

}  // namespace orvix
