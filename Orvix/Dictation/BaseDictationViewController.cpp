/*
 * Runs a report form: a study's header, three text sections, floating dictation controls, and the
 * sending of the report with a draft kept on disk until the server holds it. A text change marks
 * the report as not on the server and arms a one-shot timer that files the draft under user,
 * server and study. Submitting copies the text into the report and posts it, or first asks for the
 * study's report list when an earlier post is in doubt. Answers return through
 * processOperationResult, and a saved one ends the doubt and removes the draft. A draft needs a
 * known owner and a claim on it before it can be written.
 */
#include "Orvix/Dictation/BaseDictationViewController.h"

#include <algorithm>

#include "Orvix/Appearance/BrandingStyle.h"
#include "Orvix/Dictation/DictationDraftStore.h"
#include "Orvix/Dictation/DictationReport.h"
#include "Orvix/Dictation/OrvixDictationControlsViewController.h"
#include "Orvix/Logging/Logger.h"
#include "Orvix/Device/TovDeviceUtilities.h"
#include "Orvix/Preferences/UserPreferences.h"
#include "Orvix/Models/PatientInfoFormatter.h"
#include "Orvix/Models/StructuredReport.h"
#include "Orvix/Models/Study.h"
#include "Orvix/OperationRequests/OrvixOperation.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Orvix/Operations/LoadStructuredReportListOperation.h"
#include "Orvix/Operations/OrvixPostReportJSONOperation.h"
#include "Orvix/TovUIElements/OrvixProgressMonitorViewController.h"
#include "Orvix/TovUIElements/ContentControllerPresentation.h"
#include "platform/base/Bundle.h"
#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Timer.h"
#include "platform/kits/VuiController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/base/TextValues.h"

namespace orvix {

namespace {

std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

// kBarHeight serves both the top bar and the toolbar, so the scroll view's first frame takes it
// off twice.
constexpr double kBarHeight = 44;
constexpr double kMargin = 12;
constexpr double kRowHeight = 22;
constexpr double kCaptionWidth = 110;
constexpr double kSectionHeight = 110;

// The label gets no frame here; layOutContent places it once the scroll view's width is known.
std::shared_ptr<ui::Label> addLabel(ui::View& parent, const char* identifier) {
    auto label = ui::Label::create();
    label->setIdentifier(identifier);
    parent.addSubview(label);
    return label;
}

}  // namespace

// Made in two steps because shared_from_this gives nothing until a shared pointer owns the object,
// so this setup cannot run inside the constructor.
std::shared_ptr<BaseDictationViewController> BaseDictationViewController::create() {
    auto controller = std::shared_ptr<BaseDictationViewController>(new BaseDictationViewController());
    controller->initBaseDictationViewController();
    return controller;
}

void BaseDictationViewController::initBaseDictationViewController() {
    _sessionState = DictationSessionStateNone;
    _report = DictationReport::create();
    _dictationControlsController = OrvixDictationControlsViewController::create();
    _dictationControlsController->setDelegate(
        std::dynamic_pointer_cast<DictationWorkflowDelegate>(shared_from_this()));
    std::weak_ptr<BaseDictationViewController> weak =
        std::static_pointer_cast<BaseDictationViewController>(shared_from_this());
    // The handlers hold the form weakly, so a registration does not keep it alive. Which text view
    // changed is sorted out in sectionTextDidChange.
    base::NotificationCenter::defaultCenter()->addObserver(
        weak, ui::TextViewTextDidChangeNotification, nullptr, [weak](const base::Notification& notification) {
            if (auto self = weak.lock()) self->sectionTextDidChange(notification.object.get());
        });
    // Dictated text is set on a section that is not being edited, which posts no text-view change of its own.
    base::NotificationCenter::defaultCenter()->addObserver(
        weak, kits::VuiControllerDidWriteTextNotification, nullptr,
        [weak](const base::Notification& notification) {
            if (auto self = weak.lock()) self->sectionTextDidChange(notification.object.get());
        });
}

// Nothing is filed here: a write still waiting on the timer is dropped, so unsaved text must have
// gone through keepDraft before the last reference to the form goes.
BaseDictationViewController::~BaseDictationViewController() {
    base::NotificationCenter::defaultCenter()->removeObserver(this, ui::TextViewTextDidChangeNotification);
    base::NotificationCenter::defaultCenter()->removeObserver(this, kits::VuiControllerDidWriteTextNotification);
    if (_draftTimer) _draftTimer->invalidate();
}

bool BaseDictationViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "BaseDictationViewController" || ui::ViewController::isKindOfClassNamed(name);
}

