// The column the form screens lay out their rows in: where each row lands, what it adds to the scroll view and
// in which order, how tall the content becomes, and how the rows follow a change of width.
#include <gtest/gtest.h>

#include "Orvix/TovUIElements/TovFormColumn.h"
#include "support/ScopedUiState.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"

using namespace orvix;

namespace {

using orvixtest::ScopedUiState;
using ui::Rect;

TEST(FormColumnTest, RowsStackWithTheirGapsAndFillTheScrollViewInOrder) {
    ScopedUiState state;
    auto scroll = ui::ScrollView::create({0, 0, 400, 300});
    TovFormColumn column(scroll);
    auto header = column.addLogo("header", TovFormColumn::kHeaderLogoSize, TovFormColumn::kGap);
    auto note = column.addCaption("note", TovFormColumn::kGroupGap);
    auto caption = column.addCaption("caption");
    auto field = column.addField("field");
    auto [switchCaption, toggle] = column.addSwitchRow("switchCaption", "switch");
    auto footer = column.addLogo("footer", TovFormColumn::kFooterLogoSize);
    EXPECT_TRUE(scroll->subviews().empty()) << "nothing is added before the column is finished";
    column.finish();

    struct Row {
        std::shared_ptr<ui::View> view;
        const char* identifier;
        Rect frame;
    };
    // 16 above the first row; a logo centred in the full width, the rest inside margins of 20.
    const Row rows[] = {
        {header, "header", {80, 16, 240, 80}},
        {note, "note", {20, 102, 360, 22}},
        {caption, "caption", {20, 140, 360, 22}},
        {field, "field", {20, 168, 360, 36}},
        {switchCaption, "switchCaption", {20, 220, 303, 31}},
        {toggle, "switch", {329, 220, 51, 31}},
        {footer, "footer", {80, 267, 240, 24}},
    };
    ASSERT_EQ(scroll->subviews().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(scroll->subviews()[i], rows[i].view) << rows[i].identifier;
        EXPECT_EQ(rows[i].view->identifier(), rows[i].identifier);
        EXPECT_EQ(rows[i].view->frame(), rows[i].frame) << rows[i].identifier;
    }
    EXPECT_EQ(scroll->contentSize(), (ui::Size{400, 307})) << "16 below the last row";
    EXPECT_EQ(field->borderStyle(), ui::TextBorderStyle::RoundedRect);
    EXPECT_EQ(header->contentMode(), ui::ContentMode::ScaleAspectFit);

    // Wider: the logos stay centred at their size, captions and fields widen, the switch keeps to the right end.
    scroll->setFrame({0, 0, 600, 300});
    EXPECT_EQ(header->frame(), (Rect{180, 16, 240, 80}));
    EXPECT_EQ(field->frame(), (Rect{20, 168, 560, 36}));
    EXPECT_EQ(switchCaption->frame(), (Rect{20, 220, 503, 31}));
    EXPECT_EQ(toggle->frame(), (Rect{529, 220, 51, 31}));
}

}  // namespace
