#include "Orvix/StudyBrowser/OrvixStudyContentViewController.h"

#include <cstdlib>

#include "Orvix/Appearance/BrandingStyle.h"
#include "Orvix/Logging/Logger.h"
#include "Orvix/Preferences/UserPreferences.h"
#include "Orvix/Configuration/Utilities.h"
#include "Orvix/Models/Folder.h"
#include "Orvix/Models/NonDicomInstance.h"
#include "Orvix/Models/PatientInfoFormatter.h"
#include "Orvix/Models/Series.h"
#include "Orvix/Models/StudyContentViewModel.h"
#include "Orvix/Models/Study.h"
#include "Orvix/Models/StudyViewModel.h"
#include "Orvix/OperationRequests/OrvixOperation.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Orvix/Services/AppServices.h"
#include "Orvix/TovUIElements/OrvixWorkflowControllerDelegate.h"
#include "Orvix/StudyBrowser/OrvixStudyContentTableViewCell.h"
#include "Orvix/StudyBrowser/StudyContentManager.h"
#include "Orvix/StudyBrowser/StudyDataController.h"
#include "Orvix/StudyBrowser/StudyListDataSource.h"
#include "platform/base/Bundle.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"

namespace orvix {

using namespace zentile;

namespace {

std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

constexpr int kThumbnailTag = 5;
const char* const KeyObjectType = "KO";

bool isKeyObject(const Series& series) {
    const auto model = series.getStudyContentViewModel();
    return model && model->type() == KeyObjectType;
}

base::Array objectsOf(const std::vector<std::shared_ptr<Series>>& series) { return base::Array(series.begin(), series.end()); }

void addTexts(std::optional<std::set<std::string>>& set, const base::Value& values) {
    if (!set) set.emplace();
    if (const base::Array* array = values.array())
        for (const auto& value : *array)
            if (auto text = value.text()) set->insert(*text);
}

}  // namespace

std::shared_ptr<OrvixStudyContentViewController> OrvixStudyContentViewController::create(
    const std::shared_ptr<StudyDataController>& controller) {
    auto screen = std::shared_ptr<OrvixStudyContentViewController>(new OrvixStudyContentViewController());
    screen->_studyDataController = controller;
    return screen;
}

std::shared_ptr<OrvixOperationServiceClientProtocol> OrvixStudyContentViewController::asClient() {
    return std::static_pointer_cast<OrvixOperationServiceClientProtocol>(
        std::static_pointer_cast<OrvixStudyContentViewController>(shared_from_this()));
}

bool OrvixStudyContentViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "OrvixStudyContentViewController" || ui::ViewController::isKindOfClassNamed(name);
}

// ---------------------------------------------------------------------------------------------------- filling

void OrvixStudyContentViewController::setSeries(const std::vector<std::shared_ptr<Series>>& series,
                                                const std::vector<std::shared_ptr<NonDicomInstance>>& documents,
                                                const std::string& studyIdentifier, Completion completion) {
    auto dataController = studyDataController();
    if (!dataController) return;
    loadViewIfNeeded();  // the bar that shows the patient's name
    _studyIdentifier = studyIdentifier;
    auto study = dataController->studyListDataSource()->studyWithIdentifier(studyIdentifier);
    if (auto bar = navigationBar(); bar && bar->topItem())
        bar->topItem()->setTitle(study ? study->getStudyViewModel()->patientName().value_or("") : std::string());
    _studyContentManager = dataController->studyContentManagerForKey(studyIdentifier);
    _studyContentManager->clearAll();

    std::vector<std::shared_ptr<Series>> keyObjects;
    std::vector<std::shared_ptr<Series>> others;
    for (const auto& item : series) (isKeyObject(*item) ? keyObjects : others).push_back(item);

    std::optional<base::Dictionary> koQuery;
    if (!series.empty()) {
        if (!keyObjects.empty() && !others.empty()) koQuery = getKOQueryParamsFromKOSeries(keyObjects);
        _studyContentManager->setStudy(study);
    } else {
        _studyContentManager->setStudy(documents.empty() ? nullptr : study);
    }
    _studyContentManager->setSeriesFromArray(others, documents, std::move(completion));
    if (koQuery) findKOReferencedSeriesforArray(keyObjects, *koQuery, studyIdentifier);
}

void OrvixStudyContentViewController::refreshTableView() {
    auto table = tableView();
    if (!table) return;
    table->reloadData();
    auto target = delegate();
    if (!target || !_studyContentManager) return;
    for (const auto& row : target->getIndexPathsToSelectForStudyContent(_studyContentManager))
        table->selectRowAtIndexPath(row, false, ui::TableViewScrollPosition::None);
}

// ---------------------------------------------------------------------------------------------------- thumbnails

