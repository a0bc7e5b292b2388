// HTML pages in the web view, served over loopback: the page laid out and drawn (colours, borders, text), laid
// out again at a new width, scrolled over its height, its pictures fetched through the application's client with
// the page's cookie, its links followed on a tap (relative ones resolved, other schemes and a refusing delegate
// ignored), and markup too large or too deep shown as text without crashing.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>

#include "UiTestSupport.h"
#include "net/LoopbackServer.h"
#include "platform/html/HTMLDocument.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/WebView.h"

namespace {

using namespace uitest;

// Upper limit handed to each runUntil call. The wait ends as soon as its condition holds, so only
// a load that never finishes uses it up.
constexpr double kWait = 20.0;

// Counts finished loads and keeps every address the view asks about. The address is stored before
// the answer is given, so a refused one is listed too.
class RecordingDelegate : public ui::WebViewDelegate {
public:
    void webViewDidFinishLoad(ui::WebView&) override { ++finished; }
    bool webViewShouldStartLoad(ui::WebView&, const std::string& address) override {
        asked.push_back(address);
        return allow;
    }
    int finished = 0;
    bool allow = true;
    std::vector<std::string> asked;
};

class WebViewHTMLTest : public ToolkitTest {
protected:
    // The scale is set to 1 so that a point is one pixel and the tests can probe page coordinates
    // directly. The routes are registered before the server starts. Their handlers read the
    // fixture's members when a request arrives, not when they are set up here.
    void SetUp() override {
        ToolkitTest::SetUp();
        ui::Screen::mainScreen()->setScale(1);
        auto& http = server.server();
        http.Get("/page.html", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            // The picture route below demands this cookie, which ties the pictures to the page
            // load that came before them.
            res.set_header("Set-Cookie", "session=opened; Path=/");
            res.set_content(page, "text/html; charset=utf-8");
        });
        // The captured name picks the colour: "green" gives a green picture, any other word a blue
        // one.
        http.Get(R"(/pictures/(\w+)\.jpg)", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            // Without the page's cookie no picture is sent, so a client that dropped it would fail
            // the colour checks. The path is recorded either way.
            if (req.get_header_value("Cookie").find("session=opened") == std::string::npos) {
                res.status = 403;
                return;
            }
            const bool green = req.matches[1] == "green";
            auto jpeg = encodeJPEG(rgbPicture(40, 30, [&](int, int) {
                return green ? ARGB{255, 0, 200, 0} : ARGB{255, 0, 0, 200};
            }), 40, 30);
            res.set_content(std::string(reinterpret_cast<const char*>(jpeg.bytes()), jpeg.length()), "image/jpeg");
        });
        // Not recorded, so a load through here shows up in the list only as /page.html.
        http.Get("/moved/entry", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/page.html"); });
        http.Get("/next.html", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content("<p>next</p>", "text/html");
        });
        server.start();
    }

    // Handlers run on the server's threads while the test reads the list on its own, so both sides
    // take the lock.
    void record(const httplib::Request& req) {
        std::lock_guard<std::mutex> guard(lock);
        paths.push_back(req.path);
    }
    // Returns a copy made under the lock, so the caller can walk it while requests still come in.
    std::vector<std::string> requested() {
        std::lock_guard<std::mutex> guard(lock);
        return paths;
    }

    // Stores the markup first, because the /page.html handler answers with whatever the page
    // member holds at that moment. The delegate belongs to the fixture, so its counts and
    // addresses carry over when a test loads twice.
    std::shared_ptr<ui::WebView> load(const std::string& html, const std::string& path = "/page.html") {
        page = html;
        auto web = ui::WebView::create({0, 0, 300, 400});
        web->setDelegate(delegate);
        EXPECT_TRUE(web->loadAddress(server.url(path)));
        // The load makes its progress on the main run loop, so the test has to turn that loop
        // instead of just blocking.
        EXPECT_TRUE(base::RunLoop::main().runUntil([&] { return !web->isLoading(); }, kWait));
        web->layoutIfNeeded();
        return web;
    }

    // The check here does not stop the test on a null image, so callers assert on the result
    // before they read pixels.
    static std::shared_ptr<ui::Image> picture(const std::shared_ptr<ui::WebView>& web) {
        auto image = web->snapshotImage(1);
        EXPECT_NE(image, nullptr);
        return image;
    }

    nettest::LoopbackServer server;
    std::string page;
    std::mutex lock;
    std::vector<std::string> paths;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

