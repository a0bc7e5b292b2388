/*
 * Runs the search form: it collects criteria, checks them and hands them to the delegate as an
 * action. Views are built in loadView, filled in viewDidLoad and refreshed at each appearance;
 * their frames are computed by hand from two constraint constants that store the variable heights.
 * A search goes from searchButtonPushed through validateSearchParameters to
 * submitSearchParameters, with the criteria waiting in _searchParameters while an alert is open.
 * _dateSearchMode decides whether the date comes from the segments (0) or from the embedded range
 * controller (1), and the two switch methods keep it in step with what is shown.
 */
#include "Orvix/Search/OrvixSearchPanelViewController.h"

#include <algorithm>
#include <utility>

#include "Orvix/Appearance/BrandingStyle.h"
#include "Orvix/Logging/Logger.h"
#include "Orvix/Device/TovDeviceUtilities.h"
#include "Orvix/Search/OrvixSearchPanelUtilities.h"
#include "Orvix/Search/SearchWorkflowActions.h"
#include "platform/base/Bundle.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/KeyboardFocus.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"

namespace orvix {

using ui::LayoutAttribute;
using ui::LayoutConstraint;

namespace {

// The English text is itself the lookup key, so changing a string in the code also changes the
// key.
std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

// Spacing in points for layoutPanelContent. A caption with a text field takes 20 + 4 + 32 + 10 =
// 66 of them.
constexpr double kMargin = 16;
constexpr double kCaptionHeight = 20;
constexpr double kFieldHeight = 32;
constexpr double kCaptionGap = 4;
constexpr double kGroupGap = 10;
constexpr double kButtonWidth = 72;
constexpr double kSegmentHeight = 29;

}  // namespace

// The panel has to be owned by a shared_ptr from the start, because loadView and later methods
// call shared_from_this().
std::shared_ptr<OrvixSearchPanelViewController> OrvixSearchPanelViewController::create() {
    return std::shared_ptr<OrvixSearchPanelViewController>(new OrvixSearchPanelViewController);
}

// Creates the controls without real frames or visible captions; those come from layoutPanelContent
// and viewDidLoad. The base call goes first so that the content is added to an existing view.
void OrvixSearchPanelViewController::loadView() {
    TovPresentedModalViewController::loadView();
    auto scroll = addContentScrollView();
    scroll->setIndicatorStyle(ui::ScrollViewIndicatorStyle::White);  // on the brand's dark page
    auto self = std::static_pointer_cast<OrvixSearchPanelViewController>(shared_from_this());
    auto caption = [&](const char* identifier) {
        auto label = ui::Label::create();
        label->setIdentifier(identifier);
        scroll->addSubview(label);
        return label;
    };
    // Each text field made here reports to the panel, which is how its Search key reaches
    // textFieldShouldReturn.
    auto field = [&](const char* identifier) {
        auto text = ui::TextField::create();
        text->setIdentifier(identifier);
        text->setBorderStyle(ui::TextBorderStyle::RoundedRect);
        text->setReturnKeyType(ui::ReturnKeyType::Search);
        text->setAutocorrects(false);
        text->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(self));
        scroll->addSubview(text);
        return text;
    };
    auto button = [&](const char* identifier, const char* title, void (OrvixSearchPanelViewController::*action)(std::shared_ptr<base::Object>)) {
        auto b = ui::Button::create(ui::ButtonType::System);
        b->setIdentifier(identifier);
        b->setTitle(localized(title));
        b->addTarget(self, base::Selector(action), ui::ControlEventTouchUpInside);
        scroll->addSubview(b);
        return b;
    };
    _patientNameLabel = caption("patientNameLabel");
    _patientNameTextfield = field("patientNameTextfield");
    _patientIDLabel = caption("patientIDLabel");
    _patientIDTextfield = field("patientIDTextfield");
    _accessionNumberLabel = caption("accessionNumberLabel");
    _accessionNumberTextfield = field("accessionNumberTextfield");
    _modalityLabel = caption("modalityLabel");
    _modalityConfigurationButton = button("modalityConfigurationButton", "Edit", &OrvixSearchPanelViewController::modalityButtonTouched);
    auto modalities = ui::SegmentedControl::create();
    modalities->setIdentifier("modalitySelectionSegmentedControl");
    scroll->addSubview(modalities);
    _modalitySelectionSegmentedControl = modalities;
    _dateLabel = caption("dateLabel");
    _dateConfigurationButton = button("dateConfigurationButton", "Range", &OrvixSearchPanelViewController::dateButtonTouched);
    auto dateArea = ui::View::create();
    dateArea->setIdentifier("dateSelectionView");
    scroll->addSubview(dateArea);
    // Six blank titles reserve the segments that setupDateSegmentedControl later names by index.
    // An empty list here would leave it nothing to name.
    auto spans = ui::SegmentedControl::create({"", "", "", "", "", ""}, {0, 0, 0, kSegmentHeight});
    spans->setIdentifier("dateRangeSelectionSegmentedControl");
    spans->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    dateArea->addSubview(spans);
    _dateSelectionView = dateArea;
    _dateRangeSelectionSegmentedControl = spans;
    auto fields = ui::View::create();
    fields->setIdentifier("configurableFieldsView");
    scroll->addSubview(fields);
    _configurableFieldsView = fields;
    _archivesLabel = caption("archivesLabel");
    _archiveSelectionInfo = caption("archiveSelectionInfo");
    // The member is a weak reference, and lock() succeeds because caption() has already put the
    // label in the scroll view.
    _archiveSelectionInfo.lock()->setTextAlignment(ui::TextAlignment::Right);
    _archivesConfigurationButton = button("archivesConfigurationButton", "Edit", &OrvixSearchPanelViewController::archivesButtonTouched);

