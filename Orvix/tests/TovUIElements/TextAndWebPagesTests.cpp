// The text page and the web page: the text before and after the view loads, the scroll to the top, the empty
// page without an address, and pages of the signed-in reference server (a PDF document, the RIS report's HTML, the
// failure page of a 404 and of a request without the session's cookie) and the schemes that never load.
#include <gtest/gtest.h>

#include <filesystem>

#include "Operations/ListOperationTestSupport.h"
#include "Orvix/TovUIElements/TextViewController.h"
#include "Orvix/TovUIElements/WebViewController.h"
#include "platform/net/CookieStore.h"
#include "platform/net/HTTPClient.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedUiState.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/TextView.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace {

using namespace orvixtest;

// Text and web pages are shown by making them the window's root controller, and hidden by clearing
// that root, which is how the tests trigger appearing and disappearing. Plain web views are loaded
// through loaded() without entering the window.
class TextAndWebPagesTest : public ListOperationTest {
protected:
    void SetUp() override {
        std::filesystem::copy(ScopedAppBundle::shippedResources(), bundle.path(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        ListOperationTest::SetUp();
        window = ScopedUiState::keyWindow();
    }
    void TearDown() override {
        // The page leaves the window before the base fixture is taken down. This also runs after a
        // failed ASSERT, so a test may return early with its page still showing.
        window->setRootViewController(nullptr);
        ListOperationTest::TearDown();
    }
    // The page loaded into a web view, once its load has ended.
    std::shared_ptr<ui::WebView> loaded(const std::string& path) {
        auto web = ui::WebView::create({0, 0, 375, 600});
        // Only EXPECT works here, since ASSERT needs a function returning void; a failed load is
        // recorded and the view is still returned to the caller.
        EXPECT_TRUE(web->loadRequest(url(path)));
        // The load may still be running when loadRequest returns, so events are pumped until it
        // ends, whether with content or with a failure.
        EXPECT_TRUE(pumpUntil([&] { return !web->isLoading(); }));
        // Laying out here lets callers measure the subviews' frames directly.
        web->layoutIfNeeded();
        return web;
    }

    ScopedAppBundle bundle;
    ScopedUiState state;
    std::shared_ptr<ui::Window> window;
};

TEST_F(TextAndWebPagesTest, TheTextPageShowsItsTextReadOnlyAndComesBackAtItsTop) {
    auto page = TextViewController::createWithText("before loading");
    // The text view does not exist until the page is shown; the controller holds the text until
    // then.
    EXPECT_EQ(page->textView(), nullptr);
    window->setRootViewController(page);
    ASSERT_NE(page->textView(), nullptr);
    EXPECT_EQ(page->textView()->text(), "before loading");
    EXPECT_FALSE(page->textView()->isEditable());
    EXPECT_EQ(page->textView()->font(), ui::Font::fontWithName("brand", 16));

    std::string longText;
    for (int line = 0; line < 200; ++line) longText += "Line " + std::to_string(line) + "\n";
    page->setTextToDisplay(longText);
    EXPECT_EQ(page->textView()->text(), longText) << "a loaded view takes the text at once";
    // Setting an equal text a second time must leave it unchanged.
    page->setTextToDisplay(longText);
    EXPECT_EQ(page->textView()->text(), longText);
    page->textView()->layoutIfNeeded();
    // The scroll below means something only if the text is taller than the view, so this
    // precondition stops the test when it fails.
    ASSERT_GT(page->textView()->contentSize().height, page->textView()->bounds().size.height);
    page->textView()->setContentOffset({0, 300});
    ASSERT_EQ(page->textView()->contentOffset().y, 300);

    window->setRootViewController(nullptr);
    // The text changes while the page is off the window and still scrolled to 300, so the later
    // offset of 0 shows that the old position was not carried over to the new text.
    page->setTextToDisplay("while hidden");
    window->setRootViewController(page);
    EXPECT_EQ(page->textView()->contentOffset().y, 0) << "shown again at its top";
    EXPECT_EQ(page->textView()->text(), "while hidden");
}

TEST_F(TextAndWebPagesTest, ALongReportTextShowsWithoutLayingOutAllOfIt) {
    std::string report;
    // The loop ends once the report reaches 512 KiB, eight times the amount of layout allowed
    // below.
    for (int line = 0; report.size() < 512 * 1024; ++line)
        report += "Finding " + std::to_string(line) + ": no focal lesion, the structures are of normal size.\n";
    auto page = TextViewController::createWithText("short");
    window->setRootViewController(page);
    // The counter is a running total, so only the difference counts; it is read once the page is
    // in the window, just before the long text is set.
    const auto before = ui::TextLayout::bytesLaidOut();
    page->setTextToDisplay(report);
    window->layoutIfNeeded();
    // Taking a picture makes the page draw, so the limit covers drawing as well as layout.
    auto drawn = window->snapshotImage(1);
    ASSERT_TRUE(drawn);
    // The scrollable height must still stand for the whole report, more than 50 screens, although
    // under an eighth of its bytes were laid out.
    EXPECT_GT(page->textView()->contentSize().height, 50 * page->textView()->bounds().size.height);
    EXPECT_LT(ui::TextLayout::bytesLaidOut() - before, 64 * 1024u) << "only the screen's part of the text is laid out";
    EXPECT_EQ(page->textView()->text(), report);
}

TEST_F(TextAndWebPagesTest, AWebPageWithoutAddressIsEmptyAndAHiddenOneStopsLoading) {
    auto page = WebViewController::create();
    window->setRootViewController(page);
    auto web = page->webView();
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->currentAddress(), ui::WebView::kAboutBlank);
    EXPECT_TRUE(web->subviews().empty());
    // The page is its web view's delegate while shown; hiding it clears the link, as the last
    // check confirms.
    EXPECT_EQ(web->delegate().get(), page.get());

    page->setUrl(url("/zentile/data/reports/ris-1003"));
    // The address was set while the page was already showing, so the page is taken off and put
    // back to make it appear anew.
    window->setRootViewController(nullptr);
    window->setRootViewController(page);
    EXPECT_TRUE(web->isLoading()) << "each appearance loads the address";
    // The test pumps no events between these checks, so loading ends because the page was hidden
    // and not because the answer arrived.
    window->setRootViewController(nullptr);
    EXPECT_FALSE(web->isLoading());
    EXPECT_EQ(web->delegate(), nullptr);
}

TEST_F(TextAndWebPagesTest, ServerPagesShowTheirContentOrTheFailure) {
    // A PDF document: its page drawn, no failure.
    auto pdf = loaded("/zentile/data/documents/" + catalogue::kDischargeSummary);
    EXPECT_EQ(pdf->failure(), std::nullopt);
    ASSERT_EQ(pdf->subviews().size(), 1u);
    auto page = std::dynamic_pointer_cast<ui::ImageView>(pdf->subviews().front());
    ASSERT_TRUE(page && page->image());
    EXPECT_GT(page->frame().size.height, 100);
    EXPECT_LE(page->frame().size.width, 375);
    const auto& picture = *page->image();
    bool inked = false;
    // The mask drops the alpha byte, so a pixel counts as ink when its colour is not pure white.
    // Every second pixel of every second row is read, and both loops stop at the first hit.
    for (int y = 0; y < picture.height() && !inked; y += 2)
        for (int x = 0; x < picture.width() && !inked; x += 2) inked = (picture.pixelAt(x, y) & 0xFFFFFFu) != 0xFFFFFFu;
    EXPECT_TRUE(inked) << "the page shows its content, not only its white ground";

    // The RIS report's HTML page: laid out and drawn, its text without the markup.
    auto ris = loaded("/zentile/data/reports/ris-1003");
    EXPECT_EQ(ris->failure(), std::nullopt);
    EXPECT_EQ(ris->displayedText(), "MR HEAD\nMR head: no intracranial abnormality.");
    ASSERT_NE(ris->htmlDocument(), nullptr);
    auto drawn = ris->snapshotImage(1);
    ASSERT_TRUE(drawn);
    int heading = 0, below = 0;
    // A pixel is dark when its lowest byte is under 100. Rows 0 to 74 count towards the heading
    // and row 75 onwards towards the paragraph, so a change in the heading's height may need a new
    // limit.
    for (int y = 0; y < drawn->height(); ++y)
        for (int x = 0; x < drawn->width(); ++x)
            if ((drawn->pixelAt(x, y) & 0xFFu) < 100) ++(y < 75 ? heading : below);
    EXPECT_GT(heading, 100) << "the heading's large letters";
    EXPECT_GT(below, 20) << "the report's paragraph";

    struct Case {
        std::string path;
        std::string named;
    };
    // The repository is left off so that each use can add its own: the same instance is found in
    // ARCHIVE but answers 404 for RESEARCH.
    const std::string pdfInstance = "/zentile/dicom/instances/2.25.31415926535.2.5.1/pdf?StudyInstanceUID=" +
                                    catalogue::kChestStudy + "&SeriesInstanceUID=2.25.31415926535.2.5";
    auto letter = loaded(pdfInstance + "&DicomRepository=ARCHIVE");
    EXPECT_EQ(letter->failure(), std::nullopt) << "the referral letter's PDF";
    EXPECT_EQ(letter->subviews().size(), 1u);
    for (const Case& c : {Case{"/zentile/data/reports/no-such-report", "404"},
                          Case{pdfInstance + "&DicomRepository=RESEARCH", "404"}}) {
        auto failed = loaded(c.path);
        ASSERT_TRUE(failed->failure());
        EXPECT_NE(failed->displayedText().find(c.named), std::string::npos) << failed->displayedText();
    }

    // Without the session's cookie the server refuses the report, and the page says so instead of showing it.
    const auto cookies = net::CookieStore::shared()->cookies();
    // With no cookies to begin with, removing them would prove nothing.
    ASSERT_FALSE(cookies.empty());
    net::CookieStore::shared()->removeAllCookies();
    auto refused = loaded("/zentile/data/reports/ris-1003");
    // The cookies go back before any assertion, because a failed ASSERT returns at once and would
    // leave the shared store empty.
    for (const auto& cookie : cookies) net::CookieStore::shared()->setCookie(cookie);
    ASSERT_TRUE(refused->failure());
    EXPECT_NE(refused->displayedText().find("401"), std::string::npos) << refused->displayedText();
    // The failure page has text to display but no HTML document, so the two can be told apart.
    EXPECT_EQ(refused->htmlDocument(), nullptr);
}

TEST_F(TextAndWebPagesTest, OnlyHttpHttpsAndTheBlankPageLoad) {
    auto web = ui::WebView::create({0, 0, 375, 600});
    // Loading the blank page first gives a known address, which must remain after each refusal.
    ASSERT_TRUE(web->loadAddress(ui::WebView::kAboutBlank));
    for (const char* address : {"javascript:alert(1)", "file:///etc/passwd", "ftp://example.org/x", "data:text/html,<b>x</b>"}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(web->loadAddress(address));
        EXPECT_FALSE(web->isLoading());
        EXPECT_EQ(web->currentAddress(), ui::WebView::kAboutBlank);
    }
}

TEST_F(TextAndWebPagesTest, TheTextOfHTMLDropsMarkupScriptsAndStyles) {
    struct Case {
        std::string html, text;
    };
    // Entities are decoded and a new paragraph starts a new line. An unfinished tag is dropped
    // along with the space before it, an unclosed script swallows the rest, and runs of spaces,
    // tabs and newlines become one space, with none left at the ends.
    for (const Case& c : {Case{"<p>a &amp; b</p><p>c</p>", "a & b\nc"},
                          Case{"<script>document.write('x')</script>kept<style>p{}</style>", "kept"},
                          Case{"unclosed <b", "unclosed"}, Case{"<script>never closed", ""},
                          Case{"  many   spaces\n\tand tabs ", "many spaces and tabs"}}) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(ui::textOfHTML(c.html), c.text);
    }
}

}  // namespace
