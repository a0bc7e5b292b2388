// A branded screen rendered to a PNG that a person can look at: a navigation bar, a table with two sections, a
// button and a text field, styled by appearance rules the way the application's brand style does it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "UiTestSupport.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewHeaderFooterView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchSimulator.h"

namespace {

using namespace ui;
using uitest::ARGB;

// Renders a branded screen to a PNG and then samples the picture to see that the brand shows. The
// rules from applyBrand() are registered first, and the views built afterwards take their colours
// and fonts from them. ServerList feeds the table, and simulated touches fill the two text fields
// before the window is drawn at scale 2. The colours here serve both sides, the rules and the
// expected pixels, so changing one moves both together.
const Color kBrandTint = Color::rgba(0 / 255.0, 150 / 255.0, 214 / 255.0);
const Color kViewBackground = Color::rgba(34 / 255.0, 38 / 255.0, 46 / 255.0);
const Color kHeaderBackground = Color::rgba(58 / 255.0, 64 / 255.0, 76 / 255.0);
const Color kCellBackground = Color::rgba(44 / 255.0, 49 / 255.0, 59 / 255.0);
const Color kCellText = Color::rgba(232 / 255.0, 235 / 255.0, 240 / 255.0);
const Color kSeparator = Color::rgba(70 / 255.0, 76 / 255.0, 88 / 255.0);

// Turns channels from 0 to 1 into 0 to 255. Adding 0.5 rounds to the nearest value, since 150 /
// 255.0 * 255 could land just under 150 and be cut to 149. Alpha is set to 255 whatever the colour
// holds, as the picture is compared as opaque.
ARGB argb(const Color& c) {
    auto channel = [](double v) { return static_cast<int>(v * 255 + 0.5); };
    return {255, channel(c.red), channel(c.green), channel(c.blue)};
}

void applyBrand() {
    Font brand16 = Font::fontWithName("brand", 16);
    AppearanceProxy("NavigationBar").set("tintColor", kBrandTint).set("barTintColor", kViewBackground)
        .set("titleTextAttributes", TextAttributes{Font::fontWithName("brand", 18), kCellText});
    // The part in brackets names the control state the value is for.
    AppearanceProxy("Button").set("tintColor", kBrandTint).set("titleColor[normal]", kBrandTint);
    // Narrower than the rule above: a button inside a table cell gets a white title instead of the
    // tint.
    AppearanceProxy("Button").whenContainedIn({"TableViewCell"}).set("titleColor[normal]", Color::whiteColor());
    AppearanceProxy("TableView").set("tintColor", kBrandTint).set("backgroundColor", kViewBackground)
        .set("separatorColor", kSeparator);
    AppearanceProxy("TableViewCell").set("backgroundColor", kCellBackground);
    AppearanceProxy("Label").set("font", brand16).set("textColor", kCellText);
    AppearanceProxy("Label").whenContainedIn({"TableViewCell"}).set("font", brand16).set("textColor", kCellText);
    AppearanceProxy("Label").whenContainedIn({"TableViewHeaderFooterView"}).set("font", brand16).set("textColor", kCellText);
    AppearanceProxy("TextField").set("font", brand16);
    AppearanceProxy("SegmentedControl").set("tintColor", kBrandTint).set("backgroundColor", kViewBackground)
        .set("titleTextAttributes[highlighted]", TextAttributes{Font::fontWithName("brand", 13), kViewBackground})
        .set("titleTextAttributes[normal]", TextAttributes{Font::fontWithName("brand", 13), kBrandTint});
    AppearanceProxy("Switch").set("onTintColor", kBrandTint).set("tintColor", kBrandTint);
    // Teaches the appearance system a property that reaches through to the header's content view,
    // and has to be registered under the same name the rule below sets. The casts are strict: a
    // view of another type or a value that isn't a Color throws.
    Appearance::shared()->registerSetter("TableViewHeaderFooterView", "contentViewBackgroundColor",
                                         [](View& v, const AppearanceValue& value) {
                                             dynamic_cast<TableViewHeaderFooterView&>(v).contentView()->setBackgroundColor(
                                                 std::get<Color>(value));
                                         });
    // Applies to section headers inside a table; the test samples the second header for this
    // colour.
    AppearanceProxy("TableViewHeaderFooterView").whenContainedIn({"TableView"})
        .set("contentViewBackgroundColor", kHeaderBackground);
}

// A template picture: a filled star-ish diamond, tinted by whoever shows it.
std::shared_ptr<Image> markImage() {
    // 16 x 16 points at scale 2, so 32 x 32 pixels, which matches the scale of the snapshot.
    auto context = BitmapContext::create({16, 16}, 2);
    // The black itself is not seen: as a template, the picture gives only its shape and the image
    // view's tint gives the colour.
    context->setFillColor(Color::black());
    context->beginPath();
    // The corners are the middles of the four edges, so the centre (8, 8), which the test samples,
    // is well inside the fill.
    context->moveToPoint({8, 0});
    context->addLineToPoint({16, 8});
    context->addLineToPoint({8, 16});
    context->addLineToPoint({0, 8});
    context->closePath();
    context->fillPath();
    return context->makeImage()->imageWithRenderingMode(ImageRenderingMode::AlwaysTemplate);
}

// One object answers as both data source and delegate. Section and row numbers index the names
// directly, so the row counts and the table of names have to be changed together.
class ServerList : public base::Object, public TableViewDataSource, public TableViewDelegate {
public:
    static std::shared_ptr<ServerList> create() { return std::shared_ptr<ServerList>(new ServerList); }
    long numberOfSectionsInTableView(TableView&) override { return 2; }
    long tableViewNumberOfRowsInSection(TableView&, long s) override { return s == 0 ? 3 : 2; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, const IndexPath& ip) override {
        // The second section has only two rows; the empty last entry just fills the array and is
        // not asked for.
        static const char* const names[2][3] = {{"Radiology North", "Cardiology Lab", "Teaching Archive"},
                                                {"Demo Server (EU)", "Demo Server (US)", ""}};
        auto cell = TableViewCell::create(TableViewCellStyle::Default, "ServerEntryTableCell");
        cell->textLabel()->setText(names[ip.section][ip.row]);
        cell->setShowsReorderControl(true);
        // Only the first row has a picture, which leaves the other rows plain for the text and
        // background checks.
        if (ip.section == 0 && ip.row == 0) cell->imageView()->setImage(markImage());
        return cell;
    }
    std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, long s) override {
        return s == 0 ? "Servers" : "Demo Servers";
    }
    std::optional<double> tableViewHeightForHeaderInSection(TableView&, long) override { return 40; }
};

