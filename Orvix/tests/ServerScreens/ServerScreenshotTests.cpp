// The selection, edit and login screens rendered as a user sees them, written as PNG files for a person to look at, and
// checked where their geometry alone would not show a fault: texts that are there but unreadable, a default mark
// that is not tinted, captions drawn in the colour of their background, a password that can be read.
#include <gtest/gtest.h>

#include "ScreenTestSupport.h"
#include "Orvix/ServerScreens/OrvixServerEditViewController.h"
#include "Orvix/ServerScreens/OrvixServerSelectionViewController.h"
#include "Orvix/ServerScreens/OrvixServerSelectionWorkflowController.h"
#include "Orvix/ServerScreens/TovLoginViewController.h"
#include "Orvix/SessionControl/Session.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Toolbar.h"

using namespace orvix;

namespace {

using namespace screentest;

// Sets a workflow controller before the shell and adds two colour helpers. The checks count pixels
// against a lower bound instead of comparing with a stored picture, so a slightly different
// drawing of the letters still passes while text in the colour of its background does not.
class ServerScreenshotTest : public ScreenTest {
protected:
    void SetUp() override {
        // The base goes first: it makes the shell that becomes the delegate, applies the brand
        // colours and puts the recording step in place of the demonstration list's operation.
        ScreenTest::SetUp();
        workflow = OrvixServerSelectionWorkflowController::create();
        workflow->setDelegate(shell);
    }
    // The lookup is dereferenced unchecked, so the key has to exist in the brand style that SetUp
    // applied.
    static ui::Color brand(const char* key) { return *TovAppearance::brandColor(key); }
    // Allows 30 per channel where closeTo alone allows 10, so that partly blended pixels at the
    // edges of letters and pictures count as well. The colour is copied into the returned
    // function, which may therefore outlive the argument.
    static std::function<bool(Pixel)> near(const ui::Color& c, int tolerance = 30) {
        return [c, tolerance](Pixel p) { return closeTo(p, c, tolerance); };
    }