// The tolerance absorbs the small colour shifts of JPEG coding; the wanted colour is written alpha
// first.
bool isColour(ARGB p, ARGB want) { return closeTo(p, want, 12); }
// All three channels must be low, so the red (200, 0, 0) and blue (0, 0, 200) used on the pages do
// not count as text.
bool isDark(ARGB p) { return p.r < 100 && p.g < 100 && p.b < 100; }

TEST_F(WebViewHTMLTest, APageIsLaidOutAndDrawnWithItsColoursBordersAndText) {
    auto web = load(R"(<html><head><title>Report</title><style>
        body { margin: 0 }
        .box { background-color: #c80000; height: 50px; border-bottom: 6px solid #0000c8 }
        </style></head><body><div class="box"></div><p style="margin: 10px">Findings and impression</p></body></html>)");
    ASSERT_NE(web->htmlDocument(), nullptr);
    EXPECT_EQ(web->failure(), std::nullopt);
    EXPECT_EQ(web->htmlDocument()->title(), "Report");
    EXPECT_EQ(delegate->finished, 1);
    EXPECT_NE(web->displayedText().find("Findings and impression"), std::string::npos);

    auto image = picture(web);
    ASSERT_TRUE(image);
    // With no body margin the box fills rows 0 to 49 and its border rows 50 to 55, so rows 25 and
    // 53 fall inside one each.
    EXPECT_TRUE(isColour(unpack(image->pixelAt(150, 25)), {255, 200, 0, 0})) << "the box's background";
    EXPECT_TRUE(isColour(unpack(image->pixelAt(150, 53)), {255, 0, 0, 200})) << "its bottom border";
    // The paragraph starts 10 below the border, at 66, inside this strip of rows 60 to 99.
    EXPECT_GT(countPixels(*image, {0, 60, 300, 40}, isDark), 30) << "the paragraph's text is drawn";
    EXPECT_EQ(countPixels(*image, {0, 120, 300, 200}, isDark), 0) << "nothing below the text";
}

TEST_F(WebViewHTMLTest, APageIsLaidOutAgainAtANewWidthAndScrollsOverItsHeight) {
    std::string words;
    for (int i = 0; i < 300; ++i) words += "word ";
    // Only the paragraph depends on the width. The block below has a fixed height of 2000, so any
    // change in the total comes from the line count.
    auto web = load("<body style='margin:0'><p>" + words + "</p>"
                    "<div style='height:2000px; background-color:#00c800'></div></body>");
    const double narrow = web->contentSize().height;
    EXPECT_GT(narrow, 2000);
    EXPECT_EQ(web->contentSize().width, 300);

    web->setFrame({0, 0, 600, 400});
    web->layoutIfNeeded();
    EXPECT_LT(web->contentSize().height, narrow) << "wider lines need fewer of them";
    EXPECT_EQ(web->htmlDocument()->laidOutWidth(), 600);

    // Scrolled near the end, the green block fills the view, drawn from the page's lower part.
    web->setContentOffset({0, web->contentSize().height - 400});
    // The last offset that still fills the view, so it must be kept as given.
    EXPECT_EQ(web->contentOffset().y, web->contentSize().height - 400);
    auto image = picture(web);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->height(), 400);
    // Counts the pixels that are not green. The block is 2000 high and the view 400, so at the end
    // of the page no other pixel may show.
    EXPECT_EQ(countPixels(*image, {0, 0, 600, 400}, [](ARGB p) { return !isColour(p, {255, 0, 200, 0}); }), 0);
}