class ScreenshotTest : public uitest::ToolkitTest {};

TEST_F(ScreenshotTest, ABrandedTableAButtonAndATextFieldRenderAsAPersonWouldReadThem) {
    // Comes before any view is made, so that each one finds the rules in place.
    applyBrand();
    auto content = ViewController::create();
    content->setTitle("Select a Server");
    auto nav = NavigationController::create(content);
    // An opaque bar shows its own colour without what lies beneath mixed in, so the sample in the
    // bar can be compared with the brand background.
    nav->navigationBar()->setTranslucent(false);
    content->navigationItem()->setRightBarButtonItem(BarButtonItem::createWithSystemItem(BarButtonSystemItem::Edit));
    content->navigationItem()->setLeftBarButtonItem(BarButtonItem::createWithSystemItem(BarButtonSystemItem::Add));
    auto window = keyWindow({0, 0, 375, 667});
    window->setRootViewController(nav);
    auto view = content->view();
    view->setBackgroundColor(kViewBackground);

    // The local pointer keeps the data source alive for the whole test, through the drawing and
    // the later cell look-ups.
    auto servers = ServerList::create();
    auto table = TableView::create({0, 0, 375, 330});
    table->setDataSource(servers);
    table->setDelegate(servers);
    view->addSubview(table);

    auto button = Button::create(ButtonType::System);
    button->setTitle("Set Default Server");
    // Set on the label itself, over the font the Label rule gives, and before sizeToFit() so the
    // button is measured with the heavier font.
    button->titleLabel()->setFont(Font::fontWithName("brand-heavy", 16));
    view->addSubview(button);
    button->sizeToFit();
    // Centres the button with the width just measured: one 155 wide would start at (375 - 155) / 2
    // = 110.
    button->setFrame({(375 - button->frame().width()) / 2, 345, button->frame().width(), button->frame().height()});

    auto caption = Label::create({20, 392, 335, 22});
    caption->setText("Address");
    view->addSubview(caption);
    auto field = TextField::create({20, 418, 335, 36});
    field->setBorderStyle(TextBorderStyle::RoundedRect);
    field->setPlaceholder("host or host:port");
    view->addSubview(field);
    auto secure = TextField::create({20, 464, 335, 36});
    secure->setBorderStyle(TextBorderStyle::RoundedRect);
    secure->setSecureTextEntry(true);
    view->addSubview(secure);

    auto sort = SegmentedControl::create({"Name", "ID", "Date", "Modality"}, {20, 516, 335, 29});
    sort->setSelectedSegmentIndex(2);
    view->addSubview(sort);
    auto secureLabel = Label::create({20, 560, 250, 31});
    secureLabel->setText("Secure Connection");
    view->addSubview(secureLabel);
    auto toggle = Switch::create({304, 560, 0, 0});
    toggle->setOn(true);
    view->addSubview(toggle);

    // Type into the fields the way a user would.
    TouchSimulator touches(window);
    // The tap gives the field the focus, and the text typed next goes to whichever field has it,
    // so each tap must come before its text.
    touches.tapView(field);
    touches.typeText("pacs.example.org:8443");
    touches.tapView(secure);
    touches.typeText("s3cret!");
    // Takes the focus away before drawing, so no caret stands in the picture.
    window->endEditing(true);

    // At scale 2 the 375 x 667 window becomes 750 x 1334 pixels, so positions in points are
    // doubled in the checks below.
    auto shot = window->snapshotImage(2);
    ASSERT_NE(shot, nullptr);
    // Where a person finds it: $ZT_SCREENSHOT_DIR, else the system's temporary directory.
    const char* dir = std::getenv("ZT_SCREENSHOT_DIR");
    std::filesystem::path path =
        (dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path()) / "toolkit-branded-screen.png";
    // Stops here if the file can't be written, so the path recorded next is that of a real
    // picture.
    ASSERT_TRUE(shot->writePNG(path.string())) << path;
    RecordProperty("screenshot", std::filesystem::absolute(path).string());
    std::printf("screenshot: %s\n", std::filesystem::absolute(path).string().c_str());

    // What a person reads in it, checked where geometry alone would not show a fault (in pixels, scale 2).
    auto at = [&](double x, double y) { return uitest::unpack(shot->pixelAt(static_cast<int>(x * 2), static_cast<int>(y * 2))); };
    EXPECT_TRUE(uitest::closeTo(at(3, 10), argb(kViewBackground))) << "the bar takes the brand background";
    // The table gives the rectangle in its own coordinates, while the picture is the window's, so
    // it has to be converted first.
    Rect header = table->convertRectToView(table->rectForHeaderInSection(1), window.get());
    // Sampled 10 points in from the right edge, away from the title.
    EXPECT_TRUE(uitest::closeTo(at(header.maxX() - 10, header.midY()), argb(kHeaderBackground))) << "section header";
    Rect row = table->convertRectToView(table->rectForRowAtIndexPath({0, 1}), window.get());
    EXPECT_TRUE(uitest::closeTo(at(row.maxX() - 10, row.midY()), argb(kCellBackground))) << "cell background";
    // Looks at a strip 200 points wide from 15 points in, doubled to pixels. The text colour (232,
    // 235, 240) passes the limit of 180 in each channel, while the cell (44, 49, 59) and the
    // separator (70, 76, 88) do not, so only the letters count.
    int rowText = uitest::countPixels(*shot, {(row.x() + 15) * 2, row.y() * 2, 200 * 2, row.height() * 2},
                                      [](ARGB p) { return p.r > 180 && p.g > 180 && p.b > 180; });
    EXPECT_GT(rowText, 100) << "light row titles on the dark cells";
    Rect mark = table->cellForRowAtIndexPath({0, 0})->imageView()->convertRectToView(
        table->cellForRowAtIndexPath({0, 0})->imageView()->bounds(), window.get());
    // The diamond was drawn in black, so finding the brand tint at its centre shows that the
    // template was coloured. The tolerance of 12 allows for small differences in blending.
    EXPECT_TRUE(uitest::closeTo(at(mark.midX(), mark.midY()), argb(kBrandTint), 12)) << "the template takes the tint";
    Rect title = button->titleLabel()->convertRectToView(button->titleLabel()->bounds(), window.get());
    // The wider tolerance of 30 also takes in letter edges that are slightly blended with the
    // background.
    int tinted = uitest::countPixels(*shot, {title.x() * 2, title.y() * 2, title.width() * 2, title.height() * 2},
                                     [](ARGB p) { return uitest::closeTo(p, argb(kBrandTint), 30); });
    EXPECT_GT(tinted, 150) << "the button's title in the brand tint";
    Rect fieldRect = field->convertRectToView(field->bounds(), window.get());
    // Sampled 4 points in from the right edge, beyond the end of the typed address.
    EXPECT_TRUE(uitest::closeTo(at(fieldRect.maxX() - 4, fieldRect.midY()), {255, 255, 255, 255})) << "field is white";
    int typed = uitest::countPixels(*shot, {fieldRect.x() * 2, fieldRect.y() * 2, fieldRect.width() * 2, fieldRect.height() * 2},
                                    [](ARGB p) { return p.r < 60 && p.g < 60 && p.b < 60; });
    EXPECT_GT(typed, 200) << "dark typed text";
    // One bullet for each of the seven typed characters, while text() still returns what was
    // typed.
    EXPECT_EQ(secure->displayedText(), "\u2022\u2022\u2022\u2022\u2022\u2022\u2022");
    EXPECT_EQ(secure->text(), "s3cret!");
}

}  // namespace
