#pragma once
// What shows the progress of a session's server tasks: a subscriber of every task a task manager follows, placed
// over the cells of a layout's view controller. The viewer brings the display (its progress bars, TOVProgressManager)
// and the application's composition (Shell/OrvixComposition.h) names its maker here, so that the task manager,
// which sits below the viewer, makes one without knowing it. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/base/Object.h"

namespace orvix {

class ProgressBar;
class TOVTask;
class TovLayoutViewController;

class TOVTaskProgressDisplay : public base::Object {
public:
    using Maker = std::function<std::shared_ptr<TOVTaskProgressDisplay>()>;

    // Every update of a task.
    virtual void updateProgress(const std::shared_ptr<TOVTask>& task) = 0;
    virtual void setLayoutViewController(const std::shared_ptr<TovLayoutViewController>& controller) = 0;
    // The bars shown now, by the identifier of their task.
    virtual const std::map<std::string, std::shared_ptr<ProgressBar>>& GUIDtoProgressBarDictionary() const = 0;

    static void setMaker(Maker maker);
    // A new display; none while no maker is named.
    static std::shared_ptr<TOVTaskProgressDisplay> make();
};

}  // namespace orvix