// The form in code: the top bar, the scroll view with the header and the sections, the toolbar.
void BaseDictationViewController::loadView() {
    const ui::Rect screen = ui::Screen::mainScreen()->bounds();
    auto root = ui::View::create({0, 0, screen.size.width, screen.size.height});
    root->setIdentifier("dictationForm");
    // The buttons get a weak target because the form holds the view tree they sit in; a strong one
    // would close a cycle and the form would never be freed.
    auto self = weak_from_this();

    auto bar = ui::NavigationBar::create({0, 0, screen.size.width, kBarHeight});
    bar->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleBottomMargin);
    auto item = ui::NavigationItem::create();
    auto close = ui::BarButtonItem::create(
        "Close", ui::BarButtonItemStyle::Plain, self,
        base::Selector(&BaseDictationViewController::closeReportView, "closeReportView:"));
    item->setLeftBarButtonItem(close);
    bar->pushNavigationItem(item, false);
    root->addSubview(bar);
    _navigationBar = bar;
    _closeButton = close;

    // With both bars taken off, a screen 1024 high leaves 1024 - 2 * 44 = 936 for the scroll view.
    auto scroll = ui::ScrollView::create({0, kBarHeight, screen.size.width, screen.size.height - 2 * kBarHeight});
    scroll->setIdentifier("dictationScrollView");
    scroll->setShowsHorizontalScrollIndicator(false);
    scroll->setIndicatorStyle(ui::ScrollViewIndicatorStyle::White);
    scroll->setDelegate(std::dynamic_pointer_cast<ui::ScrollViewDelegate>(shared_from_this()));
    root->addSubview(scroll);
    _scrollView = scroll;
    _patientStaticLabel = addLabel(*scroll, "patientStaticLabel");
    _patientLabel = addLabel(*scroll, "patientLabel");
    _dobStaticLabel = addLabel(*scroll, "dobStaticLabel");
    _dobLabel = addLabel(*scroll, "dobLabel");
    _sexStaticLabel = addLabel(*scroll, "sexStaticLabel");
    _sexLabel = addLabel(*scroll, "sexLabel");
    _studyStaticLabel = addLabel(*scroll, "studyStaticLabel");
    _studyLabel = addLabel(*scroll, "studyLabel");
    _studyDateStaticLabel = addLabel(*scroll, "studyDateStaticLabel");
    _studyDateLabel = addLabel(*scroll, "studyDateLabel");
    // Adds one heading and its text view. The scroll view owns both and the members are weak, so
    // they are good only as long as the view tree lives. The caption argument becomes the label's
    // identifier, not its text.
    auto addSection = [&](const char* caption, const char* identifier, std::weak_ptr<ui::Label>& label,
                          std::weak_ptr<ui::TextView>& text) {
        label = addLabel(*scroll, caption);
        auto view = ui::TextView::create();
        view->setIdentifier(identifier);
        view->setEditable(true);
        view->setBackgroundColor(ui::Color::white(1.0));
        view->setTextColor(ui::Color::black());
        scroll->addSubview(view);
        text = view;
    };
    addSection("clinicalLabel", "clinicalText", _clinicalLabel, _clinicalText);
    addSection("findingsLabel", "findingsText", _findingsLabel, _findingsText);
    addSection("impressionsLabel", "impressionsText", _impressionsLabel, _impressionsText);

    // The controls' tray: the page's lighter shade under a rule, so the page visibly ends at the rule.
    auto tray = ui::View::create();
    tray->setIdentifier("dictationControlsArea");
    // A backdrop only: touches pass through it. Added after the scroll view and before the
    // toolbar, it lies above the first and below the second.
    tray->setUserInteractionEnabled(false);
    BrandingStyle::applyLightViewStyle(*tray);
    auto rule = ui::View::create({0, 0, screen.size.width, 1});
    rule->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    rule->setBackgroundColor(ui::Color::white(1, 0.35));
    tray->addSubview(rule);
    root->addSubview(tray);
    _dictationControlsArea = tray;

    auto toolbar = ui::Toolbar::create({0, screen.size.height - kBarHeight, screen.size.width, kBarHeight});
    toolbar->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleTopMargin);
    auto dictation = ui::BarButtonItem::create(
        "Dictation", ui::BarButtonItemStyle::Plain, self,
        base::Selector(&BaseDictationViewController::dictationButtonPressed, "dictationButtonPressed:"));
    // A disabled button without an action serves as a plain caption in the toolbar;
    // createDisplayNameLabel fills in the account name.
    auto userName = ui::BarButtonItem::create("", ui::BarButtonItemStyle::Plain);
    userName->setEnabled(false);
    auto trash = ui::BarButtonItem::createWithSystemItem(
        ui::BarButtonSystemItem::Trash, self,
        base::Selector(&BaseDictationViewController::trashButtonWasClicked, "trashButtonWasClicked:"));
    auto submit = ui::BarButtonItem::create(
        "Submit", ui::BarButtonItemStyle::Done, self,
        base::Selector(&BaseDictationViewController::submitButtonWasClicked, "submitButtonWasClicked:"));
    toolbar->setItems({dictation, userName, ui::BarButtonItem::createWithSystemItem(ui::BarButtonSystemItem::FlexibleSpace),
                       trash, submit});
    root->addSubview(toolbar);
    _toolBar = toolbar;
    _dictationButton = dictation;
    _toolbarUserName = userName;
    _trashButton = trash;
    _submitButton = submit;

    // The scroll view between the top bar and its bottom space (the constant is the space, negated).
    root->addConstraint(ui::LayoutConstraint::create(scroll, ui::LayoutAttribute::Top, root, ui::LayoutAttribute::Top,
                                                     1, kBarHeight));
    // Kept in a member because updateBottomLayout rewrites the constant; -44 here ends the scroll
    // view at the toolbar's top edge.
    auto bottom = ui::LayoutConstraint::create(scroll, ui::LayoutAttribute::Bottom, root, ui::LayoutAttribute::Bottom,
                                               1, -kBarHeight);
    root->addConstraint(bottom);
    _scrollViewBottomSpaceConstraint = bottom;
    root->addConstraint(ui::LayoutConstraint::create(scroll, ui::LayoutAttribute::Leading, root,
                                                     ui::LayoutAttribute::Leading, 1, 0));
    root->addConstraint(ui::LayoutConstraint::create(scroll, ui::LayoutAttribute::Trailing, root,
                                                     ui::LayoutAttribute::Trailing, 1, 0));
    setView(root);
}