    // The two constants double as storage for the current heights: the date area starts at one
    // segment row, the extra fields at nothing. layoutPanelContent reads them back, so a height
    // change must go through the constraint to move the rows below.
    auto dateHeight = LayoutConstraint::create(dateArea, LayoutAttribute::Height, kSegmentHeight);
    auto fieldsHeight = LayoutConstraint::create(fields, LayoutAttribute::Height, 0);
    scroll->addConstraint(dateHeight);
    scroll->addConstraint(fieldsHeight);
    _dateViewHeightConstraint = dateHeight;
    _configurableFieldsViewHeightConstraint = fieldsHeight;
    _scrollView = scroll;

    _clearButton = ui::BarButtonItem::create(localized("Clear"), ui::BarButtonItemStyle::Bordered, self,
                                             base::Selector(&OrvixSearchPanelViewController::clearSearchPanel));
    // Equal flexible spaces on both sides centre the Clear button.
    bottomToolbar()->setItems({ui::BarButtonItem::createWithSystemItem(ui::BarButtonSystemItem::FlexibleSpace), _clearButton,
                               ui::BarButtonItem::createWithSystemItem(ui::BarButtonSystemItem::FlexibleSpace)});
}

void OrvixSearchPanelViewController::viewDidLoad() {
    BrandingStyle::applyViewStyle(*view());
    if (TovDeviceUtilities::isIPad()) setPreferredContentSize({375, 550});
    auto self = std::static_pointer_cast<OrvixSearchPanelViewController>(shared_from_this());
    // With no top item, the panel simply gets no Cancel or Search button and no title.
    if (auto item = topNavigationBar()->topItem()) {
        item->setLeftBarButtonItem(ui::BarButtonItem::create(localized("Cancel"), ui::BarButtonItemStyle::Bordered, self,
                                                             base::Selector(&OrvixSearchPanelViewController::dismissSearchPanelVC)));
        item->setRightBarButtonItem(ui::BarButtonItem::create(localized("Search"), ui::BarButtonItemStyle::Done, self,
                                                              base::Selector(&OrvixSearchPanelViewController::searchButtonPushed)));
        item->setTitle(localized("Search Input"));
    }
    patientNameLabel()->setText(localized("Patient Name"));
    patientIDLabel()->setText(localized("Patient ID"));
    modalityLabel()->setText(localized("Modality"));
    dateLabel()->setText(localized("Date within last"));
    archivesLabel()->setText(localized("Archives"));
    accessionNumberLabel()->setText(localized("Accession Number"));
    patientNameTextfield()->setPlaceholder(localized("Last, First"));
    patientNameTextfield()->setPlaceholderColor(ui::Color::white(0.75));

    // The range controller is created now but attached only by switchToDateRangeSelection. Mode 0
    // matches the segments that are visible at first.
    _dateRangeViewController = OrvixSearchDateRangeViewController::create();
    _dateSearchMode = 0;
    // The titles must be in place before use, and this step may also drop the sixth segment, so it
    // comes before the selection.
    OrvixSearchPanelUtilities::setupDateSegmentedControl(*dateRangeSelectionSegmentedControl());
    dateRangeSelectionSegmentedControl()->setSelectedSegmentIndex(0);
    _searchFieldsCollectionVC = SearchFieldsCollectionViewController::create(studyBrowserConfiguration());
    TovPresentedModalViewController::viewDidLoad();
}

