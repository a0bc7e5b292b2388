/*
 * Keeps one content manager per study key and carries load notifications over to the study list.
 * The observers turn a notification into a study identifier and mark that study as loading or
 * loaded in the list's data source. Content managers are created on first request and shared by
 * later callers with the same key.
 */
#include "Orvix/StudyBrowser/StudyDataController.h"

#include "Orvix/Configuration/Utilities.h"
#include "Orvix/Models/NonDicomInstance.h"
#include "Orvix/Models/StudyExamGroupingUtil.h"
#include "Orvix/Models/StudyViewModelConverter.h"
#include "platform/base/NotificationCenter.h"

namespace orvix {

using namespace zentile;

StudyDataController::Ref StudyDataController::create() {
    auto controller = Ref(new StudyDataController());
    controller->_studyContentManagers.reserve(10);
    // Observers are registered here and not in the constructor, because shared_from_this works
    // only once a shared_ptr owns the object.
    controller->initObservers();
    return controller;
}

StudyDataController::~StudyDataController() { base::NotificationCenter::defaultCenter()->removeObserver(this); }

void StudyDataController::initObservers() {
    auto center = base::NotificationCenter::defaultCenter();
    // The handlers hold a weak pointer so that a registration does not keep the controller alive.
    // Each call locks it first, which keeps the controller in existence while the member runs and
    // does nothing once it is gone.
    std::weak_ptr<StudyDataController> weak = std::static_pointer_cast<StudyDataController>(shared_from_this());
    auto handler = [weak](void (StudyDataController::*member)(const base::Notification&)) {
        return [weak, member](const base::Notification& notification) {
            if (auto self = weak.lock()) ((*self).*member)(notification);
        };
    };
    center->addObserver(weak, ImagingDataLoadStartedNotification, nullptr, handler(&StudyDataController::studyLoadStarted));
    center->addObserver(weak, ImagingDataLoadCompleteNotification, nullptr,
                        handler(&StudyDataController::studyLoadCompleted));
    center->addObserver(weak, ClientDataLoadStartedNotification, nullptr, handler(&StudyDataController::studyLoadStarted));
    center->addObserver(weak, ClientDataLoadCompleteNotification, nullptr,
                        handler(&StudyDataController::clientDataLoadCompleted));
}

StudyContentManager::Ref StudyDataController::studyContentManagerForKey(const std::string& key) {
    // The lookup inserts an empty entry for a new key, and the reference lets the next line fill
    // that same entry.
    auto& manager = _studyContentManagers[key];
    if (!manager) manager = StudyContentManager::create();
    return manager;
}

StudyContentManager::Ref StudyDataController::studyContentManagerForStudy(const StudyViewModelConverter& study) {
    return studyContentManagerForKey(study.getIdentifierKey());
}

// Takes the study through loading and loaded in one go, without a real load. The change is posted
// last, so observers that read the list find the final state.
void StudyDataController::markStudyAsLoadedWithKey(const std::string& key) {
    _studyListDataSource->loadingStudyWithIdentifier(key);
    _studyListDataSource->loadedStudyWithIdentifier(key);
    base::NotificationCenter::defaultCenter()->postNotification(StudyListDataSourceChangedNotification,
                                                                _studyListDataSource);
}

void StudyDataController::studyLoadStarted(const base::Notification& notification) {
    _studyListDataSource->loadingStudyWithIdentifier(Utilities::identifierForStudyParams(notification.userInfo));
}

void StudyDataController::studyLoadCompleted(const base::Notification& notification) {
    _studyListDataSource->loadedStudyWithIdentifier(Utilities::identifierForStudyParams(notification.userInfo));
}

void StudyDataController::clientDataLoadCompleted(const base::Notification& notification) {
    // A notification about another kind of object is ignored. The identifier comes from the
    // document's repository and folder, not from the notification's user info as in the other
    // handlers, so it is the folder's entry that is marked loaded.
    auto document = std::dynamic_pointer_cast<NonDicomInstance>(notification.object);
    if (!document) return;
    const auto params = StudyExamGroupingUtil::folderKeyParams(document->repositoryName(), document->folderUUID());
    _studyListDataSource->loadedStudyWithIdentifier(Utilities::identifierForStudyParams(params));
}

}  // namespace orvix