// Places everything by hand from top to bottom; y moves on even where a view is missing, so the
// others keep their places. The header ends at 12 + 5 * 22 + 12 = 134, each section takes 22 + 2 +
// 110 + 12 = 146, and the content is 134 + 3 * 146 = 572 high.
void BaseDictationViewController::layOutContent() {
    auto scroll = scrollView();
    if (!scroll) return;
    const double width = scroll->bounds().size.width;
    double y = kMargin;
    const std::pair<std::shared_ptr<ui::Label>, std::shared_ptr<ui::Label>> rows[] = {
        {patientStaticLabel(), patientLabel()}, {dobStaticLabel(), dobLabel()}, {sexStaticLabel(), sexLabel()},
        {studyStaticLabel(), studyLabel()}, {studyDateStaticLabel(), studyDateLabel()}};
    for (const auto& [caption, value] : rows) {
        if (caption) caption->setFrame({kMargin, y, kCaptionWidth, kRowHeight});
        // A width of 320 leaves the value 320 - 24 - 110 = 186; a width below 134 gives 0 instead
        // of a negative size.
        if (value) value->setFrame({kMargin + kCaptionWidth, y, std::max(0.0, width - 2 * kMargin - kCaptionWidth), kRowHeight});
        y += kRowHeight;
    }
    y += kMargin;
    const std::pair<std::shared_ptr<ui::Label>, std::shared_ptr<ui::TextView>> sections[] = {
        {clinicalLabel(), clinicalText()}, {findingsLabel(), findingsText()}, {impressionsLabel(), impressionsText()}};
    for (const auto& [caption, text] : sections) {
        if (caption) caption->setFrame({kMargin, y, std::max(0.0, width - 2 * kMargin), kRowHeight});
        y += kRowHeight + 2;
        if (text) text->setFrame({kMargin, y, std::max(0.0, width - 2 * kMargin), kSectionHeight});
        y += kSectionHeight + kMargin;
    }
    scroll->setContentSize({width, y});
    insetScrollViewClearOfDictationControls();
}

// Gives the content extra room to scroll at its end; the frames of the scroll view and the
// controls are only read, so it must run after both are in place.
void BaseDictationViewController::insetScrollViewClearOfDictationControls() {
    auto scroll = scrollView();
    auto root = viewIfLoaded();
    if (!scroll || !root) return;
    // Where the floating controls lie over the scroll view (a tablet upright leaves them no room of their own
    // below it), the content may scroll on by their height and a margin, so that its last section comes to rest
    // clear above them; they stay where they are.
    double inset = 0;
    auto panel = _dictationControlsController->viewIfLoaded();
    // The controls may be the child of another controller, and their frame then says nothing about
    // this form.
    if (panel && _dictationControlsController->parentViewController().get() == this && !panel->isHidden()) {
        const ui::Rect controls = panel->frame();
        const ui::Rect visible = scroll->frame();
        // The inset runs from the controls' top edge to the scroll view's end, not just over the
        // height of the controls: controls starting at 700 over a scroll view ending at 936 give
        // 936 - 700 + 12 = 248.
        if (controls.minX() < visible.maxX() && visible.minX() < controls.maxX() && controls.minY() < visible.maxY())
            inset = visible.maxY() - controls.minY() + kMargin;
    }
    auto insets = scroll->contentInset();
    // This runs on every layout pass, so an unchanged inset is not set again and cannot stir up
    // further scroll view work.
    if (insets.bottom == inset) return;
    insets.bottom = inset;
    scroll->setContentInset(insets);
}

// The order is the one the report is written in. An entry may be null while there is no view,
// hence the checks in the callers that can run that early.
std::vector<std::shared_ptr<ui::TextView>> BaseDictationViewController::sectionTextViews() const {
    return {clinicalText(), findingsText(), impressionsText()};
}

void BaseDictationViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    // The labels and text views have hand-set frames and no constraints, so a rotation or resize
    // reaches them only through this call.
    layOutContent();
    placeControlsTray();
}

void BaseDictationViewController::placeControlsTray() {
    auto tray = dictationControlsArea();
    if (!tray) return;
    const ui::Rect room = roomForDictationControls();
    tray->setFrame(room);
    // Hidden as well as flattened: the rule is a subview with a height of its own and could still
    // be drawn in a tray of no height.
    tray->setHidden(room.height() <= 0);
}

void BaseDictationViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // A form shown again starts from its header, not where it was left.
    if (auto scroll = scrollView()) scroll->setContentOffset({0, -scroll->contentInset().top});
}

void BaseDictationViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    auto scroll = scrollView();
    if (!scroll) return;
    // Pending layout is finished first because it can change the inset and the content size, and
    // the offset set in viewWillAppear may no longer be the top after that.
    view()->layoutIfNeeded();
    scroll->setContentOffset({0, -scroll->contentInset().top});
    scroll->flashScrollIndicators();
}

// Settles the bottom of the form after the bottom space or the bottom inset changes. The order
// matters: the controls are moved into the new room before the scroll view's inset is worked out,
// because that inset is read from the controls' frame.
void BaseDictationViewController::updateBottomLayout() {
    auto root = viewIfLoaded();
    if (!root) return;
    const double inset = bottomInset();
    const ui::Rect bounds = root->bounds();
    if (auto toolbar = toolBar())
        toolbar->setFrame({0, bounds.size.height - kBarHeight - inset, bounds.size.width, kBarHeight});
    if (auto constraint = scrollViewBottomSpaceConstraint())
        constraint->setConstant(-scrollViewBottom());
    if (_dictationControlsController->parentViewController().get() == this) _dictationControlsController->keepInsideRoom();
    insetScrollViewClearOfDictationControls();
    placeControlsTray();
}

// Distance from the root's bottom edge to the scroll view's end: the space asked for, but never
// less than the toolbar covers. With a bottom inset of 34 the toolbar needs 78, so a space of 0
// gives 78 and a space of 300 gives 300.
double BaseDictationViewController::scrollViewBottom() const { return std::max(_bottomSpace, kBarHeight + bottomInset()); }

// The band between the scroll view and the toolbar, in the root's coordinates. It is worked out
// from the numbers rather than from frames, so it is right before layout has run. A root 1000 high
// with a space of 300 and no inset gives top 700, bottom 956 and height 256; with no space asked
// for, the height is 0.
ui::Rect BaseDictationViewController::roomForDictationControls() const {
    auto root = viewIfLoaded();
    if (!root) return {};
    const ui::Rect bounds = root->bounds();
    const double top = bounds.size.height - scrollViewBottom();
    const double bottom = bounds.size.height - kBarHeight - bottomInset();
    return {0, top, bounds.size.width, std::max(0.0, bottom - top)};
}

void BaseDictationViewController::didReceiveMemoryWarning() {
    // The floating controls stay: the viewer's dictation button and the form's own reach them.
    ui::ViewController::didReceiveMemoryWarning();
}