// Modalities and archives can change while another screen is in front, so both are read again on
// each appearance. The modality choice goes back to the first entry as a result, while the text
// fields keep their content.
void OrvixSearchPanelViewController::viewWillAppear(bool animated) {
    TovPresentedModalViewController::viewWillAppear(animated);
    observeModalityList();
    updateModalitySegmentedControl();
    updateArchiveSelectionInfo();
    setupConfigurableSearchFields();
}

void OrvixSearchPanelViewController::viewDidAppear(bool animated) {
    TovPresentedModalViewController::viewDidAppear(animated);
    // Comes first because the indicators flashed below depend on the content size it sets.
    lockScrollViewHorizontalScroll();
    // A sheet whose last rows lie below its fold shows that it scrolls.
    if (auto scroll = scrollView()) scroll->flashScrollIndicators();
    // Typing needs no click first; a field that has the focus already keeps it.
    const auto fields = ui::focusableTextFields(view());
    const bool focused =
        std::any_of(fields.begin(), fields.end(), [](const auto& field) { return field->isFirstResponder(); });
    if (auto name = patientNameTextfield(); name && !focused) name->becomeFirstResponder();
}

void OrvixSearchPanelViewController::viewWillDisappear(bool animated) {
    // Undoes setupConfigurableSearchFields, which attaches the same controller again at the next
    // appearance.
    detachConfigurableSearchFields();
    // Its next appearance rebuilds the segments anyway.
    if (auto list = std::exchange(_observedModalityList, {}).lock()) list->removeObserver(this, "modalities");
    TovPresentedModalViewController::viewWillDisappear(animated);
}

// Reached through setNeedsUpdateConstraints, this copies the collection's current height into the
// constraint that layoutPanelContent reads.
void OrvixSearchPanelViewController::updateViewConstraints() {
    if (auto constraint = configurableFieldsViewHeightConstraint())
        constraint->setConstant(_searchFieldsCollectionVC ? _searchFieldsCollectionVC->collectionViewHeight() : 0);
    TovPresentedModalViewController::updateViewConstraints();
}

// The rows are placed again at each layout pass, so after changing a height it is enough to call
// setNeedsLayout.
void OrvixSearchPanelViewController::viewWillLayoutSubviews() {
    TovPresentedModalViewController::viewWillLayoutSubviews();
    layoutPanelContent();
}

