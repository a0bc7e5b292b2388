// Content too large to lay out or draw whole: texts of megabytes in the web view and the text view laid out only
// where they are seen, a PDF of hundreds of pages drawn only around the pages in view, pictures kept at the pixels
// the screen can show and within the page's budget; and an https page that loads nothing over http.
#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <mutex>
#include <set>
#include <sstream>

#include "UiTestSupport.h"
#include "net/LoopbackServer.h"
#include "support/ScopedDefaultLogger.h"
#include "platform/ui/Appearance.h"
#include "platform/html/HTMLDocument.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextColumnView.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/TextView.h"
#include "platform/ui/WebView.h"

namespace {

using namespace uitest;

constexpr double kWait = 60.0;
constexpr std::size_t kMiB = 1024 * 1024;

bool isDark(ARGB p) { return p.r < 128 && p.g < 128 && p.b < 128; }

// Lines of words, as a long report or log is.
std::string linesOfText(std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 100);
    for (int line = 0; text.size() < bytes; ++line)
        text += "Line " + std::to_string(line) + ": findings and impression, nothing abnormal seen in this series.\n";
    text.resize(bytes);
    return text;
}

int inkIn(const ui::Image& image, ui::Rect rect) { return countPixels(image, rect, isDark); }

class LargeContentTest : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        ui::Screen::mainScreen()->setScale(1);
    }
};

