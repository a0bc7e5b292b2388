/*
 * Turns a vector of volumes into table rows and passes the chosen one on. The setter stores the
 * vector and reloads the table if there is one; viewWillAppear reloads again, so stacks given
 * before the view was loaded still show up. Rows find their volume through volumeAtIndex, and the
 * highlighted row comes from asking the delegate about each volume name, not from the stored index
 * path. Selecting and deselecting both end in chooseRow, which informs the delegate and then
 * rebuilds the rows from its answers.
 */
#include "Orvix/StudyBrowser/OrvixImageStacksViewController.h"

#include "Orvix/Appearance/BrandingStyle.h"
#include "Orvix/Models/PatientInfoFormatter.h"
#include "Orvix/Models/Volume.h"
#include "Orvix/Services/AppServices.h"
#include "Orvix/TovUIElements/OrvixWorkflowControllerDelegate.h"
#include "Orvix/StudyBrowser/OrvixStudyContentTableViewCell.h"
#include "platform/base/Bundle.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"

namespace orvix {

namespace {

// The English text is itself the lookup key, so rewording a literal at a call also changes which
// translation is looked up.
std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

}  // namespace

std::shared_ptr<OrvixImageStacksViewController> OrvixImageStacksViewController::create() {
    return std::shared_ptr<OrvixImageStacksViewController>(new OrvixImageStacksViewController());
}

bool OrvixImageStacksViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "OrvixImageStacksViewController" || ui::ViewController::isKindOfClassNamed(name);
}

void OrvixImageStacksViewController::setImageStacks(std::vector<std::shared_ptr<Volume>> stacks) {
    _imageStacks = std::move(stacks);
    if (auto table = tableView()) table->reloadData();
}

// The sign is tested before the cast because a negative long would become a huge unsigned number.
// With three stacks, indexes 0 to 2 give a volume, while -1 and 3 give null.
std::shared_ptr<Volume> OrvixImageStacksViewController::volumeAtIndex(long index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= _imageStacks.size()) return nullptr;
    return _imageStacks[static_cast<std::size_t>(index)];
}

void OrvixImageStacksViewController::backButtonPushed(std::shared_ptr<base::Object>) {
    if (auto workflow = workFlowDelegate()) workflow->dismissPresentedViewController(*this);
}

// The outlets are weak, so they don't keep the bar and the table alive once the local views struct
// is gone; the view tree handed to setView has to do that.
void OrvixImageStacksViewController::loadView() {
    auto views = makeStudyContentScreenViews("imageStacksView");
    _navigationBar = views.bar;
    _tableView = views.table;
    setView(views.root);
}

void OrvixImageStacksViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    BrandingStyle::applyViewStyle(*view());
    // shared_from_this needs an owning shared_ptr, which create() provides; this setup could not
    // run in the constructor.
    auto self = std::static_pointer_cast<OrvixImageStacksViewController>(shared_from_this());
    if (auto table = tableView())
        configureStudyContentTable(*table, std::static_pointer_cast<ui::TableViewDataSource>(self),
                                   std::static_pointer_cast<ui::TableViewDelegate>(self), kRowHeight);
    if (auto item = navigationBar()->topItem()) {
        item->setTitle(localized("Image Stacks"));
        item->setLeftBarButtonItem(ui::BarButtonItem::create(
            localized("Study Contents"), ui::BarButtonItemStyle::Plain, self,
            base::Selector(&OrvixImageStacksViewController::backButtonPushed, "backButtonPushed")));
    }
}

void OrvixImageStacksViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto table = tableView()) table->reloadData();
}

// The width becomes flexible only while multitasking; otherwise just the height follows the
// parent. Without an application delegate the screen counts as not multitasking.
void OrvixImageStacksViewController::traitCollectionDidChange(const ui::TraitCollection& previous) {
    ui::ViewController::traitCollectionDidChange(previous);
    auto services = AppServices::applicationDelegate();
    const bool multitasking = services && services->isMultitasking();
    view()->setAutoresizingMask(multitasking ? ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight
                                             : ui::AutoresizingFlexibleHeight);
}

long OrvixImageStacksViewController::tableViewNumberOfRowsInSection(ui::TableView&, long) {
    return static_cast<long>(_imageStacks.size());
}

std::optional<double> OrvixImageStacksViewController::tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                                                      const ui::IndexPath&) {
    return kRowHeight;
}

std::shared_ptr<ui::TableViewCell> OrvixImageStacksViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    // The cast is unchecked, so the table must have this cell class registered under the
    // identifier.
    auto cell = std::static_pointer_cast<OrvixStudyContentTableViewCell>(
        tableView.dequeueReusableCellWithIdentifier(OrvixStudyContentTableViewCellIdentifier, indexPath));
    BrandingStyle::applyCellBackgroundStyle(*cell);
    auto stack = volumeAtIndex(indexPath.row);
    if (!stack) return cell;
    // The flag is read while a cell is built and its setter does not reload, so a change reaches
    // rows already shown at the next reload. Both branches write the same four labels, with empty
    // text where there is nothing to show, because a reused cell still carries the texts of its
    // former row.
    if (_serverSupportsImageStacks) {
        cell->dateLabel()->setText(stack->label().value_or(""));
        cell->institutionlabel()->setText("");
        cell->descriptionLabel()->setText("");
        cell->imagesLabel()->setText("");
    } else {
        cell->dateLabel()->setText(PatientInfoFormatter::formatPatientID(stack->patientID()));
        cell->institutionlabel()->setText(PatientInfoFormatter::formatMetadataString(stack->studyDescription()));
        cell->descriptionLabel()->setText(PatientInfoFormatter::formatMetadataDescription(stack->seriesDescription()));
        // The depth goes in brackets: a stack with a depth of 24 reads "(24)".
        cell->imagesLabel()->setText("(" + std::to_string(stack->depth()) + ")");
    }
    cell->modalityLabel()->setText("");
    // Reloading rebuilds the cells, so the selection is set again here for the volume the delegate
    // names. It is neither animated nor scrolled to, which keeps the list still while cells are
    // being made.
    if (auto target = delegate(); target && target->shouldSelectCellWithVolumeName(stack->volumeName()))
        tableView.selectRowAtIndexPath(indexPath, false, ui::TableViewScrollPosition::None);
    cell->thumbnailView()->setImage(stack->thumbnail());
    return cell;
}

void OrvixImageStacksViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) {
    chooseRow(tableView, indexPath);
}

// Handled like a selection, so that tapping the row that is already selected still hands its stack
// to the delegate.
void OrvixImageStacksViewController::tableViewDidDeselectRowAtIndexPath(ui::TableView& tableView,
                                                                        const ui::IndexPath& indexPath) {
    chooseRow(tableView, indexPath);
}

// The order matters: the index path is stored first so that the delegate can already read it
// during its call, and the reload comes last so that shouldSelectCellWithVolumeName is asked after
// the delegate has taken in the choice. The delegate gets a null volume if the row is no longer
// within the stacks.
void OrvixImageStacksViewController::chooseRow(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    _selectedVolumeIndexPath = indexPath;
    if (auto target = delegate()) target->didSelectVolume(volumeAtIndex(indexPath.row), indexPath);
    tableView.reloadData();
}

}  // namespace orvix