TEST_F(WebViewHTMLTest, PicturesComeThroughTheSameClientWithThePagesCookie) {
    // Four sources: one relative to the page, one from the server's root, and a file and a data
    // address that must cause no request.
    auto web = load(R"(<body style="margin:0"><img src="pictures/green.jpg"><br>)"
                    R"(<div style="background-image: url('/pictures/blue.jpg'); height: 60px"></div>)"
                    R"(<img src="file:///etc/hostname"><img src="data:image/png;base64,AAAA"></body>)");
    const auto paths = requested();
    // Compared as a set, since the order in which the pictures are fetched does not matter here.
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()),
              (std::set<std::string>{"/page.html", "/pictures/green.jpg", "/pictures/blue.jpg"}))
        << "only web addresses are asked for";
    EXPECT_EQ(delegate->finished, 1) << "the load finishes once, after its pictures";

    auto image = picture(web);
    ASSERT_TRUE(image);
    EXPECT_TRUE(isColour(unpack(image->pixelAt(20, 15)), {255, 0, 200, 0})) << "the picture, resolved against the page";
    // The picture is 40 wide, so x = 60 lies beside it on the white page.
    EXPECT_TRUE(isColour(unpack(image->pixelAt(60, 15)), {255, 255, 255, 255})) << "only as wide as the picture";
    bool blue = false;
    // Searches down from the picture's bottom edge, because the line holding the picture may be
    // taller than its 30 pixels and push the block lower.
    for (int y = 30; y < 100 && !blue; ++y) blue = isColour(unpack(image->pixelAt(20, y)), {255, 0, 0, 200});
    EXPECT_TRUE(blue) << "the background picture below it";

    // The same page shown from bytes has no address of its own and asks for nothing.
    auto offline = ui::WebView::create({0, 0, 300, 400});
    offline->showData(base::Data(std::string_view(page)), "text/html");
    EXPECT_NE(offline->htmlDocument(), nullptr);
    EXPECT_FALSE(offline->isLoading());
}

TEST_F(WebViewHTMLTest, ATappedLinkLoadsInThePageOnlyForWebAddresses) {
    // Blocks of 40 stacked from the top: next at 0, script at 40, file at 80, blank at 120, plain
    // text after 160. The script line needs its own raw string delimiter because its markup
    // contains a bracket followed by a quote, which would end a plain one.
    const std::string links = R"(<body style="margin:0">)"
                              R"(<a href="next.html" style="display:block;height:40px">next</a>)"
                              R"html(<a href="javascript:alert(1)" style="display:block;height:40px">script</a>)html"
                              R"(<a href="file:///etc/passwd" style="display:block;height:40px">file</a>)"
                              R"(<a href="about:blank" style="display:block;height:40px">blank</a>)"
                              R"(<p style="height:40px">no link</p></body>)";
    auto web = load(links);
    // These heights hit the script link, the file link and the paragraph without a link.
    for (double y : {60.0, 100.0, 180.0}) {
        SCOPED_TRACE(y);
        EXPECT_FALSE(web->followLinkAt({20, y}));
        EXPECT_FALSE(web->isLoading());
        EXPECT_EQ(web->currentAddress(), server.url("/page.html"));
    }
    EXPECT_TRUE(delegate->asked.empty()) << "ignored schemes never reach the delegate";

    delegate->allow = false;
    EXPECT_FALSE(web->followLinkAt({20, 20}));
    // The delegate is given the full address, with next.html already resolved against the page.
    ASSERT_EQ(delegate->asked, std::vector<std::string>{server.url("/next.html")});
    EXPECT_EQ(web->currentAddress(), server.url("/page.html")) << "the delegate refused";

    delegate->allow = true;
    EXPECT_TRUE(web->followLinkAt({20, 140}));
    EXPECT_EQ(web->currentAddress(), ui::WebView::kAboutBlank);
    EXPECT_EQ(delegate->asked.back(), ui::WebView::kAboutBlank);

    // A real tap, through the view's touch handling, on a page reached through a redirect: the link resolves
    // against the page's own address.
    web = load(links, "/moved/entry");
    // The address is the redirect's target. Resolved against /moved/entry instead, the link would
    // become /moved/next.html, which has no route.
    EXPECT_EQ(web->currentAddress(), server.url("/page.html"));
    auto window = keyWindow({0, 0, 300, 400});
    window->addSubview(web);
    ui::TouchSimulator(window).tap({20, 20});
    // The address changes with the tap itself; the wait below is for the content.
    EXPECT_EQ(web->currentAddress(), server.url("/next.html"));
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !web->isLoading(); }, kWait));
    EXPECT_EQ(web->displayedText(), "next");
}