TEST_F(LargeContentTest, TextsOfMegabytesAreLaidOutOnlyWhereTheyAreSeen) {
    std::string oneLine;  // no line breaks at all: cut into paragraphs of its own
    for (int i = 0; oneLine.size() < 4 * kMiB; ++i) oneLine += "word" + std::to_string(i % 10) + " ";
    std::string nested;  // nested too deep for the HTML layout: shown as its text
    for (int i = 0; i < 300; ++i) nested += "<div>";
    while (nested.size() < kMiB) nested += "<p>paragraph of a page nested too deep</p>\n";
    struct Case {
        const char* name;
        std::string bytes;
        const char* type;  // nullptr: a text view
    };
    const Case cases[] = {{"text page", linesOfText(4 * kMiB), "text/plain"},
                          {"text page of one line", oneLine, "text/plain"},
                          {"HTML nested too deep", nested, "text/html"},
                          {"text view", linesOfText(4 * kMiB), nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = ui::TextLayout::bytesLaidOut();
        std::shared_ptr<ui::ScrollView> view;
        std::function<std::string()> shown;
        if (c.type) {
            auto web = ui::WebView::create({0, 0, 375, 600});
            web->showData(base::Data(std::string_view(c.bytes)), c.type);
            ASSERT_EQ(web->htmlDocument(), nullptr);
            shown = [web] { return web->displayedText(); };
            view = web;
        } else {
            auto text = ui::TextView::create({0, 0, 375, 600});
            text->setText(c.bytes);
            shown = [text] { return text->text(); };
            view = text;
        }
        view->layoutIfNeeded();
        auto top = view->snapshotImage(1);
        ASSERT_TRUE(top);
        EXPECT_GT(inkIn(*top, {0, 0, 375, 100}), 100) << "the start of the text is drawn";
        EXPECT_GT(view->contentSize().height, 100 * 600) << "the view scrolls over the whole text";

        // Scrolled to the end, the last of the text is drawn; the estimates below settle as it comes into view.
        for (int settle = 0; settle < 3; ++settle) {
            view->setContentOffset({0, view->contentSize().height - 600});
            view->layoutIfNeeded();
        }
        auto end = view->snapshotImage(1);
        ASSERT_TRUE(end);
        EXPECT_GT(inkIn(*end, {0, 0, 375, 600}), 100) << "the end of the text is drawn";
        EXPECT_EQ(view->contentOffset().y, view->contentSize().height - 600);

        // A whole layout of the text would take its every byte at least once.
        const auto laidOut = ui::TextLayout::bytesLaidOut() - before;
        EXPECT_LT(laidOut, 256 * 1024u) << "bytes laid out for a text of " << c.bytes.size();
        if (!c.type || std::string_view(c.type) == "text/plain") {
            EXPECT_EQ(shown(), c.bytes);
        }
    }
}

TEST_F(LargeContentTest, ATextColumnMeasuresWhatItShowsExactly) {
    // Wrapped or not, with blank lines and a last line break, the column shows the text as one layout of it would.
    std::string shortLines;  // more lines than one paragraph of the column takes, blank ones among them
    for (int line = 0; line < 700; ++line) shortLines += line % 3 ? "line " + std::to_string(line) + "\r\n" : "\n";
    const std::string texts[] = {"one line", "first\n\nthird after a blank line\n",
                                 "a paragraph long enough to wrap over several lines of the narrow column it is in",
                                 "\xC3\xA9t\xC3\xA9 \xE2\x80\x94 caf\xC3\xA9\r\nsecond", shortLines};
    for (const auto& text : texts) {
        SCOPED_TRACE(text.substr(0, 60));
        auto view = ui::TextView::create({0, 0, 160, 1000});
        view->setText(text);
        // Then in a larger font, laid out again for it.
        for (const auto& font : {view->font(), ui::Font::systemFont(30)}) {
            view->setFont(font);
            view->layoutIfNeeded();
            ui::TextLayout whole(text, font);
            whole.setLineBreakMode(ui::LineBreakMode::WordWrap);
            whole.setWidth(160 - 16);
            EXPECT_NEAR(view->textColumn()->columnHeight(), whole.size().height, whole.lineCount())
                << "no more than a point of rounding a line, at " << font.pointSize;
            EXPECT_EQ(view->contentSize().height, view->textColumn()->columnHeight() + 16);
        }
    }
}

TEST_F(LargeContentTest, ATextOfManyLinesCostsAFewBytesALineAndOneBeyondTheBoundIsCutWithANote) {
    struct Case {
        const char* name;
        std::string text;
        bool cut;
    };
    auto repeated = [](std::string_view piece, std::size_t bytes) {
        std::string text;
        text.reserve(bytes + piece.size());
        while (text.size() < bytes) text += piece;
        return text;
    };
    const Case cases[] = {{"blank lines", repeated("\n", 4 * kMiB), false},
                          {"short lines", repeated("x\n", 4 * kMiB), false},
                          {"beyond the bound", repeated("word ", 40 * kMiB), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& text = c.text;
        auto web = ui::WebView::create({0, 0, 375, 600});
        web->showData(base::Data(std::string_view(text)), "text/plain");
        web->layoutIfNeeded();
        auto column = std::dynamic_pointer_cast<ui::TextColumnView>(web->subviews().front());
        ASSERT_TRUE(column);
        const std::string& kept = column->text();
        // One paragraph for every few hundred lines, not one a line.
        EXPECT_LT(column->paragraphCount(), std::max<std::size_t>(kept.size() / 200, 16)) << kept.size();
        if (c.cut) {
            EXPECT_LE(kept.size(), ui::TextColumnView::kMaximumTextBytes + 100);
            EXPECT_EQ(kept.compare(0, 1000, text, 0, 1000), 0) << "the start is kept";
            const std::string note = "[The rest of this text (" +
                                     std::to_string(text.size() - ui::TextColumnView::kMaximumTextBytes) +
                                     " bytes) is not shown.]";
            EXPECT_TRUE(kept.ends_with(note)) << kept.substr(kept.size() - 80);
        } else {
            EXPECT_EQ(kept, text);
        }
        // The end is drawn where it is, the note with it.
        for (int settle = 0; settle < 3; ++settle) {
            web->setContentOffset({0, web->contentSize().height - 600});
            web->layoutIfNeeded();
        }
        if (c.cut) {
            auto end = web->snapshotImage(1);
            ASSERT_TRUE(end);
            EXPECT_GT(inkIn(*end, {0, 0, 375, 600}), 100);
        }
    }
}

TEST_F(LargeContentTest, TheTextTakesTheLabelsAppearanceUnlessItsOwnIsSet) {
    ui::AppearanceProxy labels("Label");
    labels.set("font", ui::Font::fontWithName("brand", 16));
    labels.set("textColor", ui::Color::blueColor());
    auto window = keyWindow();
    auto styled = ui::TextView::create({0, 0, 300, 200});
    auto own = ui::TextView::create({0, 0, 300, 200});
    own->setFont(ui::Font::systemFont(30));
    auto web = ui::WebView::create({0, 0, 300, 200});
    web->showData(base::Data(std::string_view("text")), "text/plain");
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{styled, own, web}) window->addSubview(view);
    EXPECT_EQ(styled->font(), ui::Font::fontWithName("brand", 16));
    EXPECT_EQ(styled->textColor(), ui::Color::blueColor());
    EXPECT_EQ(own->font(), ui::Font::systemFont(30));
    EXPECT_EQ(own->textColor(), ui::Color::blueColor());
    auto column = std::dynamic_pointer_cast<ui::TextColumnView>(web->subviews().front());
    ASSERT_TRUE(column);
    EXPECT_EQ(column->font(), ui::Font::fontWithName("brand", 16));
    EXPECT_EQ(column->textColor(), ui::Color::black()) << "a web page's text is black";
}

// A PDF of the pages, each a page of ruled lines with its number, drawn by cairo's PDF surface.
std::string pdfOfPages(int pages) {
    std::string bytes;
    auto write = [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    };
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(write, &bytes, 612, 792);
    cairo_t* cr = cairo_create(surface);
    for (int page = 0; page < pages; ++page) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (int line = 0; line < 30; ++line) cairo_rectangle(cr, 72, 72 + line * 22, 300 + (page % 7) * 20, 8);
        cairo_fill(cr);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return bytes;
}

TEST_F(LargeContentTest, APdfOfHundredsOfPagesDrawsOnlyThePagesAroundTheView) {
    ui::Screen::mainScreen()->setScale(2);
    const std::string pdf = pdfOfPages(400);
    auto web = ui::WebView::create({0, 0, 375, 667});
    web->showData(base::Data(std::string_view(pdf)), "application/pdf");
    web->layoutIfNeeded();
    ASSERT_EQ(web->failure(), std::nullopt);

    std::vector<std::shared_ptr<ui::ImageView>> pages;
    for (const auto& subview : web->subviews())
        if (auto page = std::dynamic_pointer_cast<ui::ImageView>(subview)) pages.push_back(page);
    ASSERT_EQ(pages.size(), 400u);
    auto held = [&] {
        std::size_t bytes = 0;
        std::set<const ui::Image*> seen;
        for (const auto& page : pages)
            if (page->image() && seen.insert(page->image().get()).second)
                bytes += page->image()->bytesPerRow() * static_cast<std::size_t>(page->image()->height());
        return bytes;
    };
    auto inked = [&](std::size_t index) {
        auto image = pages[index]->image();
        return image && countPixels(*image, {0, 0, double(image->width()), double(image->height())}, isDark) > 100;
    };
    const std::size_t bound = 48 * kMiB;  // drawing all of them would hold about a gigabyte
    EXPECT_TRUE(inked(0));
    EXPECT_EQ(pages[399]->image(), nullptr);
    EXPECT_LT(held(), bound);
    EXPECT_LT(web->pixelBytes(), bound);

    // Scrolled far down, the pages there are drawn and those at the top let go; back at the top they are drawn again.
    web->setContentOffset({0, pages[250]->frame().minY()});
    EXPECT_TRUE(inked(250));
    EXPECT_TRUE(inked(251));
    EXPECT_EQ(pages[0]->image(), nullptr);
    EXPECT_LT(held(), bound);
    for (double y = 0; y < pages[40]->frame().minY(); y += 300) web->setContentOffset({0, y});
    EXPECT_LT(web->pixelBytes(), bound) << "the pages seen on the way are cached within a bound";
    web->setContentOffset({0, 0});
    EXPECT_TRUE(inked(0));
    EXPECT_LT(held(), bound);
    EXPECT_LT(web->pixelBytes(), bound);

    // At a new width the pages are drawn again for it.
    web->setFrame({0, 0, 200, 667});
    web->layoutIfNeeded();
    ASSERT_TRUE(pages[0]->image());
    EXPECT_LE(pages[0]->image()->width(), 2 * 200);
}

class PagePicturesTest : public LargeContentTest {
protected:
    void SetUp() override {
        LargeContentTest::SetUp();
        // A large green picture, small as a PNG: four of them decoded whole would take 144 MiB.
        std::vector<std::uint8_t> rgba(std::size_t{kSide} * kSide * 4);
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = 0;
            rgba[i + 1] = 200;
            rgba[i + 2] = 0;
            rgba[i + 3] = 255;
        }
        const auto png = encodePNG(rgba, kSide, kSide);
        picture.assign(reinterpret_cast<const char*>(png.bytes()), png.length());
        server.server().Get(R"(/pictures/\d+\.png)", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard<std::mutex> guard(lock);
                paths.insert(req.path);
            }
            res.set_content(picture, "image/png");
        });
        server.start();
    }
    std::set<std::string> requested() {
        std::lock_guard<std::mutex> guard(lock);
        return paths;
    }
    std::shared_ptr<ui::WebView> show(const std::string& html, const std::string& address) {
        auto web = ui::WebView::create({0, 0, 375, 667});
        web->showData(base::Data(std::string_view(html)), "text/html", address);
        EXPECT_TRUE(base::RunLoop::main().runUntil([&] { return !web->isLoading(); }, kWait));
        web->layoutIfNeeded();
        return web;
    }

    static constexpr int kSide = 3072;
    nettest::LoopbackServer server;
    std::string picture;
    std::mutex lock;
    std::set<std::string> paths;
};