namespace {

// Whether two records name different studies; a record without its instance UID cannot be told apart.
bool differentStudies(const std::shared_ptr<Study>& a, const std::shared_ptr<Study>& b) {
    // Every doubtful case gives false, so setStudy then takes the record as the same study and
    // leaves the dictated text in the form.
    if (!a || !b || a == b) return false;
    const auto& first = a->studyInstanceUID();
    const auto& second = b->studyInstanceUID();
    return first && second && !first->empty() && !second->empty() && *first != *second;
}

}  // namespace

void BaseDictationViewController::setStudy(const std::shared_ptr<Study>& study) {
    // An unsaved report belongs to the study it was dictated for and is never relabelled as another's: it goes to
    // its own study's draft and the form starts afresh, or, with nowhere to keep it, the form stays with its study.
    if (differentStudies(this->study(), study) && hasUnsavedReport()) {
        // Must come before _study and _draftStudyInstanceUID change, since a draft is filed under
        // the latter and would otherwise land under the new study.
        if (!keepUnsavedReportAsDraft()) return;
        _study = study;
        _draftStudyInstanceUID = study->studyInstanceUID();
        // Comes after the assignment because resetReport gives the fresh report whatever study is
        // current.
        resetReport();
        return;
    }
    _study = study;
    if (_report) _report->setStudy(study);
    // The study may be gone by the time a late answer says the report was saved; its draft must go all the same.
    if (study && study->studyInstanceUID() && !study->studyInstanceUID()->empty())
        _draftStudyInstanceUID = study->studyInstanceUID();
}

// Fills the header from the current study; without a study each value is blanked, so nothing of an
// earlier patient stays on the screen.
void BaseDictationViewController::updateFields() {
    loadViewIfNeeded();
    auto current = study();
    auto text = [](const std::optional<std::string>& value) { return value.value_or(""); };
    patientLabel()->setText(current ? text(current->patientName()) : "");
    std::string birthDate = current ? PatientInfoFormatter::localizeAndFormatBirthDate(current->patientBirthDate()) : "";
    // When the formatter gives nothing for the date, the text as stored is shown rather than an
    // empty field.
    if (birthDate.empty() && current) birthDate = text(current->patientBirthDate());
    dobLabel()->setText(birthDate);
    sexLabel()->setText(current ? text(current->patientSex()) : "");
    if (current) {
        // A study without modalities shows a dash, as in "(-) Chest".
        const std::string modalities = current->modalitiesInStudy().value_or("-");
        studyLabel()->setText("(" + modalities + ") " + text(current->studyDescription()));
    } else {
        studyLabel()->setText("");
    }
    std::string studyDate = current ? PatientInfoFormatter::localizeAndFormatBirthDate(current->studyDate()) : "";
    if (studyDate.empty() && current) studyDate = text(current->studyDate());
    studyDateLabel()->setText(studyDate);
    layOutContent();
}

// Starts an empty report for the current study, with no doubt, hold or claim carried over from the
// last one. The draft file is left on disk, which setStudy relies on after keeping one; a caller
// that wants it gone calls removeDraft first. The draft's user and server stay, as they belong to
// the session and not to the report.
void BaseDictationViewController::resetReport() {
    _reportMayHaveBeenSaved = false;
    _reportIsOnServer = false;
    _repostHeldUntil = 0;
    _reportDoubtedAt = 0;
    releaseDraftClaim();
    // A report list asked for on behalf of the old report is ignored when it arrives, so it is not
    // compared with the new one.
    _awaitingReportList = false;
    _draftLossTold = false;
    if (_draftTimer) _draftTimer->invalidate();
    _report = DictationReport::create();
    _report->setStudy(study());
    for (const auto& view : sectionTextViews())
        if (view) view->setText("");
}

// Copies the sections into _report, which drafts, posts and comparisons read; call it before any
// of them. Without a loaded view the report keeps what it holds, as there are no text views to
// read.
void BaseDictationViewController::cacheReportText() {
    if (!_report || !isViewLoaded()) return;
    _report->setClinicalHistory(clinicalText()->text());
    _report->setFindings(findingsText()->text());
    _report->setImpressions(impressionsText()->text());
}

void BaseDictationViewController::createDisplayNameLabel() {
    if (auto item = toolbarUserName()) item->setTitle(UserPreferences::nusaDictationAccountName().value_or(""));
}

// A paused session counts as active, so startOrEndDictationSession ends it instead of starting a
// second one.
bool BaseDictationViewController::hasActiveSession() const {
    return _sessionState == DictationSessionStateOpen || _sessionState == DictationSessionStateRecording ||
           _sessionState == DictationSessionStatePaused;
}

// Looks in the report and in the text views, because typed text reaches _report only through
// cacheReportText. White space alone counts as text. After a save this stays false until
// sectionTextDidChange clears _reportIsOnServer.
bool BaseDictationViewController::hasUnsavedReport() const {
    if (_reportIsOnServer) return false;
    if (_report)
        for (const auto* text : {&_report->findings(), &_report->impressions(), &_report->clinicalHistory()})
            if (*text && !(*text)->empty()) return true;
    if (!isViewLoaded()) return false;
    for (const auto& view : sectionTextViews())
        if (view && !view->text().empty()) return true;
    return false;
}

// ---- drafts

void BaseDictationViewController::setDraftOwner(std::string user, std::string server) {
    // A session that has ended has given up its credentials, but the report is still the reader's who began it:
    // an empty name never takes the place of a known one.
    // A session without a user name (an identity provider's sign-in) has no owner to file a draft under until the
    // server names the user.
    if (!user.empty()) _draftUser = std::move(user);
    if (!server.empty()) _draftServer = std::move(server);
}