// The controls top to bottom in the scroll view, at the heights the two constraints give.
void OrvixSearchPanelViewController::layoutPanelContent() {
    auto scroll = scrollView();
    if (!scroll) return;
    const double width = view()->bounds().width();
    // Clamped because a view narrower than the two margins, such as one 20 points wide, would
    // otherwise give a negative width of -12.
    const double inner = std::max(0.0, width - 2 * kMargin);
    double y = kGroupGap;
    // Places a caption and moves y to the control beneath it. A row without a button gives the
    // caption the full inner width.
    auto captionRow = [&](const std::shared_ptr<ui::Label>& label, const std::shared_ptr<ui::Button>& button) {
        double labelWidth = button ? inner - kButtonWidth : inner;
        label->setFrame({kMargin, y, labelWidth, kCaptionHeight});
        // Starting 4 points higher and standing 8 taller keeps the button centred on its caption:
        // a caption from 100 to 120 gets a button from 96 to 124.
        if (button) button->setFrame({kMargin + inner - kButtonWidth, y - 4, kButtonWidth, kCaptionHeight + 8});
        y += kCaptionHeight + kCaptionGap;
    };
    // From y = 10 each pair moves y on by 66, so the modality caption starts at 10 + 3 * 66 = 208.
    for (const auto& [label, text] : {std::pair{patientNameLabel(), patientNameTextfield()},
                                      std::pair{patientIDLabel(), patientIDTextfield()},
                                      std::pair{accessionNumberLabel(), accessionNumberTextfield()}}) {
        captionRow(label, nullptr);
        text->setFrame({kMargin, y, inner, kFieldHeight});
        y += kFieldHeight + kGroupGap;
    }
    captionRow(modalityLabel(), modalityConfigurationButton());
    modalitySelectionSegmentedControl()->setFrame({kMargin, y, inner, kSegmentHeight});
    y += kSegmentHeight + kGroupGap;
    captionRow(dateLabel(), dateConfigurationButton());
    // 29 for the segments, or the range view's own height once switchToDateRangeSelection has
    // stored it.
    const double dateHeight = dateViewHeightConstraint()->constant();
    dateSelectionView()->setFrame({kMargin, y, inner, dateHeight});
    dateRangeSelectionSegmentedControl()->setFrame({0, 0, inner, kSegmentHeight});
    // The range controller lives on while detached, so the parent check limits this to the time it
    // is shown. It also avoids loading its view just to place it.
    if (_dateRangeViewController && _dateRangeViewController->parentViewController().get() == this)
        _dateRangeViewController->view()->setFrame({0, 0, inner, dateHeight});
    y += dateHeight + kGroupGap;
    const double fieldsHeight = configurableFieldsViewHeightConstraint()->constant();
    // This area spans the full width, without the side margins used for the other rows.
    configurableFieldsView()->setFrame({0, y, width, fieldsHeight});
    if (_searchFieldsCollectionVC && _searchFieldsCollectionVC->parentViewController().get() == this)
        _searchFieldsCollectionVC->view()->setFrame({0, 0, width, fieldsHeight});
    // An empty field area adds no gap either, so the archive row moves up directly under the date.
    if (fieldsHeight > 0) y += fieldsHeight + kGroupGap;
    archivesLabel()->setFrame({kMargin, y, inner / 2, kFieldHeight});
    // The 8 is the space before the button. In a view 375 wide, inner is 343: the count runs from
    // 187.5 to 279 and the button starts at 287.
    archiveSelectionInfo()->setFrame({kMargin + inner / 2, y, inner / 2 - kButtonWidth - 8, kFieldHeight});
    archivesConfigurationButton()->setFrame({kMargin + inner - kButtonWidth, y, kButtonWidth, kFieldHeight});
}

// Sets the content exactly as wide as the view, or 375 on iPad to match the preferred size, which
// leaves nothing to scroll sideways there.
void OrvixSearchPanelViewController::lockScrollViewHorizontalScroll() {
    auto scroll = scrollView();
    if (!scroll) return;
    // The bottom edge is read from the button's frame, so pending layout has to finish first.
    view()->layoutIfNeeded();
    const double fields = _searchFieldsCollectionVC ? _searchFieldsCollectionVC->collectionViewHeight() : 0;
    double bottom = archivesConfigurationButton()->frame().maxY() + kGroupGap;
    // The larger value wins, so the last row can be reached. With 400 points of fields and the
    // segments showing, bottom is 786, above the iPad figure of 550 + 200 = 750; with no fields
    // bottom is 376 and 550 applies.
    if (TovDeviceUtilities::isIPad())
        scroll->setContentSize({375, std::max(550 + fields / 2, bottom)});
    else
        scroll->setContentSize({view()->bounds().width(), std::max(425 + fields, bottom)});
}

// A new user's list comes from the server after the panel first appears: while shown, the segments follow it when it
// arrives.
void OrvixSearchPanelViewController::observeModalityList() {
    auto source = modalityListDataSource();
    const auto& list = source ? source->modalityList() : nullptr;
    // A list that is already observed is left alone, so repeated calls don't register twice. With
    // no list there is nothing to follow yet.
    if (!list || _observedModalityList.lock() == list) return;
    // The data source may now offer a different list object, and the old one must stop calling
    // this panel.
    if (auto earlier = _observedModalityList.lock()) earlier->removeObserver(this, "modalities");
    _observedModalityList = list;
    std::weak_ptr<OrvixSearchPanelViewController> weak =
        std::static_pointer_cast<OrvixSearchPanelViewController>(shared_from_this());
    // The callback holds the panel weakly, so the list can't keep it alive. It also skips a panel
    // whose views aren't loaded.
    list->addObserver(shared_from_this(), "modalities", [weak](base::Object&, const std::string&) {
        if (auto self = weak.lock(); self && self->isViewLoaded()) self->updateModalitySegmentedControl();
    });
}

