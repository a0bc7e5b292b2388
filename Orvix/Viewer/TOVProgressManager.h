#pragma once
// The progress bars of an imaging session's server tasks: one bar per task in a progress state, over the cell of
// the view the task concerns (a spinner while the task's progress is indefinite, a bar while it is finite), gone
// when the task finishes. A bar exists only while it is in the dictionary.
//
// A finite bar with no end to measure against (a "ProgressEnd" of 0, or any quotient that is not finite) shows 0.
// A title wider than its cell is shown whole at a smaller size of its font (no smaller than kSmallestTitleSize,
// below which it takes more lines).
// Main thread only.
#include <map>
#include <memory>
#include <string>

#include "Orvix/ImagingSession/TOVTaskProgressDisplay.h"
#include "Zentile/Utility/ZTGuid.h"
#include "platform/base/Object.h"
#include "platform/graphics/Font.h"

namespace orvix {

class ProgressBar;
class TOVTask;
class TovLayoutViewController;

class TOVProgressManager : public TOVTaskProgressDisplay {
public:
    static constexpr double kSmallestTitleSize = 8;
    static constexpr double kTitleMargin = 4;  // points kept clear at either end of the title
    static constexpr double kTitleHeight = 20;  // one line, as the bar makes it

    static std::shared_ptr<TOVProgressManager> create();

    // The subscriber of every task; nothing while the layout's view controller has no view.
    void updateProgress(const std::shared_ptr<TOVTask>& task) override;
    // progressBarOfType:forTask: the task's present bar dropped, a new one of the type over the cell of its view.
    std::shared_ptr<ProgressBar> progressBarOfType(unsigned long barType, const std::shared_ptr<TOVTask>& task);
    // The view of the task's data, else the "ViewGuid" of its parameters, else the empty identifier.
    static zentile::ZTGuid::Ref viewGuidFromTask(const TOVTask& task);

    const std::map<std::string, std::shared_ptr<ProgressBar>>& GUIDtoProgressBarDictionary() const override {
        return _bars;
    }
    std::shared_ptr<TovLayoutViewController> layoutViewController() const { return _layoutViewController.lock(); }
    void setLayoutViewController(const std::shared_ptr<TovLayoutViewController>& controller) override {
        _layoutViewController = controller;
    }

private:
    TOVProgressManager() = default;
    void fitTitle(const std::string& key, ProgressBar& bar);

    std::map<std::string, std::shared_ptr<ProgressBar>> _bars;
    std::weak_ptr<TovLayoutViewController> _layoutViewController;
    // The size each task's title was made with, which a longer message may shrink from again.
    std::map<std::string, ui::Font> _titleFonts;
};

}  // namespace orvix
