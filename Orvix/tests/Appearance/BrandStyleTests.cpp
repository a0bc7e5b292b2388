/*
 * Checks the way from the brand style's JSON to what the screens show: hex texts become colours,
 * TovAppearance keeps them, and the appearance rules and BrandingStyle put them on controls. The
 * BrandStyleTest fixture writes a complete scheme into a bundle of its own before each of its
 * tests. TovAppearance reads the file once into a shared instance, so a test that changes the file
 * has to call destroySharedInstance() before the change can show. The last test covers
 * BrandVariables, which reads the same file separately and logs its failures instead of throwing.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Orvix/Appearance/BrandVariables.h"
#include "Orvix/Appearance/BrandingStyle.h"
#include "Orvix/Appearance/HexColors.h"
#include "Orvix/Appearance/TovAppearance.h"
#include "Orvix/TovUIElements/ContentControllerPresentation.h"
#include "Orvix/TovUIElements/OrvixProgressMonitorViewController.h"
#include "platform/base/Exception.h"
#include "support/LogCapture.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedUiState.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewHeaderFooterView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"

using namespace orvix;

namespace {

using orvixtest::LogCapture;
using orvixtest::ScopedAppBundle;
using orvixtest::ScopedUiState;
using ui::Color;

// Takes channels from 0 to 255 and scales them to 0 to 1, so 0x96, which is 150, becomes about
// 0.588. Without a fourth argument the colour is opaque.
Color rgb(int r, int g, int b, int a = 255) { return {r / 255.0, g / 255.0, b / 255.0, a / 255.0}; }

// The nine colours all differ, so a control that takes the wrong key shows in a comparison. The
// forms are mixed on purpose of coverage: "#222" has three digits and "#FF2C313B" has eight, alpha
// first. Tests below find and replace pieces of this text, so a changed key or value must be
// changed there too.
const char* const kScheme = R"({
  "brand-color-scheme": {
    "color-brand-tint": "#0096D6",
    "color-brand-tint-highlight": "#1B6E9C",
    "color-view-bg": "#222",
    "color-label-text": "#CCCCCC",
    "color-table-separator": "#3A3A3C",
    "color-table-header-footer-bg": "#3A404C",
    "color-table-cell-bg": "#FF2C313B",
    "color-table-cell-text": "#F2F2F7",
    "color-iv-menu-bg": "#111113"
  },
  "brand-variables": { "ambient-light-product-name": "Orvix Reader" }
})";

// In the short forms each digit is doubled, so 1a2 reads as 11, AA, 22. With four or eight digits
// the alpha comes first: #8F00 is alpha 88 and red FF. The # may be absent and the case of the
// letters does not matter.
TEST(HexString, TheFourFormsReadAsTheirChannels) {
    struct Case {
        std::string text;
        Color colour;
    };
    // In the last case the # signs are dropped wherever they stand, which leaves the six digits
    // ffffff.
    for (const auto& c : {Case{"#1a2", rgb(0x11, 0xAA, 0x22)}, Case{"1A2", rgb(0x11, 0xAA, 0x22)},
                          Case{"#8F00", rgb(0xFF, 0, 0, 0x88)}, Case{"#2E9BD6", rgb(0x2E, 0x9B, 0xD6)},
                          Case{"80FF0000", rgb(0xFF, 0, 0, 0x80)}, Case{"#ff#ffff#", rgb(255, 255, 255)}}) {
        EXPECT_EQ(colorWithHexString(c.text), c.colour) << c.text;
    }
    // The arguments are the start and the length of the component. One digit is doubled, so A
    // gives AA, or 170; two are taken as they are, so 80 gives 128.
    EXPECT_DOUBLE_EQ(colorComponentFrom("1A2", 1, 1), 170 / 255.0);
    EXPECT_DOUBLE_EQ(colorComponentFrom("80FF0000", 0, 2), 128 / 255.0);
}

// Covers wrong lengths, such as five and seven digits, an absent text, and texts of the right
// length with a character that is no hex digit: "12 345" has six characters, but one is a blank.
TEST(HexString, AnyOtherTextIsRefusedNamingIt) {
    for (const std::optional<std::string>& text :
         {std::optional<std::string>("#12345"), std::optional<std::string>(""), std::optional<std::string>("#1234567"),
          std::optional<std::string>(std::nullopt), std::optional<std::string>("#GG0000"),
          std::optional<std::string>("#12 345")}) {
        try {
            colorWithHexString(text);
            // FAIL() leaves the whole test, so the first text that is wrongly accepted hides the
            // results of those after it.
            FAIL() << text.value_or("(null)");
        } catch (const base::Exception& e) {
            EXPECT_EQ(e.name(), "Invalid color value");
            // The reason is compared in full, so any change to the message's wording or spacing
            // has to be made here too.
            EXPECT_EQ(e.reason(), "Color value " + text.value_or("(null)") +
                                      " is invalid.  It should be a hex value of the form #RBG, #ARGB, #RRGGBB, or "
                                      "#AARRGGBB");
        }
    }
}

// Members are destroyed in reverse order, so state goes first, while the bundle still exists.
class BrandStyleTest : public ::testing::Test {
protected:
    void SetUp() override { bundle.write("json/brandstyle.json", kScheme); }
    ScopedAppBundle bundle;
    ScopedUiState state;
};

TEST_F(BrandStyleTest, TheNineColoursComeFromTheBundlesBrandStyle) {
    auto appearance = TovAppearance::sharedInstance();
    EXPECT_EQ(appearance->brandingColors().size(), 9u);
    EXPECT_EQ(appearance->brandingColors().at("color-brand-tint"), rgb(0, 0x96, 0xD6));
    EXPECT_EQ(appearance->brandingColors().at("color-view-bg"), rgb(0x22, 0x22, 0x22));
    EXPECT_EQ(BrandingStyle::getTableHeaderFooterBGColor(), rgb(0x3A, 0x40, 0x4C));
    // Read once and kept; dropping the shared instance reads the file again.
    bundle.write("json/brandstyle.json", std::string(kScheme).replace(std::string(kScheme).find("#0096D6"), 7, "#FF0000"));
    // The file now says red, yet the same instance comes back.
    EXPECT_EQ(TovAppearance::sharedInstance(), appearance);
    TovAppearance::destroySharedInstance();
    // No call makes the new instance explicitly: the getter brings it about, and the changed file
    // is read then.
    EXPECT_EQ(BrandingStyle::getBrandTint(), rgb(255, 0, 0));

    // The shipped brand style is complete.
    ScopedAppBundle shipped;
    std::filesystem::copy(ScopedAppBundle::shippedResources() + "/json", shipped.file("json"),
                          std::filesystem::copy_options::recursive);
    // Without this the scheme already loaded from the fixture's bundle would be applied, and the
    // shipped files would go untested.
    TovAppearance::destroySharedInstance();
    EXPECT_NO_THROW(TovAppearance::applyBrandStyle());
}

// Each defect must stop applyBrandStyle() with a reason that holds both the path and a hint at the
// cause. The cases are a renamed key, a colour of five digits, a file without a colour scheme, and
// text that is not JSON, which is reported as a missing first colour.
TEST_F(BrandStyleTest, AnIncompleteBrandStyleStopsTheStartNamingTheFileAndTheKey) {
    struct Case {
        std::string contents;
        std::string name;
        std::string mentions;
    };
    std::string path = TovAppearance::brandStylePath();
    // The replaced lengths count the quotes and the #: "color-iv-menu-bg" in its quotes is 18
    // characters and #3A3A3C is 7. The rest stays valid JSON, so only the intended defect is
    // tested.
    const Case cases[] = {
        {std::string(kScheme).replace(std::string(kScheme).find("\"color-iv-menu-bg\""), 18, "\"unused\""),
         "Invalid color value", "\"color-iv-menu-bg\" of \"brand-color-scheme\" in " + path},
        {std::string(kScheme).replace(std::string(kScheme).find("#3A3A3C"), 7, "#3A3A3"), "Invalid color value",
         "Color value #3A3A3 is invalid."},
        {R"({"brand-variables": {}})", "Invalid color value", "Color value (null) is invalid."},
        {"{ not json", "Invalid color value", "\"color-brand-tint\" of \"brand-color-scheme\" in " + path},
    };
    for (const auto& c : cases) {
        bundle.write("json/brandstyle.json", c.contents);
        // Drops what an earlier case or test loaded, so that this case's file is the one read.
        TovAppearance::destroySharedInstance();
        try {
            TovAppearance::applyBrandStyle();
            FAIL() << c.contents;
        } catch (const base::Exception& e) {
            EXPECT_EQ(e.name(), c.name);
            EXPECT_NE(e.reason().find(c.mentions), std::string::npos) << e.reason();
            EXPECT_NE(e.reason().find(path), std::string::npos) << e.reason();
        }
    }
    // A missing file fails earlier and differently: sharedInstance() itself throws, under another
    // exception name, before any colour is asked for.
    std::filesystem::remove(bundle.file("json/brandstyle.json"));
    TovAppearance::destroySharedInstance();
    try {
        TovAppearance::sharedInstance();
        FAIL();
    } catch (const base::Exception& e) {
        EXPECT_EQ(e.name(), base::NSInvalidArgumentException);
        EXPECT_NE(e.reason().find(path), std::string::npos);
    }
}

// The rules are applied first and the controls made afterwards, with no styling call on any of
// them, so what the checks find comes from the rules.
TEST_F(BrandStyleTest, TheAppearanceRulesBrandControlsMadeAfterThem) {
    TovAppearance::applyBrandStyle();
    auto window = ScopedUiState::keyWindow();
    auto tint = rgb(0, 0x96, 0xD6), cellText = rgb(0xF2, 0xF2, 0xF7);

    auto table = ui::TableView::create({0, 0, 375, 300});
    auto cell = ui::TableViewCell::create();
    auto inCell = ui::Button::create();
    // The same class of button stands once inside a cell and once directly in the window, to show
    // that the rule for the inside of a cell wins over the general one.
    cell->contentView()->addSubview(inCell);
    auto header = ui::TableViewHeaderFooterView::create();
    table->addSubview(cell);
    table->addSubview(header);
    auto plain = ui::Button::create();
    auto label = ui::Label::create();
    auto sort = ui::SegmentedControl::create({"Name", "Date"});
    auto toggle = ui::Switch::create();
    for (auto view : std::vector<std::shared_ptr<ui::View>>{table, plain, label, sort, toggle}) window->addSubview(view);

    EXPECT_EQ(plain->titleColorForState(ui::ControlStateNormal), tint) << "a plain button's title in the brand tint";
    EXPECT_EQ(inCell->titleColorForState(ui::ControlStateNormal), Color::whiteColor()) << "white inside a table cell";
    EXPECT_EQ(label->font(), ui::Font::fontWithName("brand", 16));
    EXPECT_EQ(label->textColor(), rgb(0xCC, 0xCC, 0xCC));
    EXPECT_EQ(cell->textLabel()->font(), ui::Font::fontWithName("brand", 12));
    EXPECT_EQ(cell->textLabel()->textColor(), cellText);
    // The scheme's #FF2C313B starts with its alpha, FF, so the expected colour is the opaque
    // 2C313B.
    EXPECT_EQ(cell->backgroundColor(), rgb(0x2C, 0x31, 0x3B));
    EXPECT_EQ(table->backgroundColor(), rgb(0x22, 0x22, 0x22));
    EXPECT_EQ(table->separatorColor(), rgb(0x3A, 0x3A, 0x3C));
    EXPECT_EQ(header->contentView()->backgroundColor(), rgb(0x3A, 0x40, 0x4C));
    EXPECT_EQ(header->textLabel()->font(), ui::Font::fontWithName("brand", 16));
    EXPECT_EQ(sort->titleTextAttributesForState(ui::ControlStateNormal).foregroundColor, tint);
    EXPECT_EQ(sort->titleTextAttributesForState(ui::ControlStateHighlighted).foregroundColor, rgb(0x22, 0x22, 0x22));
    EXPECT_EQ(toggle->onTintColor(), tint);

    auto nav = ui::NavigationController::create(ui::ViewController::create());
    window->setRootViewController(nav);
    EXPECT_EQ(nav->navigationBar()->barTintColor(), rgb(0x22, 0x22, 0x22));
    EXPECT_EQ(nav->navigationBar()->titleTextAttributes().font, ui::Font::fontWithName("brand", 18));

    // The progress panel's label, by its controller.
    auto screen = ui::ViewController::create();
    window->setRootViewController(screen);
    auto panel = OrvixProgressMonitorViewController::create("Connecting...");
    showContentViewController(*screen, panel);
    // Size 12 stands against the 16 that a plain label gets above, so the general label rule does
    // not have the last word here.
    EXPECT_EQ(panel->progressLabel()->font(), ui::Font::fontWithName("brand", 12));
}

// Calls the BrandingStyle helpers on views directly, without applyBrandStyle(), so the colours
// must come from the scheme without the appearance rules being set up first.
TEST_F(BrandStyleTest, SingleViewsTakeTheBrandThroughBrandingStyle) {
    auto cell = ui::TableViewCell::create();
    BrandingStyle::applyCellBackgroundStyle(*cell);
    auto first = cell->selectedBackgroundView();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->backgroundColor(), rgb(0x1B, 0x6E, 0x9C));
    EXPECT_EQ(cell->backgroundColor(), rgb(0x2C, 0x31, 0x3B));
    BrandingStyle::applyCellBackgroundStyle(*cell);
    // The variable first still holds the old view, so the new one cannot have the same address by
    // chance.
    EXPECT_NE(cell->selectedBackgroundView(), first) << "a new selected-background view each time";

    auto nav = ui::NavigationController::create(ui::ViewController::create());
    // Shown beforehand, so that the check below proves that the helper hides it.
    nav->setToolbarHidden(false);
    BrandingStyle::applyNavigationControllerStyle(*nav);
    EXPECT_TRUE(nav->isToolbarHidden());
    EXPECT_FALSE(nav->navigationBar()->isTranslucent());
    EXPECT_EQ(nav->navigationBar()->barStyle(), ui::BarStyle::Black);
    EXPECT_EQ(nav->toolbar()->barStyle(), ui::BarStyle::Black);
    EXPECT_EQ(nav->navigationBar()->topItem()->title(), "Orvix");

    auto view = ui::View::create();
    BrandingStyle::applyViewStyle(*view);
    EXPECT_EQ(view->backgroundColor(), rgb(0x22, 0x22, 0x22));
    // The same view is styled again, so each check also shows that the later call replaces the
    // earlier colour.
    BrandingStyle::applyLightViewStyle(*view);
    EXPECT_EQ(view->backgroundColor(), rgb(0x3A, 0x40, 0x4C));
    BrandingStyle::applyOffTint(*view);
    EXPECT_EQ(view->tintColor(), rgb(0xCC, 0xCC, 0xCC));
    BrandingStyle::applyBrandTint(*view);
    EXPECT_EQ(view->tintColor(), rgb(0, 0x96, 0xD6));

    // Texts are the bundle's translations of the English.
    bundle.write("en.lproj/Localizable.strings", "\"Support\" = \"Hilfe\";\n\"Last, First\" = \"Nachname, Vorname\";\n");
    auto title = BrandingStyle::supportTitleView();
    EXPECT_EQ(title->text(), "Hilfe");
    EXPECT_EQ(title->textColor(), rgb(0xF2, 0xF2, 0xF7));
    // "About" has no entry in the strings written above, so the English text itself comes back.
    // "Last" below does so too: the entry for "Last, First" is not matched by a part of its key.
    EXPECT_EQ(BrandingStyle::aboutTitleView()->text(), "About");
    EXPECT_EQ(BrandingStyle::placeHolderForPatientName(), "Nachname, Vorname");
    EXPECT_EQ(BrandingStyle::placeHolderForPatientLastName(), "Last");
}

// A failure to find, read or parse the file logs its own error and then the one about the missing
// product name. A file that parses but has no usable name, such as the number 7 in its place, logs
// just the latter.
TEST_F(BrandStyleTest, BrandVariablesLogWhatIsMissingAndAnswerEmpty) {
    LogCapture log;
    EXPECT_EQ(BrandVariables::createFromFile(bundle.file("json/brandstyle.json"))->ambientLightTestBrandName(), "Orvix Reader");
    struct Case {
        std::optional<std::string> contents;  // nullopt: no file
        bool pathKnown;
        std::string firstError;
    };
    const Case cases[] = {
        {std::nullopt, false, "ERROR Unable to get resource path for brandstyle file"},
        {std::nullopt, true, "ERROR Unable to read contents of brandstyle file"},
        {"{ broken", true, "ERROR Unable to retrieve brand variables - "},
        {R"({"brand-color-scheme": {}})", true, ""},
        {R"({"brand-variables": {"ambient-light-product-name": 7}})", true, ""},
    };
    for (const auto& c : cases) {
        // A capture for each case, so that the counts below do not include the lines of earlier
        // cases.
        LogCapture lines;
        std::string path = bundle.file("other/brandstyle.json");
        // The path lies outside json/, away from the fixture's complete file. A case without
        // contents removes the file, so nothing from another case can be read; removing an absent
        // file is no error.
        if (c.contents) bundle.write("other/brandstyle.json", *c.contents);
        else std::filesystem::remove(path);
        auto variables = BrandVariables::createFromFile(c.pathKnown ? std::optional<std::string>(path) : std::nullopt);
        EXPECT_EQ(variables->ambientLightTestBrandName(), "");
        auto errors = lines.linesStartingWith("ERROR");
        // An ASSERT, because errors[0] and errors.back() below must not be reached with an empty
        // list.
        ASSERT_EQ(errors.size(), c.firstError.empty() ? 1u : 2u) << c.contents.value_or("(no file)");
        if (!c.firstError.empty()) {
            // rfind() from position 0 can match only at the start, so this is a prefix test; the
            // parser's own words may follow.
            EXPECT_EQ(errors[0].rfind(c.firstError, 0), 0u) << errors[0];
        }
        EXPECT_EQ(errors.back(), "ERROR Missing product name for ambient light test");
    }
}

}  // namespace
