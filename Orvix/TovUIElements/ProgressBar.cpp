/*
 * Creates a title label and an indicator, places both from the parent's size and adds them to the
 * parent as siblings. The type chosen in create decides which kind of view is held, and
 * setProgress acts only on the determinate one. The object's lifetime is the display's lifetime:
 * destroying it takes both views off the parent.
 */
#include "Orvix/TovUIElements/ProgressBar.h"

#include "Zentile/Diagnostics/ZTAssertion.h"
#include "Orvix/Logging/Logger.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/View.h"

namespace orvix {

using namespace zentile;

std::shared_ptr<ProgressBar> ProgressBar::create(unsigned long barType, const std::string& title,
                                                       const std::shared_ptr<ui::View>& parentView,
                                                       bool overlaidOnImage) {
    auto bar = std::shared_ptr<ProgressBar>(new ProgressBar);
    // Stored before the check, so barType() reports the value given even when it is neither of the
    // two types.
    bar->_barType = barType;
    ZTAssertInClass("ProgressBar", barType == PROGRESS_BAR_TYPE_DETERMINATE || barType == PROGRESS_BAR_TYPE_INDETERMINATE,
                    "Internal Error", "barType == PROGRESS_BAR_TYPE_DETERMINATE || barType == PROGRESS_BAR_TYPE_INDETERMINATE");
    // Stays 0 x 0 for an unknown type, for which no indicator view is made further down.
    ui::Size indicator;
    if (barType == PROGRESS_BAR_TYPE_DETERMINATE) {
        indicator = {160.0, 24.0};
    } else if (barType == PROGRESS_BAR_TYPE_INDETERMINATE) {
        indicator = {24.0, 24.0};
    } else {
        Logger::logError("Internal Error: Impossible ProgressBarType");
    }
    // Only the size of the frame is used, as subviews are placed from the parent's own origin.
    // Without a parent the size is zero and the views are made but added nowhere.
    ui::Rect parent = parentView ? parentView->frame() : ui::Rect{};
    double w = parent.width(), h = parent.height();
    // The bottom margin is left out, so the distance to the parent's bottom edge stays fixed while
    // the other margins take up a resize.
    const unsigned margins = ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleRightMargin |
                             ui::AutoresizingFlexibleTopMargin;

    bar->_titleLabel = ui::Label::create({0, h - 3 * indicator.height, w, 20.0});
    bar->_titleLabel->setText(title);
    bar->_titleLabel->setTextAlignment(ui::TextAlignment::Center);
    if (overlaidOnImage) {
        bar->_titleLabel->setTextColor(ui::Color::whiteColor());
        bar->_titleLabel->setShadowColor(ui::Color::black());
        bar->_titleLabel->setShadowOffset({1, 1});
    } else {
        bar->_titleLabel->setTextColor(ui::Color::white(0.5));
    }
    bar->_titleLabel->setBackgroundColor(ui::Color::clear());
    bar->_titleLabel->setAutoresizingMask(margins);
    if (parentView) parentView->addSubview(bar->_titleLabel);

    // In a 300 x 200 parent a determinate bar sits at x (300 - 160) / 2 = 70 and y 200 - 96 = 104.
    // It ends at 128, just where the title begins (200 - 72).
    ui::Rect frame{(w - indicator.width) * 0.5, h - 4 * indicator.height, indicator.width, indicator.height};
    if (barType == PROGRESS_BAR_TYPE_DETERMINATE) {
        auto progress = ui::ProgressView::create(ui::ProgressViewStyle::Default, frame);
        progress->setProgress(0);
        bar->_view = progress;
    } else if (barType == PROGRESS_BAR_TYPE_INDETERMINATE) {
        auto spinner = ui::ActivityIndicatorView::create(ui::ActivityIndicatorViewStyle::White);
        spinner->setFrame(frame);
        spinner->startAnimating();
        bar->_view = spinner;
    }
    if (bar->_view) {
        bar->_view->setAutoresizingMask(margins);
        if (parentView) parentView->addSubview(bar->_view);
    }
    return bar;
}

// The parent holds the views too, so releasing the pointers alone would leave them on screen.
ProgressBar::~ProgressBar() {
    if (_view) _view->removeFromSuperview();
    if (_titleLabel) _titleLabel->removeFromSuperview();
}

void ProgressBar::setProgress(float progress) {
    if (_barType != PROGRESS_BAR_TYPE_DETERMINATE) return;
    // The indicator is held as a plain view, hence the cast. The value is handed on as given,
    // without clamping.
    if (auto bar = std::dynamic_pointer_cast<ui::ProgressView>(_view)) bar->setProgress(progress);
}

// The label needs no null check: the constructor is private and create, the only maker, always
// sets it.
void ProgressBar::setTitle(const std::string& title) { _titleLabel->setText(title); }

std::string ProgressBar::title() const { return _titleLabel->text(); }

void ProgressBar::setTitleTextColor(const ui::Color& color) { _titleLabel->setTextColor(color); }

}  // namespace orvix