// Files the present text under its owner and study, and says why when it does not. The claim is
// taken before the write so that two windows on the same study cannot overwrite each other's
// draft.
DraftKeeping BaseDictationViewController::keepDraft() {
    if (!hasUnsavedReport()) return DraftKeeping::NothingToKeep;
    if (!_draftUser || !_draftServer || !_draftStudyInstanceUID) return DraftKeeping::NoOwner;
    if (!claimDraft()) {
        Logger::logInfo("The unsaved report is not kept: another window holds this study's report");
        _draftError = localized("another window of the program holds this study's report");
        return DraftKeeping::NotWritten;
    }
    cacheReportText();
    const auto current = study();
    DictationDraft draft{*_draftUser, *_draftServer, *_draftStudyInstanceUID,
                         current ? current->patientName() : std::nullopt, _report->clinicalHistory(),
                         _report->findings(), _report->impressions()};
    // The doubt is stored with the text, so a form that restores the draft asks the server before
    // posting and still observes the hold. Without doubt the time is written as 0, which
    // restoreDraft reads as no hold.
    draft.mayHaveBeenSaved = _reportMayHaveBeenSaved;
    draft.doubtedAt = _reportMayHaveBeenSaved ? _reportDoubtedAt : 0;
    const bool saved = DictationDraftStore::save(draft, &_draftError);
    // A form whose session has ended writes what comes late, and holds nothing for the next session's form.
    if (_sessionEnded) releaseDraftClaim();
    if (!saved) return DraftKeeping::NotWritten;
    _draftError.clear();
    _draftLossTold = false;
    // The draft holds every change now: a write still pending would only repeat it, or (once the form has gone
    // with its session and a later one saved the report) bring back a report the server holds.
    if (_draftTimer) _draftTimer->invalidate();
    return DraftKeeping::Kept;
}

// Gives true to the first caller after a loss and false to later ones, so the reader is told once
// whichever path notices it. A successful keepDraft or a resetReport arms it again.
bool BaseDictationViewController::takeDraftLossToTell() {
    if (_draftLossTold) return false;
    _draftLossTold = true;
    return true;
}

// Turns a name with its parts split by carets into readable text: the first caret becomes a comma
// and a blank, the others blanks, and what is left hanging at the end is cut. "DOE^JANE^^" gives
// "DOE, JANE", and "DOE^" gives "DOE".
std::string BaseDictationViewController::readablePatientName(const std::optional<std::string>& name) {
    std::string text = name.value_or("");
    const auto mark = text.find('^');
    if (mark != std::string::npos) text.replace(mark, 1, ", ");
    for (auto& c : text)
        if (c == '^') c = ' ';
    while (!text.empty() && (text.back() == ' ' || text.back() == ',')) text.pop_back();
    return text;
}

void BaseDictationViewController::sectionTextDidChange(const base::Object* view) {
    bool section = false;
    for (const auto& text : sectionTextViews()) section = section || (text && text.get() == view);
    // Text views outside this form can post the same notification; without this test, typing
    // elsewhere would mark a saved report as changed.
    if (!section) return;
    // A change to a saved report makes another report, which the server does not hold.
    _reportIsOnServer = false;
    // A waiting timer is left to run and not restarted, so steady typing cannot put the write off
    // for ever: the first change after a write sets the time of the next one.
    if (_draftTimer && _draftTimer->isValid()) return;
    std::weak_ptr<BaseDictationViewController> weak =
        std::static_pointer_cast<BaseDictationViewController>(shared_from_this());
    _draftTimer = base::Timer::scheduledTimer(kDraftKeepingDelay, false, [weak](base::Timer&) {
        if (auto self = weak.lock()) self->keepDraftWhileTyping();
    });
}

// The timer's write, where no caller is there to take the result. A report with no owner or no
// text is not a failure and leaves _draftWriteFailed as it was.
void BaseDictationViewController::keepDraftWhileTyping() {
    switch (keepDraft()) {
        case DraftKeeping::Kept: _draftWriteFailed = false; break;
        case DraftKeeping::NotWritten:
            // Told once; the next change tries again, and a write that works ends the failure.
            if (!_draftWriteFailed && takeDraftLossToTell()) draftCouldNotBeKept();
            // Set after the test above, which has to see the state before this failure.
            _draftWriteFailed = true;
            break;
        default: break;
    }
}

// Ends everything that hangs on an unsaved report. With _reportIsOnServer set, hasUnsavedReport
// gives false and nothing files the text again; the timer is stopped before the draft is removed
// so that no waiting write follows the removal.
void BaseDictationViewController::reportReachedServer() {
    _reportMayHaveBeenSaved = false;
    _repostHeldUntil = 0;
    _reportDoubtedAt = 0;
    _reportIsOnServer = true;
    if (_draftTimer) _draftTimer->invalidate();
    removeDraft();
}

// A post may run as long as its timeout, so a second copy waits that long for the first.
double BaseDictationViewController::repostHoldDelay() { return OrvixPostReportJSONOperation::timeoutInterval(); }

// Read from the monotonic clock, so changing the device's time neither stretches nor cuts the
// hold. Zero stands for no hold.
bool BaseDictationViewController::repostIsHeld() const {
    return _repostHeldUntil > 0 && base::Clock::current()->monotonicSeconds() < _repostHeldUntil;
}

// The file is removed while the claim is still held; given up first, the claim could pass to
// another window that then sees the draft vanish. The claim goes even when there is no full owner
// to look a draft up by.
void BaseDictationViewController::removeDraft() {
    if (_draftStudyInstanceUID && _draftUser && _draftServer)
        DictationDraftStore::remove(*_draftUser, *_draftServer, *_draftStudyInstanceUID);
    releaseDraftClaim();
}

// Holds at most one claim, for exactly one user, server and study. A claim that already fits is
// kept, one for another study or owner is given up before the new one is taken, and false means
// that this form must neither write nor offer the draft.
bool BaseDictationViewController::claimDraft() {
    if (!_draftStudyInstanceUID || !_draftUser || !_draftServer) return false;
    if (_draftClaim && _draftClaim->isFor(*_draftUser, *_draftServer, *_draftStudyInstanceUID)) return true;
    releaseDraftClaim();
    _draftClaim = DictationDraftClaim::take(*_draftUser, *_draftServer, *_draftStudyInstanceUID);
    return _draftClaim != nullptr;
}

