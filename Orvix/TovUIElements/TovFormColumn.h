#pragma once
// The column of a form that a presented screen shows in its content scroll view (the login screens, the server
// form): logos, captions, fields and switch rows, top-down across the scroll view's width, with the margins and
// gaps every such form shares. Each add makes the view (its identifier set, its frame in the column) and moves
// down by its height and the gap after it; finish adds the views to the scroll view in the order they were made
// and makes the content as tall as the column. Main thread only.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace ui {
class ImageView;
class Label;
class ScrollView;
class Switch;
class TextField;
class View;
}  // namespace ui

namespace orvix {

class TovFormColumn {
public:
    static constexpr double kMargin = 20;
    static constexpr double kCaptionHeight = 22;
    static constexpr double kFieldHeight = 36;
    // Between a caption and its field, or a logo and the line under it.
    static constexpr double kGap = 6;
    // Between groups, and above the first and below the last.
    static constexpr double kGroupGap = 16;
    static constexpr ui::Size kHeaderLogoSize{240, 80};
    static constexpr ui::Size kFooterLogoSize{240, 24};

    explicit TovFormColumn(std::shared_ptr<ui::ScrollView> scroll);

    // An image view of that size, centred, that keeps its size and stays centred when the width changes; the
    // image is scaled to fit.
    std::shared_ptr<ui::ImageView> addLogo(const std::string& identifier, ui::Size size, double gapAfter = kGroupGap);
    // A caption across the column.
    std::shared_ptr<ui::Label> addCaption(const std::string& identifier, double gapAfter = kGap);
    // A text field with a rounded border, across the column.
    std::shared_ptr<ui::TextField> addField(const std::string& identifier, double gapAfter = kGroupGap);
    // A caption with a switch at the right end of its row, the switch's height.
    std::pair<std::shared_ptr<ui::Label>, std::shared_ptr<ui::Switch>> addSwitchRow(const std::string& captionIdentifier,
                                                                                    const std::string& switchIdentifier,
                                                                                    double gapAfter = kGroupGap);
    void finish();

private:
    // The frame of a row of that height across the column at the current line.
    ui::Rect row(double height) const { return {kMargin, _y, _width, height}; }
    // Remembers the view and moves down by the row's height and the gap after it.
    void add(std::shared_ptr<ui::View> view, double height, double gapAfter);

    std::shared_ptr<ui::ScrollView> _scroll;
    double _fullWidth;
    double _width;
    double _y = kGroupGap;
    std::vector<std::shared_ptr<ui::View>> _views;
};

}  // namespace orvix
