// The road from a chosen item of a study's content to the viewer: which cell receives it in a split layout, whether
// a series with several image stacks first shows its stacks, whether an active dictation must be discarded first,
// and the tracker's record of what each cell shows. The loading itself is the delegate's (the app controller's).
#include <stdexcept>

#include "Orvix/Logging/Logger.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/ImagingSession/ImagingServiceControllerDelegate.h"
#include "Orvix/Models/Instance.h"
#include "Orvix/Models/NonDicomInstance.h"
#include "Orvix/Models/Series.h"
#include "Orvix/Models/StructuredReport.h"
#include "Orvix/Models/StudyContentViewModel.h"
#include "Orvix/Models/StudyManager.h"
#include "Orvix/Models/StudyViewModel.h"
#include "Orvix/Models/StudyViewModelConverter.h"
#include "Orvix/Models/Volume.h"
#include "Orvix/Servers/Server.h"
#include "Orvix/SessionControl/SessionController.h"
#include "Orvix/StudyBrowser/OrvixStudyBrowserViewController.h"
#include "Orvix/StudyBrowser/OrvixStudyBrowserViewControllerDelegate.h"
#include "Orvix/StudyBrowser/SRSeriesDataSource.h"
#include "Orvix/StudyBrowser/StudyContentManager.h"
#include "Orvix/StudyBrowser/StudyDataController.h"
#include "Orvix/TovUIElements/ContentControllerPresentation.h"
#include "Zentile/Utility/ZTGuid.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/OrvixStudyContentInImageViewerTracker.h"
#include "Orvix/Viewer/OrvixTrackedStudyInfo.h"
#include "Orvix/Viewer/TOVLayout.h"
#include "Orvix/Viewer/TOVViewInfo.h"
#include "platform/net/PercentEncoding.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/View.h"