void OrvixStudyContentViewController::loadMissingThumbnails() {
    if (!UserPreferences::shouldShowThumbnails() || !_studyContentManager) return;
    auto services = AppServices::applicationDelegate();
    if (!services) return;
    const auto& cache = services->thumbnailCache();
    SeriesDataSource::ItemList missing;
    missing.reserve(10);
    for (const auto& item : _studyContentManager->seriesDataSource()->seriesArray()) {
        const auto model = item ? item->getStudyContentViewModel() : nullptr;
        if (!model || !cache.count(model->uid().value_or(""))) missing.push_back(item);
    }
    loadThumbnailsForSeriesList(missing);
}

void OrvixStudyContentViewController::loadThumbnailsForSeriesList(const SeriesDataSource::ItemList& items) {
    std::vector<std::shared_ptr<base::Object>> objects;
    for (const auto& item : items)
        if (auto object = std::dynamic_pointer_cast<base::Object>(item)) objects.push_back(std::move(object));
    const base::Dictionary request{{OperationTypeKey, static_cast<std::uint64_t>(OrvixOperation::Thumbnails)},
                                   {"Series", base::Array(objects.begin(), objects.end())}};
    OrvixOperationService::getSharedInstance()->performOperationWithParams(request, asClient());
}

void OrvixStudyContentViewController::onThumbnailOperationFinished(const base::Dictionary& result) {
    const base::Value& status = result[OperationStatusKey];
    auto image = result["Image"].objectAs<ui::Image>();
    auto item = std::dynamic_pointer_cast<StudyContentViewModelConverter>(result["StudyContent"].object());
    if (!status.isNumber() || status.integerValue(1) != 0 || !image || !item) return;
    const auto model = item->getStudyContentViewModel();
    if (!model || !model->uid() || model->uid()->empty()) return;
    auto services = AppServices::applicationDelegate();
    if (!services) return;
    services->thumbnailCache().insert(*model->uid(), image);
    refreshTableView();
}

// ---------------------------------------------------------------------------------------------------- key objects

base::Dictionary OrvixStudyContentViewController::getKOQueryParamsFromKOSeries(
    const std::vector<std::shared_ptr<Series>>& koSeries) const {
    base::Dictionary queries;
    for (const auto& series : koSeries) {
        const auto& uid = series->studyInstanceUID();
        if (!uid || queries.find(*uid)) continue;
        base::Dictionary query{{"StudyInstanceUID", *uid}};
        query.set("DicomRepository", series->repositoryName().value_or(""));
        if (series->accessionNumber()) query.set("AccessionNumber", *series->accessionNumber());
        if (series->patientID()) query.set("PatientID", *series->patientID());
        queries.set(*uid, std::move(query));
    }
    return queries;
}

void OrvixStudyContentViewController::findKOReferencedSeriesforArray(const std::vector<std::shared_ptr<Series>>& koSeries,
                                                                     const base::Dictionary& queryParams,
                                                                     const std::string& studyIdentifier) {
    const std::vector<std::shared_ptr<Study>> items(koSeries.begin(), koSeries.end());
    for (const auto& [uid, value] : queryParams) {
        const base::Dictionary* params = value.dictionary();
        if (!params) continue;
        std::vector<std::shared_ptr<Series>> ofStudy;
        for (const auto& study : Utilities::seriesWithStudyInstanceUID(uid, items))
            if (auto series = std::dynamic_pointer_cast<Series>(study)) ofStudy.push_back(std::move(series));
        loadKeyObjectListWithURLParams(*params, ofStudy, studyIdentifier);
    }
}

void OrvixStudyContentViewController::loadKeyObjectListWithURLParams(const base::Dictionary& params,
                                                                     const std::vector<std::shared_ptr<Series>>& koSeries,
                                                                     const std::string& studyIdentifier) {
    const base::Dictionary request{{OperationTypeKey, static_cast<std::uint64_t>(OrvixOperation::KeyObjects)},
                                   {OperationParamsKey, params},
                                   {"Identifier", studyIdentifier},
                                   {"Series", objectsOf(koSeries)}};
    OrvixOperationService::getSharedInstance()->performOperationWithParams(request, asClient());
}

