#pragma once
// A title with a determinate bar or a spinner, laid over a parent view (an image cell) near its bottom edge while
// a server task runs. It owns no view tree of its own: it adds its title label and its indicator to the parent
// view it is given, with flexible left, right and top margins so they stay in place when the parent is resized,
// and takes them out of that view when it goes.
//
// Main thread only (views).
#include <memory>
#include <string>

#include "platform/base/Object.h"
#include "platform/graphics/Color.h"

namespace ui {
class Label;
class View;
}  // namespace ui

namespace orvix {

inline constexpr unsigned long PROGRESS_BAR_TYPE_INDETERMINATE = 0;
inline constexpr unsigned long PROGRESS_BAR_TYPE_DETERMINATE = 1;

class ProgressBar : public base::Object {
public:
    // With W and H the parent's size and h the indicator's height (24 points): the indicator centred at y H - 4h,
    // the title across the width at y H - 3h, 20 points high, centred; grey, or white with a black shadow at (1, 1)
    // when overlaid on an image. Another type is a fault (reported) and gets no indicator.
    static std::shared_ptr<ProgressBar> create(unsigned long barType, const std::string& title,
                                                     const std::shared_ptr<ui::View>& parentView, bool overlaidOnImage);
    ~ProgressBar() override;

    // 0 to 1; a spinner ignores it.
    void setProgress(float progress);
    void setTitle(const std::string& title);
    std::string title() const;
    void setTitleTextColor(const ui::Color& color);

    unsigned long barType() const { return _barType; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return _titleLabel; }
    // The progress view or activity indicator (nullptr for an impossible type).
    const std::shared_ptr<ui::View>& view() const { return _view; }

private:
    ProgressBar() = default;

    unsigned long _barType = PROGRESS_BAR_TYPE_INDETERMINATE;
    std::shared_ptr<ui::Label> _titleLabel;
    std::shared_ptr<ui::View> _view;
};

}  // namespace orvix