TEST_F(WebViewHTMLTest, MarkupTooLargeOrTooDeepIsShownAsTextAndNothingCrashes) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<div>";
    deep += "deep";
    std::string deepest;  // as deep as a page may be: laid out, within the stack
    // Each turn opens two elements, so the nesting stays just under the limit: a limit of 100
    // would give 49 turns and 98 elements.
    for (int i = 0; i < ui::HTMLDocument::kMaximumDepth / 2 - 1; ++i) deepest += "<div style='padding-left:1px'><span>";
    deepest += "inner";
    std::string large = "<p>";
    // The opening tag comes on top of the maximum, so the markup is three bytes too long.
    large.append(ui::HTMLDocument::kMaximumBytes, 'x');
    std::string withNul = "<p>before";
    // Pushed as a character, since a NUL inside a plain literal would end the string there.
    withNul.push_back('\0');
    withNul += "after</p>";
    std::string wideAndLong = "<table><tr>";
    // About 14 KB of markup, but a first row of 1000 cells and 1000 more rows span a grid of about
    // a million places.
    for (int i = 0; i < 1000; ++i) wideAndLong += "<td>c";
    for (int i = 0; i < 1000; ++i) wideAndLong += "<tr><td>r";
    std::string manyParagraphs;
    // A new paragraph closes the one before it, so this markup is long but not deep.
    for (int i = 0; i < 2000; ++i) manyParagraphs += "<p>line";
    // laidOut tells whether an HTML document is expected or the plain text in its place; an empty
    // text skips the text check.
    struct Case {
        std::string html;
        bool laidOut;
        std::string text;
    };
    for (const Case& c : {Case{deep, false, "deep"}, Case{deepest, true, "inner"}, Case{large, false, ""},
                          Case{wideAndLong, false, "r"}, Case{withNul, true, ""},
                          Case{manyParagraphs, true, ""},
                          Case{"<table><tr><td colspan=999999999 rowspan=-5 style='width:99999999px'>x</table>", true, "x"},
                          Case{"<div style='font-size:99999px; border: 99999px solid red; margin:-99999px'>y</div>", true, "y"},
                          Case{"<style>@media (min-width:1px){ * { display: table-cell } }</style><li><ul><li>z", true, "z"}}) {
        SCOPED_TRACE(c.html.substr(0, 60));
        auto web = ui::WebView::create({0, 0, 375, 600});
        // The size is passed along, so the bytes after the NUL are part of the page.
        web->showData(base::Data(c.html.data(), c.html.size()), "text/html");
        web->layoutIfNeeded();
        EXPECT_EQ(web->htmlDocument() != nullptr, c.laidOut);
        // Falling back to text is not reported as a failure, so this holds for both outcomes.
        EXPECT_EQ(web->failure(), std::nullopt);
        if (!c.text.empty()) {
            EXPECT_NE(web->displayedText().find(c.text), std::string::npos);
        }
        // Drawing is exercised too, as extreme sizes could get through layout and still break
        // there.
        EXPECT_NE(web->snapshotImage(1), nullptr);
    }
}

}  // namespace
