#pragma once
// The archives a search covers: a table whose tap toggles a repository (the last enabled one is refused: the
// header flashes red); every change is saved at once, and "Done" shows the search panel again
// (WorkflowActionShowSearch). Title "Archives"; 375 x 500 points on a tablet. The data source is held weakly (the
// workflow controller owns it). Main thread only.
#include <memory>

#include "Orvix/Search/OrvixRepositoryListDataSource.h"
#include "Orvix/Search/OrvixSearchChoiceScreen.h"

namespace orvix {

class OrvixRepositorySelectionViewController : public OrvixSearchChoiceScreen {
public:
    static std::shared_ptr<OrvixRepositorySelectionViewController> create();

    std::shared_ptr<OrvixRepositoryListDataSource> repositoryListDataSource() const {
        return _repositoryListDataSource.lock();
    }
    void setRepositoryListDataSource(std::weak_ptr<OrvixRepositoryListDataSource> source) {
        _repositoryListDataSource = std::move(source);
    }
    std::shared_ptr<ui::TableView> archivesTableView() const { return choiceTable(); }

    void viewDidLoad() override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    OrvixRepositorySelectionViewController() = default;

    std::weak_ptr<OrvixRepositoryListDataSource> _repositoryListDataSource;
};

}  // namespace orvix
