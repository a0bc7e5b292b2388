/*
 * Colours the content view of section headers and footers through an attribute this code defines
 * itself. applyStyling registers a setter under the attribute's name, then sets a rule that uses
 * that name for headers inside tables.
 */
#include "Orvix/Appearance/TableHeaderFooterAppearance.h"

#include "Orvix/Appearance/TovAppearance.h"
#include "platform/ui/TableViewHeaderFooterView.h"

namespace orvix {

void setContentViewBackgroundColor(ui::TableViewHeaderFooterView& view, const ui::Color& color) {
    view.contentView()->setBackgroundColor(color);
}

void UITableViewHeaderFooterViewTovAppearance::applyStyling() {
    // The name here must match the one in the rule below, and registering first means the rule
    // never names an attribute without a setter.
    ui::Appearance::shared()->registerSetter("TableViewHeaderFooterView", "contentViewBackgroundColor",
                                             [](ui::View& view, const ui::AppearanceValue& value) {
                                                 auto* header = dynamic_cast<ui::TableViewHeaderFooterView*>(&view);
                                                 // Another view class or a value that is not a colour
                                                 // is ignored; the check also keeps std::get from
                                                 // throwing.
                                                 if (header && std::holds_alternative<ui::Color>(value))
                                                     setContentViewBackgroundColor(*header, std::get<ui::Color>(value));
                                             });
    ui::AppearanceProxy inTable("TableViewHeaderFooterView");
    inTable.whenContainedIn({"TableView"});
    TovAppearance::setBrandColor(inTable, "contentViewBackgroundColor", ColorTableHeaderFooterBackground);
}

}  // namespace orvix
