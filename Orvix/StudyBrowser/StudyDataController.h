#pragma once
// The study browser's model root: the one study list data source and one content manager per study key, and the
// study list kept in step with the viewer. When the imaging session starts or finishes loading data of a study it
// posts a notification; the controller turns it into the study's identity key (Utilities::identifierForStudyParams)
// and tells the list data source that the study is loading or loaded.
//
// The notifications and what each carries are the imaging session's (ImagingSession/ImagingDataLoadNotifications.h).
// They are observed from any sender while the controller lives, and handled on the posting thread, which is the
// main thread. Main thread only; no locks.
#include <memory>
#include <string>
#include <unordered_map>

#include "Orvix/ImagingSession/ImagingDataLoadNotifications.h"
#include "Orvix/StudyBrowser/StudyContentManager.h"
#include "Orvix/StudyBrowser/StudyListDataSource.h"
#include "platform/base/Object.h"

namespace base {
struct Notification;
}

namespace orvix {

class StudyDataController : public base::Object {
public:
    using Ref = std::shared_ptr<StudyDataController>;
    using ManagerTable = std::unordered_map<std::string, StudyContentManager::Ref>;

    static Ref create();
    ~StudyDataController() override;

    // The manager kept under the key, made and kept first when there is none.
    StudyContentManager::Ref studyContentManagerForKey(const std::string& key);
    StudyContentManager::Ref studyContentManagerForStudy(const StudyViewModelConverter& study);
    // Forgets the manager kept under the key (a study closed in the browser).
    void removeStudyContentManagerForKey(const std::string& key) { _studyContentManagers.erase(key); }
    // Moves the study of the current results into the loaded section at once (a report of it was opened) and
    // posts StudyListDataSourceChangedNotification.
    void markStudyAsLoadedWithKey(const std::string& key);

    const StudyListDataSource::Ref& studyListDataSource() const { return _studyListDataSource; }
    const ManagerTable& studyContentManagers() const { return _studyContentManagers; }

private:
    StudyDataController() = default;
    void initObservers();
    void studyLoadStarted(const base::Notification& notification);
    void studyLoadCompleted(const base::Notification& notification);
    void clientDataLoadCompleted(const base::Notification& notification);

    ManagerTable _studyContentManagers;
    StudyListDataSource::Ref _studyListDataSource = StudyListDataSource::create();
};

}  // namespace orvix
