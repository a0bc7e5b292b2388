/*
 * Checks how appearance rules, written as a class name, optional containers and attribute values,
 * reach views. The fixture registers general and container-specific rules before each test; the
 * tests then build view trees and add them to a window, which is the moment the rules are applied.
 * Expected values differ from rule to rule, so the colour or font found on a view tells which rule
 * won. Later tests cover values set by hand, container chains, setters registered by name, and
 * text fields.
 */
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewHeaderFooterView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace {

using namespace ui;

// Three different colours, so that a check can tell the general button rule, the general label
// rule and the cell label rule apart.
const Color kTint = Color::rgba(0.1, 0.4, 0.8);
const Color kLabelText = Color::rgba(0.2, 0.2, 0.2);
const Color kCellText = Color::rgba(0.9, 0.9, 0.9);

// Has no behaviour of its own. It exists so that a rule can name a view controller, not just a
// view, as the container.
class PanelController : public ViewController {
public:
    static std::shared_ptr<PanelController> create() { return std::shared_ptr<PanelController>(new PanelController); }
};

class AppearanceTest : public uitest::ToolkitTest {
protected:
    // The specific rules leave gaps on purpose: the button rule for cells sets no tint and the
    // label rule for PanelController sets no text colour, so those attributes have to come from
    // the general rules.
    void SetUp() override {
        ToolkitTest::SetUp();
        AppearanceProxy("Button").set("tintColor", kTint).set("titleColor[normal]", kTint);
        AppearanceProxy("Button").whenContainedIn({"TableViewCell"}).set("titleColor[normal]", Color::whiteColor());
        AppearanceProxy("Label").set("font", Font::fontWithName("brand", 16)).set("textColor", kLabelText);
        AppearanceProxy("Label").whenContainedIn({"TextField"}).set("textColor", Color::black());
        AppearanceProxy("Label").whenContainedIn({"TableViewCell"}).set("font", Font::fontWithName("brand", 12)).set("textColor", kCellText);
        AppearanceProxy("Label").whenContainedIn({"PanelController"}).set("font", Font::fontWithName("brand", 12));
    }
};

TEST_F(AppearanceTest, TheMostSpecificRuleDecidesWhenAViewEntersAWindow) {
    auto window = keyWindow();
    auto table = TableView::create({0, 0, 375, 400});
    auto cell = TableViewCell::create(TableViewCellStyle::Default, "c");
    auto inCell = Button::create();
    inCell->setTitle("Open");
    cell->contentView()->addSubview(inCell);
    auto plain = Button::create();
    plain->setTitle("Plain");
    EXPECT_EQ(plain->currentTitleColor(), View::defaultTintColor()) << "rules apply on entering a window";

    // The tree is built first and enters the window as a whole, so the rules must reach the button
    // nested inside the cell and not just the table that was added.
    table->addSubview(cell);
    window->addSubview(table);
    window->addSubview(plain);
    EXPECT_EQ(plain->currentTitleColor(), kTint);
    EXPECT_EQ(plain->tintColor(), kTint);
    EXPECT_EQ(inCell->currentTitleColor(), Color::whiteColor()) << "the container rule wins over the general one";

    // The cell's own label takes the cell rules; a free label the general ones; a panel's label its controller's.
    EXPECT_EQ(cell->textLabel()->font(), Font::fontWithName("brand", 12));
    EXPECT_EQ(cell->textLabel()->textColor(), kCellText);
    auto free = Label::create();
    window->addSubview(free);
    EXPECT_EQ(free->font(), Font::fontWithName("brand", 16));
    EXPECT_EQ(free->textColor(), kLabelText);
    auto panel = PanelController::create();
    auto panelLabel = Label::create();
    panel->view()->addSubview(panelLabel);
    window->addSubview(panel->view());
    EXPECT_EQ(panelLabel->font(), Font::fontWithName("brand", 12));
    // The panel rule gives the font of size 12, while the colour falls through to the general
    // rule. Rules are merged attribute by attribute; the winner does not replace the others whole.
    EXPECT_EQ(panelLabel->textColor(), kLabelText) << "attributes the specific rule lacks come from the general one";

    // Moving the button out of the cell and into the window again resolves it for its new place.
    inCell->removeFromSuperview();
    window->addSubview(inCell);
    // The white came from a rule, so it does not count as set by hand and gives way to the general
    // tint.
    EXPECT_EQ(inCell->currentTitleColor(), kTint);
}

TEST_F(AppearanceTest, ValuesSetOnTheViewItselfAreNeverOverwritten) {
    auto window = keyWindow();
    auto label = Label::create();
    // Set before the view enters the window, when the rules would otherwise fill it in.
    label->setTextColor(Color::redColor());
    auto button = Button::create();
    button->setTitleColor(Color::greenColor());
    window->addSubview(label);
    window->addSubview(button);
    EXPECT_EQ(label->textColor(), Color::redColor());
    // Protection is per attribute: the label keeps its red but still takes its font from the rule.
    EXPECT_EQ(label->font(), Font::fontWithName("brand", 16)) << "the attributes not set still follow the rules";
    EXPECT_EQ(button->currentTitleColor(), Color::greenColor());
    EXPECT_EQ(button->tintColor(), kTint);
}

TEST_F(AppearanceTest, ContainerChainsMatchInOrderAndSettersCanBeRegisteredByClassName) {
    // Competes with the fixture's rule for labels in a TableViewCell, which sets kCellText. In a
    // table both match and the longer chain wins.
    AppearanceProxy("Label").whenContainedIn({"TableViewCell", "TableView"}).set("textColor", Color::blueColor());
    // Teaches the registry an attribute name for one class. The reference cast throws
    // std::bad_cast if the view is of another class, and std::get throws if the rule's value is
    // not a Color.
    Appearance::shared()->registerSetter("TableViewHeaderFooterView", "contentViewBackgroundColor",
                                         [](View& view, const AppearanceValue& value) {
                                             auto& header = dynamic_cast<TableViewHeaderFooterView&>(view);
                                             header.contentView()->setBackgroundColor(std::get<Color>(value));
                                         });
    // The container condition applies to registered attributes as well: header sits in the table
    // and turns red, looseHeader sits directly in the window and does not.
    AppearanceProxy("TableViewHeaderFooterView").whenContainedIn({"TableView"}).set("contentViewBackgroundColor", Color::redColor());

    auto window = keyWindow();
    auto table = TableView::create({0, 0, 375, 300});
    auto inTable = TableViewCell::create();
    auto loose = TableViewCell::create();
    auto header = TableViewHeaderFooterView::create();
    auto looseHeader = TableViewHeaderFooterView::create();
    table->addSubview(inTable);
    table->addSubview(header);
    window->addSubview(table);
    window->addSubview(loose);
    window->addSubview(looseHeader);
    EXPECT_EQ(inTable->textLabel()->textColor(), Color::blueColor());
    EXPECT_EQ(loose->textLabel()->textColor(), kCellText) << "a cell outside a table lacks the outer container";
    EXPECT_EQ(header->contentView()->backgroundColor(), Color::redColor());
    EXPECT_NE(looseHeader->contentView()->backgroundColor(), Color::redColor());

    // Reversed order does not match: the list names the innermost container first.
    Appearance::shared()->reset();
    // Read innermost first, this asks for a label in a table that is itself inside a cell. Here
    // the cell is inside the table, so the rule must not match.
    AppearanceProxy("Label").whenContainedIn({"TableView", "TableViewCell"}).set("textColor", Color::greenColor());
    auto again = TableViewCell::create();
    // The table is already in the window, so the new cell enters it with this call.
    table->addSubview(again);
    EXPECT_NE(again->textLabel()->textColor(), Color::greenColor());
}

TEST_F(AppearanceTest, ATextFieldsTextIsNotALabelAndKeepsItsOwnRules) {
    AppearanceProxy("TextField").set("font", Font::fontWithName("brand", 16));
    auto window = keyWindow();
    auto field = TextField::create({0, 0, 200, 30});
    window->addSubview(field);
    EXPECT_EQ(field->font(), Font::fontWithName("brand", 16));
    // No rule names a TextField text colour. If the field were treated as a Label, the general
    // rule would have given it kLabelText.
    EXPECT_EQ(field->textColor(), Color::black()) << "label rules do not reach it";
}

}  // namespace
