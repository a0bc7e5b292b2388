/*
 * Turns the configured field names into rows of a collection view and keeps what is typed in them.
 * Rows are fixed at creation; cells are set up from the stored texts when the view asks for them
 * and write each change back through a callback. The panel reads the values from that store and
 * not from the cells. Return in a cell and the birth date button come back to this controller,
 * which passes the first to the parent panel and answers the second with the shared date picker.
 */
#include "Orvix/Search/SearchFieldsCollectionViewController.h"

#include "Orvix/Logging/Logger.h"
#include "Orvix/Search/OrvixSearchDateRangeViewController.h"
#include "Orvix/Search/OrvixSearchPanelViewController.h"
#include "platform/base/Clock.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

namespace orvix {

std::shared_ptr<SearchFieldsCollectionViewController> SearchFieldsCollectionViewController::create(
    const StudyBrowserConfiguration::Ref& configuration) {
    auto controller = std::shared_ptr<SearchFieldsCollectionViewController>(new SearchFieldsCollectionViewController);
    // Without a configuration, or without a visibility list in it, the controller has no rows and
    // a height of 0.
    if (configuration && configuration->searchFieldsVisiblity()) {
        for (const auto& name : *configuration->searchFieldsVisiblity()) {
            auto type = searchFieldTypeFromRawValue(name);
            if (!type) {
                Logger::logWarning("Search field not supported: " + name);
                continue;
            }
            // Both vectors grow together, so one index names the same row in each; a skipped name
            // enters neither. The cell and size methods rely on this.
            controller->_searchFields.push_back(name);
            controller->_types.push_back(*type);
        }
    }
    controller->_datePicker = OrvixSearchDatePickerViewController::create();
    return controller;
}

// Does not load the view, so the result is null until something else has loaded it.
std::shared_ptr<SearchUICollectionView> SearchFieldsCollectionViewController::collectionView() const {
    return std::dynamic_pointer_cast<SearchUICollectionView>(viewIfLoaded());
}

void SearchFieldsCollectionViewController::loadView() {
    auto view = SearchUICollectionView::create({0, 0, 320, 0});
    view->setIdentifier("collectionView");
    setView(view);
}

void SearchFieldsCollectionViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto view = collectionView();
    // The rows are meant to be shown at their full height, as given by collectionViewHeight, and
    // the panel around them does the scrolling.
    view->setScrollEnabled(false);
    // Both identifiers must be registered before the data source is set and cells are dequeued,
    // since each factory decides the class that the cast in the cell method expects.
    view->registerCellFactory(SearchTextFieldCellIdentifier, [] { return OrvixSearchTextFieldCollectionViewCell::create(); });
    view->registerCellFactory(DateOfBirthCellIdentifier, [] { return OrvixDateOfBirthSearchCollectionViewCell::create(); });
    auto self = std::static_pointer_cast<SearchFieldsCollectionViewController>(shared_from_this());
    view->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegateFlowLayout>(self));
    view->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self));
}

// Gives 0 until the view is loaded, then the sum of the row heights: a study description and a
// birth date make 65 + 75 = 140.
double SearchFieldsCollectionViewController::collectionViewHeight() const {
    if (!isViewLoaded()) return 0;
    double height = 0;
    for (SearchFieldType type : _types) height += heightOfSearchFieldType(type);
    return height;
}

base::Dictionary SearchFieldsCollectionViewController::getSearchParameters() {
    base::Dictionary values;
    for (const auto& name : _searchFields) {
        auto text = _texts.find(name);
        // A field that was never typed in still gets an entry, with an empty text, so the caller
        // finds a key for each row.
        values.set(name, text == _texts.end() ? std::string() : text->second);
    }
    return values;
}

// Empties the store first, which is enough when no view is loaded. Cells on screen are cleared as
// well because they hold their own copy of the text; a cell set up later takes its text from the
// empty store.
void SearchFieldsCollectionViewController::clearSearchFields() {
    _texts.clear();
    if (auto view = collectionView())
        for (const auto& cell : view->visibleCells())
            if (auto field = dynamic_cast<ConfigurableSearchFieldCollectionViewCell*>(cell.get())) field->clearSearchField();
}

long SearchFieldsCollectionViewController::collectionViewNumberOfItemsInSection(ui::CollectionView&, long) {
    return static_cast<long>(_searchFields.size());
}

