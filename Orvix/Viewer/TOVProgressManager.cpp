/*
 * Turns task updates into progress bars placed over layout cells. updateProgress picks or replaces
 * the task's bar by the task's state, then sets its title and has fitTitle make the text fit. Bars
 * and the original title fonts sit in two maps under the same key, the text of the task's
 * identifier, and both entries go when the task finishes. A new bar finds its cell through the
 * view identifier that viewGuidFromTask reads from the task.
 */
#include "Orvix/Viewer/TOVProgressManager.h"

#include <algorithm>
#include <cmath>

#include "Orvix/ImagingSession/TOVTask.h"
#include "Orvix/ImagingSession/TOVTaskData.h"
#include "Orvix/TovUIElements/ProgressBar.h"
#include "Orvix/Viewer/CellViewController.h"
#include "Orvix/Viewer/TovLayoutViewController.h"
#include "platform/base/Value.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace orvix {

using namespace zentile;

std::shared_ptr<TOVProgressManager> TOVProgressManager::create() {
    return std::shared_ptr<TOVProgressManager>(new TOVProgressManager());
}

void TOVProgressManager::updateProgress(const std::shared_ptr<TOVTask>& task) {
    auto layout = _layoutViewController.lock();
    if (!task || !layout || !layout->isViewLoaded()) return;
    const auto& data = task->data();
    const auto key = task->guid()->stringValue();
    auto found = _bars.find(key);
    std::shared_ptr<ProgressBar> bar = found == _bars.end() ? nullptr : found->second;
    switch (data->state()) {
    case TovTaskStateFinished:
        _bars.erase(key);
        _titleFonts.erase(key);
        return;
    case TovTaskStateFiniteProgress: {
        // A bar's type is set when it is made, so a task that turns from indefinite to finite
        // progress gets a new bar; the case below does the reverse.
        if (!bar || bar->barType() == PROGRESS_BAR_TYPE_INDETERMINATE)
            bar = progressBarOfType(PROGRESS_BAR_TYPE_DETERMINATE, task);
        const float quotient = data->progress() / data->progressEnd();
        // 30 of 120 shows 0.25, while 0 / 0 (not a number) and 5 / 0 (infinite) both show 0.
        bar->setProgress(std::isfinite(quotient) ? quotient : 0.0f);
        break;
    }
    case TovTaskStateIndefiniteProgress:
        if (!bar || bar->barType() == PROGRESS_BAR_TYPE_DETERMINATE)
            bar = progressBarOfType(PROGRESS_BAR_TYPE_INDETERMINATE, task);
        break;
    // Other states make no bar, but one that already exists still gets the new message as its
    // title.
    default:
        break;
    }
    if (bar) {
        bar->setTitle(data->message());
        fitTitle(key, *bar);
    }
}

// A cell of a split layout can be narrower than a task's message: the title then takes a smaller size of its font,
// down to a floor, rather than being cut.
void TOVProgressManager::fitTitle(const std::string& key, ProgressBar& bar) {
    const auto& label = bar.titleLabel();
    if (!label) return;
    auto found = _titleFonts.find(key);
    // The font is remembered before the first shrink and by task, not by bar. Each fit starts from
    // it, so a shorter message grows back, and a replacement bar keeps the same starting size.
    if (found == _titleFonts.end()) found = _titleFonts.emplace(key, label->font()).first;
    ui::Font font = found->second;
    const double room = label->bounds().size.width - 2 * kTitleMargin;
    const double wanted = font.sizeOfText(label->text()).width;
    // With a label 100 points wide the room is 92; a 15 point title 115 wide becomes 15 * 92 / 115
    // = 12 points. The second test keeps an empty title from dividing by zero when a very narrow
    // label makes the room negative.
    if (wanted > room && wanted > 0) font.pointSize = std::max(kSmallestTitleSize, font.pointSize * room / wanted);
    // Rounding of the text's extent at the new size must not cut the last letter.
    while (font.pointSize > kSmallestTitleSize && font.sizeOfText(label->text()).width > room) font.pointSize -= 0.5;
    label->setFont(font);
    // Too long even at the floor: on as many lines as it takes, downwards from where the title stands.
    const bool wraps = font.sizeOfText(label->text()).width > room;
    // Zero lines means no limit on their number.
    label->setNumberOfLines(wraps ? 0 : 1);
    ui::Rect frame = label->frame();
    if (wraps) {
        // The height of 1e6 leaves the measurement practically unbounded, so only the width forces
        // line breaks.
        frame.size.height = std::max(kTitleHeight, label->sizeThatFits({frame.size.width, 1e6}).height);
    } else {
        frame.size.height = kTitleHeight;
    }
    label->setFrame(frame);
}

std::shared_ptr<ProgressBar> TOVProgressManager::progressBarOfType(unsigned long barType,
                                                                   const std::shared_ptr<TOVTask>& task) {
    const auto key = task->guid()->stringValue();
    _bars.erase(key);
    std::shared_ptr<ui::View> parent;
    // Without a layout or a matching cell the parent stays null, and the bar is still made and
    // kept under the task's key.
    if (auto layout = _layoutViewController.lock())
        if (auto cell = layout->cellViewControllerContaningViewWithViewGuid(viewGuidFromTask(*task)))
            parent = cell->view();
    auto bar = ProgressBar::create(barType, task->data()->message(), parent, true);
    _bars[key] = bar;
    return bar;
}

ZTGuid::Ref TOVProgressManager::viewGuidFromTask(const TOVTask& task) {
    const auto& viewGuid = task.data() ? task.data()->viewGuid() : nullptr;
    // An empty identifier counts as none here, so the task's parameters are still asked.
    if (viewGuid && !(*viewGuid == *ZTGuid::emptyGuid())) return viewGuid;
    if (const auto* parameters = task.param().dictionary()) {
        if (const auto* text = parameters->find("ViewGuid"); text && text->isText() && !text->text()->empty()) {
            ZTGuid::Ref guid;
            // Text that does not parse falls through to the empty identifier, so callers get a
            // non-null result from this path too.
            if (ZTGuid::tryParseGuid(text->text(), guid)) return guid;
        }
    }
    return ZTGuid::emptyGuid();
}

}  // namespace orvix