// Only looks and takes no claim, so true does not mean that this form may restore the draft;
// pendingDraft decides that.
bool BaseDictationViewController::draftIsOnDisk() const {
    if (!_draftStudyInstanceUID || !_draftUser || !_draftServer || _draftUser->empty() || _draftServer->empty())
        return false;
    return DictationDraftStore::load(*_draftUser, *_draftServer, *_draftStudyInstanceUID).has_value();
}

// Finds a draft to offer for restoring. A form that already has unsaved text gets none, because
// restoring would write over it.
std::optional<DictationDraft> BaseDictationViewController::pendingDraft() {
    if (!_draftStudyInstanceUID || !_draftUser || !_draftServer || hasUnsavedReport()) return std::nullopt;
    if (_draftUser->empty() || _draftServer->empty()) return std::nullopt;
    // A first look without a claim, so a study that has no draft is not claimed for nothing.
    if (!DictationDraftStore::load(*_draftUser, *_draftServer, *_draftStudyInstanceUID)) return std::nullopt;
    if (!claimDraft()) {
        Logger::logInfo("The study's unsaved report is not offered: another window holds it");
        return std::nullopt;
    }
    // Read again under the claim: the window that held it may have sent it or kept it anew meanwhile.
    auto draft = DictationDraftStore::load(*_draftUser, *_draftServer, *_draftStudyInstanceUID);
    // When a draft is returned the claim stays with this form, which keeps other windows from
    // offering or writing it; with nothing to return it is given back.
    if (!draft) releaseDraftClaim();
    return draft;
}

// Fills both the report and the text views, so that a later cacheReportText does not replace the
// restored sections with empty ones. It takes no claim itself and relies on the one pendingDraft
// took.
void BaseDictationViewController::restoreDraft(const DictationDraft& draft) {
    loadViewIfNeeded();
    _report->setClinicalHistory(draft.clinicalHistory);
    _report->setFindings(draft.findings);
    _report->setImpressions(draft.impressions);
    clinicalText()->setText(draft.clinicalHistory.value_or(""));
    findingsText()->setText(draft.findings.value_or(""));
    impressionsText()->setText(draft.impressions.value_or(""));
    _reportMayHaveBeenSaved = draft.mayHaveBeenSaved;
    // The first copy may still be arriving, whatever ended in between: held until the hold would have ended, and
    // never longer than one hold from now (a clock set back).
    _reportDoubtedAt = draft.mayHaveBeenSaved ? draft.doubtedAt : 0;
    _repostHeldUntil = 0;
    if (_reportDoubtedAt > 0) {
        const double hold = repostHoldDelay();
        // With a hold of 60, a doubt noted at 1000 and a clock now at 1020, 40 seconds are left. A
        // clock set back to 900 would give 160, which is cut to 60; at 1070 the result is -10 and
        // no hold is set. The remainder is then carried over to the monotonic clock that
        // repostIsHeld reads.
        const double left = std::min(_reportDoubtedAt + hold - base::wallNow().timeIntervalSince1970, hold);
        if (left > 0) _repostHeldUntil = base::monotonicNow() + left;
    }
}

void BaseDictationViewController::showControlsViewController() {
    // One parent at a time.
    if (auto parent = _dictationControlsController->parentViewController()) {
        // Already in this form: the controls stay where they are instead of being added a second
        // time.
        if (parent.get() == this) return;
        dismissContentViewController(*parent, _dictationControlsController);
    }
    showContentViewController(*this, _dictationControlsController);
}

void BaseDictationViewController::closeDictationControls() {
    dismissContentViewController(*this, _dictationControlsController);
}

// The first call both makes the monitor and shows it, and later calls reuse it while the member is
// set, so asking for it is enough to bring it up.
std::shared_ptr<OrvixProgressMonitorViewController> BaseDictationViewController::submittingReportView() {
    if (!_submittingReportView) {
        _submittingReportView = OrvixProgressMonitorViewController::create(localized("Submitting report..."));
        showContentViewController(*this, _submittingReportView);
    }
    return _submittingReportView;
}

// Chooses how much space to keep free below the scroll view. A phone gets its own space in either
// orientation; another device gets space only when wider than high, so 1024 by 768 does and 768 by
// 1024 does not. With 0 the controls float over the content, which
// insetScrollViewClearOfDictationControls allows for.
void BaseDictationViewController::updateConstraintsForImpressionsFieldVisibilityForSize(ui::Size size) {
    double space = 0;
    if (TovDeviceUtilities::isIPhone())
        space = kPhoneBottomSpace;
    else if (size.width > size.height)
        space = kTabletLandscapeBottomSpace;
    // updateBottomLayout does nothing without a view, so the view has to exist before the new
    // space is applied.
    loadViewIfNeeded();
    // The toolbar lies inside the space; the scroll view never reaches under it.
    _bottomSpace = space;
    updateBottomLayout();
}

// ---- actions