void OrvixStudyContentViewController::onLoadKeyObjectsListOperationFinished(const base::Dictionary& result) {
    auto dataController = studyDataController();
    const auto identifier = result["Identifier"].text();
    const auto& managers = dataController ? dataController->studyContentManagers() : StudyDataController::ManagerTable{};
    const auto found = identifier ? managers.find(*identifier) : managers.end();
    if (found == managers.end()) {
        // Every key-object request names a study whose content manager exists.
        Logger::logError("There should always be a data source");
        return;
    }
    const auto& dataSource = found->second->seriesDataSource();
    addTexts(dataSource->mutableReferencedSeries(), result["ReferencedSeries"]);
    addTexts(dataSource->mutableKoReferencedSopInstanceUID(), result["ReferencedSOP"]);
    const base::Dictionary* counts = result["ReferencedSeriesCount"].dictionary();
    SeriesDataSource::SeriesList referencing;
    if (const base::Array* series = result["Series"].array()) {
        for (const auto& value : *series) {
            auto item = value.objectAs<Series>();
            if (!item) continue;
            const auto count = counts && item->seriesInstanceUID() ? (*counts)[*item->seriesInstanceUID()].text()
                                                                   : std::nullopt;
            item->setNumberOfSeriesRelatedInstances(count);
            if (count && *count != "0") referencing.push_back(item);
        }
    }
    dataSource->addKOSeriesFromArray(referencing);
    if (found->second == _studyContentManager) refreshTableView();
}

void OrvixStudyContentViewController::processOperationResult(const base::Dictionary& result) {
    if (const base::Dictionary* info = result["KOListInfo"].dictionary())
        onLoadKeyObjectsListOperationFinished(*info);
    else if (const base::Dictionary* thumbnail = result["ThumbnailInfo"].dictionary())
        onThumbnailOperationFinished(*thumbnail);
}

// ---------------------------------------------------------------------------------------------------- buttons

void OrvixStudyContentViewController::backButtonPressed(std::shared_ptr<base::Object>) {
    _studyContentManager.reset();
    refreshTableView();
    if (auto workflow = workFlowDelegate()) workflow->dismissPresentedViewController(*this);
}

void OrvixStudyContentViewController::relatedStudiesButtonPressed(std::shared_ptr<base::Object>) {
    if (auto workflow = workFlowDelegate())
        workflow->performAction({{WorkflowActionTypeKey, static_cast<std::int64_t>(1)},
                                 {"SearchParameters", getRelatedStudiesParameters()}});
}

base::Dictionary OrvixStudyContentViewController::getRelatedStudiesParameters() const {
    base::Dictionary parameters;
    auto dataController = studyDataController();
    auto study = dataController && _studyIdentifier
                     ? dataController->studyListDataSource()->studyWithIdentifier(*_studyIdentifier)
                     : nullptr;
    // The study's own values, as the server gave them (not their display forms).
    auto query = [&parameters](const auto& record) {
        const std::pair<const char*, std::optional<std::string>> fields[] = {
            {"PatientID", record.patientID()},
            {"PatientName", record.patientName()},
            {"PatientBirthDate", record.patientBirthDate()},
            {"PatientSex", record.patientSex()},
            {"IssuerOfPatientID", record.issuerOfPatientID()},
        };
        for (const auto& [key, value] : fields)
            if (value) parameters.set(key, *value);
    };
    if (auto record = std::dynamic_pointer_cast<Study>(study))
        query(*record);
    else if (auto folder = std::dynamic_pointer_cast<Folder>(study))
        query(*folder);
    return parameters;
}

// ---------------------------------------------------------------------------------------------------- the screen

void OrvixStudyContentViewController::loadView() {
    auto views = makeStudyContentScreenViews("studyContentView");
    _navigationBar = views.bar;
    _tableView = views.table;
    setView(views.root);
}

void OrvixStudyContentViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    BrandingStyle::applyViewStyle(*view());
    auto self = std::static_pointer_cast<OrvixStudyContentViewController>(shared_from_this());
    if (auto table = tableView())
        configureStudyContentTable(*table, std::static_pointer_cast<ui::TableViewDataSource>(self),
                                   std::static_pointer_cast<ui::TableViewDelegate>(self), kRowHeight);
    view()->setAutoresizingMask(ui::AutoresizingFlexibleHeight);
    if (auto item = navigationBar()->topItem()) {
        item->setLeftBarButtonItem(ui::BarButtonItem::create(
            localized("Studies"), ui::BarButtonItemStyle::Plain, self,
            base::Selector(&OrvixStudyContentViewController::backButtonPressed, "backButtonPressed")));
        auto related = ui::BarButtonItem::create(
            localized("Related Studies"), ui::BarButtonItemStyle::Plain, self,
            base::Selector(&OrvixStudyContentViewController::relatedStudiesButtonPressed, "relatedStudiesButtonPressed"));
        item->setRightBarButtonItem(related);
        _relatedStudiesBarButton = related;
    }
}

void OrvixStudyContentViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    refreshTableView();
    loadMissingThumbnails();
}

void OrvixStudyContentViewController::traitCollectionDidChange(const ui::TraitCollection& previous) {
    ui::ViewController::traitCollectionDidChange(previous);
    auto services = AppServices::applicationDelegate();
    const bool multitasking = services && services->isMultitasking();
    view()->setAutoresizingMask(multitasking ? ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight
                                             : ui::AutoresizingFlexibleHeight);
}

// ---------------------------------------------------------------------------------------------------- table

