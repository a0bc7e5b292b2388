#pragma once
// The brand colours applied to single views that the appearance defaults do not reach: backgrounds, tints, cell
// backgrounds with their selection colour, the navigation controller's bars, and the help pages' title labels.
// Each call reads the shared TovAppearance; a colour the scheme lacks gives no colour (a clear background, the
// inherited tint). Texts come from the main bundle's string table with the English text as key.
//
// Main thread only (views).
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Object.h"
#include "platform/graphics/Color.h"

namespace ui {
class Label;
class NavigationController;
class TableViewCell;
class View;
}  // namespace ui

namespace orvix {

class BrandingStyle : public base::Object {
public:
    // Both bars opaque in the black style, the top item titled "Orvix", the toolbar hidden.
    static void applyNavigationControllerStyle(ui::NavigationController& controller);
    static void applyViewStyle(ui::View& view);
    static void applyLightViewStyle(ui::View& view);
    static void applyBrandTint(ui::View& view);
    static void applyOffTint(ui::View& view);
    // The cell background, and a new plain selected-background view in the tint's highlight colour.
    static void applyCellBackgroundStyle(ui::TableViewCell& cell);
    static std::optional<ui::Color> getTableHeaderFooterBGColor();
    static std::optional<ui::Color> getBrandTint();
    static std::optional<ui::Color> getTableCellTextColor();
    static std::string placeHolderForPatientName();
    static std::string placeHolderForPatientFirstName();
    static std::string placeHolderForPatientLastName();
    // A new label with the text in the cell text colour.
    static std::shared_ptr<ui::Label> titleViewWithString(const std::string& text);
    static std::shared_ptr<ui::Label> gesturesTitleView();
    static std::shared_ptr<ui::Label> indicationsForUseTitleView();
    static std::shared_ptr<ui::Label> aboutTitleView();
    static std::shared_ptr<ui::Label> userGuideTitleView();
    static std::shared_ptr<ui::Label> ambientLightTestTitleView();
    static std::shared_ptr<ui::Label> contactTitleView();
    static std::shared_ptr<ui::Label> supportTitleView();

private:
    BrandingStyle() = default;
};

}  // namespace orvix