    OrvixServerSelectionWorkflowController::Ref workflow;
};

TEST_F(ServerScreenshotTest, TheSelectionScreenShowsItsServersHeadersAndDefaultMark) {
    setDemoMode(true);
    writeConfiguredList({"Radiology North", "Cardiology Lab", "Teaching Archive"});
    workflow->showServerSelection();
    // The answer goes to the recorded requester, so it can come only after showing the screen has
    // led to the request.
    ASSERT_NO_FATAL_FAILURE(answerDemoList({"Demo Server (EU)", "Demo Server (US)"}));
    auto screen = shell->presented<OrvixServerSelectionViewController>();
    ASSERT_TRUE(screen);
    auto table = screen->tableView();
    auto shot = screenshot("server-selection-screen");
    ASSERT_TRUE(shot);

    auto bar = screen->topNavigationBar();
    EXPECT_TRUE(closeTo(pixelAt(*shot, 3, inWindow(*bar).midY()), brand(ColorViewBackground))) << "the bar";
    // The picture has scale 2, so a point covers 4 pixels and 150 pixels are less than 38 square
    // points: a low bar for a title, but one that invisible text misses.
    EXPECT_GT(countPixels(*shot, inWindow(*bar->titleLabel()), isLight), 150) << "the title is readable";
    for (const auto& item : {screen->addServerItem(), screen->editServerListItem()})
        EXPECT_GT(countPixels(*shot, inWindow(*bar->buttonForItem(item.get())), near(brand(ColorBrandTint))), 15)
            << "bar items in the brand tint: " << item->title();

    for (long section : {0L, 1L}) {
        // The header's rectangle comes in the table's own coordinates and has to be converted,
        // since the picture covers the whole window.
        ui::Rect header = table->convertRectToView(table->rectForHeaderInSection(section), window.get());
        EXPECT_EQ(header.height(), 40);
        // The band's colour is sampled 4 points from the right end, away from the text, which is
        // looked for in the first 160 points from the left.
        EXPECT_TRUE(closeTo(pixelAt(*shot, header.maxX() - 4, header.midY()), brand(ColorTableHeaderFooterBackground)))
            << "header band " << section;
        EXPECT_GT(countPixels(*shot, {header.x(), header.y(), 160, header.height()}, isLight), 150)
            << "header text " << section;
    }
    for (long row = 0; row < 3; ++row) {
        auto cell = table->cellForRowAtIndexPath({0, row});
        ui::Rect r = inWindow(*cell);
        EXPECT_TRUE(closeTo(pixelAt(*shot, r.maxX() - 4, r.midY()), brand(ColorTableCellBackground))) << row;
        EXPECT_GT(countPixels(*shot, inWindow(*cell->textLabel()), isLight), 150) << "row title " << row;
        // Only the leftmost 60 points of the row are searched for the tint. Rows without a mark
        // must give exactly 0, so a title reaching into that strip must differ from the tint by
        // more than 30 in at least one channel.
        int tinted = countPixels(*shot, {r.x(), r.y(), 60, r.height()}, near(brand(ColorBrandTint)));
        if (row == 0)
            EXPECT_GT(tinted, 80) << "the default mark, in the brand tint";
        else
            EXPECT_EQ(tinted, 0) << "no mark on row " << row;
    }
    auto button = screen->defaultServerButton();
    ui::Rect title = inWindow(*button->titleLabel());
    EXPECT_GT(title.width(), 100) << "sized to its title";
    EXPECT_GT(countPixels(*shot, title, near(brand(ColorBrandTint))), 150) << "the button's title in the tint";
}

TEST_F(ServerScreenshotTest, TheEditScreenShowsReadableCaptionsAndWhatWasTyped) {
    writeConfiguredList({"Radiology North"});
    // This is the list's own entry, changed in memory and handed to the form inside the action;
    // the file still has the old address.
    auto entry = workflow->orvixServerListDataSource()->serverEntryList()->configuredServers().at(0);
    entry->setServerAddress("radiology.example.org:8443");
    entry->setIsSecureConnection(true);
    // Action type 1 opens the form, and the entry that comes with it makes this an edit instead of
    // an addition.
    workflow->performAction({{WorkflowActionTypeKey, 1}, {ServerEntryActionKey, entry}});
    auto form = shell->presented<OrvixServerEditViewController>();
    ASSERT_TRUE(form);
    auto shot = screenshot("server-edit-screen");
    ASSERT_TRUE(shot);

    EXPECT_GT(countPixels(*shot, inWindow(*form->topNavigationBar()->titleLabel()), isLight), 150) << "Edit Server";
    for (const auto& caption : {form->serverNameLabel(), form->addressLabel(), form->secureConnectionLabel()}) {
        ui::Rect r = inWindow(*caption);
        // The background is sampled in the top right corner of the caption, 2 points in and 1
        // point down, to keep clear of the letters.
        EXPECT_TRUE(closeTo(pixelAt(*shot, r.maxX() - 2, r.minY() + 1), brand(ColorViewBackground))) << caption->text();
        EXPECT_GT(countPixels(*shot, r, isLight), 100) << "caption " << caption->text();
    }
    for (const auto& field : {form->serverNameTextfield(), form->addressTextfield()}) {
        ui::Rect r = inWindow(*field);
        // Fields are the reverse of the captions, dark text on white, hence the count of dark
        // pixels.
        EXPECT_TRUE(closeTo(pixelAt(*shot, r.maxX() - 4, r.midY()), ui::Color::whiteColor())) << field->identifier();
        EXPECT_GT(countPixels(*shot, r, isDark), 200) << "typed text in " << field->identifier();
    }
    ui::Rect toggle = inWindow(*form->secureConnectionSwitch());
    EXPECT_GT(countPixels(*shot, toggle, near(brand(ColorBrandTint))), 300) << "the switch is on, in the tint";
}

TEST_F(ServerScreenshotTest, TheLoginScreenShowsWhereThePasswordGoesButNotThePassword) {
    services->setCurrentSession(Session::createWithURL(*net::URL::parse("https://pacs.example.org:8443")));
    auto screen = TovLoginViewController::create("Radiology North");
    screen->setDelegate(std::static_pointer_cast<TovPresentedViewControllerDelegate>(shell));
    shell->dismissCurrentAndPresentViewController(screen);
    ASSERT_NO_FATAL_FAILURE(typeInto(screen->usernameField(), "reader"));
    ASSERT_NO_FATAL_FAILURE(typeInto(screen->passwordField(), "s3cret-Pa55"));
    // Typing left the password field focused. The plain field it is compared with below never has
    // the focus, so both must be in the same state for their pixels to match exactly.
    window->endEditing(true);
    auto shot = screenshot("login-screen");
    ASSERT_TRUE(shot);

    EXPECT_GT(countPixels(*shot, inWindow(*screen->topNavigationBar()->titleLabel()), isLight), 150) << "the server's name";
    for (const auto& label : {screen->serverAddressLabel(), screen->usernameLabel(), screen->passwordLabel()})
        EXPECT_GT(countPixels(*shot, inWindow(*label), isLight), 100) << label->text();
    EXPECT_GT(countPixels(*shot, inWindow(*screen->topLogo()), near(brand(ColorBrandTint))), 500) << "the header picture";
    EXPECT_GT(countPixels(*shot, inWindow(*screen->bottomLogo()), near(brand(ColorBrandTint))), 50) << "the footer picture";
    EXPECT_GT(countPixels(*shot, inWindow(*screen->usernameField()), isDark), 150) << "the user name is shown";

    // The password field draws exactly what a field holding only bullets draws: the typed text is nowhere.
    auto field = screen->passwordField();
    // Draws a given text in an ordinary field with the same frame, border, font and colour under
    // the same superview, so that the text is the one intended difference. The field is removed
    // again before the next picture.
    auto drawn = [&](const std::string& text) {
        auto plain = ui::TextField::create(field->frame());
        plain->setBorderStyle(field->borderStyle());
        plain->setFont(field->font());
        plain->setTextColor(field->textColor());
        plain->setText(text);
        field->superview()->addSubview(plain);
        auto picture = plain->snapshotImage(2);
        plain->removeFromSuperview();
        return picture;
    };
    auto secured = field->snapshotImage(2);
    auto bullets = drawn(field->displayedText());
    auto clear = drawn("s3cret-Pa55");
    ASSERT_TRUE(secured && bullets && clear);
    // Counts unequal pixels, each comparison adding 0 or 1. It walks the size of the first
    // picture, so both need the same size, which the copied frame provides.
    auto differing = [](const ui::Image& a, const ui::Image& b) {
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) n += a.pixelAt(x, y) != b.pixelAt(x, y);
        return n;
    };
    // The typed password has 11 characters. A bullet takes three bytes in UTF-8, so the expected
    // text is 33 bytes long and is built by repetition instead of by a count of chars.
    std::string eleven;
    for (int i = 0; i < 11; ++i) eleven += "\u2022";
    EXPECT_EQ(field->displayedText(), eleven) << "one bullet per character";
    EXPECT_EQ(differing(*secured, *bullets), 0);
    EXPECT_GT(differing(*secured, *clear), 100) << "the comparison would see the password";
}

}  // namespace