long OrvixStudyContentViewController::numberOfSectionsInTableView(ui::TableView&) {
    return _studyContentManager ? static_cast<long>(_studyContentManager->numberOfSections()) : 0;
}

long OrvixStudyContentViewController::tableViewNumberOfRowsInSection(ui::TableView&, long section) {
    return _studyContentManager ? static_cast<long>(_studyContentManager->countForSection(section)) : 0;
}

std::optional<std::string> OrvixStudyContentViewController::tableViewTitleForHeaderInSection(ui::TableView&, long section) {
    if (!_studyContentManager || _studyContentManager->countForSection(section) == 0) return std::nullopt;
    return _studyContentManager->titleForHeaderInSection(section);
}

std::optional<double> OrvixStudyContentViewController::tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                                                       const ui::IndexPath&) {
    return kRowHeight;
}

std::optional<double> OrvixStudyContentViewController::tableViewHeightForHeaderInSection(ui::TableView&, long section) {
    return _studyContentManager && _studyContentManager->countForSection(section) > 0 ? kHeaderHeight : kEmptyHeight;
}

std::optional<double> OrvixStudyContentViewController::tableViewHeightForFooterInSection(ui::TableView&, long) {
    return kEmptyHeight;
}

std::shared_ptr<ui::TableViewCell> OrvixStudyContentViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    auto cell = std::static_pointer_cast<OrvixStudyContentTableViewCell>(
        tableView.dequeueReusableCellWithIdentifier(OrvixStudyContentTableViewCellIdentifier, indexPath));
    BrandingStyle::applyCellBackgroundStyle(*cell);
    const auto item = _studyContentManager ? _studyContentManager->objectAtIndexPath(indexPath) : nullptr;
    const auto model = item ? item->getStudyContentViewModel() : nullptr;
    if (!model) return cell;
    cell->dateLabel()->setText(PatientInfoFormatter::formatDateTimeTogetherfromDate(model->date(), model->time()));
    cell->institutionlabel()->setText(PatientInfoFormatter::formatMetadataString(model->institution()));
    cell->modalityLabel()->setText(PatientInfoFormatter::formatMetadataString(model->type()));
    const bool keyObject = model->type() == KeyObjectType;
    const std::string description = keyObject ? PatientInfoFormatter::formatMetadataKODescription(model->contentDescription())
                                              : PatientInfoFormatter::formatMetadataDescription(model->contentDescription());
    if (model->seriesNumber() && *model->seriesNumber() != "0")
        cell->descriptionLabel()->setText(std::to_string(std::atoi(model->seriesNumber()->c_str())) + ": " + description);
    else
        cell->descriptionLabel()->setText(description);
    const auto& count = model->numberOfSeriesRelatedInstances();
    cell->imagesLabel()->setText(count ? "(" + *count + ")" : std::string());
    if (UserPreferences::shouldShowThumbnails()) {
        cell->thumbnailView()->setImage(model->thumbnailImage());
        cell->thumbnailView()->setTag(kThumbnailTag);
        cell->thumbnailViewWidthConstraint()->setConstant(OrvixStudyContentTableViewCell::kThumbnailWidth);
    } else {
        cell->thumbnailView()->setImage(nullptr);
        cell->thumbnailViewWidthConstraint()->setConstant(0);
    }
    const auto& referenced = _studyContentManager->seriesDataSource()->referencedSeries();
    const bool marked = !keyObject && referenced && model->uid() && referenced->count(*model->uid());
    cell->koReferenceView()->setImage(marked ? ui::Image::imageNamed("KOIcon") : nullptr);
    auto target = delegate();
    const bool stacks = target && target->containsMultipleImageStacksAtIndexPath(indexPath, _studyContentManager);
    cell->setAccessoryType(stacks ? ui::TableViewCellAccessoryType::DisclosureIndicator : ui::TableViewCellAccessoryType::None);
    cell->setNeedsLayout();
    return cell;
}

void OrvixStudyContentViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                                                       const ui::IndexPath& indexPath) {
    chooseRow(tableView, indexPath);
}

void OrvixStudyContentViewController::tableViewDidDeselectRowAtIndexPath(ui::TableView& tableView,
                                                                         const ui::IndexPath& indexPath) {
    tableView.selectRowAtIndexPath(indexPath, false, ui::TableViewScrollPosition::None);
    chooseRow(tableView, indexPath);
}

void OrvixStudyContentViewController::chooseRow(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    auto target = delegate();
    if (!target) return;
    // In split mode the split-selection popover decides where the row goes; the row does not stay selected.
    if (target->isInSplitMode()) tableView.deselectRowAtIndexPath(indexPath, false);
    target->didSelectSeriesWithIndexPath(indexPath, _studyContentManager);
    refreshTableView();
}

}  // namespace orvix