TEST_F(PagePicturesTest, PicturesAreKeptAtThePixelsTheScreenShowsAndWithinThePagesBudget) {
    std::string html = "<body style='margin:0'>";
    for (int i = 0; i < 4; ++i) html += "<img src='/pictures/" + std::to_string(i) + ".png'><br>";
    struct Case {
        double screenSide;
        std::size_t atMost;
    };
    // A phone's screen needs no more than its own pixels of each; a screen as large as the pictures still leaves
    // the page within its budget of 64 MiB.
    for (const Case& c : {Case{667, 4 * 667 * 667 * 4 + 4 * kMiB}, Case{8192, 64 * kMiB}}) {
        SCOPED_TRACE(c.screenSide);
        ui::Screen::mainScreen()->setBounds({0, 0, c.screenSide, c.screenSide});
        auto web = show(html, server.url("/page.html"));
        ASSERT_NE(web->htmlDocument(), nullptr);
        EXPECT_EQ(requested().size(), 4u);
        EXPECT_GT(web->pixelBytes(), 0u);
        EXPECT_LE(web->pixelBytes(), c.atMost);
        EXPECT_GE(web->contentSize().height, 4 * kSide) << "each picture keeps its size on the page";
        auto drawn = web->snapshotImage(1);
        ASSERT_TRUE(drawn);
        EXPECT_TRUE(closeTo(unpack(drawn->pixelAt(200, 300)), {255, 0, 200, 0}, 12)) << "and is drawn";
    }
}