std::shared_ptr<ui::CollectionViewCell> SearchFieldsCollectionViewController::collectionViewCellForItemAtIndexPath(
    ui::CollectionView& view, const ui::IndexPath& indexPath) {
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= _types.size()) return nullptr;
    const SearchFieldType type = _types[static_cast<std::size_t>(indexPath.row)];
    // Equal to the configured name, since only exact matches became rows, so the cells write under
    // the same keys that getSearchParameters reads.
    const std::string name = rawValueOfSearchFieldType(type);
    auto self = std::static_pointer_cast<SearchFieldsCollectionViewController>(shared_from_this());
    // The cells keep these callbacks and this controller keeps the view with its cells. A strong
    // pointer here would close that circle and none of them would be released.
    std::weak_ptr<SearchFieldsCollectionViewController> weak = self;
    auto remember = [weak](const std::string& rawValue, const std::string& text) {
        if (auto controller = weak.lock()) controller->_texts[rawValue] = text;
    };
    // Looks before reading, because operator[] alone would insert an empty entry for a field
    // nobody has typed in.
    const std::string text = _texts.count(name) ? _texts[name] : std::string();
    if (type == SearchFieldType::PatientBirthDate) {
        auto cell = std::dynamic_pointer_cast<OrvixDateOfBirthSearchCollectionViewCell>(
            view.dequeueReusableCellWithReuseIdentifier(DateOfBirthCellIdentifier, indexPath));
        cell->configure();
        cell->setShowDatePickerForDateButton(
            [weak](const std::shared_ptr<ui::Button>& button,
                   const std::shared_ptr<OrvixSearchDatePickerViewControllerDelegate>& delegate) {
                if (auto controller = weak.lock()) controller->showDatePickerForDateButton(button, delegate);
            });
        cell->setSearchActionDelegate(std::static_pointer_cast<ConfigurableSearchActionDelegate>(self));
        cell->textChanged = remember;
        // Set even when the stored text is empty, because a dequeued cell may have served before
        // and still show its old text.
        cell->dateOfBirthTextField()->setText(text);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<OrvixSearchTextFieldCollectionViewCell>(
        view.dequeueReusableCellWithReuseIdentifier(SearchTextFieldCellIdentifier, indexPath));
    cell->configureForType(type);
    cell->setSearchActionDelegate(std::static_pointer_cast<ConfigurableSearchActionDelegate>(self));
    cell->textChanged = remember;
    cell->searchTextField()->setText(text);
    return cell;
}

// Uses the full width of the view, which puts one field on each line. An index outside the rows
// gives no size.
std::optional<ui::Size> SearchFieldsCollectionViewController::collectionViewSizeForItemAtIndexPath(
    ui::CollectionView& view, const ui::IndexPath& indexPath) {
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= _types.size()) return std::nullopt;
    return ui::Size{view.bounds().width(), heightOfSearchFieldType(_types[static_cast<std::size_t>(indexPath.row)])};
}

void SearchFieldsCollectionViewController::showDatePickerForDateButton(
    const std::shared_ptr<ui::Button>& button, const std::shared_ptr<OrvixSearchDatePickerViewControllerDelegate>& delegate) {
    if (!button) return;
    // One picker serves every request, so the delegate is replaced each time and the chosen date
    // goes to the cell that asked last.
    _datePicker->setDelegate(delegate);
    _datePicker->setDate(base::wallNow());
    presentSearchDatePicker(*this, _datePicker, button, button->bounds(),
                            std::static_pointer_cast<SearchFieldsCollectionViewController>(shared_from_this()));
}

ui::ModalPresentationStyle SearchFieldsCollectionViewController::adaptivePresentationStyleForPresentationController(
    ui::PopoverPresentationController&, const ui::TraitCollection&) {
    return ui::ModalPresentationStyle::None;
}

// Enters the panel by its Search button action, so the same checks apply as for a tap. Under any
// other parent, or none, nothing happens.
void SearchFieldsCollectionViewController::performSearch() {
    if (auto panel = std::dynamic_pointer_cast<OrvixSearchPanelViewController>(parentViewController()))
        panel->searchButtonPushed(nullptr);
}

bool SearchFieldsCollectionViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "SearchFieldsCollectionViewController" || ui::ViewController::isKindOfClassNamed(name);
}

}  // namespace orvix
