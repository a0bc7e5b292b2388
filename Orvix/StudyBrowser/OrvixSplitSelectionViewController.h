#pragma once
// The small popover that asks which half of a split layout receives what the user picked in the study browser: two
// buttons drawn as the two halves of the layout (side by side in a landscape window, one above the other
// otherwise), which report 0 or 1 to the delegate. It carries the pick for the browser while it is open and never
// dismisses itself. 135 x 82 points, corners of 8 points. Main thread only.
#include <memory>
#include <optional>

#include "platform/ui/IndexPath.h"
#include "platform/ui/ViewController.h"

namespace ui {
class Button;
}

namespace orvix {

class StudyContentManager;
class Volume;

class OrvixSplitSelectionViewControllerDelegate {
public:
    virtual ~OrvixSplitSelectionViewControllerDelegate() = default;
    // 0 for the first (left or top) half, 1 for the second.
    virtual void didSelectSplitSelectionWithIndex(long index) = 0;
};

class OrvixSplitSelectionViewController : public ui::ViewController {
public:
    static constexpr double kWidth = 135;
    static constexpr double kHeight = 82;
    static constexpr double kCornerRadius = 8;

    static std::shared_ptr<OrvixSplitSelectionViewController> create();

    std::shared_ptr<ui::Button> firstSplitSelectionButton() const { return _firstSplitSelectionButton.lock(); }
    std::shared_ptr<ui::Button> secondSplitSelectionButton() const { return _secondSplitSelectionButton.lock(); }
    std::shared_ptr<OrvixSplitSelectionViewControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<OrvixSplitSelectionViewControllerDelegate> delegate) { _delegate = std::move(delegate); }

    const std::shared_ptr<StudyContentManager>& studyContentManager() const { return _studyContentManager; }
    void setStudyContentManager(std::shared_ptr<StudyContentManager> manager) { _studyContentManager = std::move(manager); }
    const std::shared_ptr<Volume>& volume() const { return _volume; }
    void setVolume(std::shared_ptr<Volume> volume) { _volume = std::move(volume); }
    const std::optional<ui::IndexPath>& seriesIndexPath() const { return _seriesIndexPath; }
    void setSeriesIndexPath(std::optional<ui::IndexPath> indexPath) { _seriesIndexPath = std::move(indexPath); }

    void firstSplitSelectionButtonPushed(std::shared_ptr<base::Object> sender);
    void secondSplitSelectionButtonPushed(std::shared_ptr<base::Object> sender);

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    OrvixSplitSelectionViewController() = default;
    // The pair of images after the application window's orientation.
    void updateButtonImages();

    std::weak_ptr<ui::Button> _firstSplitSelectionButton;
    std::weak_ptr<ui::Button> _secondSplitSelectionButton;
    std::weak_ptr<OrvixSplitSelectionViewControllerDelegate> _delegate;
    std::shared_ptr<StudyContentManager> _studyContentManager;
    std::shared_ptr<Volume> _volume;
    std::optional<ui::IndexPath> _seriesIndexPath;
};

}  // namespace orvix
