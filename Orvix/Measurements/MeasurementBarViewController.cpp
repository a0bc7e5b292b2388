/*
 * Builds the measure mode toolbar and links it to the rest of the app by notifications in both
 * directions. Showing it creates the segmented control and the bar items, hands them to the
 * delegate, unhides the navigation toolbar and starts observing tool changes; dismissing undoes
 * these steps. A tap travels from the control or a bar button to a method here that posts a
 * notification, while an incoming tool change only moves the selected segment. Both directions
 * depend on the segments standing in the same order as the shared tool list.
 */
#include "Orvix/Measurements/MeasurementBarViewController.h"

#include <algorithm>
#include <cctype>

#include "Orvix/Servers/OrvixVersionCompatibility.h"
#include "platform/base/NotificationCenter.h"
#include "Orvix/Measurements/MeasureInteractionModeController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Control.h"
#include "platform/graphics/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/base/TextValues.h"

namespace orvix {

using namespace zentile;

std::shared_ptr<MeasurementBarViewController> MeasurementBarViewController::create() {
    return std::shared_ptr<MeasurementBarViewController>(new MeasurementBarViewController());
}

MeasurementBarViewController::~MeasurementBarViewController() {
    base::NotificationCenter::defaultCenter()->removeObserver(this);
}

// Each name serves three purposes: it is the image name of the segment, the annotation type that
// is posted, and the text an incoming type is compared with. The Cobb angle has to stay last,
// because it is left out by shortening the count, not by searching for it.
const std::vector<std::string>& MeasurementBarViewController::measurementTools() {
    static const std::vector<std::string> tools = {"LinearMeasurement", "ROIMeasurement", "PointMeasurement",
                                                   "AngleMeasurement", "CobbAngleMeasurement"};
    return tools;
}

// The items are built before the observer is added, so a tool change that arrives finds a control
// to update.
void MeasurementBarViewController::showMeasurementToolbar() {
    addBarButtonItemsForMeasurementBar();
    if (auto navigation = navigationController()) navigation->setToolbarHidden(false);
    auto center = base::NotificationCenter::defaultCenter();
    // Showing twice without a dismissal between would otherwise register a second observer, and
    // each change would be handled twice.
    center->removeObserver(this, kChangeMeasurementToolNotification);
    // The callback keeps only a weak pointer, so the registration does not keep this controller
    // alive; a notification arriving after its end does nothing.
    std::weak_ptr<MeasurementBarViewController> weak =
        std::static_pointer_cast<MeasurementBarViewController>(shared_from_this());
    center->addObserver(weak, kChangeMeasurementToolNotification, nullptr, [weak](const base::Notification& n) {
        if (auto self = weak.lock()) self->changeMeasurementTool(n);
    });
}

// Removes every observation of this object, not just the tool change, so an observer added
// elsewhere in this class would have to be added again on the next show.
void MeasurementBarViewController::dismissMeasurementToolbar() {
    base::NotificationCenter::defaultCenter()->removeObserver(this);
    if (auto d = delegate()) d->updateToolbarWithItems(std::nullopt);
    if (auto navigation = navigationController()) navigation->setToolbarHidden(true);
}

void MeasurementBarViewController::addBarButtonItemsForMeasurementBar() {
    const auto& tools = measurementTools();
    // With support for the Cobb angle there are five segments, without it four, and indices 0 to 3
    // mean the same tool in both cases.
    const std::size_t count = OrvixVersionCompatibility::serverSupportsCobbAngleMeasurement() ? tools.size()
                                                                                               : tools.size() - 1;
    std::vector<std::shared_ptr<ui::Image>> images;
    for (std::size_t i = 0; i < count; ++i) images.push_back(ui::Image::imageNamed(tools[i]));
    // A new control is made on each call, which also replaces one dropped by a memory warning. The
    // selection starts again at the first tool.
    _measurementControl = ui::SegmentedControl::createWithImages(std::move(images));
    _measurementControl->setSelectedSegmentIndex(0);
    auto self = shared_from_this();
    _measurementControl->addTarget(
        self, base::Selector(&MeasurementBarViewController::measurementToolChanged, "measurementToolChanged:"),
        ui::ControlEventValueChanged);
    std::vector<std::shared_ptr<ui::BarButtonItem>> items = {
        ui::BarButtonItem::createWithCustomView(_measurementControl),
        ui::BarButtonItem::createWithSystemItem(
            ui::BarButtonSystemItem::Trash, self,
            base::Selector(&MeasurementBarViewController::postNotificationToChangeToDeleteMeasurement,
                           "postNotificationToChangeToDeleteMeasurement")),
        ui::BarButtonItem::createWithSystemItem(ui::BarButtonSystemItem::FlexibleSpace),
        ui::BarButtonItem::createWithSystemItem(
            ui::BarButtonSystemItem::Done, self,
            base::Selector(&MeasurementBarViewController::postNotificationToChangeToNavigationMode,
                           "postNotificationToChangeToNavigationMode")),
    };
    if (auto d = delegate()) d->updateToolbarWithItems(items);
}

// Turns the segment index into an annotation type: index 2 posts "PointMeasurement". A null
// control, a negative index (no selection) or one past the list falls back to the first tool,
// "LinearMeasurement".
void MeasurementBarViewController::measurementToolChanged(const std::shared_ptr<ui::SegmentedControl>& control) {
    const auto& tools = measurementTools();
    const long index = control ? control->selectedSegmentIndex() : 0;
    const std::string type =
        index > 0 && index < static_cast<long>(tools.size()) ? tools[static_cast<std::size_t>(index)] : tools[0];
    base::NotificationCenter::defaultCenter()->postNotification(kChangeToMeasurementModeNotification,
                                                                std::make_shared<MeasurementAnnotationType>(type));
}

void MeasurementBarViewController::postNotificationToChangeToDeleteMeasurement() {
    base::NotificationCenter::defaultCenter()->postNotification(kDeleteSelectedMeasurementNotification);
}

void MeasurementBarViewController::postNotificationToChangeToNavigationMode() {
    base::NotificationCenter::defaultCenter()->postNotification(kChangeToNavigationModeNotification);
}

// Ignores the notification when there is no control, as after a memory warning, or when it carries
// no text under the key. A type that matches no segment leaves the selection as it was.
void MeasurementBarViewController::changeMeasurementTool(const base::Notification& notification) {
    if (!_measurementControl) return;
    const auto* value = notification.userInfo.find(kMeasureUserInfoKey);
    const auto type = value ? value->text() : std::nullopt;
    if (!type) return;
    const auto& tools = measurementTools();
    // The bound is the number of segments, not of tools: against a server without the Cobb angle,
    // index 4 has no segment to select.
    for (long i = 0; i < _measurementControl->numberOfSegments(); ++i)
        if (base::equalsIgnoringCase(tools[static_cast<std::size_t>(i)], *type)) {
            _measurementControl->setSelectedSegmentIndex(i);
            return;
        }
}

void MeasurementBarViewController::didReceiveMemoryWarning() {
    ui::ViewController::didReceiveMemoryWarning();
    // The delegate stays: the viewer sets it only once.
    _measurementControl.reset();
}

}  // namespace orvix