// Rebuilds from scratch, which discards the user's current choice. This applies as well when a
// list arrives while the panel is showing.
void OrvixSearchPanelViewController::updateModalitySegmentedControl() {
    auto control = modalitySelectionSegmentedControl();
    if (!control) return;
    control->removeAllSegments();
    std::vector<std::string> entries;
    if (auto source = modalityListDataSource()) entries = source->getSelectableModalityList();
    // Without a source, entries is empty and the control ends up with no segments;
    // searchButtonPushed checks the index against the count for that case.
    for (std::size_t i = 0; i < entries.size(); ++i) control->insertSegmentWithTitle(entries[i], static_cast<long>(i), false);
    control->setSelectedSegmentIndex(0);
}

void OrvixSearchPanelViewController::updateArchiveSelectionInfo() {
    // Without a data source the label keeps its earlier text.
    if (auto label = archiveSelectionInfo())
        if (auto source = repositoryListDataSource()) label->setText(source->getEnabledRepositoryCountInfo());
}

// Follows the platform's containment order: add the child, add its view, then tell the child it
// has moved. The frame set here is provisional, because the area's height is known only after the
// constraint update requested at the end.
void OrvixSearchPanelViewController::setupConfigurableSearchFields() {
    auto area = configurableFieldsView();
    if (!area || !_searchFieldsCollectionVC) return;
    area->setBackgroundColor(ui::Color::clear());
    auto fields = _searchFieldsCollectionVC->view();
    fields->setFrame(area->bounds());
    addChildViewController(_searchFieldsCollectionVC);
    area->addSubview(fields);
    _searchFieldsCollectionVC->didMoveToParentViewController(self());
    // Both requests are needed: the first stores the new height through updateViewConstraints, the
    // second moves the rows below to match.
    view()->setNeedsUpdateConstraints();
    view()->setNeedsLayout();
}

void OrvixSearchPanelViewController::detachConfigurableSearchFields() {
    // Does nothing unless the fields are attached to this panel, so an extra call is harmless.
    if (!_searchFieldsCollectionVC || _searchFieldsCollectionVC->parentViewController().get() != this) return;
    _searchFieldsCollectionVC->willMoveToParentViewController(nullptr);
    // viewIfLoaded avoids creating a view only to remove it.
    if (auto fields = _searchFieldsCollectionVC->viewIfLoaded()) fields->removeFromSuperview();
    _searchFieldsCollectionVC->removeFromParentViewController();
}

// Puts the range view in the place of the segments, which are hidden but keep their selection.
// Mode, caption and button title change together, because dateButtonTouched and the search rely on
// the mode matching the display.
void OrvixSearchPanelViewController::switchToDateRangeSelection() {
    auto area = dateSelectionView();
    if (!area || !_dateRangeViewController) return;
    dateRangeSelectionSegmentedControl()->setHidden(true);
    addChildViewController(_dateRangeViewController);
    auto range = _dateRangeViewController->view();
    area->addSubview(range);
    _dateRangeViewController->didMoveToParentViewController(self());
    // The height comes from the range view's own frame, so it must be read before a layout pass
    // resizes that frame to the constraint.
    dateViewHeightConstraint()->setConstant(range->frame().height());
    range->setFrame({0, 0, area->bounds().width(), range->frame().height()});
    dateLabel()->setText(localized("Date between"));
    dateConfigurationButton()->setTitle(localized("Span"));
    _dateSearchMode = 1;
    view()->setNeedsLayout();
}

// Works in either mode: if the range view isn't attached, the removal is skipped and the rest only
// sets the same values again. clearSearchPanel relies on this.
void OrvixSearchPanelViewController::switchToDateSegmentedControl() {
    if (_dateRangeViewController && _dateRangeViewController->parentViewController().get() == this) {
        _dateRangeViewController->willMoveToParentViewController(nullptr);
        _dateRangeViewController->view()->removeFromSuperview();
        _dateRangeViewController->removeFromParentViewController();
    }
    // The hidden control kept its frame, so its height still gives the size of a single row.
    dateViewHeightConstraint()->setConstant(dateRangeSelectionSegmentedControl()->frame().height());
    dateRangeSelectionSegmentedControl()->setHidden(false);
    dateLabel()->setText(localized("Date within last"));
    dateConfigurationButton()->setTitle(localized("Range"));
    _dateSearchMode = 0;
    view()->setNeedsLayout();
}

// The keyboard's Search key takes the same path as the Search button; the null sender is fine
// because searchButtonPushed ignores it.
bool OrvixSearchPanelViewController::textFieldShouldReturn(ui::TextField&) {
    searchButtonPushed(nullptr);
    return true;
}