TEST_F(PagePicturesTest, ASecurePageLoadsNoPictureAndFollowsNoLinkOverHttp) {
    const std::string clear = server.url("/pictures/1.png");
    const std::string html = "<body style='margin:0'><img src='" + clear + "'>"
                             "<a href='" + server.url("/next.html") + "' style='display:block;height:40px'>clear</a>"
                             "<a href='https://127.0.0.1:1/next.html' style='display:block;height:40px'>secure</a></body>";
    auto secure = show(html, "https://127.0.0.1:1/page.html");
    EXPECT_TRUE(requested().empty());
    EXPECT_EQ(secure->pixelBytes(), 0u);
    const auto clearLink = secure->htmlDocument()->linkAt({20, 20});
    ASSERT_TRUE(clearLink);
    EXPECT_FALSE(secure->followLinkAt({20, 20}));
    EXPECT_EQ(secure->currentAddress(), "https://127.0.0.1:1/page.html");
    EXPECT_TRUE(secure->followLinkAt({20, 60})) << "a secure link loads";
    EXPECT_EQ(secure->currentAddress(), "https://127.0.0.1:1/next.html");
    secure->stopLoading();

    // The same page of an http address loads its picture and follows its links.
    auto plain = show(html, server.url("/page.html"));
    EXPECT_EQ(requested(), std::set<std::string>{"/pictures/1.png"});
    const double below = plain->htmlDocument()->contentSize().height - 60;
    EXPECT_TRUE(plain->followLinkAt({20, below}));
    plain->stopLoading();
}

TEST_F(PagePicturesTest, TheLogNamesAddressesWithoutTheirQuery) {
    std::ostringstream log;
    auto capture = std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(log));
    testsupport::ScopedDefaultLogger logger(capture);
    // A page that is not there, and a page whose picture is not there, both named with a patient in the query.
    auto web = ui::WebView::create({0, 0, 375, 667});
    ASSERT_TRUE(web->loadAddress(server.url("/missing.html?PatientName=Doe%5EJane")));
    EXPECT_TRUE(base::RunLoop::main().runUntil([&] { return !web->isLoading(); }, kWait));
    show("<img src='/no-picture.png?PatientName=Roe%5EJohn'>", server.url("/page.html"));
    logger.restore();

    const std::string written = log.str();
    EXPECT_NE(written.find("status 404 for " + server.url("/missing.html")), std::string::npos) << written;
    EXPECT_NE(written.find(server.url("/no-picture.png")), std::string::npos) << written;
    EXPECT_EQ(written.find("PatientName"), std::string::npos) << written;
}

}  // namespace