void BaseDictationViewController::submitButtonWasClicked(const std::shared_ptr<ui::BarButtonItem>&) {
    stopRecording();
    submittingReportView()->startProgressMonitor();
    // postReport and the comparison with listed reports read _report and not the text views, so
    // what is on the screen has to be copied first.
    cacheReportText();
    auto current = study();
    const std::optional<std::string> repository = current ? current->repositoryName() : std::nullopt;
    // A strong reference, so the answers queued below still find the form if its screen has gone
    // by then.
    auto self = std::static_pointer_cast<BaseDictationViewController>(shared_from_this());
    if (!current || !repository || repository->empty()) {
        // The service would drop such a request and no answer would ever come.
        Logger::logError("Report not submitted: no study or no repository");
        // The missing answer is made up and sent down the usual path, marked as never saved so
        // that it raises no doubt. Queued rather than called, it arrives after this method has
        // returned, as a real answer would.
        base::DispatchQueue::main()->async([self] {
            self->processOperationResult({{PostReportStatusCodeKey, static_cast<long long>(kNotSentStatus)},
                                          {PostReportNoAnswerKey, true},
                                          {PostReportMayHaveBeenSavedKey, false}});
        });
        return;
    }
    const auto uid = current->studyInstanceUID();
    if (_reportMayHaveBeenSaved && uid && !uid->empty()) {
        // An earlier post may have reached the server: the study's reports tell.
        base::Dictionary request{{OperationTypeKey, static_cast<std::uint64_t>(OrvixOperation::StructuredReports)},
                                 {OperationParamsKey, base::Dictionary{{"StudyInstanceUID", *uid},
                                                                       {"DicomRepository", *repository}}},
                                 {"OriginalSeries", base::Array{}}};
        // Set before the request goes out, since didReceiveReportList drops a list nobody waits
        // for and an answer could come during the call itself.
        _awaitingReportList = true;
        // A result of 0 is taken as a request that was not accepted, so no answer would follow; a
        // failed list is delivered in its place and the submission goes on to its next decision.
        if (OrvixOperationService::getSharedInstance()->performOperationWithParams(request, self) == 0) {
            base::DispatchQueue::main()->async([self] {
                self->didReceiveReportList({{OperationStatusKey, static_cast<std::uint64_t>(TOVOperationStatus::Failure)}});
            });
        }
        return;
    }
    postReport();
}

// Sends _report as it stands, so cacheReportText must have run. The repository is read anew
// because the call can come well after the click, through the block made in didReceiveReportList.
// The answer arrives in processOperationResult.
void BaseDictationViewController::postReport() {
    auto current = study();
    const std::optional<std::string> repository = current ? current->repositoryName() : std::nullopt;
    if (!repository) return;
    auto self = std::static_pointer_cast<BaseDictationViewController>(shared_from_this());
    base::Dictionary request{{PostReportRepositoryKey, *repository},
                             {PostReportDictionaryKey, _report->dictionaryRepresentation()},
                             {OperationTypeKey, static_cast<unsigned long long>(OrvixOperation::PostReportJSON)}};
    OrvixOperationService::getSharedInstance()->performOperationWithParams(request, self);
}