// The panel doesn't close itself; without a delegate the Cancel button has no effect.
void OrvixSearchPanelViewController::dismissSearchPanelVC(std::shared_ptr<base::Object>) {
    if (auto target = delegate()) target->dismissPresentedViewController(*this);
}

// Returns the form to its initial choices without starting a search. The range dates are reset
// even when hidden, so old dates don't return with a later switch to the range.
void OrvixSearchPanelViewController::clearSearchPanel(std::shared_ptr<base::Object>) {
    for (const auto& field : {patientNameTextfield(), patientIDTextfield(), accessionNumberTextfield()})
        if (field) field->setText({});
    if (auto control = modalitySelectionSegmentedControl()) control->setSelectedSegmentIndex(0);
    if (auto control = dateRangeSelectionSegmentedControl()) control->setSelectedSegmentIndex(0);
    if (_dateRangeViewController) _dateRangeViewController->reset();
    if (_searchFieldsCollectionVC) _searchFieldsCollectionVC->clearSearchFields();
    switchToDateSegmentedControl();
}

// The panel opens no selection list here: it sends an action naming the one wanted, as
// archivesButtonTouched does for archives.
void OrvixSearchPanelViewController::modalityButtonTouched(std::shared_ptr<base::Object>) {
    performActionOrDismiss({{WorkflowActionTypeKey, SearchActionShowModalitySelection}});
}

void OrvixSearchPanelViewController::archivesButtonTouched(std::shared_ptr<base::Object>) {
    performActionOrDismiss({{WorkflowActionTypeKey, SearchActionShowRepositorySelection}});
}

void OrvixSearchPanelViewController::dateButtonTouched(std::shared_ptr<base::Object>) {
    // Focus is given up before the rows move, so no keyboard covers the new date area.
    dismissKeyboardForTextfields();
    if (_dateSearchMode == 1)
        switchToDateSegmentedControl();
    else
        switchToDateRangeSelection();
}

// Only a field that has the focus is asked to give it up.
void OrvixSearchPanelViewController::dismissKeyboardForTextfields() {
    for (const auto& field : {patientNameTextfield(), patientIDTextfield(), accessionNumberTextfield()})
        if (field && field->isFirstResponder()) field->resignFirstResponder();
}

// Reads the form into a new parameter object and passes it on to validation. The delegate is
// checked first, so nothing is built or warned about when no one can run the search.
void OrvixSearchPanelViewController::searchButtonPushed(std::shared_ptr<base::Object>) {
    auto target = delegate();
    if (!target || !target->respondsToPerformAction()) return;
    // A new object for each press starts from the defaults, so values from an earlier search can't
    // linger. The member keeps it until an alert is answered.
    auto parameters = SearchParameters::create(searchCriteriaDefaults());
    _searchParameters = parameters;
    parameters->setPatientName(patientNameTextfield()->text());
    parameters->setPatientID(patientIDTextfield()->text());
    parameters->setAccessionNumber(accessionNumberTextfield()->text());
    auto modalities = modalitySelectionSegmentedControl();
    long selected = modalities->selectedSegmentIndex();
    // The segment's title is itself the search value. An index of -1, or 0 in a control without
    // segments, fails the test and means no modality.
    if (selected >= 0 && selected < modalities->numberOfSegments())
        parameters->setModality(modalities->titleForSegmentAtIndex(selected));
    else
        parameters->setModality(std::nullopt);
    setDateSelectionForSearchParameters(*parameters);
    if (_searchFieldsCollectionVC) {
        base::Dictionary fields = _searchFieldsCollectionVC->getSearchParameters();
        // A key absent from the dictionary leaves the parameter as create() set it.
        if (const base::Value* text = fields.find("StudyDescription")) parameters->setStudyDescription(text->textValue());
        if (const base::Value* text = fields.find("ReferringPhysiciansName"))
            parameters->setReferringPhysiciansName(text->textValue());
        if (const base::Value* text = fields.find("PatientBirthDate")) {
            std::string birthDate = text->textValue();
            // Dashes are removed so that both accepted forms end up the same: "1980-02-05" becomes
            // "19800205". Other characters stay for the validity check to judge.
            birthDate.erase(std::remove(birthDate.begin(), birthDate.end(), '-'), birthDate.end());
            parameters->setPatientBirthDate(birthDate);
        }
    }
    validateSearchParameters();
}