namespace orvix {

using namespace zentile;

namespace {

// Everything but the unreserved characters percent-encoded: the value can add no path segment, query parameter or
// fragment wherever it goes.
std::string strictlyEncoded(std::string_view text) {
    // The predicate names the bytes that stay as they are. The ranges are written out so that the
    // locale plays no part, and the unsigned type puts the bytes of non-ASCII UTF-8 above every
    // range, so they are encoded. For example, "a&b" becomes "a%26b", while a UID such as "1.2.3"
    // is unchanged.
    return net::addingPercentEncoding(text, [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == '_' || c == '~';
    });
}

// Null stands for a missing manager as well as for a manager without a study, so callers have a
// single case to handle.
std::shared_ptr<StudyViewModel> studyViewModelOf(const std::shared_ptr<StudyContentManager>& manager) {
    return manager && manager->study() ? manager->study()->getStudyViewModel() : nullptr;
}

std::optional<std::string> studyKeyOf(const std::shared_ptr<StudyContentManager>& manager) {
    if (!manager || !manager->study()) return std::nullopt;
    return manager->study()->getIdentifierKey();
}

// To record an item in a tracked study: its row, its study's key, the patient and the study's view model.
void record(OrvixTrackedStudyInfo& info, const ui::IndexPath& indexPath,
            const std::shared_ptr<StudyContentManager>& manager) {
    // Overwrites what the entry held, and clears the name and model when the study has none, so no
    // patient of an earlier item remains. The image stack name is left alone. The patient's name
    // has to be read before the model is moved into the entry on the last line.
    info.setSeriesIndexPath(indexPath);
    info.setStudyIdentifierKey(studyKeyOf(manager));
    auto model = studyViewModelOf(manager);
    info.setPatientName(model ? model->patientName() : std::nullopt);
    info.setStudyViewModel(std::move(model));
}

std::string textOrEmpty(const std::optional<std::string>& text) { return text.value_or(std::string()); }

}  // namespace

// ---------------------------------------------------------------------------------------------------- choices

void OrvixStudyBrowserViewController::didSelectSeriesWithIndexPath(const ui::IndexPath& indexPath,
                                                                   const std::shared_ptr<StudyContentManager>& studyContentManager) {
    // The cases are tried in a fixed order: several stacks lead to the stack list, a split layout
    // leads to the popover, an active dictation leads to the alert, and what remains is loaded at
    // once. In the first three the item is not loaded here, and the tracked studies are not
    // changed either.
    if (!studyContentManager) return;
    auto item = studyContentManager->objectAtIndexPath(indexPath);
    std::vector<std::shared_ptr<Volume>> stacks;
    // The stacks are looked up by the series UID. Without a service controller, a study manager, a
    // model or a UID the list stays empty, and the item is treated as one without a choice of
    // stacks.
    if (item && _imagingServiceController && _imagingServiceController->studyManager()) {
        auto model = item->getStudyContentViewModel();
        if (model && model->uid())
            if (auto volumes = _imagingServiceController->studyManager()->volumesForSeriesUID(*model->uid())) stacks = *volumes;
    }
    const bool inSeriesSection = studyContentManager->seriesDataSource()->isIndexPathInSeriesSection(indexPath);
    // The popover is meant for rows of the series section. A report picked in a split layout goes
    // on to the steps below without the question.
    const bool splitChoicePending = isInSplitMode() && inSeriesSection && _splitSelectionViewController;
    const auto target = delegate();

    if (stacks.size() >= 2) {
        // The chooser is given the row and the manager already here because didSelectVolume later
        // sets the volume and the manager but not the row. didSelectSplitSelectionWithIndex needs
        // this row to record which series the chosen half shows.
        if (_splitSelectionViewController) {
            _splitSelectionViewController->setSeriesIndexPath(indexPath);
            _splitSelectionViewController->setStudyContentManager(studyContentManager);
        }
        const auto& stacksScreen = imageStacksViewController();
        stacksScreen->setImageStacks(stacks);
        showContentViewController(*this, stacksScreen);
        if (target) target->closeDictation();
        return;
    }
    if (splitChoicePending) {
        _splitSelectionViewController->setStudyContentManager(studyContentManager);
        _splitSelectionViewController->setSeriesIndexPath(indexPath);
        // A volume takes precedence over the row when the answer arrives, so one left from an
        // earlier stack pick must be cleared, or it would be loaded instead of this series.
        // showSplitSelectionPopover also uses the volume to choose the table it points at.
        _splitSelectionViewController->setVolume(nullptr);
        showSplitSelectionPopover();
        return;
    }
    auto viewer = _imagingServiceController ? _imagingServiceController->delegate() : nullptr;
    // Without a viewer there is nothing to ask, and loading goes ahead. If the viewer refuses, the
    // pick is parked in the tracker before the alert is shown, since the handler passes no item to
    // the delegate. The handler holds the delegate weakly and does nothing if it has gone by the
    // time the user answers.
    if (viewer && !viewer->canLoadNewimage(std::dynamic_pointer_cast<base::Object>(item))) {
        _studyContentInImageViewerTracker->setPendingSeriesIndexPath(indexPath);
        _studyContentInImageViewerTracker->setPendingStudyIdentifierKey(studyKeyOf(studyContentManager));
        _studyContentInImageViewerTracker->setPendingStudyContentManager(studyContentManager);
        std::weak_ptr<OrvixStudyBrowserViewControllerDelegate> weakTarget = _delegate;
        showDictationAlertForStudyChangedWithHandler([weakTarget] {
            if (auto answer = weakTarget.lock()) answer->endDictationAndLoadSeries();
        });
        return;
    }
    // The null cell leaves the receiving cell unnamed, as no half was chosen.
    loadItemAtIndexPath(indexPath, studyContentManager, nullptr);
    // Items outside the series section leave the first tracked study as it was, so its row is
    // still the one considered for highlighting. The entry is created on first use.
    if (inSeriesSection) {
        if (!_studyContentInImageViewerTracker->firstTrackedStudy())
            _studyContentInImageViewerTracker->setFirstTrackedStudy(OrvixTrackedStudyInfo::create());
        record(*_studyContentInImageViewerTracker->firstTrackedStudy(), indexPath, studyContentManager);
    }
    if (target) target->closeDictation();
}

// Uses the same lookup and the same limit of two stacks as didSelectSeriesWithIndexPath, so the
// two must change together. Anything missing on the way to the volumes counts as a single stack.
bool OrvixStudyBrowserViewController::containsMultipleImageStacksAtIndexPath(
    const ui::IndexPath& indexPath, const std::shared_ptr<StudyContentManager>& studyContentManager) {
    if (!studyContentManager || !_imagingServiceController || !_imagingServiceController->studyManager()) return false;
    auto item = studyContentManager->objectAtIndexPath(indexPath);
    auto model = item ? item->getStudyContentViewModel() : nullptr;
    if (!model || !model->uid()) return false;
    auto volumes = _imagingServiceController->studyManager()->volumesForSeriesUID(*model->uid());
    return volumes && volumes->size() > 1;
}

void OrvixStudyBrowserViewController::didSelectVolume(const std::shared_ptr<Volume>& volume, const ui::IndexPath& indexPath) {
    if (!volume) return;
    // In a split layout the volume is handed to the chooser and its manager is found through the
    // volume's own study key. The row given here is not stored: the chooser keeps the series row
    // it got when the stack list was opened. Without a chooser the volume is loaded as in an
    // undivided layout.
    if (isInSplitMode() && _splitSelectionViewController) {
        _splitSelectionViewController->setStudyContentManager(
            _studyDataController->studyContentManagerForKey(volume->hashedStudyKey()));
        _splitSelectionViewController->setVolume(volume);
        showSplitSelectionPopover();
        return;
    }
    auto viewer = _imagingServiceController ? _imagingServiceController->delegate() : nullptr;
    if (viewer && !viewer->canLoadNewimage(volume)) {
        // The alert is answered later, so the volume and the row are captured by value and the
        // browser weakly, which keeps a pending alert from holding the browser alive. Dictation is
        // ended before the load begins. Unlike the series case, the pick travels in the handler
        // and not through the tracker's pending fields.
        std::weak_ptr<OrvixStudyBrowserViewController> weak =
            std::static_pointer_cast<OrvixStudyBrowserViewController>(shared_from_this());
        showDictationAlertForStudyChangedWithHandler([weak, volume, indexPath] {
            auto self = weak.lock();
            if (!self) return;
            if (auto answer = self->delegate()) answer->endDictation();
            self->loadVolume(volume, indexPath);
        });
        return;
    }
    loadVolume(volume, indexPath);
}

void OrvixStudyBrowserViewController::loadVolume(const std::shared_ptr<Volume>& volume, const ui::IndexPath& indexPath) {
    if (!volume) return;
    // The tracker is brought up to date before the delegate is called, so code that runs during
    // the load already finds this volume's study there. The key comes from the volume itself and
    // is recorded even if no manager is found for it; the name and the model are then cleared.
    auto& tracker = *_studyContentInImageViewerTracker;
    if (!tracker.firstTrackedStudy()) tracker.setFirstTrackedStudy(OrvixTrackedStudyInfo::create());
    const auto& first = tracker.firstTrackedStudy();
    first->setSeriesIndexPath(indexPath);
    first->setStudyIdentifierKey(volume->hashedStudyKey());
    auto model = studyViewModelOf(_studyDataController->studyContentManagerForKey(volume->hashedStudyKey()));
    first->setPatientName(model ? model->patientName() : std::nullopt);
    first->setStudyViewModel(std::move(model));
    if (auto target = delegate()) target->didSelectVolume(volume, nullptr);
}

// ---------------------------------------------------------------------------------------------------- split popover

void OrvixStudyBrowserViewController::showSplitSelectionPopover() {
    const auto& chooser = _splitSelectionViewController;
    if (!chooser) return;
    // A screen shown by the browser is presented by its top-most parent.
    std::shared_ptr<ui::ViewController> host = std::static_pointer_cast<ui::ViewController>(shared_from_this());
    while (auto parent = host->parentViewController()) host = parent;
    // Nothing is presented while the browser or its top-most parent already presents a screen, or
    // while the chooser is open. The callers have stored the new pick by then, so an open chooser
    // answers for the latest one.
    if (presentedViewController() || host->presentedViewController() || chooser->presentingViewController()) return;
    std::shared_ptr<ui::TableViewCell> anchor;
    // A volume was picked in the stack list and a series in the content list, so the popover
    // points at the matching table. A missing table, selection or cell leaves the anchor null, and
    // the popover then points at the browser's whole view.
    if (chooser->volume()) {
        const auto& stacks = imageStacksViewController();
        auto table = stacks->tableView();
        if (table && stacks->selectedVolumeIndexPath()) anchor = table->cellForRowAtIndexPath(*stacks->selectedVolumeIndexPath());
    } else if (chooser->seriesIndexPath()) {
        auto table = studyContentViewController()->tableView();
        if (table) anchor = table->cellForRowAtIndexPath(*chooser->seriesIndexPath());
    }
    chooser->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    chooser->setDelegate(std::static_pointer_cast<OrvixSplitSelectionViewControllerDelegate>(
        std::static_pointer_cast<OrvixStudyBrowserViewController>(shared_from_this())));
    // Source, delegate and arrows are all set before the chooser is presented at the end.
    auto popover = chooser->popoverPresentationController();
    if (anchor) {
        popover->setSourceView(anchor);
        popover->setSourceRect(anchor->bounds());
    } else {
        popover->setSourceView(view());
        popover->setSourceRect(view()->bounds());
    }
    popover->setDelegate(std::static_pointer_cast<ui::PopoverPresentationControllerDelegate>(
        std::static_pointer_cast<OrvixStudyBrowserViewController>(shared_from_this())));
    const auto parent = parentViewController();
    // A browser as wide as its parent leaves no room beside it, so the popover goes above or below
    // the row. A narrower one gets a left arrow, which puts the popover to the right of the row:
    // 320 of 1024 points gives the left arrow, 1024 of 1024 gives up or down. Without a parent the
    // left arrow is used as well.
    const bool fullWidth = parent && parent->view() && view()->bounds().size.width >= parent->view()->bounds().size.width;
    popover->setPermittedArrowDirections(fullWidth ? ui::PopoverArrowDirectionUp | ui::PopoverArrowDirectionDown
                                                   : ui::PopoverArrowDirectionLeft);
    presentViewController(chooser, true);
}

void OrvixStudyBrowserViewController::dismissSplitSelectionPopover() {
    const auto& chooser = _splitSelectionViewController;
    // The check makes a call without an open popover harmless, so the notification and the answer
    // to the chooser can both come here in either order.
    if (chooser && chooser->presentingViewController()) chooser->dismissViewControllerAnimated(true);
}

void OrvixStudyBrowserViewController::OnDismissSplitSelectionPopover(const base::Notification&) {
    dismissSplitSelectionPopover();
}

ui::ModalPresentationStyle OrvixStudyBrowserViewController::adaptivePresentationStyleForPresentationController(
    ui::PopoverPresentationController&, const ui::TraitCollection&) {
    // None keeps the chooser a small popover in narrow windows, where the platform would otherwise
    // adapt it to a full screen.
    return ui::ModalPresentationStyle::None;
}

void OrvixStudyBrowserViewController::didSelectSplitSelectionWithIndex(long index) {
    const auto& chooser = _splitSelectionViewController;
    // The index is checked before anything else because it is later cast to an unsigned type and
    // used to pick a view. Another value leaves the popover open and loads nothing.
    if (!chooser || (index != 0 && index != 1)) return;
    // The guid stays null when there is no layout, when the layout has too few views or when the
    // view has no info. The item is still loaded then, with no cell named. For example, index 1 in
    // a layout with a single view ends this way.
    ZTGuid::Ref cellGuid;
    auto layoutController = _imagingServiceController ? _imagingServiceController->layoutController() : nullptr;
    const auto& layout = layoutController ? layoutController->layout() : nullptr;
    if (layout && static_cast<std::size_t>(index) < layout->viewsInLayout().size()) {
        const auto& view = layout->viewsInLayout()[static_cast<std::size_t>(index)];
        if (view && view->viewInfo()) cellGuid = view->viewInfo()->cellguid();
    }
    // Both are copied before the load, so a change to the chooser made while the delegate runs
    // cannot alter what is recorded afterwards.
    const auto manager = chooser->studyContentManager();
    const auto indexPath = chooser->seriesIndexPath();
    if (const auto volume = chooser->volume()) {
        if (auto target = delegate()) target->didSelectVolume(volume, cellGuid);
    } else if (indexPath) {
        loadItemAtIndexPath(*indexPath, manager, cellGuid);
    }
    // Half 0 is kept in the first tracked study and half 1 in the second, so a pick for one half
    // leaves the other's record as it was. For a volume the row is that of its series, stored when
    // the stack list was opened.
    if (indexPath) {
        auto& tracker = *_studyContentInImageViewerTracker;
        auto info = index == 0 ? tracker.firstTrackedStudy() : tracker.secondTrackedStudy();
        if (!info) {
            info = OrvixTrackedStudyInfo::create();
            if (index == 0) tracker.setFirstTrackedStudy(info);
            else tracker.setSecondTrackedStudy(info);
        }
        record(*info, *indexPath, manager);
    }
    // Closing comes last, and also when there was neither a volume nor a row to load.
    dismissSplitSelectionPopover();
}

// ---------------------------------------------------------------------------------------------------- loading

void OrvixStudyBrowserViewController::loadItemAtIndexPath(const ui::IndexPath& indexPath,
                                                          const std::shared_ptr<StudyContentManager>& studyContentManager,
                                                          const std::shared_ptr<ZTGuid>& cellGuid) {
    if (!studyContentManager) return;
    // Remembered before it is known whether anything can be shown; the check for an empty study
    // further down takes it back.
    _lastLoadedStudyContentManager = studyContentManager;
    const auto& dataSource = studyContentManager->seriesDataSource();
    const bool inSeriesSection = dataSource->isIndexPathInSeriesSection(indexPath);
    // Just the items outside the series section mark the study as loaded here. A study without a
    // key is left unmarked.
    if (!inSeriesSection)
        if (auto key = studyKeyOf(studyContentManager)) _studyDataController->markStudyAsLoadedWithKey(*key);
    auto item = studyContentManager->objectAtIndexPath(indexPath);
    // Section numbers of the data source are compared as unsigned values. A negative section would
    // wrap to a huge number, so the comparisons below first test that the section is not negative.
    const auto section = static_cast<std::uint64_t>(indexPath.section);
    // Structured report sections exist in this kind of data source alone, so with another kind the
    // step is passed over. An item of the wrong type becomes null in the cast, and
    // loadStructuredReport logs it.
    if (auto reports = std::dynamic_pointer_cast<SRSeriesDataSource>(dataSource)) {
        if (indexPath.section >= 0 &&
            (section == reports->structuredReportSection() || section == reports->risReportSection())) {
            loadStructuredReport(std::dynamic_pointer_cast<StructuredReport>(item));
            return;
        }
    }
    // PDF reports are series too but are shown as a report and not in a cell, hence the null guid.
    // An item that is not a series arrives in loadSeries as null and is logged there.
    if (indexPath.section >= 0 && section == dataSource->pdfReportSection()) {
        auto report = std::dynamic_pointer_cast<Series>(item);
        // The instance list answers only the instance's own fields: a report without its patient's name is
        // titled with the name the study's row shows.
        if (report && textOrEmpty(report->patientName()).empty())
            if (auto study = studyContentManager->study())
                if (auto model = study->getStudyViewModel()) report->setPatientName(model->patientName());
        loadSeries(report, nullptr);
        return;
    }
    // The rows of all sections are added up, so the alert appears for a study with no content at
    // all and not for one whose series section alone is empty.
    std::int64_t total = 0;
    for (std::int64_t s = 0; s < studyContentManager->numberOfSections(); ++s) total += studyContentManager->countForSection(s);
    if (total == 0) {
        _lastLoadedStudyContentManager.reset();
        logAndAlertNoSeries();
        return;
    }
    // An item of neither type, or a document that is not supported, ends here without a call to
    // the delegate.
    if (auto series = std::dynamic_pointer_cast<Series>(item)) {
        loadSeries(series, cellGuid);
    } else if (auto document = std::dynamic_pointer_cast<NonDicomInstance>(item)) {
        if (document->isSupported())
            if (auto target = delegate()) target->didLoadNonDicomInstance(document, cellGuid);
    }
}

std::optional<net::URL> OrvixStudyBrowserViewController::pdfReportURL(const Series& series, const Instance& instance) const {
    // A missing session, server or server address gives no URL, which loadSeries logs as a
    // warning.
    const auto session = _sessionController ? _sessionController->session() : nullptr;
    const auto base = session && session->server() ? session->server()->url() : std::nullopt;
    if (!base) return std::nullopt;
    // The leading slash makes this an absolute path, which by the rules of URL resolution replaces
    // any path in the server's address. Each value is encoded by itself, so the separators written
    // here keep their meaning. A missing field leaves its parameter in place with an empty value.
    const std::string reference = "/zentile/dicom/instances/" + strictlyEncoded(textOrEmpty(instance.sopInstanceUID())) +
                                  "/pdf?StudyInstanceUID=" + strictlyEncoded(textOrEmpty(series.studyInstanceUID())) +
                                  "&SeriesInstanceUID=" + strictlyEncoded(textOrEmpty(series.seriesInstanceUID())) +
                                  "&DicomRepository=" + strictlyEncoded(textOrEmpty(instance.repositoryName()));
    return net::URL::parse(reference, *base);
}

void OrvixStudyBrowserViewController::loadSeries(const std::shared_ptr<Series>& series, const std::shared_ptr<ZTGuid>& cellGuid) {
    if (!series) {
        Logger::logVerbose("WARN", "Series for loading is nil");
        return;
    }
    const auto target = delegate();
    std::shared_ptr<Instance> pdf;
    // isPDF answers through its result and also hands out the instance. The pointer is tested
    // separately, so a PDF series without an instance ends in the warning and does not fall
    // through to the image viewer.
    if (series->isPDF(&pdf)) {
        const auto url = pdf ? pdfReportURL(*series, *pdf) : std::nullopt;
        if (!url) {
            Logger::logWarning("The PDF report has no address to load");
            return;
        }
        if (target) target->showReportWithURL(*url, textOrEmpty(series->patientName()));
        return;
    }
    if (target) target->loadImagingSession(series, nullptr, cellGuid);
}

void OrvixStudyBrowserViewController::loadStructuredReport(const std::shared_ptr<StructuredReport>& report) {
    if (!report) {
        Logger::logVerbose("WARN", "Structured report to load is nil");
        return;
    }
    const auto target = delegate();
    // Text comes before an address: a report that has both is shown from its text. One with
    // neither is logged, and the user sees no message from here.
    if (report->reportText()) {
        if (target) target->showReportWithText(*report->reportText(), textOrEmpty(report->patientName()));
    } else if (report->reportURL()) {
        if (target) target->showReportWithURL(*report->reportURL(), textOrEmpty(report->patientName()));
    } else {
        Logger::logVerbose("WARN", "Structured report is missing content to display");
    }
}

void OrvixStudyBrowserViewController::logAndAlertNoSeries() {
    Logger::logInfo("No series to load");
    if (auto target = delegate()) target->alertNoSeries();
}

void OrvixStudyBrowserViewController::loadFirstItemInternal(const std::string& studyIdentifier) {
    // The identifier must be one the data controller has a manager for, as the manager is used
    // straight away. The first section with content wins, in the order series, structured reports,
    // PDF reports. A series is taken from row 0, a report from the row its data source gives as
    // the most recent.
    auto manager = _studyDataController->studyContentManagerForKey(studyIdentifier);
    const auto& dataSource = manager->seriesDataSource();
    std::optional<ui::IndexPath> indexPath;
    const auto seriesSection = static_cast<std::int64_t>(dataSource->seriesSection());
    if (manager->countForSection(seriesSection) > 0) {
        indexPath = ui::IndexPath{seriesSection, 0};
    } else if (auto reports = std::dynamic_pointer_cast<SRSeriesDataSource>(dataSource);
               reports && manager->countForSection(static_cast<std::int64_t>(reports->structuredReportSection())) > 0) {
        const auto section = static_cast<std::int64_t>(reports->structuredReportSection());
        indexPath = ui::IndexPath{section, dataSource->mostRecentForSection(section)};
    } else if (const auto section = static_cast<std::int64_t>(dataSource->pdfReportSection());
               manager->countForSection(section) > 0) {
        indexPath = ui::IndexPath{section, dataSource->mostRecentForSection(section)};
    }
    // A negative row from mostRecentForSection means there is nothing to open, just like an empty
    // study, and leads to the same alert.
    if (!indexPath || indexPath->row < 0) {
        logAndAlertNoSeries();
        return;
    }
    loadItemAtIndexPath(*indexPath, manager, nullptr);
    if (!_studyContentInImageViewerTracker->firstTrackedStudy())
        _studyContentInImageViewerTracker->setFirstTrackedStudy(OrvixTrackedStudyInfo::create());
    // The item is recorded whichever section it came from, so a report opened this way also
    // becomes the first tracked study, unlike one picked by hand in didSelectSeriesWithIndexPath.
    record(*_studyContentInImageViewerTracker->firstTrackedStudy(), *indexPath, manager);
}

void OrvixStudyBrowserViewController::loadFirstItemInternal(
    const std::string& studyIdentifier, const std::vector<std::shared_ptr<StudyContentViewModelConverter>>& items) {
    // An app launched from a URL may name the series to open. Without such a launch, without the
    // parameter or without a match among the items, the choice falls to the other overload.
    const auto session = _sessionController ? _sessionController->session() : nullptr;
    const auto* parameters = session && session->launchedFromURL() && session->URLParameters() ? &*session->URLParameters()
                                                                                                 : nullptr;
    const auto* value = parameters ? parameters->find("SeriesInstanceUID") : nullptr;
    const auto wanted = value ? value->text() : std::nullopt;
    // The test keeps a series without a UID from matching an absent parameter, since two empty
    // optionals compare equal.
    if (wanted) {
        for (const auto& item : items) {
            auto series = std::dynamic_pointer_cast<Series>(item);
            if (!series || series->seriesInstanceUID() != wanted) continue;
            auto manager = _studyDataController->studyContentManagerForKey(studyIdentifier);
            if (auto indexPath = manager->seriesDataSource()->indexPathForStudyContentItem(*item)) {
                loadItemAtIndexPath(*indexPath, manager, nullptr);
                if (!_studyContentInImageViewerTracker->firstTrackedStudy())
                    _studyContentInImageViewerTracker->setFirstTrackedStudy(OrvixTrackedStudyInfo::create());
                record(*_studyContentInImageViewerTracker->firstTrackedStudy(), *indexPath, manager);
                return;
            }
            // The first series with the wanted UID decides. If it has no row in the data source,
            // the search ends and the usual first item is opened.
            break;
        }
    }
    loadFirstItemInternal(studyIdentifier);
}

// ---------------------------------------------------------------------------------------------------- marking rows

bool OrvixStudyBrowserViewController::isDicomSeriesInImageViewer(const ui::IndexPath& indexPath,
                                                                 const std::optional<std::string>& name,
                                                                 const std::shared_ptr<StudyContentManager>& studyContentManager) {
    // A missing name is turned away at the start, because it would otherwise equal the missing
    // name of a volume and mark the wrong row.
    if (!name || !studyContentManager || !_imagingServiceController || !_imagingServiceController->studyManager())
        return false;
    auto item = studyContentManager->objectAtIndexPath(indexPath);
    auto model = item ? item->getStudyContentViewModel() : nullptr;
    if (!model || !model->uid()) return false;
    auto volumes = _imagingServiceController->studyManager()->volumesForSeriesUID(*model->uid());
    if (!volumes) return false;
    // A row stands for a series and the name for one stack, so a match with any stack of the
    // series is enough. With stacks "A" and "B", the row matches while "B" is shown.
    for (const auto& volume : *volumes)
        if (volume && volume->volumeName() == name) return true;
    return false;
}

bool OrvixStudyBrowserViewController::isNonDicomInImageViewer(const ui::IndexPath& indexPath,
                                                              const std::optional<std::string>& name,
                                                              const std::shared_ptr<StudyContentManager>& studyContentManager) {
    if (!name || !studyContentManager) return false;
    auto document = std::dynamic_pointer_cast<NonDicomInstance>(studyContentManager->objectAtIndexPath(indexPath));
    // For a document the name is compared with its load URL, so the tracked stack name has to hold
    // that URL for the row to be marked.
    return document && document->loadURL() == name;
}

bool OrvixStudyBrowserViewController::shouldHighlightStudyContentAtIndexPath(
    const ui::IndexPath& indexPath, const std::optional<std::string>& name,
    const std::shared_ptr<StudyContentManager>& studyContentManager) {
    if (!studyContentManager) return false;
    // The data source decides for its whole content how the name is read: as a document's load URL
    // or as the name of a volume.
    return studyContentManager->seriesDataSource()->isHandlingNonDicomData()
               ? isNonDicomInImageViewer(indexPath, name, studyContentManager)
               : isDicomSeriesInImageViewer(indexPath, name, studyContentManager);
}

std::vector<ui::IndexPath> OrvixStudyBrowserViewController::getIndexPathsToSelectForStudyContent(
    const std::shared_ptr<StudyContentManager>& studyContentManager) {
    std::vector<ui::IndexPath> rows;
    const auto key = studyKeyOf(studyContentManager);
    auto add = [&](const OrvixTrackedStudyInfo::Ref& tracked) {
        // A row number means something within its own study alone, so the keys must agree before
        // it is used. The test of the key itself keeps two missing keys from counting as the same
        // study.
        if (!tracked || !key || tracked->studyIdentifierKey() != key || !tracked->seriesIndexPath()) return;
        if (shouldHighlightStudyContentAtIndexPath(*tracked->seriesIndexPath(), tracked->imageStackName(), studyContentManager))
            rows.push_back(*tracked->seriesIndexPath());
    };
    add(_studyContentInImageViewerTracker->firstTrackedStudy());
    // A second entry may still be there when the layout is no longer split, so it counts in split
    // mode alone. If both halves show the same series, its row appears twice in the result.
    if (isInSplitMode()) add(_studyContentInImageViewerTracker->secondTrackedStudy());
    return rows;
}

bool OrvixStudyBrowserViewController::shouldSelectCellWithVolumeName(const std::optional<std::string>& volumeName) {
    // Without this test a row with no name would match a tracked study whose stack name is also
    // missing.
    if (!volumeName) return false;
    const auto& first = _studyContentInImageViewerTracker->firstTrackedStudy();
    if (first && first->imageStackName() == volumeName) return true;
    const auto& second = _studyContentInImageViewerTracker->secondTrackedStudy();
    // As with the rows of the content list, the second half counts while the layout is split.
    return isInSplitMode() && second && second->imageStackName() == volumeName;
}

}  // namespace orvix
