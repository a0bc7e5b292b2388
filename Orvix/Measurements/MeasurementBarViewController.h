#pragma once
// The measure mode's toolbar: one segment per measurement tool (the Cobb angle only against a server that has it),
// a trash item, a flexible space and a done item, handed to the delegate (the viewer) to show. It speaks only in
// notifications: choosing a tool posts "com.tovanelabs.orvix.ChangeToMeasurementMode" with the tool's annotation
// type as the object (a MeasurementAnnotationType), trash posts "com.tovanelabs.orvix.DeleteSelectedMeasurement",
// done "com.tovanelabs.orvix.ChangeToNavigationMode". While shown it follows
// "com.tovanelabs.orvix.ChangeMeasurementTool" (the state's annotation type) by selecting the matching tool,
// without regard to case and without posting anything.
//
// A memory warning drops only the segmented control; the delegate, which the viewer sets once, stays, so the next
// show still reaches it. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"

namespace base {
struct Notification;
}
namespace ui {
class BarButtonItem;
class SegmentedControl;
}  // namespace ui

namespace orvix {

inline constexpr const char* kChangeToMeasurementModeNotification = "com.tovanelabs.orvix.ChangeToMeasurementMode";
inline constexpr const char* kChangeToNavigationModeNotification = "com.tovanelabs.orvix.ChangeToNavigationMode";

// The object of a change to measure mode: the annotation type chosen.
class MeasurementAnnotationType : public base::Object {
public:
    explicit MeasurementAnnotationType(std::string type) : _type(std::move(type)) {}
    const std::string& type() const { return _type; }
    std::string description() const override { return _type; }

private:
    std::string _type;
};

class MeasurementBarViewControllerDelegate {
public:
    virtual ~MeasurementBarViewControllerDelegate() = default;
    // None clears the items.
    virtual void updateToolbarWithItems(const std::optional<std::vector<std::shared_ptr<ui::BarButtonItem>>>& items) = 0;
};

class MeasurementBarViewController : public ui::ViewController {
public:
    static std::shared_ptr<MeasurementBarViewController> create();
    ~MeasurementBarViewController() override;

    // The tools in segment order; the last one only against a server that supports it.
    static const std::vector<std::string>& measurementTools();

    void showMeasurementToolbar();
    void dismissMeasurementToolbar();
    void addBarButtonItemsForMeasurementBar();
    void measurementToolChanged(const std::shared_ptr<ui::SegmentedControl>& control);
    void postNotificationToChangeToDeleteMeasurement();
    void postNotificationToChangeToNavigationMode();
    void changeMeasurementTool(const base::Notification& notification);
    void didReceiveMemoryWarning() override;

    std::shared_ptr<MeasurementBarViewControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(const std::shared_ptr<MeasurementBarViewControllerDelegate>& delegate) { _delegate = delegate; }
    const std::shared_ptr<ui::SegmentedControl>& measurementControl() const { return _measurementControl; }

private:
    MeasurementBarViewController() = default;

    std::weak_ptr<MeasurementBarViewControllerDelegate> _delegate;
    std::shared_ptr<ui::SegmentedControl> _measurementControl;
};

}  // namespace orvix
