#pragma once
// What the modality and archive selection screens share: a table between the bars, "Done" on the right of the top
// bar sending WorkflowActionShowSearch (or, to a delegate that takes no actions, asking it to dismiss the screen), and
// the flash of a refused toggle: the section header's content view turns red and takes the brand's light view style
// again kRefusalFlashSeconds later. Main thread only.
#include <memory>

#include "Orvix/TovUIElements/TovPresentedModalViewController.h"
#include "platform/ui/TableViewDelegate.h"

namespace ui {
class TableView;
}

namespace orvix {

class OrvixSearchChoiceScreen : public TovPresentedModalViewController, public ui::TableViewDelegate {
public:
    static constexpr double kRefusalFlashSeconds = 0.5;

    void loadView() override;
    virtual void doneButtonPressed(std::shared_ptr<base::Object> sender);
    // The header's content view, brought back to the light view style.
    void resetHeaderView(const std::shared_ptr<ui::View>& contentView);
    ui::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(ui::TableView& tableView,
                                                                        const ui::IndexPath& indexPath) override;

protected:
    OrvixSearchChoiceScreen() = default;
    std::shared_ptr<ui::TableView> choiceTable() const { return _table.lock(); }
    // Title, the "Done" item and the table's delegate; the subclass sets the data source.
    void setUpChoiceScreen(const std::string& title);
    // Reloads the accepted row, or flashes the header of a refused one; then deselects the row.
    void finishToggle(ui::TableView& tableView, const ui::IndexPath& indexPath, bool accepted);
    void sendShowSearch();

private:
    std::weak_ptr<ui::TableView> _table;
};

}  // namespace orvix