namespace {

bool isBlank(char c) { return base::kASCIIWhitespace.find(c) != std::string_view::npos; }

// The text with every run of white space one blank and none at the ends: an archive may rewrite line ends and
// trim what it stores.
std::string collapsed(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool blank = false;
    for (const char c : text) {
        if (isBlank(c)) {
            // A blank is only noted here and written before the next visible character, so runs at
            // either end leave nothing: "  a \r\n b " gives "a b".
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// The sections as the client reads a saved report back: each under its heading, upper-cased, in their order.
std::string asListed(const std::string& clinicalHistory, const std::string& findings, const std::string& impressions) {
    // An empty section keeps its heading, so a report without findings equals only a listed one
    // with nothing under FINDINGS. Once collapsed, the text reads "CLINICAL HISTORY a FINDINGS b
    // IMPRESSIONS c".
    return "\n\nCLINICAL HISTORY\n" + clinicalHistory + "\n\nFINDINGS\n" + findings + "\n\nIMPRESSIONS\n" + impressions;
}

}  // namespace

// Same means that the listed text is these sections under their headings, with or without a title
// line and white space aside. Close means that each section with text occurs somewhere in it, in
// whatever order. Letter case counts in both.
BaseDictationViewController::ListedReportMatch BaseDictationViewController::matchListedReport(
    const std::string& listedText, const std::string& clinicalHistory, const std::string& findings,
    const std::string& impressions) {
    const std::string expected = collapsed(asListed(clinicalHistory, findings, impressions));
    if (collapsed(listedText) == expected) return ListedReportMatch::Same;
    // The report's title heads the list's text ("\n\nREPORT\n", a heading, upper-cased): the sections follow it.
    const auto first = listedText.find_first_not_of(" \t\r\n");
    // When the text is blank there is no first line, and npos is passed on so that the title step
    // is skipped.
    const auto end = first == std::string::npos ? first : listedText.find('\n', first);
    if (end != std::string::npos) {
        const std::string_view title = std::string_view(listedText).substr(first, end - first);
        // A line without lower-case ASCII letters counts as a title: "REPORT" is dropped before
        // the second comparison, while a first line such as "Seen by phone" stays and the texts
        // remain different.
        const bool heading = std::none_of(title.begin(), title.end(), [](char c) { return c >= 'a' && c <= 'z'; });
        if (heading && collapsed(std::string_view(listedText).substr(end + 1)) == expected) return ListedReportMatch::Same;
    }
    const std::string text = collapsed(listedText);
    bool any = false;
    for (const auto* section : {&clinicalHistory, &findings, &impressions}) {
        const std::string words = collapsed(*section);
        // An empty section is passed over because empty text is found in any text. If all three
        // are empty, any stays false and the result is None, so an empty report is never called
        // similar.
        if (words.empty()) continue;
        if (text.find(words) == std::string::npos) return ListedReportMatch::None;
        any = true;
    }
    return any ? ListedReportMatch::Close : ListedReportMatch::None;
}

void BaseDictationViewController::didReceiveReportList(const base::Dictionary& info) {
    // The flag is cleared by the first answer and by resetReport, so a repeated list or one for a
    // discarded report cannot set off a post.
    if (!_awaitingReportList) return;
    _awaitingReportList = false;
    std::weak_ptr<BaseDictationViewController> weak =
        std::static_pointer_cast<BaseDictationViewController>(shared_from_this());
    // Handed on to whoever decides about sending anyway. It holds the form weakly because it may
    // be kept for some time, and sends nothing once the form has gone.
    auto submit = [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->submittingReportView()->startProgressMonitor();
        self->postReport();
    };
    const bool listed = info[OperationStatusKey].integerValue(-1) == static_cast<std::int64_t>(TOVOperationStatus::Success);
    // The same report: one of the study's reports holds every section, in order, as the server writes them. A
    // report that merely holds the same sentences (a stock phrase of an older report) is not it.
    ListedReportMatch best = ListedReportMatch::None;
    // A list that did not succeed is not read even if reports came with it, so best stays None and
    // the checks below decide.
    if (const base::Array* reports = listed ? info["StructuredReports"].array() : nullptr) {
        for (const auto& value : *reports) {
            const auto report = value.objectAs<StructuredReport>();
            if (!report || !report->reportText()) continue;
            const auto match = matchListedReport(*report->reportText(), _report->clinicalHistory().value_or(""),
                                                 _report->findings().value_or(""), _report->impressions().value_or(""));
            // best only climbs, from None to Close to Same: a similar report later in the list
            // does not hide an exact one found earlier.
            if (match == ListedReportMatch::Same || (match == ListedReportMatch::Close && best == ListedReportMatch::None))
                best = match;
        }
    }
    // The order of these checks matters. A copy found on the server settles the matter even while
    // the hold runs. The hold comes next, so neither a failed check nor a similar report can lead
    // to a second post before it ends. Only a list that was read and shows nothing alike goes
    // straight on to postReport.
    if (best == ListedReportMatch::Same) {
        reportReachedServer();
        didFindReportAlreadySaved();
        return;
    }
    // The first copy may still be on its way: nothing more is sent until it shows or the hold ends.
    if (repostIsHeld()) {
        didHoldRepost();
        return;
    }
    if (!listed) {
        didFailToCheckForSavedReport(submit);
        return;
    }
    if (best == ListedReportMatch::Close) {
        didFindSimilarReport(submit);
        return;
    }
    postReport();
}

void BaseDictationViewController::trashButtonWasClicked(const std::shared_ptr<ui::BarButtonItem>&) {
    // The draft is removed here because resetReport gives up only the claim and would leave the
    // file to be offered again.
    removeDraft();
    stopRecording();
    endSession();
    // Passing the trash button as the sender keeps closeReportView from toggling the delegate's
    // overlay.
    closeReportView(trashButton());
    resetReport();
}

void BaseDictationViewController::closeReportView(const std::shared_ptr<ui::BarButtonItem>& sender) {
    if (auto button = _dictationControlsController->reportButton()) button->setEnabled(true);
    if (hasActiveSession()) stopRecording();
    // The controls are taken from whichever controller holds them, which need not be this form.
    if (auto parent = _dictationControlsController->parentViewController())
        dismissContentViewController(*parent, _dictationControlsController);
    // Testing sender first keeps a null sender from matching a trash button that is itself null
    // because no view is loaded.
    const bool fromTrash = sender && sender == trashButton();
    std::weak_ptr<BaseDictationViewController> weak =
        std::static_pointer_cast<BaseDictationViewController>(shared_from_this());
    // The delegate is told from the completion block, once the dismissal has finished. The block
    // holds the form weakly, and if the form is gone by then nobody is told.
    dismissViewControllerAnimated(true, [weak, fromTrash] {
        auto self = weak.lock();
        if (!self || fromTrash) return;
        if (auto d = self->delegate()) d->toggleDictationOverlay();
    });
}

void BaseDictationViewController::dictationButtonPressed(const std::shared_ptr<ui::BarButtonItem>&) {
    // Controls shown under another parent are put away too, so the first press closes them there
    // and the next one opens them in this form.
    if (auto parent = _dictationControlsController->parentViewController())
        dismissContentViewController(*parent, _dictationControlsController);
    else
        showControlsViewController();
}

// ---- DictationWorkflowDelegate

void BaseDictationViewController::startOrEndDictationSession() {
    // Recording lies inside the session: it is stopped before the session ends and begun only
    // after the session has been asked to start.
    if (hasActiveSession()) {
        stopRecording();
        endSession();
    } else {
        startSession();
        startRecording();
    }
}

void BaseDictationViewController::pauseOrResumeDictationSession() {
    // Every state but paused leads to stopRecording, so it is also called when there is no session
    // at all.
    if (_sessionState == DictationSessionStatePaused)
        startRecording();
    else
        stopRecording();
}

void BaseDictationViewController::showReportView() {
    // The delegate is asked to bring the form up first; the controls are then moved into it from
    // wherever they were.
    if (auto d = delegate()) d->displayDictationViewController();
    showControlsViewController();
}

void BaseDictationViewController::processOperationResult(const base::Dictionary& result) {
    // Both kinds of answer arrive here, and this key marks a report list. It must return even when
    // its value is unusable: a list carries no post status and would be taken for a report that
    // was not sent.
    if (const base::Value* info = result.find(StructuredReportInfoResultKey)) {
        if (const base::Dictionary* dictionary = info->dictionary()) didReceiveReportList(*dictionary);
        return;
    }
    ReportSubmissionOutcome outcome;
    // An answer without a status code reads as not sent.
    outcome.statusCode = static_cast<long>(result[PostReportStatusCodeKey].integerValue(kNotSentStatus));
    outcome.answered = !result[PostReportNoAnswerKey].boolValue(false);
    // An answered 200 outweighs the mark: the report is then known to be saved and no doubt is
    // raised.
    outcome.mayHaveBeenSaved = result[PostReportMayHaveBeenSavedKey].boolValue(false) &&
                               !(outcome.answered && outcome.statusCode == 200);
    // Once in doubt, only a saved answer ends the doubt: a later failure says nothing of the earlier post.
    if (outcome.mayHaveBeenSaved) {
        _reportMayHaveBeenSaved = true;
        // The two times serve different ends: the monotonic one runs the hold in this process,
        // while the wall clock time goes into the draft, because a monotonic reading means nothing
        // after a restart.
        _repostHeldUntil = base::Clock::current()->monotonicSeconds() + repostHoldDelay();
        _reportDoubtedAt = base::wallNow().timeIntervalSince1970;
    }
    // The state is settled before didReceiveSubmitResponse runs, so code there that asks
    // hasUnsavedReport or repostIsHeld gets the answer for the finished submission.
    if (outcome.answered && outcome.statusCode == 200) reportReachedServer();
    didReceiveSubmitResponse(outcome);
}

}  // namespace orvix