// Segment mode passes on the index, not a date; range mode passes both dates. The flag tells the
// receiver which of the two applies.
void OrvixSearchPanelViewController::setDateSelectionForSearchParameters(SearchParameters& parameters) {
    if (_dateSearchMode == 0) {
        parameters.setUserDefinedDateRange(false);
        long index = dateRangeSelectionSegmentedControl()->selectedSegmentIndex();
        // A negative index means no selection and would become a huge number when made unsigned,
        // so it is sent as 0, the "Any" segment.
        parameters.setDateSpanSelectedIndex(index < 0 ? 0 : static_cast<std::uint64_t>(index));
    } else if (_dateSearchMode == 1) {
        parameters.setUserDefinedDateRange(true);
        parameters.setStartDate(_dateRangeViewController->startDate());
        parameters.setEndDate(_dateRangeViewController->endDate());
    } else {
        Logger::logError("Search Panel - Unknown date selection mode");
    }
}

// Callers pass English text, which is localized here. With confirm, OK goes on to submit and
// Cancel sends nothing; without it, the single button only closes the alert.
void OrvixSearchPanelViewController::showAlert(const std::string& title, const std::string& message, bool confirm) {
    auto alert = ui::AlertController::alertControllerWithTitle(localized(title), localized(message),
                                                               ui::AlertControllerStyle::Alert);
    if (confirm) {
        // The alert's action holds the panel weakly, so an open alert can't extend the panel's
        // life; if the panel is gone, OK does nothing.
        std::weak_ptr<OrvixSearchPanelViewController> weak =
            std::static_pointer_cast<OrvixSearchPanelViewController>(shared_from_this());
        alert->addAction(ui::AlertAction::actionWithTitle(localized("OK"), ui::AlertActionStyle::Default, [weak](ui::AlertAction&) {
            if (auto self = weak.lock()) self->submitSearchParameters();
        }));
        alert->addAction(ui::AlertAction::actionWithTitle(localized("Cancel"), ui::AlertActionStyle::Cancel));
    } else {
        alert->addAction(ui::AlertAction::actionWithTitle(localized("OK"), ui::AlertActionStyle::Cancel));
    }
    presentViewController(alert, true);
}

// The first check that applies decides, so one press shows at most one alert. The keyboard is put
// away before each alert, and only a search without warnings is submitted directly.
void OrvixSearchPanelViewController::validateSearchParameters() {
    auto parameters = _searchParameters;
    if (!parameters) return;
    if (parameters->warnForUnboundedNotAllowed()) {
        dismissKeyboardForTextfields();
        showAlert("Warning: Unbounded Search", "Unbounded searches are not permitted. Please refine your search criteria.",
                  false);
    } else if (parameters->warnForPermittedUnboundedSearch()) {
        dismissKeyboardForTextfields();
        // The only warning the user may override: the parameters wait in the member until OK calls
        // submitSearchParameters.
        showAlert("Warning: Unbounded Search",
                  "You are about to list the entire archive contents. This may take a long time.", true);
    } else if (parameters->warnForInvalidBirthDate()) {
        dismissKeyboardForTextfields();
        showAlert("Warning: Invalid Birth Date",
                  "The date of birth you entered is invalid. Please use date format yyyy-MM-dd or yyyyMMdd.", false);
    } else {
        submitSearchParameters();
    }
}

void OrvixSearchPanelViewController::submitSearchParameters() {
    // Taking the parameters out of the member means they are sent once; a second call finds null
    // and returns.
    auto parameters = std::exchange(_searchParameters, nullptr);
    auto target = delegate();
    if (!parameters || !target || !target->respondsToPerformAction()) return;
    // Handling the action may release the last outside reference to this panel, so it holds itself
    // until the call returns.
    auto keep = shared_from_this();
    // Converted to the base type first, since the action carries the parameters as a general
    // object value.
    std::shared_ptr<base::Object> object = parameters;
    base::Dictionary action{{WorkflowActionTypeKey, SearchActionLoadSearchResults}};
    action.set(SearchParametersActionKey, base::Value(std::move(object)));
    target->performAction(action);
}

// Matches this class's own name, then asks the base, so names further up the hierarchy are
// accepted too.
bool OrvixSearchPanelViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "OrvixSearchPanelViewController" || TovPresentedModalViewController::isKindOfClassNamed(name);
}

}  // namespace orvix
